/*
 * Pins down how the custom groove and custom drum lists are parsed, edited, saved and shared
 * across the program. The CustomGrooves and CustomDrums cases build a store of their own, mostly
 * over a file in a temporary folder, and the save cases check the exact bytes before a second
 * store reads them back. The CustomStoresProcessWide cases go through the global getters instead,
 * so each one must create its TempHome and write its files before the first getter call. Both
 * kinds of store share the same idea: input is repaired or dropped on the way in, so that a saved
 * file reads back as the same list.
 */
#include "model/options/CustomDrums.h"
#include "model/options/CustomGrooves.h"
#include "model/options/Options.h"
#include "support/TempHome.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

using dvk::drums::CustomDrum;
using dvk::drums::CustomDrumStore;
using dvk::options::CustomGrooveStore;

namespace
{
    // Writes UTF-8 text without a byte-order mark and returns the file, so that a store can be
    // built from the call in one expression.
    juce::File writeBytes (const juce::File& file, const juce::String& text)
    {
        // The nullptr matters: with JUCE's default argument every line end would become CR LF, and
        // the cases that mix CR, LF and CR LF would test nothing.
        file.replaceWithText (text, false, false, nullptr);
        return file;
    }

    // For content that a juce::String cannot carry unchanged, such as a NUL in the middle or bytes
    // that are not valid UTF-8.
    juce::File writeRaw (const juce::File& file, const void* data, size_t size)
    {
        file.replaceWithData (data, size);
        return file;
    }
}

//==============================================================================
TEST (CustomGrooves, ReadingTrimsDropsBlanksAndCaseRepeats)
{
    dvk::test::TempFolder temp;
    // Four lines: a padded name, a blank one, a repeat in lower case, and a last line that has no
    // line end.
    auto file = writeBytes (temp.getChildFile ("custom_grooves.txt"),
                            "  Space Funk  \r\n\r\nspace funk\r\nTrap");
    CustomGrooveStore store (file);

    // The first spelling wins, so the later "space funk" is dropped rather than replacing "Space
    // Funk".
    EXPECT_EQ (store.getNames(), juce::StringArray ("Space Funk", "Trap"));
}

TEST (CustomStoresProcessWide, AHundredThousandLineGroovesFileIsReadWhole)
{
    // Every name is checked against the ones kept before it: done with a set of folded
    // names, so the file is read in linear time (its timing is in the benchmarks).
    dvk::test::TempHome home;
    juce::StringArray lines;
    for (int i = 0; i < 100000; ++i)
        lines.add ("Groove " + juce::String (i));
    // Adds 100 repeats, "GROOVE 0" to "GROOVE 99000" in steps of 1000, each of which must be
    // dropped.
    for (int i = 0; i < 100000; i += 1000)
        lines.add ("GROOVE " + juce::String (i));   // repeats ignoring case
    lines.add ("Trap");                              // a built-in genre, written exactly
    home.writeAppDataFile ("custom_grooves.txt", lines.joinIntoString ("\r\n"));

    // The first use of the store in this process, so the file has to be in place by now.
    const auto names = dvk::options::getCustomGrooves().getNames();
    // 100000 different names plus "Trap"; the 100 upper-case repeats add nothing.
    ASSERT_EQ (names.size(), 100001);
    EXPECT_EQ (names[0], "Groove 0");
    EXPECT_EQ (names[99999], "Groove 99999");
    EXPECT_EQ (names[100000], "Trap");

    // The built-in genres take indices 0 to 25 and the custom ones follow in file order. "Trap" is
    // not listed a second time, hence 26 + 100000 and not 26 + 100001.
    const auto genres = dvk::options::getAllGenres();
    ASSERT_EQ (genres.size(), 26 + 100000);
    EXPECT_EQ (genres[26], "Groove 0");
    EXPECT_EQ (genres[genres.size() - 1], "Groove 99999");
}

TEST (CustomGrooves, AnyLineEndReadsTheSame)
{
    const juce::StringArray expected ("One", "Two", "Three", "Four");
    // A lone CR ends a line just as LF and CR LF do. Doubled line ends, as in the last text, only
    // make blank lines, which are dropped.
    const char* texts[] = { "One\r\nTwo\r\nThree\r\nFour",
                            "One\r\nTwo\nThree\rFour",
                            "One\nTwo\nThree\nFour\n",
                            "One\rTwo\r\rThree\r\n\nFour\r\n" };

    for (auto* text : texts)
        EXPECT_EQ (CustomGrooveStore::parse (text), expected) << juce::String (text).quoted();
}

