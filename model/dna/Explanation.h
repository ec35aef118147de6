#pragma once

#include "model/theory/Chords.h"
#include "model/theory/Keys.h"

namespace dvk::dna
{
    /** The short lesson shown beside a chord: numeral, quality, role, relation to the key,
        position and spelled notes. All texts empty and `diatonic` false for an invalid chord. */
    struct ChordExplanation
    {
        juce::String numeral;     // Roman numeral in the key, with the chord's suffix ("ii7")
        juce::String quality;     // description from the chord-quality table
        juce::String role;        // harmonic function of the root's scale degree
        juce::String relation;    // one sentence on how the notes relate to the key
        juce::String position;    // root position, an inversion, or a slash bass
        juce::String notes;       // spelled notes joined by " · "
        bool diatonic = false;    // every note belongs to the key's scale
    };

    /** Explains one chord in one key; `inversion` is the inversion count shown for it. */
    ChordExplanation explainChord (const theory::ParsedChord& chord, const theory::Key& key, int inversion);
}
