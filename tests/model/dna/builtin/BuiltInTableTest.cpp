/*
 * Pins the contents of the built-in study list, from single rows to totals over the whole table.
 * The list is built once and shared; its order matters, because the first 106 rows are taken as
 * the supplied studies and the remaining 100 as reference records without chords. The shape, id
 * and validation tests check the rules for rows, the statistics tests count properties with
 * countBy and compare them with fixed tables, and the last test looks up chosen rows by key and
 * chords. Adding, removing or moving a row therefore means updating the numbers here too.
 */
#include "model/dna/builtin/BuiltInStudies.h"
#include "model/dna/Validation.h"
#include "model/dna/catalogue/Catalogue.h"
#include "model/theory/Chords.h"
#include "model/theory/Keys.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <set>

using namespace dvk::dna;
using dvk::theory::Key;
using dvk::theory::parseChord;
using dvk::theory::parseKey;

namespace
{
    using Counts = std::map<juce::String, int>;

    // Returns a reference to one shared vector, so begin() and end() taken from separate calls
    // belong to the same container.
    const std::vector<Study>& table()
    {
        static const auto studies = builtin::makeBuiltInStudies();
        return studies;
    }

    // Returns a copy of the leading rows. The min keeps the range inside the vector if the list is
    // shorter than 106, so the size checks fail cleanly instead of reading past the end.
    std::vector<Study> supplied()
    {
        return { table().begin(), table().begin() + std::min<size_t> (106, table().size()) };
    }

    // Groups the studies by whatever text fn returns. A key seen for the first time starts at 0
    // and is then raised to 1, so a value that no study has is absent from the map rather than
    // stored as 0.
    template <typename Fn>
    Counts countBy (const std::vector<Study>& studies, Fn&& fn)
    {
        Counts counts;
        for (const auto& study : studies)
            ++counts[fn (study)];
        return counts;
    }

    // Turns a whole number of beats into the short text used as a key, such as "8", which is the
    // form the length counts and the given rows are written in.
    juce::String number (double value) { return juce::String (value, 0); }

    // Makes failure messages readable by listing the counts in name order, for example "Jazz=3,
    // Soul=25".
    juce::String describe (const Counts& counts)
    {
        juce::StringArray parts;
        for (const auto& [name, count] : counts)
            parts.add (name + "=" + juce::String (count));
        return parts.joinIntoString (", ");
    }

    bool isAscii (const juce::String& text)
    {
        for (auto c : text)
            if (c > 127)
                return false;
        return true;
    }

    // The bytes have to be decoded as UTF-8, so that the escape "\xc2\xb7" becomes one character.
    // The plain juce::String constructor for char pointers expects ASCII.
    juce::String utf8 (const char* text) { return juce::String (juce::CharPointer_UTF8 (text)); }
}

//==============================================================================
TEST (BuiltInTable, ShapeOfTheList)
{
    const auto& studies = table();
    // Stops the test on a wrong size, because the loop below indexes 206 rows directly.
    ASSERT_EQ (studies.size(), 206u);

    const auto& first = studies.front();
    EXPECT_EQ (first.key, "A minor");
    ASSERT_EQ (first.chords.size(), 4u);
    const char* firstChords[] = { "Fmaj7", "Gadd9", "Am7", "Cmaj7" };
    for (int i = 0; i < 4; ++i)
    {
        EXPECT_EQ (first.chords[(size_t) i].symbol, firstChords[i]);
        // Four chords of eight beats each start at 0, 8, 16 and 24.
        EXPECT_EQ (first.chords[(size_t) i].startBeats, 8.0 * i);
    }
    EXPECT_EQ (first.bpm, 86);
    EXPECT_EQ (first.mood, "Reflective");
    EXPECT_EQ (first.tags[3], "modal");
    EXPECT_EQ (first.educationalNotes.size(), 4);

    const auto categories = getCategoryNames();
    for (size_t i = 0; i < 206; ++i)
    {
        const auto& study = studies[i];
        // The boundary is checked from both sides: ids before row 106 must not start with "ref_",
        // and ids from there on must. A supplied row appended at the end of the table would break
        // this and shift nothing else, while one inserted earlier moves the boundary itself.
        if (i < 106)
        {
            EXPECT_FALSE (study.id.startsWith ("ref_")) << study.id;
            EXPECT_EQ (study.status, Study::original) << study.id;
            EXPECT_TRUE (isPlayable (study)) << study.id;
        }
        else
        {
            EXPECT_TRUE (study.id.startsWith ("ref_")) << study.id;
            // Reference rows come in blocks of twenty per category, in the order of
            // getCategoryNames. Row 106 gives 0 / 20 = 0, row 146 gives 40 / 20 = 2 and row 205
            // gives 99 / 20 = 4, the last of the five.
            EXPECT_EQ (study.category, categories[(int) (i - 106) / 20]) << study.id;
            EXPECT_FALSE (isPlayable (study)) << study.id;
        }
    }
}

