/*
 * Checks the text that explains a chord within a key: its numeral, quality, role, relation to the
 * key, position and note names. Symbols and keys are parsed from text, passed to explainChord()
 * with an inversion number, and the resulting strings are compared word for word, so a change of
 * wording there needs a change here. Hand-worked tables fix the exact texts; a sweep over the
 * chord qualities, roots and keys then checks that no field stays empty. Chords that do not parse
 * must give an explanation with nothing in it.
 */
#include "model/dna/Explanation.h"
#include "model/theory/Chords.h"
#include "model/theory/Keys.h"
#include "model/theory/Notes.h"

#include <gtest/gtest.h>

using dvk::dna::explainChord;
using namespace dvk::theory;

namespace
{
    // A plain char pointer given to juce::String is read as ASCII, so the two bytes of the middle
    // dot would not become one character. Naming the encoding makes them one.
    juce::String utf8 (const char* text) { return juce::String (juce::CharPointer_UTF8 (text)); }

    Key key (const char* text)
    {
        Key k;
        // EXPECT and not ASSERT, because a fatal assertion returns without a value and cannot be
        // used in a function that returns one. After a failure the caller goes on with a default
        // key.
        EXPECT_TRUE (parseKey (text, k)) << text;
        return k;
    }

    // One chord in one key with the texts expected for it. A nullptr in quality, role, relation or
    // notes skips that check; the numeral and the diatonic flag are compared in every row.
    struct Case
    {
        const char* symbol;
        const char* key;
        const char* numeral;
        const char* quality;    // nullptr: not checked
        const char* role;
        const char* relation;
        const char* notes;      // UTF-8, joined by " · "
        bool diatonic;
    };
}

