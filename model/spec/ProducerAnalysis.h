#pragma once

#include "model/spec/DravikSpec.h"

namespace dvk
{
    /** The short summary of a build shown on the Output page's "Producer Analysis" card.
        A plain value type. The defaults are those of a fresh analysis, which are not what
        the default specification derives. */
    struct ProducerAnalysis
    {
        int bpm = 145;
        juce::String key { "F" };
        juce::String scale { "Phrygian" };
        juce::String groove { "Westcoast G-Funk Hip-Hop" };
        juce::String mood { "Dark" };               // up to two mood names, or "-"
        juce::String chordType { "Minor 7ths" };    // first harmony style, or "Triads"
        int humanInput = 92;
        int swing = 54;                             // percent
        int energy = 78;                            // percent
        juce::String complexity { "Medium" };       // "Low", "Medium" or "High"
        bool promptMode = false;

        bool operator== (const ProducerAnalysis& other) const;
        bool operator!= (const ProducerAnalysis& other) const   { return ! operator== (other); }
    };

    /** Derives the analysis of a specification by fixed rules. Reads only the record and
        the catalogues (all genres, which includes the custom groove store). */
    ProducerAnalysis makeProducerAnalysis (const DravikSpec& spec);
}
