/*
 * Checks the chord table and the code that parses, names and transposes chord symbols.
 * expectedQualities holds a second copy of the table, which is compared with the real one and then
 * used to build symbols on many roots for parseChord. Further tests feed the parser written
 * variants, worked examples and random text, and look at the root, bass, suffix and intervals it
 * reports. Roots and basses are semitones above C from 0 to 11, and a bass of -1 means there is
 * none.
 */
#include "model/theory/Chords.h"

#include <gtest/gtest.h>

using namespace dvk::theory;

namespace
{
    // Marks the bytes as UTF-8 explicitly, which the signs beyond ASCII in the examples need.
    juce::String utf8 (const char* text) { return juce::String (juce::CharPointer_UTF8 (text)); }

    struct QualityRow
    {
        const char* suffix;
        std::vector<int> intervals;
        const char* description;
    };

    // Intervals are semitones above the root, and tones past the octave keep their real height: a
    // ninth is 12 + 2 = 14 and a thirteenth 12 + 9 = 21. Rows are told apart by suffix, not by
    // content: aug7 and 7#5 have the same intervals. The list is built once and lives until the
    // program ends, so the returned reference stays valid.
    const std::vector<QualityRow>& expectedQualities()
    {
        static const std::vector<QualityRow> rows
        {
            { "", { 0, 4, 7 }, "major triad" },
            { "m", { 0, 3, 7 }, "minor triad" },
            { "dim", { 0, 3, 6 }, "diminished triad" },
            { "aug", { 0, 4, 8 }, "augmented triad" },
            { "5", { 0, 7 }, "power chord" },
            { "sus2", { 0, 2, 7 }, "suspended second" },
            { "sus4", { 0, 5, 7 }, "suspended fourth" },
            { "6", { 0, 4, 7, 9 }, "major sixth" },
            { "m6", { 0, 3, 7, 9 }, "minor sixth" },
            { "7", { 0, 4, 7, 10 }, "dominant seventh" },
            { "maj7", { 0, 4, 7, 11 }, "major seventh" },
            { "m7", { 0, 3, 7, 10 }, "minor seventh" },
            { "mMaj7", { 0, 3, 7, 11 }, "minor major seventh" },
            { "m7b5", { 0, 3, 6, 10 }, "half-diminished" },
            { "dim7", { 0, 3, 6, 9 }, "diminished seventh" },
            { "aug7", { 0, 4, 8, 10 }, "augmented seventh" },
            { "7sus4", { 0, 5, 7, 10 }, "dominant seventh suspended" },
            { "add9", { 0, 4, 7, 14 }, "major added ninth" },
            { "madd9", { 0, 3, 7, 14 }, "minor added ninth" },
            { "69", { 0, 4, 7, 9, 14 }, "major six-nine" },
            { "m69", { 0, 3, 7, 9, 14 }, "minor six-nine" },
            { "9", { 0, 4, 7, 10, 14 }, "dominant ninth" },
            { "maj9", { 0, 4, 7, 11, 14 }, "major ninth" },
            { "maj7#11", { 0, 4, 7, 11, 18 }, "lydian major seventh" },
            { "maj9#11", { 0, 4, 7, 11, 14, 18 }, "lydian major ninth" },
            { "m9", { 0, 3, 7, 10, 14 }, "minor ninth" },
            { "7b9", { 0, 4, 7, 10, 13 }, "dominant seventh flat ninth" },
            { "7#9", { 0, 4, 7, 10, 15 }, "dominant seventh sharp ninth" },
            { "7#11", { 0, 4, 7, 10, 18 }, "dominant seventh sharp eleventh" },
            { "7#5", { 0, 4, 8, 10 }, "dominant seventh sharp fifth" },
            { "7b5", { 0, 4, 6, 10 }, "dominant seventh flat fifth" },
            { "7#5#9", { 0, 4, 8, 10, 15 }, "altered dominant" },
            { "7#5b9", { 0, 4, 8, 10, 13 }, "altered dominant" },
            { "7b5#9", { 0, 4, 6, 10, 15 }, "altered dominant" },
            { "7b5b9", { 0, 4, 6, 10, 13 }, "altered dominant" },
            { "9sus4", { 0, 5, 7, 10, 14 }, "ninth suspended fourth" },
            { "11", { 0, 7, 10, 14, 17 }, "dominant eleventh" },
            { "m11", { 0, 3, 7, 10, 14, 17 }, "minor eleventh" },
            { "maj11", { 0, 4, 7, 11, 14, 17 }, "major eleventh" },
            { "13", { 0, 4, 7, 10, 14, 21 }, "dominant thirteenth" },
            { "m13", { 0, 3, 7, 10, 14, 21 }, "minor thirteenth" },
            { "maj13", { 0, 4, 7, 11, 14, 21 }, "major thirteenth" },
        };
        return rows;
    }
}

