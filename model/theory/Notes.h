#pragma once

#include <juce_core/juce_core.h>

namespace dvk::theory
{
    /** Non-negative remainder of a value mod 12 (0..11), also for negative values. */
    int wrapPitchClass (int value) noexcept;

    /** Name of (pitch mod 12): "C", "C#"/"Db", ... "B". Any integer is accepted. */
    juce::String getPitchClassName (int pitch, bool preferFlats);

    /** Parses a note name such as "C", "f#", "Bb", "E♭": the first letter (either case)
        and, optionally, one accidental as the second character. Anything after the second
        character is ignored, so "E7" gives 4. Returns the pitch class 0..11, or -1. */
    int parseNoteName (const juce::String& text);
}