TEST (Explanation, WorkedExamples)
{
    // The rows show how the relation is chosen. If all notes fit, the chord is diatonic. If only
    // the root fits, it is "built on" that degree and the outside notes are listed in chord order:
    // D7b9 in C major gives F#, then Eb. With an outside root, F#7 pulls to B, which is in C
    // major, and is a secondary dominant; C#7 in A minor would pull to F#, which is not in the
    // scale, and is chromatic. Ebm counts as borrowed in C major by its root, although its Gb is
    // not in C minor.
    const Case cases[] =
    {
        { "C", "C major", "I", "major triad", "tonic", "diatonic to C major", "C \xc2\xb7 E \xc2\xb7 G", true },
        { "G7", "C major", "V7", "dominant seventh", "dominant", "diatonic to C major", "G \xc2\xb7 B \xc2\xb7 D \xc2\xb7 F", true },
        { "Bm7b5", "C major", "vii7b5", "half-diminished", "dominant (leading tone)", "diatonic to C major",
          "B \xc2\xb7 D \xc2\xb7 F \xc2\xb7 A", true },
        { "E7", "A minor", "V7", "dominant seventh", "dominant",
          "built on the fifth degree of A minor, with G# from outside it - the raised third that turns v into V",
          "E \xc2\xb7 G# \xc2\xb7 B \xc2\xb7 D", false },
        { "D7", "C major", "II7", "dominant seventh", "subdominant (supertonic)",
          "built on the second degree of C major, with F# from outside it", "D \xc2\xb7 F# \xc2\xb7 A \xc2\xb7 C", false },
        { "F#7", "C major", "#IV7", "dominant seventh", "chromatic colour", "secondary dominant, pulling to B",
          "F# \xc2\xb7 A# \xc2\xb7 C# \xc2\xb7 E", false },
        { "Bb7", "C major", "bVII7", "dominant seventh", "chromatic colour", "borrowed from the parallel minor",
          "Bb \xc2\xb7 D \xc2\xb7 F \xc2\xb7 Ab", false },
        { "Ab", "C major", "bVI", "major triad", "chromatic colour", "borrowed from the parallel minor",
          "Ab \xc2\xb7 C \xc2\xb7 Eb", false },
        { "Db", "C major", "bII", "major triad", "chromatic colour", "chromatic against C major",
          "Db \xc2\xb7 F \xc2\xb7 Ab", false },
        { "F#m", "A minor", "#vi", "minor triad", "chromatic colour", "chromatic against A minor",
          "F# \xc2\xb7 A \xc2\xb7 C#", false },
        // Numerals from the worked list.
        { "Dm7", "C major", "ii7", "minor seventh", "subdominant (supertonic)", "diatonic to C major", nullptr, true },
        { "Cmaj7", "C major", "Imaj7", "major seventh", "tonic", "diatonic to C major", nullptr, true },
        { "Bdim", "C major", "viidim", "diminished triad", "dominant (leading tone)", "diatonic to C major", nullptr, true },
        { "Eb", "C major", "bIII", nullptr, "chromatic colour", "borrowed from the parallel minor", nullptr, false },
        { "Ebm", "C major", "biii", nullptr, "chromatic colour", "borrowed from the parallel minor", nullptr, false },
        { "C", "A minor", "III", nullptr, "tonic (relative major)", "diatonic to A minor", nullptr, true },
        { "G", "A minor", "VII", nullptr, "dominant (modal)", "diatonic to A minor", nullptr, true },
        { "F", "A minor", "VI", nullptr, "tonic colour / subdominant", "diatonic to A minor", nullptr, true },
        { "Am", "C major", "vi", nullptr, "tonic (relative minor)", "diatonic to C major", nullptr, true },
        { "Em", "C major", "iii", nullptr, "tonic (mediant)", "diatonic to C major", nullptr, true },
        // Suffixes shown after the numeral.
        { "CmMaj7", "C minor", "iMaj7", "minor major seventh", "tonic", nullptr, nullptr, false },
        { "Cmadd9", "C minor", "iadd9", "minor added ninth", "tonic", "diatonic to C minor", nullptr, true },
        { "Cdim7", "C major", "idim7", "diminished seventh", "tonic", nullptr, nullptr, false },
        { "Csus4", "C major", "Isus4", "suspended fourth", "tonic", "diatonic to C major", nullptr, true },
        { "C5", "C major", "I5", "power chord", "tonic", "diatonic to C major", "C \xc2\xb7 G", true },
        { "Caug", "C major", "Iaug", "augmented triad", "tonic", "built on the first degree of C major, with G# from outside it",
          nullptr, false },
        // Minor key, d = 7, with a suffix whose outside note is not the third: the sentence is still appended.
        { "E7b9", "A minor", "V7b9", nullptr, "dominant",
          "built on the fifth degree of A minor, with G# from outside it - the raised third that turns v into V", nullptr, false },
        // Notes are spelled from the symbol's own root, whatever the key's mode.
        { "Bb", "Bb major", "I", nullptr, "tonic", "diatonic to A# major", "Bb \xc2\xb7 D \xc2\xb7 F", true },
        { "Eb", "Eb major", "I", nullptr, "tonic", nullptr, "Eb \xc2\xb7 G \xc2\xb7 Bb", true },
        { "Ab", "Ab major", "I", nullptr, "tonic", nullptr, "Ab \xc2\xb7 C \xc2\xb7 Eb", true },
        { "Ebmaj7", "Bb major", "IVmaj7", nullptr, "subdominant", nullptr, "Eb \xc2\xb7 G \xc2\xb7 Bb \xc2\xb7 D", true },
        { "F#m", "F# minor", "i", nullptr, "tonic", "diatonic to Gb minor", "F# \xc2\xb7 A \xc2\xb7 C#", true },
        { "C#m", "C# minor", "i", nullptr, "tonic", nullptr, "C# \xc2\xb7 E \xc2\xb7 G#", true },
        { "G#7", "C# minor", "V7", nullptr, "dominant", nullptr, "G# \xc2\xb7 B# \xc2\xb7 D# \xc2\xb7 F#", false },
        { "A#", "C major", "bVII", nullptr, nullptr, nullptr, "A# \xc2\xb7 C## \xc2\xb7 E#", false },   // as written
        // Several outside notes, joined by " and "; a minor-key secondary dominant.
        { "D9", "C major", "II9", nullptr, nullptr, "built on the second degree of C major, with F# from outside it", nullptr, false },
        { "D7#9", "C major", "II7#9", nullptr, nullptr, "built on the second degree of C major, with F# from outside it",
          nullptr, false },                                                         // the #9 (E#) is F, inside the scale
        { "D7b9", "C major", "II7b9", nullptr, nullptr, "built on the second degree of C major, with F# and Eb from outside it",
          nullptr, false },
        { "B7", "A minor", "II7", nullptr, "subdominant (supertonic)",
          "built on the second degree of A minor, with D# and F# from outside it", "B \xc2\xb7 D# \xc2\xb7 F# \xc2\xb7 A", false },
        { "C#7", "A minor", "#III7", nullptr, "chromatic colour", "chromatic against A minor", nullptr, false },
        { "G#7", "B minor", "#VI7", nullptr, "chromatic colour", "secondary dominant, pulling to Db",
          "G# \xc2\xb7 B# \xc2\xb7 D# \xc2\xb7 F#", false },
    };

    // Numeral and spelling follow different rules in the table. The numeral depends on pitch, so
    // A# in C major is bVII just like Bb, while the notes are spelled from the root as written:
    // A#, C##, E#. Key names in the relation have one fixed spelling per pitch, which is why Bb
    // major appears there as A# major.
    for (const auto& c : cases)
    {
        SCOPED_TRACE (std::string (c.symbol) + " in " + c.key);
        const auto chord = parseChord (c.symbol);
        // A symbol that does not parse ends the whole test, as all its texts would be empty and
        // the comparisons below would say nothing useful.
        ASSERT_TRUE (chord.valid);
        const auto e = explainChord (chord, key (c.key), 0);

        EXPECT_EQ (e.numeral, juce::String (c.numeral));
        if (c.quality != nullptr)   { EXPECT_EQ (e.quality, juce::String (c.quality)); }
        if (c.role != nullptr)      { EXPECT_EQ (e.role, juce::String (c.role)); }
        if (c.relation != nullptr)  { EXPECT_EQ (e.relation, juce::String (c.relation)); }
        if (c.notes != nullptr)     { EXPECT_EQ (e.notes, utf8 (c.notes)); }
        EXPECT_EQ (e.diatonic, c.diatonic);
        // No symbol in the table has a slash and the inversion passed is 0, so the position is the
        // same for every row.
        EXPECT_EQ (e.position, "root position");
    }
}

