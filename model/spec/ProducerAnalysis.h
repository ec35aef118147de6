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

        /** The facts came with the take (one composed from a prompt): the others are empty or 0. */
        bool ofTheTake = false;

        bool operator== (const ProducerAnalysis& other) const;
        bool operator!= (const ProducerAnalysis& other) const   { return ! operator== (other); }
    };

    /** Derives the analysis of a specification by fixed rules. Reads only the record and
        the catalogues (all genres, which includes the custom groove store). */
    ProducerAnalysis makeProducerAnalysis (const DravikSpec& spec);

    /** The analysis of a take composed from a prompt. The blueprint's facts do not describe
        it, so it holds only what came with the take: its tempo, key, scale, swing and
        energy where known, empty texts and 0 elsewhere. */
    ProducerAnalysis makePromptTakeAnalysis (int bpm, const juce::String& key, const juce::String& scale,
                                             int swing, int energy);

    /** Whether an analysis knows nothing of its take (one of a prompt's take that came
        without facts). */
    bool knowsNothing (const ProducerAnalysis& analysis);
}