TEST (ChordQualities, TableMatchesRowByRowInOrder)
{
    const auto& table = getChordQualities();
    const auto& expected = expectedQualities();
    // Has to stop the test on a mismatch, because the loop indexes both tables with the same
    // counter.
    ASSERT_EQ (table.size(), expected.size());

    for (size_t i = 0; i < expected.size(); ++i)
    {
        SCOPED_TRACE ("row " + std::to_string (i + 1));
        EXPECT_EQ (table[i].suffix, juce::String (expected[i].suffix));
        EXPECT_EQ (table[i].intervals, expected[i].intervals);
        EXPECT_EQ (table[i].description, juce::String (expected[i].description));
    }
}

TEST (ChordQualities, EveryRowParsesOnEveryRootAndIsFoundBySuffix)
{
    // Includes both spellings of some black keys, so C# and Db must give the same root number, 1.
    // No suffix in the table starts with b or #, so joining root and suffix cannot change which
    // accidental belongs to the root.
    static const char* const roots[] = { "C", "C#", "Db", "D", "Eb", "E", "F", "F#", "Gb", "G", "Ab", "A", "Bb", "B" };
    static const int rootPcs[] = { 0, 1, 1, 2, 3, 4, 5, 6, 6, 7, 8, 9, 10, 11 };

    for (const auto& row : expectedQualities())
    {
        const auto* found = findChordQuality (row.suffix);
        // Stops the test when the suffix is not found, since the next line reads through the
        // pointer.
        ASSERT_NE (found, nullptr) << row.suffix;
        EXPECT_EQ (found->description, juce::String (row.description));

        for (size_t r = 0; r < std::size (roots); ++r)
        {
            const auto symbol = juce::String (roots[r]) + row.suffix;
            const auto chord = parseChord (symbol);
            EXPECT_TRUE (chord.valid) << symbol;
            EXPECT_EQ (chord.root, rootPcs[r]) << symbol;
            EXPECT_EQ (chord.bass, -1) << symbol;
            EXPECT_EQ (chord.suffix, juce::String (row.suffix)) << symbol;
            EXPECT_EQ (chord.intervals, row.intervals) << symbol;
        }
    }

    EXPECT_EQ (findChordQuality ("M7"), nullptr);    // aliases are not table suffixes
    EXPECT_EQ (findChordQuality ("MAJ7"), nullptr);
    EXPECT_EQ (findChordQuality ("Maj13"), nullptr);
}

TEST (ChordSymbols, AliasTableMapsEveryWrittenForm)
{
    // Each pair is a written form and the table suffix it must become. Some contain a slash, such
    // as 6/9 and m/maj7: what follows it is not a note name, so the slash stays in the suffix and
    // the bass stays -1.
    static const std::pair<const char*, const char*> aliases[] =
    {
        { "M7", "maj7" }, { "Maj7", "maj7" }, { "MAJ7", "maj7" }, { "M9", "maj9" }, { "Maj9", "maj9" },
        { "M13", "maj13" }, { "M11", "maj11" }, { "M", "" }, { "maj", "" }, { "Maj", "" }, { "major", "" },
        { "min7", "m7" }, { "mi7", "m7" }, { "-7", "m7" }, { "min9", "m9" }, { "mi9", "m9" }, { "-9", "m9" },
        { "min11", "m11" }, { "min13", "m13" }, { "min6", "m6" }, { "min", "m" }, { "mi", "m" }, { "-", "m" },
        { "minor", "m" }, { "dom7", "7" }, { "dom", "7" }, { "halfdim", "m7b5" }, { "h7", "m7b5" },
        { "m7-5", "m7b5" }, { "o7", "dim7" }, { "o", "dim" }, { "+", "aug" }, { "6/9", "69" },
        { "m6/9", "m69" }, { "sus", "sus4" }, { "7sus", "7sus4" }, { "9sus", "9sus4" },
        { "mmaj7", "mMaj7" }, { "m/maj7", "mMaj7" }, { "mM7", "mMaj7" }, { "add2", "add9" },
        { "7#9#5", "7#5#9" }, { "7b9#5", "7#5b9" }, { "7#9b5", "7b5#9" }, { "7b9b5", "7b5b9" },
        { "7+", "7#5" }, { "+7", "7#5" }, { "7alt", "7#5#9" },
    };

    // Guards the list itself: a pair lost in an edit would otherwise go unnoticed, as the loop
    // only checks what is there.
    ASSERT_EQ (std::size (aliases), (size_t) 48);

    for (const auto& [written, becomes] : aliases)
    {
        // Lookup by suffix does not resolve aliases; only parseChord does. A caller with a written
        // form has to parse it first.
        EXPECT_EQ (findChordQuality (written), nullptr) << written;   // written forms are never table suffixes

        for (const char* root : { "C", "Eb", "F#" })
        {
            const auto symbol = juce::String (root) + written;
            const auto chord = parseChord (symbol);
            EXPECT_TRUE (chord.valid) << symbol;
            EXPECT_EQ (chord.suffix, juce::String (becomes)) << symbol;
            EXPECT_EQ (chord.bass, -1) << symbol;
            // The text keeps the spelling that was typed, even though the suffix is turned into
            // the table's form.
            EXPECT_EQ (chord.text, symbol);
        }
    }

    // Exact and case-sensitive: other spellings are not aliases.
    for (const char* symbol : { "CMAJ9", "CMin7", "CSus", "CDom7", "Cmaj9#11x" })
        EXPECT_FALSE (parseChord (symbol).valid) << symbol;
}