TEST (BuiltInTable, IdsAreUniqueAndWellFormed)
{
    const auto labels = getArtistLabels();
    const auto prefixes = builtin::getIdPrefixes();
    std::set<juce::String> seen;

    for (const auto& study : table())
    {
        // insert reports false in its second member when the id is already in the set, so the
        // second holder of an id is the one named in the message.
        EXPECT_TRUE (seen.insert (study.id).second) << "duplicate id " << study.id;
        EXPECT_FALSE (study.id.startsWith ("var_")) << study.id;

        // The split is at the first underscore only, so the rest of the id may contain more of
        // them. An id without an underscore leaves an empty slug and fails the next check.
        const auto prefix = study.id.upToFirstOccurrenceOf ("_", false, false);
        const auto slug = study.id.fromFirstOccurrenceOf ("_", false, false);
        EXPECT_FALSE (slug.isEmpty()) << study.id;
        EXPECT_TRUE (slug.containsOnly ("abcdefghijklmnopqrstuvwxyz0123456789_")) << study.id;

        if (study.status == Study::pendingVerification)
        {
            EXPECT_EQ (prefix, "ref") << study.id;
            // The length limits cover the whole id, prefix and underscore included. Reference ids
            // may have up to 21 characters, the supplied ones below up to 24.
            EXPECT_GE (study.id.length(), 6) << study.id;
            EXPECT_LE (study.id.length(), 21) << study.id;
        }
        else
        {
            const auto label = labels.indexOf (study.category);
            // This has to stop the test, because the label's position is used as an index into the
            // prefixes. Both lists must therefore stay in the same order.
            ASSERT_GE (label, 0) << study.id;
            EXPECT_EQ (prefix, prefixes[label]) << study.id;
            EXPECT_GE (study.id.length(), 6) << study.id;
            EXPECT_LE (study.id.length(), 24) << study.id;
        }
    }
}

TEST (BuiltInTable, ReferenceRecords)
{
    const std::vector<Study> references (table().begin() + 106, table().end());
    ASSERT_EQ (references.size(), 100u);
    const auto categories = getCategoryNames();

    // Maps each category to its genres and their counts. Only the last category is mixed, and its
    // 12, 6 and 2 again add up to twenty.
    const std::map<juce::String, Counts> genres =
    {
        { categories[0], { { "Hip-Hop", 20 } } },
        { categories[1], { { "R&B", 20 } } },
        { categories[2], { { "Hip-Hop", 20 } } },
        { categories[3], { { "Trap", 20 } } },
        { categories[4], { { "Neo-Soul", 12 }, { "Classic R&B", 6 }, { "Gospel", 2 } } },
    };

    std::map<juce::String, Counts> found;
    bool anyAccent = false;
    for (const auto& study : references)
    {
        ++found[study.category][study.genre];
        EXPECT_EQ (study.subtitle, "Awaiting a reviewed transcription");
        EXPECT_EQ (study.tags, juce::StringArray ({ "reference" }));
        EXPECT_TRUE (study.chords.empty());
        EXPECT_FALSE (study.title.isEmpty()) << study.id;
        EXPECT_FALSE (study.artist.isEmpty()) << study.id;
        EXPECT_TRUE (isAscii (study.id) && isAscii (study.genre)) << study.id;
        // At least one title or artist among the references must hold a non-ASCII character, so a
        // change that strips the accents from the table is noticed. Ids and genres must stay plain
        // ASCII.
        anyAccent = anyAccent || ! isAscii (study.title + study.artist);
        EXPECT_TRUE (validateStudy (study).isEmpty()) << validateStudy (study).joinIntoString ("\n");
    }
    // The nested maps are compared whole, so an extra category or genre fails as surely as a wrong
    // count.
    EXPECT_EQ (found, genres);
    EXPECT_TRUE (anyAccent);
}