TEST (Explanation, Positions)
{
    // A slash bass is named by its distance from the root: 1 or 2 semitones is the 9th, 3 or 4 the
    // 3rd, 7 the 5th, 10 or 11 the 7th. The distances 5, 6, 8 and 9 give the note name instead,
    // with sharps, so C/Ab reads G#. A slash bass overrides the inversion, but C/C counts as no
    // slash at all. Ordinals follow the last two digits, so 11 to 13 take "th" while 21 takes
    // "st", and the sign is ignored. The lowest int is included because it has no positive
    // counterpart.
    const std::tuple<const char*, int, const char*> cases[] =
    {
        { "C/E", 0, "3rd in the bass (slash chord)" },
        { "Cm/Eb", 0, "3rd in the bass (slash chord)" },
        { "C/G", 0, "5th in the bass (slash chord)" },
        { "C7/Bb", 0, "7th in the bass (slash chord)" },
        { "Cmaj7/B", 2, "7th in the bass (slash chord)" },
        { "C/D", 0, "9th in the bass (slash chord)" },
        { "C/Db", 0, "9th in the bass (slash chord)" },
        { "C/F#", 0, "F# in the bass (slash chord)" },
        { "C/Ab", 0, "G# in the bass (slash chord)" },
        { "C/F", 0, "F in the bass (slash chord)" },
        { "C/A", 0, "A in the bass (slash chord)" },
        { "C/C", 0, "root position" },
        { "C/C", 2, "2nd inversion" },
        { "C", 0, "root position" },
        { "C", 1, "1st inversion" },
        { "C", 2, "2nd inversion" },
        { "C", 3, "3rd inversion" },
        { "C", 4, "4th inversion" },
        { "C", 11, "11th inversion" },
        { "C", 12, "12th inversion" },
        { "C", 13, "13th inversion" },
        { "C", 21, "21st inversion" },
        { "C", 102, "102nd inversion" },
        { "C", -1, "-1st inversion" },
        { "C", -2147483647 - 1, "-2147483648th inversion" },
    };

    for (const auto& [symbol, inversion, expected] : cases)
        EXPECT_EQ (explainChord (parseChord (symbol), key ("C major"), inversion).position, juce::String (expected))
            << symbol << " inversion " << inversion;
}