TEST (CustomGrooves, MissingFolderEmptyAndBrokenFilesGiveACleanStore)
{
    dvk::test::TempFolder temp;

    EXPECT_EQ (CustomGrooveStore (temp.getChildFile ("absent.txt")).size(), 0);
    // A default-constructed juce::File has an empty path, so this store has no file behind it at
    // all.
    EXPECT_EQ (CustomGrooveStore (juce::File()).size(), 0);

    // A folder that has the name of the file exists on disk but cannot be read as text; it must
    // count as empty.
    auto folder = temp.getChildFile ("folder.txt");
    folder.createDirectory();
    EXPECT_EQ (CustomGrooveStore (folder).size(), 0);

    EXPECT_EQ (CustomGrooveStore (writeBytes (temp.getChildFile ("empty.txt"), {})).size(), 0);

    // Bytes that are not UTF-8 (lone continuation, truncated sequence, overlong form,
    // NUL) become U+FFFD; the lines around them survive.
    const unsigned char bad[] = { 'O', 'k', '\r', '\n', 0x80, 'x', 0xc3, '\n', 0xc0, 0xaf, 0, 'y', '\n', 0xe2, 0x82 };
    // The size is passed explicitly because the data holds a NUL, which must not end the text
    // early.
    CustomGrooveStore broken (writeRaw (temp.getChildFile ("bad.txt"), bad, sizeof (bad)));
    auto names = broken.getNames();
    // The line feeds split the bytes into "Ok", 80 x c3, c0 af 00 y and e2 82, so four names are
    // expected.
    ASSERT_EQ (names.size(), 4);
    EXPECT_EQ (names[0], "Ok");
    // The stray 80 and the unfinished c3 are replaced separately, one U+FFFD on each side of the
    // x.
    EXPECT_EQ (names[1], juce::String (juce::CharPointer_UTF8 ("\xef\xbf\xbdx\xef\xbf\xbd")));
    // Three replacements: one each for c0, af and the NUL. The "y" after the NUL shows that
    // reading went on past it.
    EXPECT_EQ (names[2], juce::String (juce::CharPointer_UTF8 ("\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbdy")));
    // Covers the fourth name too: its two bytes are an unfinished sequence at the end of the file,
    // and only its validity is checked, not its exact text.
    for (auto& n : names)
        EXPECT_TRUE (juce::CharPointer_UTF8::isValidString (n.toRawUTF8(), (int) std::strlen (n.toRawUTF8())));

    // A byte-order mark is not part of the first name.
    const unsigned char bom[] = { 0xef, 0xbb, 0xbf, 'L', 'o', 'f', 't' };
    EXPECT_EQ (CustomGrooveStore (writeRaw (temp.getChildFile ("bom.txt"), bom, sizeof (bom))).getNames(),
               juce::StringArray ("Loft"));
}

TEST (CustomGrooves, AddRemoveAndSaveRewriteTheWholeFile)
{
    dvk::test::TempFolder temp;
    auto file = temp.getChildFile ("sub/folder/custom_grooves.txt");   // parents are created
    CustomGrooveStore store (file);

    EXPECT_TRUE (store.add ("  Sea Shanty "));
    EXPECT_FALSE (store.add ("SEA SHANTY"));            // repeat ignoring case
    EXPECT_FALSE (store.add (" \t\r\n "));              // nothing left
    EXPECT_TRUE (store.add (juce::String (juce::CharPointer_UTF8 ("Cumbia \xc3\xb1"))));
    // CR, LF and tab are each replaced by one blank, so CR LF leaves two blanks between "Broken"
    // and "Line".
    EXPECT_TRUE (store.add ("Broken\r\nLine\tName"));   // line breaks cannot split the entry
    EXPECT_TRUE (store.add ("Polka"));
    // Removal ignores case as adding does; the second call returns false because nothing is left
    // to remove.
    EXPECT_TRUE (store.remove ("polka"));
    EXPECT_FALSE (store.remove ("Polka"));
    ASSERT_TRUE (store.save());

    juce::MemoryBlock bytes;
    ASSERT_TRUE (file.loadFileAsData (bytes));
    // Entries are separated by CR LF with none after the last one. The outer blanks of "Sea
    // Shanty" are gone, while the double blank inside the third name stays.
    EXPECT_EQ (bytes.toString(), juce::String (juce::CharPointer_UTF8 ("Sea Shanty\r\nCumbia \xc3\xb1\r\nBroken  Line Name")));
    // 0xef is the first byte of the UTF-8 byte-order mark. The cast is needed because MemoryBlock
    // hands out char, which may be signed and would then never equal the int 0xef.
    EXPECT_NE (bytes[0], (char) 0xef);   // no byte-order mark

    CustomGrooveStore reread (file);
    EXPECT_EQ (reread.getNames(), store.getNames());
    EXPECT_TRUE (reread.contains ("broken  line name"));

    // Names that came in through a hand-edited list are still written one per line.
    EXPECT_EQ (CustomGrooveStore::format ({ "A\nB", "C" }), "A B\r\nC");
}