TEST (BuiltInTable, SuppliedStudiesParseAndValidate)
{
    for (const auto& study : supplied())
    {
        EXPECT_TRUE (validateStudy (study).isEmpty()) << validateStudy (study).joinIntoString ("\n");

        Key key;
        EXPECT_TRUE (parseKey (study.key, key)) << study.id;
        // Only the text after the first space, the mode, is compared. A tonic that getKeyName
        // spells differently is accepted, while a change between major and minor is not.
        EXPECT_EQ (dvk::theory::getKeyName (key).fromFirstOccurrenceOf (" ", false, false),
                   study.key.fromFirstOccurrenceOf (" ", false, false)) << study.id;

        for (const auto& chord : study.chords)
            EXPECT_TRUE (parseChord (chord.symbol).valid) << study.id << " " << chord.symbol;

        EXPECT_EQ (study.reviewedBy, "Supplied by the producer");
        EXPECT_EQ (study.artist, study.category);
        EXPECT_TRUE (study.title.endsWith (" Type")) << study.id;
        EXPECT_TRUE (study.subtitle.startsWith (study.category + " - ")) << study.id;
        EXPECT_TRUE (study.subtitle.endsWith (utf8 (" \xc2\xb7 supplied progression"))) << study.id;
        // The fixed parts of a subtitle take 26 characters: 3 for " - " and 23 for the ending.
        // More than 30 beyond the category name therefore means that the idea between them has at
        // least five characters.
        EXPECT_GT (study.subtitle.length(), study.category.length() + 30) << study.id;

        // The subtitle is left out here because its ending contains a non-ASCII character. These
        // fields, the tags and the chord symbols have to be plain ASCII.
        for (const auto& text : { study.id, study.genre, study.mood, study.complexity, study.key, study.category })
            EXPECT_TRUE (isAscii (text)) << study.id;
        for (const auto& tag : study.tags)
            EXPECT_TRUE (isAscii (tag)) << study.id;
        for (const auto& chord : study.chords)
            EXPECT_TRUE (isAscii (chord.symbol)) << study.id;
    }
}

TEST (BuiltInTable, TheListPassesTheSelfCheck)
{
    Catalogue catalogue;
    // The catalogue gets the complete list, reference records included, so selfCheck sees supplied
    // and reference rows together, unlike the row-by-row validation above.
    catalogue.studies = table();
    EXPECT_TRUE (catalogue.selfCheck().isEmpty()) << catalogue.selfCheck().joinIntoString ("\n");
}