TEST (Explanation, InvalidChordGivesEmptyExplanation)
{
    for (const char* symbol : { "", "H7", "Cxyz", "N.C." })
    {
        // An inversion of 2 is passed on purpose with a valid key: the position has to stay empty
        // too, although it could be worded without knowing the chord.
        const auto e = explainChord (parseChord (symbol), key ("C major"), 2);
        EXPECT_TRUE (e.numeral.isEmpty());
        EXPECT_TRUE (e.quality.isEmpty());
        EXPECT_TRUE (e.role.isEmpty());
        EXPECT_TRUE (e.relation.isEmpty());
        EXPECT_TRUE (e.position.isEmpty());
        EXPECT_TRUE (e.notes.isEmpty());
        EXPECT_FALSE (e.diatonic);
    }
}

TEST (Explanation, OutsideNoteSpelledAlikeIsListedOnce)
{
    // A hand-built chord whose intervals 1 and 13 both spell Eb above D.
    ParsedChord chord = parseChord ("D7");
    // Above D these are D, Eb, F# and Eb again. The list of outside notes drops the repeat, while
    // the notes text keeps one entry per interval.
    chord.intervals = { 0, 1, 4, 13 };
    const auto e = explainChord (chord, key ("C major"), 0);
    EXPECT_EQ (e.relation, "built on the second degree of C major, with Eb and F# from outside it");
    EXPECT_EQ (e.notes, utf8 ("D \xc2\xb7 Eb \xc2\xb7 F# \xc2\xb7 Eb"));
    // Still the text for the parsed "D7": the quality comes from the parsed symbol, not from the
    // intervals that were replaced.
    EXPECT_EQ (e.quality, "dominant seventh");
}

TEST (Explanation, EveryQualityInEveryKeyIsExplained)
{
    for (int tonic = 0; tonic < 12; ++tonic)
    {
        for (bool minor : { false, true })
        {
            for (const auto& row : getChordQualities())
            {
                for (int root = 0; root < 12; ++root)
                {
                    // Builds each symbol from a root name and the suffix in the quality table, so
                    // a new row there is covered without a change here. Each row is tried with 12
                    // roots in 24 keys, 288 times in all.
                    const auto chord = parseChord (getPitchClassName (root, false) + row.suffix);
                    ASSERT_TRUE (chord.valid);
                    const auto e = explainChord (chord, { tonic, minor }, 0);
                    EXPECT_TRUE (e.numeral.isNotEmpty());
                    EXPECT_EQ (e.quality, row.description);
                    EXPECT_TRUE (e.role.isNotEmpty());
                    EXPECT_TRUE (e.relation.isNotEmpty());
                    // Removing the middle dots shortens the text by one per separator, and n notes
                    // need n - 1 of them. For "C · E · G" that is 9 = 7 + 3 - 1. This checks the
                    // number of notes without checking their spelling.
                    EXPECT_EQ (e.notes.length(), e.notes.removeCharacters (juce::String::charToString (0xB7)).length()
                                                     + (int) row.intervals.size() - 1);
                }
            }
        }
    }
}
