/*
 * Converts between pitch numbers and note names, with wrapPitchClass bringing both directions into
 * 0..11.
 */
#include "model/theory/Notes.h"

namespace dvk::theory
{
    int wrapPitchClass (int value) noexcept
    {
        // The % operator keeps the sign of its left side, so -1 stays -1 here and needs the added
        // 12 to become 11.
        const int r = value % 12;
        return r < 0 ? r + 12 : r;
    }

    juce::String getPitchClassName (int pitch, bool preferFlats)
    {
        static const char* const sharpNames[12] = { "C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B" };
        static const char* const flatNames[12]  = { "C", "Db", "D", "Eb", "E", "F", "Gb", "G", "Ab", "A", "Bb", "B" };

        const int pc = wrapPitchClass (pitch);
        return preferFlats ? flatNames[pc] : sharpNames[pc];
    }

    int parseNoteName (const juce::String& text)
    {
        const auto trimmed = text.trim();
        auto p = trimmed.getCharPointer();

        if (p.isEmpty())
            return -1;

        int pc = 0;

        switch (juce::CharacterFunctions::toUpperCase (p.getAndAdvance()))
        {
            case 'C': pc = 0;  break;
            case 'D': pc = 2;  break;
            case 'E': pc = 4;  break;
            case 'F': pc = 5;  break;
            case 'G': pc = 7;  break;
            case 'A': pc = 9;  break;
            case 'B': pc = 11; break;
            default:  return -1;
        }

        // After a one-letter name this reads the terminator, which matches no accidental. Only a
        // lower-case b flattens, so "BB" gives 11.
        const auto accidental = *p;

        if (accidental == '#' || accidental == (juce::juce_wchar) 0x266F)
            ++pc;
        else if (accidental == 'b' || accidental == (juce::juce_wchar) 0x266D)
            --pc;

        // Cb arrives here as -1 and B# as 12; they wrap to 11 and 0.
        return wrapPitchClass (pc);
    }
}
