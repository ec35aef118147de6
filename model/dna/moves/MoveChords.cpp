/*
 * Chord helpers for the variation moves: they spell symbols for a key, swap a chord's quality, cut
 * a chord in two and sort suffixes into classes. Nothing is kept between calls; the list functions
 * edit the caller's vector in place.
 */
#include "model/dna/moves/MoveChords.h"

#include "model/theory/Chords.h"
#include "model/theory/Notes.h"

namespace dvk::dna
{
    juce::String spellPitchClass (int pitchClass, const theory::Key& key)
    {
        const auto tonic = theory::wrapPitchClass (key.tonic);
        // The tonic list matters only for major keys, since key.minor alone already selects flats.
        const bool flatKey = tonic == 5 || tonic == 10 || tonic == 3 || tonic == 8 || tonic == 1 || tonic == 6;

        return theory::getPitchClassName (pitchClass, key.minor || flatKey);
    }

    juce::String makeChordSymbol (int pitchClass, const juce::String& suffix, const theory::Key& key)
    {
        return spellPitchClass (pitchClass, key) + suffix;
    }

    juce::String replaceChordSuffix (const ChordEvent& chord, const juce::String& newSuffix, const theory::Key& key)
    {
        const auto parsed = theory::parseChord (chord.symbol);

        if (! parsed.valid)
            return chord.symbol;

        auto symbol = makeChordSymbol (parsed.root, newSuffix, key);

        // A negative bass means there is no slash. "C/E" with the new suffix "maj7" becomes
        // "Cmaj7/E".
        if (parsed.bass >= 0 && parsed.bass != parsed.root)
            symbol << "/" << spellPitchClass (parsed.bass, key);

        return symbol;
    }

    void splitChordEvent (std::vector<ChordEvent>& chords, int index, double lengthBeats,
                          const juce::String& symbol, int velocity)
    {
        if (index < 0 || index >= (int) chords.size())
            return;

        auto& chord = chords[(size_t) index];

        if (! (chord.lengthBeats - lengthBeats >= 0.24))
            return;

        // Shorten first, because the new chord starts where the shortened one now ends. A chord at
        // beat 4 with length 4, split by 1, keeps 3 beats, and the new one starts at 7.
        chord.lengthBeats -= lengthBeats;

        ChordEvent inserted;
        inserted.startBeats = chord.startBeats + chord.lengthBeats;
        inserted.lengthBeats = lengthBeats;
        inserted.symbol = symbol;
        inserted.velocity = juce::jlimit (1, 127, velocity);
        inserted.inversion = 0;
        inserted.gateBeats = 0.0;

        // Inserting may move the vector's storage, so the chord reference above is not to be used
        // after this line.
        chords.insert (chords.begin() + index + 1, inserted);
    }

    void recomputeChordStarts (std::vector<ChordEvent>& chords)
    {
        double position = 0.0;

        for (auto& chord : chords)
        {
            chord.startBeats = position;
            position += chord.lengthBeats;
        }
    }

    bool isMajorQuality (const juce::String& suffix)
    {
        return suffix.isEmpty() || suffix.startsWith ("maj")
            || suffix == "6" || suffix == "69" || suffix == "add9" || suffix == "aug";
    }

    bool isMinorQuality (const juce::String& suffix)
    {
        return suffix.startsWith ("m") && ! suffix.startsWith ("maj");
    }

    bool isDominantQuality (const juce::String& suffix)
    {
        static const juce::StringArray dominants { "7", "9", "13", "11", "7b9", "7#9", "7#11",
                                                   "7sus4", "9sus4", "aug7", "7b13" };
        // The false makes the comparison case-sensitive. Suffixes such as "dim" and "sus4" belong
        // to none of the three classes.
        return dominants.contains (suffix, false);
    }
}
