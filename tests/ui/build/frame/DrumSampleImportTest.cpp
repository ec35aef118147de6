/*
 * Checks how sample files on disk become custom drum entries. A lower-cased file name is routed to
 * a category number, a folder import walks the tree and adds what it finds to a shared store, and
 * the store is written as a tab-separated text file that can be parsed back. Because the store
 * outlives a single test, the fixture gives it a private home and empties it around the tests that
 * import. The last test compares two counts of the built-in samples.
 */
#include "ui/build/DrumSampleImport.h"

#include "model/options/CustomDrums.h"
#include "model/options/Drums.h"
#include "support/TempHome.h"

#include <gtest/gtest.h>

namespace
{
    /** A private home with an empty set of custom drums. */
    struct DrumFixture : public ::testing::Test
    {
        // Built before SetUp and destroyed after TearDown, so both clearing passes run while the
        // private home is in place.
        dvk::test::TempHome home;

        void SetUp() override
        {
            // Removing index 0 until remove returns false empties a category without needing its
            // size.
            auto& store = dvk::drums::getCustomDrums();
            for (int c = 0; c < dvk::drums::numCategories; ++c)
                while (store.remove (c, 0)) {}
        }

        // The store is shared, so entries left behind would reach whichever test runs next.
        void TearDown() override { SetUp(); }

        static juce::File touch (const juce::File& file)
        {
            // The write below needs an existing folder, and tests pass nested paths such as a/b/c.
            file.getParentDirectory().createDirectory();
            // Files with this text are still imported, so the import cannot depend on decodable
            // audio.
            file.replaceWithText ("not really audio");
            return file;
        }

        static juce::String storeText()
        {
            return dvk::drums::getCustomDrums().getFile().loadFileAsString();
        }
    };
}

TEST (DrumRouting, PartForFileName)
{
    struct Case { const char* name; int category; };
    // Several names match more than one word and pin which one wins: "Open HH 3" is 3 although "hh
    // 7" is 2, "Sub Kick 808" is 4 although "Kick" is 0, and "CrashRide" is 7 although "Ride 01"
    // is 8.
    const Case cases[] = {
        { "Open HH 3", 3 }, { "open_hat", 3 }, { "OpenHat 1", 3 }, { "Sub Kick 808", 4 }, { "sub bass hit", 4 },
        { "Rimshot Snare", 1 }, { "CrashRide", 7 }, { "Ride 01", 8 }, { "cross stick", 8 },
        { "Tom Low", 6 }, { "Shaker", 6 }, { "abduct", 0 }, { "Bass Drum 2", 0 }, { "snr tight", 1 },
        { "Clap Big", 5 }, { "clp", 5 }, { "Hi-Hat closed", 2 }, { "hh 7", 2 }, { "Kick", 0 },
    };
    for (const auto& c : cases)
        EXPECT_EQ (dvk::drums::partForFileName (juce::String (c.name).toLowerCase()), c.category) << c.name;
}

TEST_F (DrumFixture, FolderImportRoutesRecursesAndSkipsKnownFiles)
{
    dvk::test::TempFolder samples;
    const auto root = samples.getFolder();
    // Dots in the folder and in the name show that only the last extension is cut off, leaving
    // "Big.Kick".
    touch (root.getChildFile ("Kicks.old/Big.Kick.wav"));
    // Covers an upper-case extension three folders down.
    touch (root.getChildFile ("a/b/c/Snare Tight.FLAC"));
    touch (root.getChildFile ("a/Open HH 3.aif"));
    touch (root.getChildFile ("a/readme.txt"));
    root.getChildFile ("a/empty.wav").createDirectory();   // a folder, never an entry

    EXPECT_EQ (dvk::drums::importSampleFiles (root), 3);

    auto& store = dvk::drums::getCustomDrums();
    ASSERT_EQ (store.getNumDrums (0), 1);
    EXPECT_EQ (store.getDrums (0)[0].name, "Big.Kick");
    EXPECT_EQ (store.getDrums (0)[0].path, root.getChildFile ("Kicks.old/Big.Kick.wav").getFullPathName());
    EXPECT_EQ (store.getNames (1), juce::StringArray ("Snare Tight"));
    EXPECT_EQ (store.getNames (3), juce::StringArray ("Open HH 3"));

    const auto written = storeText();
    // One line per drum in category order: category, name and path split by tabs. CR LF stands
    // between lines, with none after the last.
    EXPECT_EQ (written,
               "0\tBig.Kick\t" + root.getChildFile ("Kicks.old/Big.Kick.wav").getFullPathName() + "\r\n"
               "1\tSnare Tight\t" + root.getChildFile ("a/b/c/Snare Tight.FLAC").getFullPathName() + "\r\n"
               "3\tOpen HH 3\t" + root.getChildFile ("a/Open HH 3.aif").getFullPathName());

    // A second import adds nothing and leaves the file alone.
    const auto file = store.getFile();
    // Back-dated so that a rewrite shows up as a changed time, however quickly it follows the
    // first save. Months count from 0, so this is January.
    file.setLastModificationTime (juce::Time (2000, 0, 1, 0, 0));
    EXPECT_EQ (dvk::drums::importSampleFiles (root), 0);
    EXPECT_EQ (file.getLastModificationTime(), juce::Time (2000, 0, 1, 0, 0));

    // A missing folder and a plain file given as the root both yield 0 rather than an error.
    EXPECT_EQ (dvk::drums::importSampleFiles (root.getChildFile ("missing")), 0);
    EXPECT_EQ (dvk::drums::importSampleFiles (root.getChildFile ("a/readme.txt")), 0);
    EXPECT_EQ (dvk::drums::countSampleFiles (root), 3);        // found, though all known
}