// A store without a file still takes edits in memory; only saving reports failure.
TEST (CustomGrooves, SaveWithoutAFileFails)
{
    // Braces rather than parentheses: with parentheses the line would declare a function instead
    // of a store.
    CustomGrooveStore store { juce::File() };
    EXPECT_TRUE (store.add ("Anything"));
    EXPECT_FALSE (store.save());
}

// Runs getNames on one thread against add and remove on another. The checks are loose because the
// interleaving differs from run to run.
TEST (CustomGrooves, ReadersAndTheEditorCanRunAtOnce)
{
    CustomGrooveStore store { juce::File() };
    std::atomic<bool> done { false };
    std::atomic<int> longest { 0 };

    std::thread reader ([&]
    {
        while (! done)
        {
            auto names = store.getNames();
            // Only the reader thread writes this value, so a separate load and store cannot lose
            // an update.
            longest = juce::jmax (longest.load(), names.size());
        }
    });

    for (int i = 0; i < 2000; ++i)
    {
        store.add ("Genre " + juce::String (i));
        // Every third step also removes the name at half the index: step 6 adds "Genre 6" and
        // removes "Genre 3", and step 0 removes the name it has just added. The list therefore
        // grows and shrinks while it is read.
        if (i % 3 == 0)
            store.remove ("Genre " + juce::String (i / 2));
    }

    // Must come before the join, since the reader loops until it sees this flag.
    done = true;
    reader.join();
    EXPECT_GT (store.size(), 0);
    // Only an upper bound holds: no more than 2000 names are ever added, and the reader may see
    // the flag before it has taken a single list.
    EXPECT_LE (longest.load(), 2000);
}

//==============================================================================
TEST (CustomDrums, LineRules)
{
    dvk::test::TempFolder temp;
    // One file mixes CR LF, LF and a lone CR as line ends, so a rejected line must not disturb the
    // lines after it.
    auto file = writeBytes (temp.getChildFile ("custom_drums.txt"),
                            "0\tBoom\t/s/boom.wav\r\n"
                            "9\tNine\t/s/nine.wav\r\n"                // category out of range
                            "-1\tMinus\t/s/minus.wav\r\n"             // category out of range
                            "0\t\t/s/nameless.wav\r\n"                // empty name
                            "2\tHat\t\r\n"                             // empty path is accepted
                            "1\tSnap\t/s/snap.wav\textra\tmore\n"     // columns past the third ignored
                            "  +8xyz\tRim Shot\t /s/with blanks.wav \r"   // C rule for the category; no trimming
                            "3\tTwo columns\n"                         // too few columns
                            "abc\tZero\t/s/zero.wav\n"                 // no digits read as 0
                            "99999999999999999999\tHuge\t/s/huge.wav\n"
                            "-99999999999999999999\tHuger\t/s/huger.wav\n"
                            "\n"
                            "0\tBoom\t/s/boom.wav");                   // repeats are kept

    CustomDrumStore store (file);
    auto all = store.getAll();

    // "abc" counts as category 0 and so lands between the two "Boom" lines, which shows that file
    // order is kept and that drums, unlike grooves, may repeat. A huge category read as 0 would
    // show up here as an extra entry.
    const std::vector<CustomDrum> kicks { { "Boom", "/s/boom.wav" }, { "Zero", "/s/zero.wav" }, { "Boom", "/s/boom.wav" } };
    EXPECT_EQ (all[0], kicks);
    EXPECT_EQ (all[1], (std::vector<CustomDrum> { { "Snap", "/s/snap.wav" } }));
    EXPECT_EQ (all[2], (std::vector<CustomDrum> { { "Hat", "" } }));
    // "  +8xyz" reads as 8: leading blanks and a plus sign are allowed and the number ends at the
    // first other character. The path keeps its blanks at both ends.
    EXPECT_EQ (all[8], (std::vector<CustomDrum> { { "Rim Shot", " /s/with blanks.wav " } }));

    // Category 3 had a line in the file, but with two columns it is dropped whole.
    for (int c : { 3, 4, 5, 6, 7 })
        EXPECT_TRUE (all[(size_t) c].empty()) << c;

    EXPECT_EQ (store.getNames (0), juce::StringArray ("Boom", "Zero", "Boom"));
    // Categories outside 0 to 8 answer with an empty list, so callers need no range check of their
    // own.
    EXPECT_TRUE (store.getNames (9).isEmpty());
    EXPECT_TRUE (store.getNames (-1).isEmpty());
    EXPECT_EQ (store.getNumDrums (12), 0);
}

