#pragma once

#include <juce_core/juce_core.h>
#include <vector>

namespace dvk::theory
{
    /** A key: tonic pitch class and mode. */
    struct Key
    {
        int tonic = 0;        // pitch class 0..11
        bool minor = false;   // true for a minor key
    };

    /** Reads a key such as "A minor", "Am", "Bb min", "C major", "F#m". Returns true and
        writes `key` when a tonic was recognised; returns false and leaves `key` untouched
        otherwise. */
    bool parseKey (const juce::String& text, Key& key);

    /** The note that lies `semitones` above the tonic, spelled from the letter of the
        tonic's name (e.g. tonic "C", 0, 3 gives "Eb"; tonic "A", 9, 3 gives "C"). */
    juce::String spellInterval (const juce::String& tonicName, int tonicPitchClass, int semitones);

    /** True when the key's signature is written with flats (and for C major and A minor):
        false for G D A E B F# C# major and E B F# C# G# D# minor, whose signatures are sharps. */
    bool prefersFlats (const Key& key);

    /** "Bb minor", "A# major": flat spelling for minor keys, sharp spelling for major keys. */
    juce::String getKeyName (const Key& key);

    /** The seven pitch classes of the key (major, or natural minor), from the tonic up. */
    std::vector<int> getScalePitchClasses (const Key& key);
}