TEST_F (DrumFixture, NamesTheListFileCannotHoldAreSkipped)
{
    // A TAB or a line break in the path, or a file with nothing before its extension,
    // would come back from custom_drums.txt as another file or not at all.
    dvk::test::TempFolder samples;
    const auto root = samples.getFolder();
    // The TAB sits in the folder name while the file name is fine, so the whole path has to be
    // examined.
    touch (root.getChildFile ("tab\there/Kick.wav"));
    touch (root.getChildFile ("line\nbreak/Snare.wav"));
    touch (root.getChildFile (".wav"));
    touch (root.getChildFile ("Clap.wav"));

    EXPECT_EQ (dvk::drums::importSampleFiles (root), 1);
    EXPECT_EQ (dvk::drums::getCustomDrums().getNames (5), juce::StringArray ("Clap"));

    // Parsing the written text back proves that no skipped file left a stray line: the total over
    // all categories is one.
    const auto parsed = dvk::drums::CustomDrumStore::parse (storeText());
    size_t total = 0;
    for (const auto& category : parsed)
        total += category.size();
    EXPECT_EQ (total, 1u);
}

TEST_F (DrumFixture, NonAsciiPathsRoundTripAndForgetAllEmptiesTheFile)
{
    dvk::test::TempFolder samples;
    // C3 A9 is the UTF-8 form of é. Written as escapes, it does not depend on the encoding the
    // compiler assumes for this source.
    const auto kick = touch (samples.getChildFile (juce::String::fromUTF8 ("Caf\xc3\xa9/Kick \xc3\xa9t\xc3\xa9.wav")));
    EXPECT_EQ (dvk::drums::importSampleFiles (samples.getFolder()), 1);

    const auto parsed = dvk::drums::CustomDrumStore::parse (storeText());
    ASSERT_EQ (parsed[0].size(), 1u);
    EXPECT_EQ (parsed[0][0].path, kick.getFullPathName());
    EXPECT_EQ (parsed[0][0].name, juce::String::fromUTF8 ("Kick \xc3\xa9t\xc3\xa9"));

    auto& store = dvk::drums::getCustomDrums();
    while (store.remove (0, 0)) {}
    // Saving an empty store leaves a file of zero bytes instead of deleting it, so the old entries
    // are gone from disk too.
    EXPECT_TRUE (dvk::drums::saveCustomDrums());
    EXPECT_TRUE (store.getFile().existsAsFile());
    EXPECT_EQ (store.getFile().getSize(), 0);
}

TEST_F (DrumFixture, CustomDrumPathLookup)
{
    dvk::test::TempFolder samples;
    const auto clap = touch (samples.getChildFile ("Clap 1.wav"));
    ASSERT_TRUE (dvk::drums::addSampleFile (clap));
    EXPECT_FALSE (dvk::drums::addSampleFile (clap));   // same path twice

    EXPECT_EQ (dvk::drums::getCustomDrumPath (5, 0), clap.getFullPathName());
    // An index past the end, an unknown category and negative values all give an empty string, so
    // callers can look up without checking ranges first.
    EXPECT_EQ (dvk::drums::getCustomDrumPath (5, 1), juce::String());
    EXPECT_EQ (dvk::drums::getCustomDrumPath (9, 0), juce::String());
    EXPECT_EQ (dvk::drums::getCustomDrumPath (0, -1), juce::String());
    EXPECT_EQ (dvk::drums::getCustomDrumPath (-1, 0), juce::String());
}

TEST (DrumRouting, BuiltInSampleCounts)
{
    int total = 0;
    for (int c = 0; c < 9; ++c)
    {
        EXPECT_GT (dvk::drums::countBuiltInSamples (c), 0) << c;
        // Two separate counts have to agree, or the model would offer samples that do not exist or
        // hide some that do.
        EXPECT_EQ (dvk::drums::getEmbeddedSampleCount (c), dvk::drums::countBuiltInSamples (c)) << "the model knows the embedded kit, " << c;
        total += dvk::drums::countBuiltInSamples (c);
    }
    EXPECT_LE (total, 386);
    EXPECT_EQ (dvk::drums::countBuiltInSamples (9), 0);
    EXPECT_EQ (dvk::drums::countBuiltInSamples (-1), 0);
}