//==============================================================================
TEST (BuiltInTableStatistics, LabelsAndRunOrder)
{
    const auto rows = supplied();
    ASSERT_EQ (rows.size(), 106u);
    const auto labels = getArtistLabels();

    // One count per artist label, in the order of getArtistLabels. The twelve numbers add up to
    // 106, so a study moved to another label changes two of them.
    const int perLabel[] = { 7, 10, 7, 10, 17, 10, 10, 9, 8, 5, 9, 4 };
    const auto counts = countBy (rows, [] (const Study& s) { return s.category; });
    // The count test comes before at(), which throws for a label without studies. Such a label is
    // compared as 0 instead.
    for (int i = 0; i < 12; ++i)
        EXPECT_EQ (counts.count (labels[i]) ? counts.at (labels[i]) : 0, perLabel[i]) << labels[i];

    // Compresses the row order into runs of neighbouring rows with the same label, stored as label
    // number and length. Numbers start at 1, and a category missing from the labels would appear
    // as 0.
    std::vector<std::pair<int, int>> runs;
    for (const auto& study : rows)
    {
        const auto label = labels.indexOf (study.category) + 1;
        if (runs.empty() || runs.back().first != label)
            runs.push_back ({ label, 0 });
        ++runs.back().second;
    }
    // Labels 1, 2 and 5 occur in two separate runs, and their parts add up to the totals above: 6
    // + 1 = 7, 1 + 9 = 10 and 8 + 9 = 17. Reordering rows can break this list even when the totals
    // stay right.
    const std::vector<std::pair<int, int>> expected =
    {
        { 1, 6 }, { 2, 1 }, { 4, 10 }, { 2, 9 }, { 5, 8 }, { 6, 10 }, { 7, 10 }, { 8, 9 }, { 9, 8 },
        { 3, 7 }, { 10, 5 }, { 1, 1 }, { 5, 9 }, { 11, 9 }, { 12, 4 },
    };
    EXPECT_EQ (runs, expected);
}

TEST (BuiltInTableStatistics, GenresComplexityTempoKeys)
{
    const auto rows = supplied();

    const Counts genres = { { "Soul", 25 }, { "Hip-Hop", 19 }, { "Pop", 18 }, { "Gospel", 14 }, { "Trap", 13 },
                            { "R&B", 11 }, { "Jazz", 3 }, { "Latin", 1 }, { "Folk", 1 }, { "Indie", 1 } };
    const auto foundGenres = countBy (rows, [] (const Study& s) { return s.genre; });
    EXPECT_EQ (foundGenres, genres) << describe (foundGenres);

    const Counts complexity = { { "Simple", 48 }, { "Intermediate", 34 }, { "Advanced", 24 } };
    const auto foundComplexity = countBy (rows, [] (const Study& s) { return s.complexity; });
    EXPECT_EQ (foundComplexity, complexity) << describe (foundComplexity);

    // Both start values lie outside the expected range, so the first row replaces them. With no
    // rows they would remain and fail the checks.
    int lowest = 1000, highest = 0;
    for (const auto& study : rows)
    {
        lowest = std::min (lowest, study.bpm);
        highest = std::max (highest, study.bpm);
    }
    EXPECT_EQ (lowest, 54);
    EXPECT_EQ (highest, 170);

    // Keys are compared as written, so an enharmonic respelling counts as a new key. Of the
    // twenty-four major and minor keys only B major is absent.
    const std::set<juce::String> keys = { "A major", "A minor", "Ab major", "B minor", "Bb major", "Bb minor",
                                          "C major", "C minor", "C# minor", "D major", "D minor", "Db major",
                                          "E major", "E minor", "Eb major", "Eb minor", "F major", "F minor",
                                          "F# major", "F# minor", "G major", "G minor", "G# minor" };
    std::set<juce::String> foundKeys;
    for (const auto& study : rows)
        foundKeys.insert (study.key);
    EXPECT_EQ (foundKeys, keys);
}

