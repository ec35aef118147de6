#pragma once

#include <juce_core/juce_core.h>
#include <vector>

namespace dvk::theory
{
    /** One row of the chord-quality table. */
    struct ChordQuality
    {
        juce::String suffix;          // text after the root, "" for the major triad
        std::vector<int> intervals;   // semitones above the root, ascending, starting with 0
        juce::String description;     // English name of the quality
    };

    /** A chord symbol parsed against the chord-quality table. */
    struct ParsedChord
    {
        bool valid = false;           // root and suffix both recognised
        int root = 0;                 // pitch class of the root (0 when not recognised)
        int bass = -1;                // pitch class of the slash bass, -1 for none
        juce::String suffix;          // normalised suffix (a table suffix when valid)
        std::vector<int> intervals;   // copy of the matched row's intervals; empty when invalid
        juce::String text;            // the symbol as passed in, trimmed
    };

    /** The 42-row chord-quality table, built on first use, read-only afterwards. */
    const std::vector<ChordQuality>& getChordQualities();

    /** The row whose suffix equals the text exactly (case-sensitive), or nullptr.
        The pointer stays valid for the life of the program. */
    const ChordQuality* findChordQuality (const juce::String& suffix);

    /** Parses a chord symbol such as "F#m7b5", "C/E", "Bb13", "C6/9", "CΔ". Never fails:
        an unrecognised symbol gives a chord whose `valid` is false. */
    ParsedChord parseChord (const juce::String& symbol);

    /** Root name, suffix and, when there is a slash bass, "/" and the bass name. */
    juce::String getChordDisplayName (const ParsedChord& chord, bool preferFlats);

    /** A note spelled as the text writes it (its letter and one accidental) when that names
        the pitch class, else the pitch class's name with sharps or flats. */
    juce::String spellNoteAsWritten (const juce::String& written, int pitchClass, bool preferFlats);

    /** The root as the chord's own symbol spells it ("Bb" stays "Bb", "A#" stays "A#"); a
        root moved away from the symbol's is named with sharps or flats as asked. */
    juce::String getRootSpelling (const ParsedChord& chord, bool preferFlats);

    /** getChordDisplayName with the root and slash bass spelled as the symbol writes them
        where they still name them: the symbol of an untransposed chord keeps its spelling,
        a transposed one takes the sharps or flats asked for. */
    juce::String getChordSymbolAsWritten (const ParsedChord& chord, bool preferFlats);

    /** Moves the root (and the slash bass) by the semitones, mod 12, and rebuilds `text`
        with sharp spelling; `valid`, `suffix` and `intervals` stay as they are. */
    ParsedChord transposeChord (ParsedChord chord, int semitones);
}