TEST (ChordSymbols, WorkedExamples)
{
    // For a symbol that fails, suffix is empty but root and bass hold whatever was found before
    // the failure, so valid has to be checked before they are used.
    struct Case
    {
        juce::String symbol;
        bool valid;
        int root;
        int bass;
        const char* suffix;
    };

    // The bass is split off first, and only if the text after the slash is a bare note. G7/B gives
    // root 7 and bass 11, while in C/E7 the E7 is no note, so /E7 stays in the suffix and matches
    // nothing. Accidentals wrap around the octave: Cb is 11 and B# is 0. A lower-case root is
    // accepted, so bb reads as the note B with a flat, 10.
    const Case cases[] =
    {
        { "", false, 0, -1, "" },
        { "   ", false, 0, -1, "" },
        { "N.C.", false, 0, -1, "" },
        { "n.c.", false, 0, -1, "" },
        { "-", false, 0, -1, "" },
        { "C", true, 0, -1, "" },
        { "Am7", true, 9, -1, "m7" },
        { "Bb7", true, 10, -1, "7" },
        { "F#m7b5", true, 6, -1, "m7b5" },
        { "C/E", true, 0, 4, "" },
        { "G7/B", true, 7, 11, "7" },
        { "Cm/Eb", true, 0, 3, "m" },
        { "C6/9", true, 0, -1, "69" },
        { "Cm/maj7", true, 0, -1, "mMaj7" },
        { "C/E7", false, 0, -1, "" },
        { "CM7", true, 0, -1, "maj7" },
        { "CMaj7", true, 0, -1, "maj7" },
        { utf8 ("C\xe2\x96\xb3"), true, 0, -1, "maj7" },      // C + triangle
        { utf8 ("C\xce\x94"), true, 0, -1, "maj7" },          // C + Greek delta
        { utf8 ("C\xc3\xb8"), true, 0, -1, "m7b5" },          // C + o with stroke
        { utf8 ("C\xc2\xb0"), true, 0, -1, "dim" },           // C + degree sign
        { utf8 ("C\xc2\xb0" "7"), true, 0, -1, "dim7" },
        { "C-7", true, 0, -1, "m7" },
        { "C+", true, 0, -1, "aug" },
        { "C7alt", true, 0, -1, "7#5#9" },
        { "CM", true, 0, -1, "" },
        { utf8 ("C\xc3\xb8" "7"), false, 0, -1, "" },         // becomes m7b57: not in the table
        { "Cxyz", false, 0, -1, "" },
        { "H7", false, 0, -1, "" },
        // Roots with accidentals, either case, Unicode signs, spaces inside.
        { "Cb", true, 11, -1, "" },
        { "B#m", true, 0, -1, "m" },
        { "ebm7", true, 3, -1, "m7" },
        { utf8 ("E\xe2\x99\xad" "maj7"), true, 3, -1, "maj7" },  // E flat sign
        { utf8 ("F\xe2\x99\xaf" "m"), true, 6, -1, "m" },        // F sharp sign
        { "  G m7  ", true, 7, -1, "m7" },
        { "Bb / D", true, 10, 2, "" },
        { "D/f#", true, 2, 6, "" },
        { "Dm/X", false, 2, -1, "" },           // X is no bass: the suffix keeps "m/X"
        { "X/E", false, 0, 4, "" },             // unknown root: bass already set
        { "/E", false, 0, -1, "" },             // a slash at the start is no bass
        { "#", false, 0, -1, "" },
        { "bb", true, 10, -1, "" },
        { "b#b", false, 0, -1, "" },            // root "b#", suffix "b"
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.symbol.toStdString());
        const auto chord = parseChord (c.symbol);
        EXPECT_EQ (chord.valid, c.valid);
        EXPECT_EQ (chord.root, c.root);
        EXPECT_EQ (chord.bass, c.bass);
        EXPECT_EQ (chord.suffix, juce::String (c.suffix));
        // Only the outer spaces go; those inside the symbol stay in the text although the parser
        // skips them.
        EXPECT_EQ (chord.text, c.symbol.trim());

        // The suffix is in table form here, so the lookup finds a row for each valid case. A
        // failed parse must leave the intervals empty.
        if (c.valid)
            EXPECT_EQ (chord.intervals, findChordQuality (c.suffix)->intervals);
        else
            EXPECT_TRUE (chord.intervals.empty());
    }
}