TEST (BuiltInTableStatistics, ShapesChordsAndLengths)
{
    const auto rows = supplied();

    const auto shapes = countBy (rows, [] (const Study& s) { return getHarmonicShapeName (s.harmonicShape); });
    EXPECT_EQ (shapes, (Counts { { "progression", 95 }, { "vamp", 11 } })) << describe (shapes);

    // Counts studies by their number of chords. The sizes add up to 424 chords: 85 x 4, 9 x 3, 5 x
    // 5, 3 x 6, 3 x 2 and 1 x 8, which must agree with the length counts at the end of this test.
    const auto perRow = countBy (rows, [] (const Study& s) { return juce::String ((int) s.chords.size()); });
    EXPECT_EQ (perRow, (Counts { { "4", 85 }, { "3", 9 }, { "5", 5 }, { "6", 3 }, { "2", 3 }, { "8", 1 } }))
        << describe (perRow);

    Counts lengths;
    for (const auto& study : rows)
    {
        // The running end of the previous chord. Requiring each start to equal it rules out gaps,
        // overlaps and chords out of order. Exact comparison of doubles works here because whole
        // beat numbers are represented exactly.
        double position = 0.0;
        for (const auto& chord : study.chords)
        {
            ++lengths[number (chord.lengthBeats)];
            EXPECT_EQ (chord.startBeats, position) << study.id;
            // Chords may begin only on a multiple of four beats, so a length such as 6 would fail
            // at the next chord.
            EXPECT_EQ (std::fmod (chord.startBeats, 4.0), 0.0) << study.id << " " << chord.symbol;
            EXPECT_EQ (chord.velocity, 102) << study.id;
            EXPECT_EQ (chord.gateBeats, 0.0) << study.id;
            EXPECT_EQ (chord.inversion, 0) << study.id;
            position += chord.lengthBeats;
        }
        // The chords of a row must fill exactly 32 beats. For instance, 12 + 12 + 8 passes and so
        // does 8 + 8 + 16.
        EXPECT_EQ (position, 32.0) << study.id;

        if (study.harmonicShape == Study::vamp)
        {
            // Two harmonies: two chords of 16 beats, or A B A B in 8 beats each (a repeat may change
            // the extension but not the root).
            const auto root = [&study] (size_t i) { return parseChord (study.chords[i].symbol).root; };
            if (study.chords.size() == 2)
            {
                EXPECT_EQ (study.chords[0].lengthBeats, 16.0) << study.id;
                EXPECT_NE (root (0), root (1)) << study.id;
            }
            else
            {
                // Stops before index 3 is read, since a vamp with any chord count other than two
                // or four has no pattern to check.
                ASSERT_EQ (study.chords.size(), 4u) << study.id;
                EXPECT_EQ (root (0), root (2)) << study.id;
                EXPECT_EQ (root (1), root (3)) << study.id;
                EXPECT_NE (root (0), root (1)) << study.id;
            }
        }
    }
    // The counts add up to 424 chords, and the beats agree as well: 378 x 8 + 30 x 4 + 14 x 16 + 2
    // x 12 = 3392, which is 106 rows of 32 beats.
    EXPECT_EQ (lengths, (Counts { { "8", 378 }, { "4", 30 }, { "16", 14 }, { "12", 2 } })) << describe (lengths);
}

TEST (BuiltInTableStatistics, ChordSymbols)
{
    std::set<juce::String> symbols;
    std::set<juce::String> suffixes;
    for (const auto& study : supplied())
        for (const auto& chord : study.chords)
        {
            symbols.insert (chord.symbol);
            const auto parsed = parseChord (chord.symbol);
            // A plain major triad contributes the empty suffix, which is why the expected set
            // begins with an empty string. The check on the symbol's ending holds trivially for
            // it.
            suffixes.insert (parsed.suffix);
            // Symbols are written in their normal form: no alias stands in for a suffix.
            EXPECT_TRUE (chord.symbol.upToFirstOccurrenceOf ("/", false, false).endsWith (parsed.suffix)) << chord.symbol;
        }

    EXPECT_EQ (symbols.size(), 104u);

    // The set must match exactly, so the first use of a new chord quality in the table fails here
    // until its suffix is added.
    const std::set<juce::String> expectedSuffixes = { "", "m", "6", "m6", "7", "maj7", "m7", "9", "m9", "maj9", "13",
                                                      "add9", "sus2", "aug7", "7b9", "7#5#9" };
    EXPECT_EQ (suffixes, expectedSuffixes);

    // A slash chord is its own entry among the symbols. For the ending check above, the bass note
    // is cut off first, so "C7/E" is tested as "C7".
    for (const auto* slash : { "Ebm/C", "C7/E", "Gm6/Bb", "A/C#" })
        EXPECT_EQ (symbols.count (slash), 1u) << slash;
}