TEST (CustomDrums, BrokenFilesGiveACleanStore)
{
    dvk::test::TempFolder temp;

    auto folder = temp.getChildFile ("custom_drums.txt");
    folder.createDirectory();
    EXPECT_EQ (CustomDrumStore (folder).getNumDrums (0), 0);
    EXPECT_EQ (CustomDrumStore (temp.getChildFile ("absent.txt")).getNumDrums (0), 0);
    EXPECT_EQ (CustomDrumStore (writeBytes (temp.getChildFile ("empty.txt"), {})).getNumDrums (0), 0);

    // Two lines: category 1 with broken bytes in both name and path, then a line whose category
    // column is the single byte f5.
    const unsigned char bad[] = { '1', '\t', 0xff, 0xfe, 'N', '\t', '/', 0xc3, '\r', '\n', 0xf5, '\t', 'x', '\t', 'y' };
    CustomDrumStore broken (writeRaw (temp.getChildFile ("bad.txt"), bad, sizeof (bad)));
    auto snares = broken.getDrums (1);
    ASSERT_EQ (snares.size(), 1u);
    EXPECT_EQ (snares[0].name, juce::String (juce::CharPointer_UTF8 ("\xef\xbf\xbd\xef\xbf\xbdN")));
    EXPECT_EQ (snares[0].path, juce::String (juce::CharPointer_UTF8 ("/\xef\xbf\xbd")));

    // The second line's category is a replaced byte, which has no digits and reads as 0.
    EXPECT_EQ (broken.getDrums (0), (std::vector<CustomDrum> { { "x", "y" } }));
}

TEST (CustomDrums, AddRemoveAndSaveRewriteTheWholeFile)
{
    dvk::test::TempFolder temp;
    auto file = temp.getChildFile ("new/custom_drums.txt");
    CustomDrumStore store (file);

    // Category 4 is added first on purpose: the saved file must still list category 0 before it.
    EXPECT_TRUE (store.add (4, { "Long 808", "/home/u/808.wav" }));
    EXPECT_TRUE (store.add (0, { "Kick\tOne\nTwo", "/home/u/k1.wav" }));   // blanks in the name
    EXPECT_TRUE (store.add (0, { "Kick B", "" }));
    EXPECT_TRUE (store.add (0, { "Gone", "/x.wav" }));
    EXPECT_FALSE (store.add (9, { "Nine", "/n.wav" }));
    EXPECT_FALSE (store.add (-1, { "Minus", "/m.wav" }));
    EXPECT_FALSE (store.add (1, { "", "/e.wav" }));
    // A name with a tab or line break is repaired, but such a path is refused, since a changed
    // path would point to another file.
    EXPECT_FALSE (store.add (1, { "Tabbed path", "/a\tb.wav" }));      // would not read back as written
    EXPECT_FALSE (store.add (1, { "Broken path", "/a\nb.wav" }));
    // The index counts within the category: 0 is "Kick One Two", 1 is "Kick B" and 2 is "Gone".
    // Once that is removed, index 2 is past the end and the next call fails.
    EXPECT_TRUE (store.remove (0, 2));
    EXPECT_FALSE (store.remove (0, 2));
    EXPECT_FALSE (store.remove (0, -1));
    EXPECT_FALSE (store.remove (10, 0));
    ASSERT_TRUE (store.save());

    juce::MemoryBlock bytes;
    ASSERT_TRUE (file.loadFileAsData (bytes));
    // Lines run by category and then in the order they were added. The empty path of "Kick B"
    // still gets its tab, because a line with only two columns would be dropped on reading.
    EXPECT_EQ (bytes.toString(), "0\tKick One Two\t/home/u/k1.wav\r\n0\tKick B\t\r\n4\tLong 808\t/home/u/808.wav");

    CustomDrumStore reread (file);
    EXPECT_EQ (reread.getAll(), store.getAll());

    // Filled directly and so not checked by add: format must itself turn tabs and line breaks into
    // blanks, in the path as well, to keep one line of three columns.
    dvk::drums::CustomDrumLists hostile;
    hostile[2].push_back ({ "A\rB", "C\tD" });
    EXPECT_EQ (CustomDrumStore::format (hostile), "2\tA B\tC D");
}

