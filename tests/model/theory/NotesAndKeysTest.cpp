/*
 * Pins down pitch class names, note and key parsing, interval spelling and scale building, mostly
 * through tables of inputs and expected results that one loop walks. Pitch classes run from 0 (C)
 * to 11 (B), and the tests also feed numbers outside that range, unusual spellings and text that
 * has to be refused. The tests share no state, so each can run alone.
 */
#include "model/theory/Keys.h"
#include "model/theory/Notes.h"

#include <gtest/gtest.h>

using namespace dvk::theory;

namespace
{
    // Text with non-ASCII bytes has to go through here: juce::String's plain const char*
    // constructor expects ASCII, while CharPointer_UTF8 decodes the flat and sharp signs as single
    // characters.
    juce::String utf8 (const char* text) { return juce::String (juce::CharPointer_UTF8 (text)); }
}

TEST (PitchClassNames, BothSpellingsAndAnyInteger)
{
    const char* sharps[] = { "C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B" };
    const char* flats[]  = { "C", "Db", "D", "Eb", "E", "F", "Gb", "G", "Ab", "A", "Bb", "B" };

    for (int pc = 0; pc < 12; ++pc)
    {
        EXPECT_EQ (getPitchClassName (pc, false), juce::String (sharps[pc]));
        EXPECT_EQ (getPitchClassName (pc, true), juce::String (flats[pc]));
    }

    // In C++, -1 % 12 is -1, so a negative number has to be folded up (here to 11) before it can
    // pick a name. The lowest int is written as a subtraction because 2147483648 does not fit in
    // an int.
    EXPECT_EQ (getPitchClassName (-1, false), "B");
    EXPECT_EQ (getPitchClassName (13, true), "Db");
    EXPECT_EQ (getPitchClassName (-2147483647 - 1, false), "E");   // -2^31 = 4 mod 12
    EXPECT_EQ (getPitchClassName (2147483647, true), "G");         // 2^31 - 1 = 7 mod 12
}

TEST (NoteNames, Parse)
{
    // One letter and at most one accidental count, and what follows is ignored: Bbb is 11 - 1 = 10
    // and C## is 0 + 1 = 1. Results wrap, so Cb gives 11 and B# gives 0. A lone b is the letter B,
    // not a flat; -1 means no note was found.
    const std::pair<juce::String, int> cases[] =
    {
        { "C", 0 }, { "c", 0 }, { "D", 2 }, { "E", 4 }, { "F", 5 }, { "G", 7 }, { "A", 9 }, { "B", 11 },
        { "C#", 1 }, { "Db", 1 }, { "Cb", 11 }, { "B#", 0 }, { "bb", 10 }, { "E7", 4 }, { "  f#  ", 6 },
        { utf8 ("E\xe2\x99\xad"), 3 }, { utf8 ("F\xe2\x99\xaf"), 6 }, { "Bbb", 10 }, { "C##", 1 }, { "Ab minor", 8 },
        { "", -1 }, { "   ", -1 }, { "H", -1 }, { "#", -1 }, { "b", 11 }, { "1", -1 }, { utf8 ("\xc3\x89"), -1 },
    };

    for (const auto& [text, expected] : cases)
        EXPECT_EQ (parseNoteName (text), expected) << text;
}

TEST (Keys, Parse)
{
    struct Case { juce::String text; int tonic; bool minor; };

    const Case cases[] =
    {
        { "A minor", 9, true }, { "Am", 9, true }, { "A min", 9, true }, { "A-", 9, true }, { "am", 9, true },
        { "C", 0, false }, { "C major", 0, false }, { "Cmaj", 0, false }, { "Dmaj", 2, false },
        { "F#m", 6, true }, { "Bb min", 10, true }, { "Eb major", 3, false }, { "  G minor ", 7, true },
        { "C# MINOR", 1, true }, { "Db Major", 1, false },
        { "E minor major", 4, false },   // "maj" anywhere wins
    };

    for (const auto& c : cases)
    {
        // Both fields start out different from the expected result, so a parser that returns true
        // but leaves one of them unset fails.
        Key key { -5, ! c.minor };
        ASSERT_TRUE (parseKey (c.text, key)) << c.text;
        EXPECT_EQ (key.tonic, c.tonic) << c.text;
        EXPECT_EQ (key.minor, c.minor) << c.text;
    }

    for (const juce::String text : { "", "   ", "H", "minor", "#m" })
    {
        // A failed parse must leave the caller's key as it was, so a valid key goes in and has to
        // come out unchanged.
        Key key { 5, true };
        EXPECT_FALSE (parseKey (text, key)) << text;
        EXPECT_EQ (key.tonic, 5);
        EXPECT_TRUE (key.minor);
    }
}