TEST (BuiltInTableStatistics, MoodsLessonsTagsAndCaveats)
{
    const auto rows = supplied();
    const auto labels = getArtistLabels();
    const auto styleKeys = builtin::getStyleKeys();

    const auto moods = countBy (rows, [] (const Study& s) { return s.mood; });
    EXPECT_EQ (moods.size(), 91u);
    for (const auto& [mood, count] : moods)
    {
        // Letters only means that a mood is a single word, without spaces or hyphens, and the next
        // check requires a capital at its start.
        EXPECT_TRUE (mood.containsOnly ("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz")) << mood;
        EXPECT_TRUE (juce::CharacterFunctions::isUpperCase (mood[0])) << mood;
    }
    for (const auto* mood : { "Reflective", "Restless", "Tender", "Hypnotic" })
        EXPECT_EQ (moods.count (mood), 1u) << mood;

    // Counts studies by their number of lesson paragraphs; 83 + 22 + 1 covers the 106 rows.
    const auto paragraphs = countBy (rows, [] (const Study& s) { return juce::String (s.educationalNotes.size()); });
    EXPECT_EQ (paragraphs, (Counts { { "3", 83 }, { "4", 22 }, { "2", 1 } })) << describe (paragraphs);

    Counts concepts;
    for (const auto& study : rows)
    {
        // The four tags have fixed positions: the label's style key, two constant tags, then the
        // concept counted below. The size is asserted first because they are read by index.
        ASSERT_EQ (study.tags.size(), 4) << study.id;
        EXPECT_EQ (study.tags[0], styleKeys[labels.indexOf (study.category)]) << study.id;
        EXPECT_EQ (study.tags[1], "style study");
        EXPECT_EQ (study.tags[2], "supplied");
        ++concepts[study.tags[3]];
    }
    // The concept is the only tag that varies within a label. The counts add up to 106, so
    // renaming one row's concept changes two entries or adds a new one.
    const Counts expectedConcepts =
    {
        { "aeolian", 12 }, { "minimal", 7 }, { "absent tonic", 6 }, { "borrowed", 6 }, { "modal", 5 },
        { "dorian", 5 }, { "secondary dominant", 5 }, { "chromatic", 5 }, { "four chord", 5 }, { "cadence", 4 },
        { "mixture", 4 }, { "descending", 4 }, { "plagal", 4 }, { "triads", 3 }, { "inversion", 3 }, { "vamp", 3 },
        { "turnaround", 3 }, { "diatonic", 2 }, { "static", 2 }, { "deceptive", 2 }, { "rising", 2 }, { "altered", 2 },
        { "extensions", 1 }, { "harmonic minor", 1 }, { "proportion", 1 }, { "soul sample", 1 }, { "suspension", 1 },
        { "sixths", 1 }, { "phrasing", 1 }, { "acceleration", 1 }, { "phrygian", 1 }, { "gospel", 1 },
        { "neapolitan", 1 }, { "tritone sub", 1 },
    };
    EXPECT_EQ (concepts, expectedConcepts) << describe (concepts);

    // Provenance: the standard paragraph, the second study's own paragraph, and 16 caveats.
    const juce::String standard =
        "Chord progression supplied by the producer. ZOLVA did not transcribe or measure it: the key is "
        "analysed from the chords as given, and the tempo is a suggested playback tempo, not the tempo of "
        "any recording. The title is the producer's name for the progression.";
    // Each caveat is paired with the number of rows that carry it: 5 + 3 + 2 and six single ones
    // make 16. The text is matched exactly, so a changed comma counts as a different caveat.
    const std::pair<const char*, int> caveats[] =
    {
        { "The producer supplied this as a simplified arrangement, and it is kept on that basis: a playable reduction, not a full account of a recording.", 5 },
        { "The producer supplied these as detected chords with the ORDER unverified. The sequence here is one arrangement of them, not the record's.", 3 },
        { "The producer supplied these as approximate detected chords, and they are kept on that basis: one reading of the harmony, not a settled account of a recording.", 2 },
        { "The producer marked this one as not confidently verified, and it is kept on that basis: a usable progression, not a claim about a recording.", 1 },
        { "The producer noted that the ORDER of these chords is not confirmed, only that they are the chords. Treat the sequence as one arrangement of them rather than as the record's.", 1 },
        { "The producer noted that this one varies by transcription, and it is kept on that basis: one reading of the chords, not a settled account of a recording.", 1 },
        { "The producer noted further variations on this loop that are not included here; this is the core two-chord figure only.", 1 },
        { "The producer supplied this as a detected sequence rather than a confirmed one, and it is kept on that basis.", 1 },
        { "The key was supplied as Db major. The Eb chord in it is a plain major triad containing a G natural, and Db major has Gb; all four chords sit inside Ab major, where they read as IV-I-vi-V, so the key is recorded as Ab major. The chords themselves are unchanged.", 1 },
    };

    Counts found;
    int plain = 0;
    for (size_t i = 0; i < rows.size(); ++i)
    {
        const auto& source = rows[i].sourceReference;
        // The second row carries a paragraph that doesn't start with the standard text, so it is
        // handled by position and skipped before the prefix check. Moving that row breaks this
        // test.
        if (i == 1)
        {
            EXPECT_EQ (source,
                       "Chord progression supplied by the producer. ZOLVA did not transcribe or measure it, and the tempo is "
                       "the one supplied, not a measurement. The key was supplied as Db major; the chords as given (Dm, Em, "
                       "F, Em, Am, Dm) contain D, E, A and B naturals and none of Db major's flats, so they are recorded in "
                       "D minor - D Dorian - which is what they are. The chords themselves are unchanged.");
            EXPECT_EQ (rows[i].key, "D minor");
            continue;
        }
        if (source == standard)
        {
            ++plain;
            continue;
        }
        // A caveat follows the standard paragraph after one space, and the + 1 below skips that
        // space so that only the caveat is used as the key.
        ASSERT_TRUE (source.startsWith (standard + " ")) << rows[i].id;
        ++found[source.substring (standard.length() + 1)];
    }
    // This leaves 89 rows with the standard paragraph alone. As the listed caveats also account
    // for exactly 16 rows, an unlisted one can't slip in without upsetting a count.
    EXPECT_EQ (plain, 106 - 1 - 16);
    // Looking up a missing caveat creates it with 0, so one that vanished from the table is
    // reported as 0 against its expected count.
    for (const auto& [caveat, count] : caveats)
        EXPECT_EQ (found[caveat], count) << caveat;

    // The Ab major key note belongs to the row Db, Ab, Fm, Eb.
    for (const auto& study : rows)
        if (study.sourceReference.contains ("recorded as Ab major"))
        {
            // The loop itself would pass if no row matched. That exactly one row has this note
            // follows from the caveat count above.
            EXPECT_EQ (study.key, "Ab major");
            ASSERT_EQ (study.chords.size(), 4u);
            EXPECT_EQ (study.chords[0].symbol + study.chords[1].symbol + study.chords[2].symbol + study.chords[3].symbol,
                       "DbAbFmEb");
        }
}