//==============================================================================
// The program-wide stores are filled on first use. ctest runs every test case in a
// process of its own, so these see the files they set up.

TEST (CustomStoresProcessWide, FilledFromTheAppDataFolderOnFirstUse)
{
    dvk::test::TempHome home;
    home.writeAppDataFile ("custom_grooves.txt", "  Space Funk \r\n\r\nspace funk\r\nTrap");
    home.writeAppDataFile ("custom_drums.txt", "0\tMy Kick\t/k.wav\n5\tMy Clap\t/c.wav");

    EXPECT_EQ (dvk::options::getCustomGroovesFile(), home.getAppData().getChildFile ("custom_grooves.txt"));
    EXPECT_EQ (dvk::drums::getCustomDrumsFile(), home.getAppData().getChildFile ("custom_drums.txt"));

    // Two threads asking first get the same, once-filled store.
    CustomGrooveStore* seen[2] = {};
    // Each thread writes its own slot of the array, and the join below comes before the other slot
    // is read.
    std::thread other ([&] { seen[1] = &dvk::options::getCustomGrooves(); });
    seen[0] = &dvk::options::getCustomGrooves();
    other.join();
    EXPECT_EQ (seen[0], seen[1]);

    EXPECT_EQ (dvk::options::getCustomGrooves().getNames(), juce::StringArray ("Space Funk", "Trap"));

    auto genres = dvk::options::getAllGenres();
    // 26 built-in genres plus "Space Funk"; "Trap" is already among the built-in ones.
    ASSERT_EQ (genres.size(), 27);
    EXPECT_EQ (genres[26], "Space Funk");

    EXPECT_EQ (dvk::drums::getCustomDrumNames (0), juce::StringArray ("My Kick"));
    EXPECT_EQ (dvk::drums::getCustomDrumNames (5), juce::StringArray ("My Clap"));
    EXPECT_TRUE (dvk::drums::getCustomDrumNames (9).isEmpty());

    // Later edits by other programs are not seen; edits through the store are written.
    home.writeAppDataFile ("custom_grooves.txt", "Other");
    // Two names are still held, although the file now has a single line.
    EXPECT_EQ (dvk::options::getCustomGrooves().size(), 2);
    EXPECT_FALSE (dvk::options::getCustomGrooves().add ("trap"));   // repeats "Trap" ignoring case
    EXPECT_TRUE (dvk::options::getCustomGrooves().add ("Lounge"));
    ASSERT_TRUE (dvk::options::getCustomGrooves().save());
    // Saving writes the whole list held in memory, so the "Other" written in between is replaced
    // and not merged.
    EXPECT_EQ (home.getAppData().getChildFile ("custom_grooves.txt").loadFileAsString(), "Space Funk\r\nTrap\r\nLounge");
    // The genre list reflects the edit at once: "Lounge" follows "Space Funk" at index 26.
    EXPECT_EQ (dvk::options::getAllGenres()[27], "Lounge");
}

TEST (CustomStoresProcessWide, NoFilesMeansOnlyTheBuiltInLists)
{
    dvk::test::TempHome home;

    EXPECT_EQ (dvk::options::getAllGenres(), dvk::options::getBuiltInGenres());
    for (int c = 0; c < 9; ++c)
        EXPECT_TRUE (dvk::drums::getCustomDrumNames (c).isEmpty()) << c;
}

TEST (CustomStoresProcessWide, CaseVariantOfABuiltInGenreIsAppended)
{
    dvk::test::TempHome home;
    home.writeAppDataFile ("custom_grooves.txt", "trap\nTrap\nJazz");

    // The store keeps "trap" (the later "Trap" repeats it ignoring case); all genres
    // compare exactly, so "trap" is new there while "Jazz" is already built in.
    EXPECT_EQ (dvk::options::getCustomGrooves().getNames(), juce::StringArray ("trap", "Jazz"));
    auto genres = dvk::options::getAllGenres();
    ASSERT_EQ (genres.size(), 27);
    EXPECT_EQ (genres[26], "trap");
}