TEST (Keys, SpellInterval)
{
    // The letter and the pitch are worked out separately, and accidentals fill the gap. C + 8
    // steps to G (7) and needs one sharp, while C + 20 steps to A (9) and needs one flat for the
    // same pitch 8. Without a letter step, 16 leaves a gap of 4 sharps, and 19 leaves 7, which is
    // written as 7 - 12 = 5 flats.
    struct Case { const char* tonicName; int tonic; int semitones; const char* expected; };

    const Case cases[] =
    {
        { "C", 0, 3, "Eb" }, { "A", 9, 3, "C" }, { "F#", 6, 4, "A#" }, { "Db", 1, 4, "F" }, { "C", 0, 8, "G#" },
        { "C", 0, 15, "Eb" }, { "C", 0, 18, "F#" }, { "E", 4, 9, "C#" },
        // Letter steps by the semitone table, including the values that keep the tonic letter.
        { "C", 0, 0, "C" }, { "C", 0, 1, "Db" }, { "C", 0, 2, "D" }, { "C", 0, 4, "E" }, { "C", 0, 5, "F" },
        { "C", 0, 6, "Gb" }, { "C", 0, 7, "G" }, { "C", 0, 9, "A" }, { "C", 0, 10, "Bb" }, { "C", 0, 11, "B" },
        { "C", 0, 12, "C" }, { "C", 0, 13, "Db" }, { "C", 0, 14, "D" }, { "C", 0, 17, "F" }, { "C", 0, 20, "Ab" },
        { "C", 0, 21, "A" },
        // 16, 19, negative and larger values take no letter step: the tonic letter is altered.
        { "C", 0, 16, "C####" }, { "C", 0, 19, "Cbbbbb" }, { "C", 0, 22, "Cbb" }, { "C", 0, -1, "Cb" },
        { "Gb", 6, 3, "Bbb" }, { "G#", 8, 4, "B#" }, { "Cb", 11, 4, "Eb" },
        { "", 0, 4, "E" }, { "x", 2, 4, "E##" },   // no letter: counts as C
        { "c", 0, 3, "Eb" },
        { "C", 0, 2147483647, "Cbbbbb" },        // 7 mod 12 above C, no letter step
    };

    for (const auto& c : cases)
        EXPECT_EQ (spellInterval (c.tonicName, c.tonic, c.semitones), juce::String (c.expected))
            << c.tonicName << " + " << c.semitones;
}

TEST (Keys, NamesAndScales)
{
    // The same tonic 10 is spelled with a flat in minor and with a sharp in major, so the mode
    // takes part in choosing the name.
    EXPECT_EQ (getKeyName ({ 10, true }), "Bb minor");
    EXPECT_EQ (getKeyName ({ 10, false }), "A# major");
    EXPECT_EQ (getKeyName ({ 9, true }), "A minor");
    EXPECT_EQ (getKeyName ({ 0, false }), "C major");

    // Scales start at the tonic and wrap past 11 instead of being sorted, and the vectors are
    // compared position by position.
    EXPECT_EQ (getScalePitchClasses ({ 9, true }), (std::vector<int> { 9, 11, 0, 2, 4, 5, 7 }));
    EXPECT_EQ (getScalePitchClasses ({ 0, false }), (std::vector<int> { 0, 2, 4, 5, 7, 9, 11 }));
    EXPECT_EQ (getScalePitchClasses ({ 7, false }), (std::vector<int> { 7, 9, 11, 0, 2, 4, 6 }));
    EXPECT_EQ (getScalePitchClasses ({ 0, true }), (std::vector<int> { 0, 2, 3, 5, 7, 8, 10 }));
    EXPECT_EQ (getScalePitchClasses ({ -3, true }), (std::vector<int> { 9, 11, 0, 2, 4, 5, 7 }));
}