//==============================================================================
TEST (BuiltInTable, GivenRowsAreKeptAsGiven)
{
    // One row as the producer gave it, in compact text form. The idea is the middle part of the
    // expected subtitle, and the last field is the fourth tag.
    struct Given
    {
        const char* key;
        int bpm;
        const char* genre;
        const char* mood;
        const char* complexity;
        int shape;
        const char* chords;     // symbol and beats, space-separated
        const char* idea;
        const char* concept;
    };

    // The beats in each row add up to 32, for example 8 + 4 + 4 + 4 + 4 + 8 in the second. In the
    // third, "Ebm/C" puts C under Eb, Gb and Bb, which gives the half-diminished chord its idea
    // speaks of.
    const Given rows[] =
    {
        { "A minor", 86, "Hip-Hop", "Reflective", "Simple", Study::progression, "Fmaj7 8 Gadd9 8 Am7 8 Cmaj7 8",
          "the flat seven rises to the tonic", "modal" },
        { "D minor", 143, "Hip-Hop", "Restless", "Intermediate", Study::progression, "Dm 8 Em 4 F 4 Em 4 Am 4 Dm 8",
          "six chords, one scale, no leading tone", "dorian" },
        { "Bb minor", 80, "R&B", "Tender", "Advanced", Study::progression, "Bbm7 8 Gbmaj7 8 Ebm/C 4 Faug7 4 Bbm7 8",
          "a half-diminished two and an altered five", "cadence" },
        { "D major", 80, "Pop", "Breezy", "Simple", Study::vamp, "D 16 Bm 16", "two chords, four bars each", "minimal" },
        { "Eb major", 92, "Soul", "Easy", "Advanced", Study::progression, "Abmaj7 12 Ebmaj7 12 C7/E 8",
          "a secondary dominant in first inversion", "secondary dominant" },
        { "C major", 96, "Jazz", "Wry", "Advanced", Study::progression, "C 4 C7 4 Dm7 4 Fm7 4 Em7 4 A7 4 Dm7 4 G7 4",
          "two secondary dominants in eight bars", "secondary dominant" },
        { "Ab major", 125, "Pop", "Teasing", "Simple", Study::progression, "Db 8 Ab 8 Fm 8 Eb 8", "IV, I, vi, V", "four chord" },
        { "C major", 68, "Gospel", "Plain", "Simple", Study::progression, "C 8 F 8 G 8 C 8", "I, IV, V, I", "cadence" },
        { "B minor", 76, "R&B", "Hypnotic", "Simple", Study::progression, "Em 8 F#m 8 Bm 16", "iv, the minor five, home", "minimal" },
    };

    const auto studies = supplied();
    for (const auto& given : rows)
    {
        int found = 0;
        for (const auto& study : studies)
        {
            // Rebuilds the study's chords in the notation of the rows above, such as "D 16 Bm 16",
            // so that one string comparison covers symbols, order and lengths.
            juce::StringArray chords;
            for (const auto& chord : study.chords)
                chords.add (chord.symbol + " " + number (chord.lengthBeats));

            // Key and chords together serve as the lookup key. The remaining fields are compared
            // only after a match, so a changed chord shows up as a row not found rather than as
            // several field errors.
            if (study.key != given.key || chords.joinIntoString (" ") != given.chords)
                continue;

            ++found;
            EXPECT_EQ (study.bpm, given.bpm) << given.chords;
            EXPECT_EQ (study.genre, given.genre) << given.chords;
            EXPECT_EQ (study.mood, given.mood) << given.chords;
            EXPECT_EQ (study.complexity, given.complexity) << given.chords;
            EXPECT_EQ (study.harmonicShape, given.shape) << given.chords;
            EXPECT_EQ (study.subtitle, study.category + " - " + given.idea + utf8 (" \xc2\xb7 supplied progression"));
            EXPECT_EQ (study.tags[3], given.concept) << given.chords;
        }
        // Exactly one match is required: 0 means the row is gone or altered, and 2 means another
        // study has the same key, chords and lengths.
        EXPECT_EQ (found, 1) << given.chords;
    }

    // The lookup above ignores position, so the second row is checked by index here. The
    // provenance test depends on that place.
    EXPECT_EQ (studies[1].key, "D minor");
    EXPECT_EQ (studies[1].chords.size(), 6u);

    // The first study's lessons are compared as whole paragraphs, so wording, punctuation and
    // order are all fixed. An edit to that text has to be repeated here.
    const juce::StringArray firstLessons =
    {
        "Four chords, two bars each. All four come from one scale - there is not an accidental anywhere in these eight bars.",
        "Read in A minor these are VI, VII, i and III. The G rises a whole step INTO the Am7 rather than falling to a C, which is the flat-seven cadence: no leading tone, so it arrives without pulling.",
        "The same four chords also read as IV-V-vi-I in C major, because C major and A minor share every note. What settles it is where the G goes. Resolving up to A makes A home; if the loop ran F-G-C instead, C would be.",
        "Gadd9 is a major triad with the ninth added and NO seventh. That is what keeps it from becoming a G7 and turning this into a functional dominant - which nothing in this section has.",
    };
    EXPECT_EQ (studies[0].educationalNotes, firstLessons);
}