TEST (ChordSymbols, HostileTextNeverBreaksTheParser)
{
    // The fixed seed gives the same texts on each run, so a failure can be repeated.
    juce::Random random (1234);

    for (int i = 0; i < 2000; ++i)
    {
        juce::String text;
        const int length = random.nextInt (12);

        for (int k = 0; k < length; ++k)
        {
            // Pieces of real symbols, so that some of the texts come close to valid chords, plus
            // the special signs and one character beyond 16 bits.
            static const juce::juce_wchar pool[] = { 'C', 'b', '#', '/', '7', 'm', 'a', 'j', ' ', '-', '+', 0x25B3,
                                                     0x0394, 0x00F8, 0x00B0, 0x266D, 0x266F, 0x1F3B5, 'E', '9' };
            text += juce::String::charToString (pool[random.nextInt ((int) std::size (pool))]);
        }

        const auto chord = parseChord (text);

        // Random text may happen to be a real chord, so validity itself is not judged. What must
        // hold is that a valid result has a suffix from the table and a root from 0 to 11.
        if (chord.valid)
        {
            EXPECT_NE (findChordQuality (chord.suffix), nullptr) << text;
            EXPECT_GE (chord.root, 0);
            EXPECT_LT (chord.root, 12);
        }
    }

    // The first C# is a good root, but the 199998 characters after it form no known suffix. The
    // length also shows that long input is handled.
    EXPECT_FALSE (parseChord (juce::String::repeatedString ("C#", 100000)).valid);
    EXPECT_FALSE (parseChord (juce::String::repeatedString ("/", 1000)).valid);
}

TEST (ChordSymbols, DisplayNameAndTransposition)
{
    const auto chord = parseChord ("C#m7/G#");
    // The flag picks flats when true and sharps when false, for root and bass alike. The spelling
    // comes from the note numbers and not from the typed text, so C# can turn into Db.
    EXPECT_EQ (getChordDisplayName (chord, true), "Dbm7/Ab");
    EXPECT_EQ (getChordDisplayName (chord, false), "C#m7/G#");

    struct Case
    {
        const char* symbol;
        int semitones;
        int root;
        int bass;
        const char* text;
    };

    // Notes wrap within 0 to 11: Am7 down 25 is 9 - 25 = -16, which is 8, or G#. The new text uses
    // sharps, and a bass of -1 stays -1 instead of being moved. The two extreme shifts need
    // reducing modulo 12 before the addition, since 1 + 2147483647 does not fit an int; reduced,
    // it is 1 + 7 = 8.
    const Case cases[] =
    {
        { "Bb7", 2, 0, -1, "C7" },
        { "Eb", 1, 4, -1, "E" },
        { "C/E", -1, 11, 3, "B/D#" },
        { "Am7", 12, 9, -1, "Am7" },
        { "Am7", -25, 8, -1, "G#m7" },
        { "Dbmaj9", 2147483647, 8, -1, "G#maj9" },           // 2^31 - 1 = 7 mod 12
        { "F/A", -2147483647 - 1, 9, 1, "A/C#" },            // -2^31 = 4 mod 12
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.symbol);
        const auto original = parseChord (c.symbol);
        const auto moved = transposeChord (original, c.semitones);
        EXPECT_EQ (moved.root, c.root);
        EXPECT_EQ (moved.bass, c.bass);
        EXPECT_EQ (moved.text, juce::String (c.text));
        // Transposing moves only root and bass and rewrites the text; the quality, as suffix and
        // intervals, stays the same.
        EXPECT_EQ (moved.valid, original.valid);
        EXPECT_EQ (moved.suffix, original.suffix);
        EXPECT_EQ (moved.intervals, original.intervals);
    }
}
