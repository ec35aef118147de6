#pragma once

#include "model/dna/Study.h"

#include <vector>

namespace dvk::dna
{
    /** One chord of a progression as a row of the built-in table gives it. */
    struct ChordStep
    {
        juce::String symbol;        // chord symbol, e.g. "Fmaj7", "C7/E"
        double lengthBeats = 4.0;   // length in quarter-note beats
        int velocity = 0;           // MIDI velocity; 0 or less lets the builder choose
        double gateBeats = 0.0;     // copied unchanged into the study's chord
    };

    /** The five catalogue categories of the reference records, in their fixed order. */
    juce::StringArray getCategoryNames();

    /** The twelve style labels of the supplied progressions, in their fixed order. */
    juce::StringArray getArtistLabels();

    /** A record that names a recording and waits for a reviewed transcription: no chords,
        no key, no tempo, bars 8, status pending verification, the single tag "reference". */
    Study makeReferenceStudy (const juce::String& id,
                              const juce::String& title,
                              const juce::String& artist,
                              const juce::String& genre,
                              const juce::String& category);

    /** An original exercise in 4/4 of 8 bars. The title is the stem followed by " Type"; the
        artist is the category when that is one of the style labels (exact comparison), else
        "ZOLVA Original Study". Chords are laid end to end from beat 0; a step without its own
        velocity gets 102 on a bar line and 84 elsewhere. */
    Study makeOriginalStudy (const juce::String& id,
                             const juce::String& titleStem,
                             const juce::String& subtitle,
                             const juce::String& category,
                             const juce::String& genre,
                             const juce::String& mood,
                             const juce::String& complexity,
                             int bpm,
                             const juce::String& key,
                             int harmonicShape,
                             const std::vector<ChordStep>& steps,
                             const juce::StringArray& lessons,
                             const juce::StringArray& tags);

    /** makeOriginalStudy with the producer's provenance: the supplied-progression paragraph as
        source, "Supplied by the producer" as reviewer, and " · supplied progression" appended to
        the subtitle. */
    Study makeSuppliedStudy (const juce::String& id,
                             const juce::String& titleStem,
                             const juce::String& subtitle,
                             const juce::String& category,
                             const juce::String& genre,
                             const juce::String& mood,
                             const juce::String& complexity,
                             int bpm,
                             const juce::String& key,
                             int harmonicShape,
                             const std::vector<ChordStep>& steps,
                             const juce::StringArray& lessons,
                             const juce::StringArray& tags);

    /** The source paragraph of every supplied progression (before any caveat). */
    juce::String getSuppliedProgressionParagraph();
}

namespace dvk::dna::builtin
{
    /** The whole built-in table as studies, in table order: the 106 supplied progressions,
        then the 100 reference records, category by category. */
    std::vector<Study> makeBuiltInStudies();

    /** The style key tag and the id prefix of each style label, in label order. */
    juce::StringArray getStyleKeys();
    juce::StringArray getIdPrefixes();
}
