/*
 * Reads musical keys from text and spells notes, key names and scales. parseKey fills in a Key,
 * which the naming and scale functions take, and a tonic outside 0..11 is wrapped there.
 * spellInterval works from a tonic name instead, combining a distance in letters with a pitch
 * class. Nothing is kept between calls; the tables are constant.
 */
#include "model/theory/Keys.h"
#include "model/theory/Notes.h"

#include <algorithm>
#include <iterator>

namespace dvk::theory
{
    namespace
    {
        int getLetterIndex (juce::juce_wchar c) noexcept
        {
            switch (juce::CharacterFunctions::toUpperCase (c))
            {
                case 'C': return 0;
                case 'D': return 1;
                case 'E': return 2;
                case 'F': return 3;
                case 'G': return 4;
                case 'A': return 5;
                case 'B': return 6;
                default:  return -1;
            }
        }

        // The letter distance depends on the interval as given, not on its pitch class: from C, 6
        // moves four letters and is spelled Gb, while 18 moves three and is spelled F#.
        int getLetterSteps (int semitones) noexcept
        {
            switch (semitones)
            {
                case 1: case 2: case 13: case 14:  return 1;
                case 3: case 4: case 15:           return 2;
                case 5: case 17: case 18:          return 3;
                case 6: case 7: case 8:            return 4;
                case 9: case 20: case 21:          return 5;
                case 10: case 11:                  return 6;
                default:                           return 0;
            }
        }
    }

    bool parseKey (const juce::String& text, Key& key)
    {
        const auto trimmed = text.trim();

        if (trimmed.isEmpty())
            return false;

        const int tonic = parseNoteName (trimmed);

        if (tonic < 0)
            return false;

        const auto lower = trimmed.toLowerCase();
        const bool saysMajor = lower.contains ("maj");   // also covers "major"
        const bool saysMinor = lower.contains ("min") || lower.endsWithChar ('m') || lower.endsWithChar ('-');

        key.tonic = tonic;
        // A text that names both modes counts as major, and so does one that names neither, such
        // as "F#".
        key.minor = ! saysMajor && saysMinor;
        return true;
    }

    juce::String spellInterval (const juce::String& tonicName, int tonicPitchClass, int semitones)
    {
        static const char letters[7] = { 'C', 'D', 'E', 'F', 'G', 'A', 'B' };
        static const int naturals[7] = { 0, 2, 4, 5, 7, 9, 11 };

        // A name that does not start with a letter from A to G is spelled as if from C.
        const int tonicLetter = juce::jmax (0, getLetterIndex (tonicName[0]));
        const int targetLetter = (tonicLetter + getLetterSteps (semitones)) % 7;
        const int targetPitchClass = wrapPitchClass (wrapPitchClass (tonicPitchClass) + wrapPitchClass (semitones));

        int difference = targetPitchClass - naturals[targetLetter];

        // The natural note and the target can lie on either side of the octave break: from Db, 10
        // semitones reach the letter C with pitch class 11, so 11 - 0 becomes -1 and the result is
        // Cb, not C with eleven sharps.
        if (difference > 6)
            difference -= 12;
        else if (difference < -6)
            difference += 12;

        juce::String result = juce::String::charToString ((juce::juce_wchar) letters[targetLetter]);

        if (difference > 0)
            result << juce::String::repeatedString ("#", difference);
        else if (difference < 0)
            result << juce::String::repeatedString ("b", -difference);

        return result;
    }

    bool prefersFlats (const Key& key)
    {
        // Sharp signatures: G D A E B F# C# major, E B F# C# G# D# minor.
        static const int sharpMajors[] = { 7, 2, 9, 4, 11, 6, 1 };
        static const int sharpMinors[] = { 4, 11, 6, 1, 8, 3 };
        const int tonic = wrapPitchClass (key.tonic);

        if (key.minor)
            return std::find (std::begin (sharpMinors), std::end (sharpMinors), tonic) == std::end (sharpMinors);

        return std::find (std::begin (sharpMajors), std::end (sharpMajors), tonic) == std::end (sharpMajors);
    }

    juce::String getKeyName (const Key& key)
    {
        // The mode alone picks the spelling, not prefersFlats, so pitch class 6 in minor gives "Gb
        // minor".
        return getPitchClassName (key.tonic, key.minor) + (key.minor ? " minor" : " major");
    }

    std::vector<int> getScalePitchClasses (const Key& key)
    {
        static const int majorSteps[7] = { 0, 2, 4, 5, 7, 9, 11 };
        static const int minorSteps[7] = { 0, 2, 3, 5, 7, 8, 10 };

        const int* steps = key.minor ? minorSteps : majorSteps;
        const int tonic = wrapPitchClass (key.tonic);

        std::vector<int> result;
        result.reserve (7);

        // The notes stay in scale order, not sorted by number: A minor gives 9, 11, 0, 2, 4, 5, 7.
        for (int i = 0; i < 7; ++i)
            result.push_back (wrapPitchClass (tonic + steps[i]));

        return result;
    }
}
