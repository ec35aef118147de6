#pragma once

#include "model/dna/Study.h"
#include "model/theory/Keys.h"

#include <vector>

namespace dvk::dna
{
    /** The name of a pitch class as a variation spells it in a key: with flats in minor keys
        and in the major keys of F, Bb, Eb, Ab, Db and Gb, otherwise with sharps. */
    juce::String spellPitchClass (int pitchClass, const theory::Key& key);

    /** The spelled pitch class followed by the suffix, with no slash bass ("Bb" + "7sus4"). */
    juce::String makeChordSymbol (int pitchClass, const juce::String& suffix, const theory::Key& key);

    /** The chord's symbol with its quality replaced: the root respelled for the key, the new
        suffix, and a slash bass that differs from the root kept (respelled). A symbol that does
        not parse comes back unchanged. */
    juce::String replaceChordSuffix (const ChordEvent& chord, const juce::String& newSuffix, const theory::Key& key);

    /** Takes `lengthBeats` off the end of the chord at `index` and inserts there a new chord of
        that length with the given symbol (velocity clamped to 1..127, inversion 0, gate 0).
        Does nothing when the index is out of range or the chord would keep less than
        0.24 beats. */
    void splitChordEvent (std::vector<ChordEvent>& chords, int index, double lengthBeats,
                          const juce::String& symbol, int velocity);

    /** Lays the chords end to end from beat 0 in list order. */
    void recomputeChordStarts (std::vector<ChordEvent>& chords);

    /** Quality classes of a chord suffix as the variation moves see them (exact comparison):
        major: "", any "maj..." suffix, "6", "69", "add9", "aug";
        minor: any suffix beginning "m" that does not begin "maj";
        dominant: "7", "9", "13", "11", "7b9", "7#9", "7#11", "7sus4", "9sus4", "aug7", "7b13". */
    bool isMajorQuality (const juce::String& suffix);
    bool isMinorQuality (const juce::String& suffix);
    bool isDominantQuality (const juce::String& suffix);
}
