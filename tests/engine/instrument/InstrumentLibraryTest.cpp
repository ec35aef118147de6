/*
 * Checks the instrument library in two parts: the static functions that turn a file name and its
 * category into a name, a display name and a root note, and the work on disk. The disk tests share
 * a fixture with a temporary home, write short audio files there, call rescan() and compare the
 * presets, categories and favourites that result. Presets are looked up by a key such as
 * "Pads/Warm Air", so a change in naming or in scan order also moves the keys that favourites are
 * stored under.
 */
#include "engine/instrument/InstrumentLibrary.h"
#include "InstrumentTestUtils.h"
#include "support/TempHome.h"

#include <gtest/gtest.h>

using dvk::InstrumentLibrary;
namespace ti = dvk::test::instrument;

namespace
{
    // One file name in a category and what must come of it. The name is the result of
    // makeDisplayName(), and displayName is what deriveDisplayName() then makes of that name.
    struct NameCase
    {
        const char* fileName;
        const char* category;
        const char* name;
        const char* displayName;
        // Expected to be 60 when the file name gives no usable note.
        int rootNote;
    };

    // A trailing number is cut from the name and is the root note if it fits: 127 is taken, while
    // 200 is cut but leaves 60. After "key" a note letter counts up from C = 60, so C# is 61 and A
    // is 69, whereas the Eb3 of "MyLead Eb3" is cut without setting the root. "key F# minor" sets
    // 66 yet stays in the name. When nothing remains, as with "123.wav", the category becomes the
    // name.
    const NameCase nameCases[] = {
        { "Pads - Warm Air 060.wav",        "Pads",     "Warm Air",          "Warm Air",       60 },
        { "soft keys key C#.wav",           "Keys",     "Soft Keys",         "Soft Keys",      61 },
        { "BRIGHT BELL.aif",                "Bells",    "Bright Bell",       "Bright Bell",    60 },
        { "MyLead Eb3.flac",                "Leads",    "My Lead",           "My Lead",        60 },
        { "Str - Glass Choir.wav",          "Strings",  "Str - Glass Choir", "Glass Choir",    60 },
        { "Bass 200.wav",                   "World",    "Bass",              "Bass",           60 },
        { "123.wav",                        "Pads",     "Pads",              "Pads",           123 },
        { "Pad-Dark Hall 048.WAV",          "Pads",     "Dark Hall",         "Dark Hall",      48 },
        { "Lead \xe2\x80\x93 Saw Stack.wav", "Leads",   "Saw Stack",         "Saw Stack",      60 },
        { "Keys - Keys - Grand.wav",        "Keys",     "Keys - Grand",      "Grand",          60 },
        { "ep vintage rnb.wav",             "EP",       "EP Vintage RNB",    "EP Vintage RNB", 60 },
        { "Lead A3 C.wav",                  "Leads",    "Lead",              "Lead",           60 },
        { "warm pad key F# minor.wav",      "Pads",     "Warm Pad Key F# Minor", "Warm Pad Key F# Minor", 66 },
        { "Glass key A.wav",                "Bells",    "Glass",             "Glass",          69 },
        { "Choir  Ahh   Wide.flac",         "Strings",  "Choir Ahh Wide",    "Choir Ahh Wide", 60 },
        { "noext",                          "World",    "Noext",             "Noext",          60 },
        { "EP FX 127.wav",                  "EP",       "EP FX",             "Ep Fx",          127 },
    };
}

TEST (InstrumentLibraryNames, FileNamesGiveNamesDisplayNamesAndRootNotes)
{
    for (auto& c : nameCases)
    {
        // All rows share the same expectations, so the file name is added to a failure to tell
        // which row it came from.
        SCOPED_TRACE (c.fileName);
        // The dash in the "Saw Stack" row is three UTF-8 bytes, which a plain juce::String made
        // from a char pointer would not decode.
        const auto name = InstrumentLibrary::makeDisplayName (juce::String::fromUTF8 (c.fileName), c.category);
        EXPECT_EQ (name, juce::String (c.name));
        // Works on the name computed above, not on the table's, so a wrong name can make this line
        // fail too.
        EXPECT_EQ (InstrumentLibrary::deriveDisplayName (name, c.category), juce::String (c.displayName));
        EXPECT_EQ (InstrumentLibrary::rootNoteFromFileName (juce::String::fromUTF8 (c.fileName)), c.rootNote);
    }
}

TEST (InstrumentLibraryNames, DerivedDisplayNameDropsOnlyShortCategoryPrefixes)
{
    // The text before the dash need not resemble the category: "Misc" is dropped for "World".
    EXPECT_EQ (InstrumentLibrary::deriveDisplayName ("Misc - Rain", "World"), "Rain");
    // "Br" is the start of "Brass", and no space is needed before the dash.
    EXPECT_EQ (InstrumentLibrary::deriveDisplayName ("Br- Stab", "Brass"), "Stab");
    EXPECT_EQ (InstrumentLibrary::deriveDisplayName ("Glass - Choir", "Strings"), "Glass - Choir");     // not a category prefix
    EXPECT_EQ (InstrumentLibrary::deriveDisplayName ("Stringsbig - Choir", "Strings"), "Stringsbig - Choir"); // 10 characters precede
    EXPECT_EQ (InstrumentLibrary::deriveDisplayName ("Str -", "Strings"), "Str -");                    // nothing would remain
}

//==============================================================================
class InstrumentLibraryDisk : public ::testing::Test
{
protected:
    // googletest builds a new fixture object for each test, so no test sees the presets or
    // favourites of another.
    dvk::test::TempHome home;

    juce::File instruments() const { return dvk::instruments::getInstrumentsFolder(); }

    // Writes a 440 Hz tone, by default 4410 samples at 44100 Hz, a tenth of a second. A failed
    // ASSERT here leaves this helper but not the calling test, which runs on with the failure
    // recorded.
    void writePreset (const juce::String& relativePath, int samples = 4410)
    {
        auto file = instruments().getChildFile (relativePath);
        ASSERT_TRUE (ti::writeAudioFile (file, ti::sine (440.0, samples, 44100.0), 44100.0)) << relativePath;
    }

    // Keeps the order of the presets, so comparing the result checks sorting and numbering as well
    // as content.
    static juce::StringArray keysOf (const InstrumentLibrary& library)
    {
        juce::StringArray keys;
        for (auto& p : library.presets)
            keys.add (p.getFavouriteKey());
        return keys;
    }
};

TEST_F (InstrumentLibraryDisk, MissingFolderGivesNoPresetsAndNoFolderFlag)
{
    InstrumentLibrary library;
    library.rescan();
    EXPECT_FALSE (library.hasLibraryFolder);
    EXPECT_TRUE (library.presets.isEmpty());
    EXPECT_TRUE (library.getCategoriesInUse().isEmpty());
}

TEST_F (InstrumentLibraryDisk, RescanListsAudioFilesOfEveryFormatWithTheirNames)
{
    // Three files in Pads reduce to the name "Warm Air", two of them from subfolders, so their
    // keys have to be told apart by a number.
    writePreset ("Pads/Pads - Warm Air 060.wav");
    writePreset ("Pads/other/Warm Air.wav");
    writePreset ("Pads/sub/deeper/Warm Air.wav");
    writePreset ("Pads/123.Aiff");
    writePreset ("Keys/soft keys key C#.wav");
    writePreset ("Bells/BRIGHT BELL.aif");
    writePreset ("Leads/MyLead Eb3.flac");
    writePreset ("Strings/Str - Glass Choir.WAV");
    writePreset ("World/Kalimba.FLAC");
    writePreset ("Pads/.hidden.wav");
    writePreset ("Bass/Bass 200.wav");          // not one of the twelve categories
    instruments().getChildFile ("Pads/readme.txt").replaceWithText ("not audio");
    instruments().getChildFile ("Pads/loop.mp3").replaceWithText ("not listed");

    InstrumentLibrary library;
    library.rescan();
    ASSERT_TRUE (library.hasLibraryFolder);

    // Categories in their fixed order; within one, files by full path ignoring case, so
    // "other/" comes before "Pads - ..." and takes the plain name.
    const juce::StringArray expected { "Keys/Soft Keys", "Pads/Pads", "Pads/Warm Air", "Pads/Warm Air 2", "Pads/Warm Air 3",
                                       "Bells/Bright Bell", "Leads/My Lead", "Strings/Str - Glass Choir", "World/Kalimba" };
    EXPECT_EQ (keysOf (library), expected);

    auto* warm = library.findPreset ("Pads/Warm Air");
    ASSERT_NE (warm, nullptr);
    EXPECT_TRUE (warm->file.getFullPathName().contains ("other"));
    EXPECT_EQ (warm->displayName, "Warm Air");
    // The number that makes a key unique stays out of the display name.
    EXPECT_EQ (library.findPreset ("Pads/Warm Air 2")->displayName, "Warm Air");
    // This is the file ending in 060, second after the one in "other".
    EXPECT_EQ (library.findPreset ("Pads/Warm Air 2")->rootNote, 60);
    EXPECT_EQ (library.findPreset ("Pads/Pads")->rootNote, 123);
    EXPECT_EQ (library.findPreset ("Keys/Soft Keys")->rootNote, 61);
    EXPECT_EQ (library.findPreset ("Strings/Str - Glass Choir")->displayName, "Glass Choir");
    EXPECT_EQ (library.findPreset ("pads/warm air"), nullptr);      // keys are compared exactly

    // Same fixed order as the presets, with categories that have no files left out.
    const juce::StringArray inUse { "Keys", "Pads", "Bells", "Leads", "Strings", "World" };
    EXPECT_EQ (library.getCategoriesInUse(), inUse);
}

TEST_F (InstrumentLibraryDisk, FavouritesPersistAsCrLfLinesAndMarkPresets)
{
    writePreset ("Pads/Warm Air.wav");
    writePreset ("Keys/Soft Keys.wav");

    InstrumentLibrary library;
    library.rescan();
    library.setFavourite ("Pads/Warm Air", true);
    // Marking the same key again must not add a second line to the file.
    library.setFavourite ("Pads/Warm Air", true);
    library.setFavourite ("Keys/Soft Keys", true);

    const auto file = dvk::instruments::getFavouritesFile();
    ASSERT_TRUE (file.existsAsFile());
    juce::MemoryBlock bytes;
    file.loadFileAsData (bytes);
    // Compares the raw bytes, which pins the CR LF between lines and the absence of one at the
    // end. Lines stand in the order they were marked: Pads comes first although Keys is listed
    // first in the library.
    EXPECT_EQ (bytes.toString(), "Pads/Warm Air\r\nKeys/Soft Keys");
    // The flag on the loaded preset follows setFavourite() without another rescan.
    EXPECT_TRUE (library.findPreset ("Pads/Warm Air")->isFavourite);

    library.setFavourite ("Pads/Warm Air", false);
    EXPECT_FALSE (library.findPreset ("Pads/Warm Air")->isFavourite);
    EXPECT_EQ (file.loadFileAsString(), "Keys/Soft Keys");

    // A second library has nothing in memory, so its flags can come only from the file.
    InstrumentLibrary reopened;
    reopened.rescan();
    EXPECT_TRUE (reopened.findPreset ("Keys/Soft Keys")->isFavourite);
    EXPECT_FALSE (reopened.findPreset ("Pads/Warm Air")->isFavourite);
}

TEST_F (InstrumentLibraryDisk, FavouritesFileIsCleanedWhenRead)
{
    writePreset ("Pads/Warm Air.wav");
    // The text mixes LF, a lone CR and CR LF, and each must end a line. Spaces around a key are
    // trimmed and the blank line is dropped. "pads/warm air" goes as a repeat that differs only in
    // case, and the first spelling stays.
    home.writeAppDataFile ("instrument_favourites.txt", "  Pads/Warm Air  \n\npads/warm air\rKeys/Soft Keys\r\n");

    InstrumentLibrary library;
    library.rescan();
    // "Keys/Soft Keys" is kept although no such audio file exists here.
    const juce::StringArray expected { "Pads/Warm Air", "Keys/Soft Keys" };
    EXPECT_EQ (library.favourites, expected);
    EXPECT_TRUE (library.findPreset ("Pads/Warm Air")->isFavourite);
}

TEST_F (InstrumentLibraryDisk, InstallCopiesCategoryFoldersFlatAndCountsWhatIsPresent)
{
    dvk::test::TempFolder source;
    auto write = [&] (const juce::String& rel, int samples)
    {
        ASSERT_TRUE (ti::writeAudioFile (source.getChildFile (rel), ti::sine (220.0, samples, 44100.0), 44100.0));
    };
    write ("Pads/Choir.wav", 1000);
    // Two folders deep in the source, but expected directly in Pads after the install.
    write ("Pads/deep/inside/Drone.FLAC", 2000);
    write ("Keys/Piano.aiff", 1500);
    write ("NotACategory/Other.wav", 1000);
    write ("Pads/.DS_hidden.wav", 1000);
    source.getChildFile ("Pads/info.txt").replaceWithText ("x");

    // Already present with the same size: counted, left alone. Present with another size:
    // replaced.
    const auto same = instruments().getChildFile ("Keys/Piano.aiff");
    // The folder has to exist first, since copyFileTo() does not create it.
    ASSERT_TRUE (same.getParentDirectory().createDirectory());
    ASSERT_TRUE (source.getChildFile ("Keys/Piano.aiff").copyFileTo (same));
    // Taken before the install, to show afterwards that the file was left alone.
    const auto sameTime = same.getLastModificationTime();
    // 50 samples against the source's 1000, so the sizes differ and the file must be replaced.
    ASSERT_TRUE (ti::writeAudioFile (instruments().getChildFile ("Pads/Choir.wav"), ti::sine (220.0, 50, 44100.0), 44100.0));

    InstrumentLibrary library;
    // The three are Choir (replaced), Drone (newly copied) and Piano (already present). The result
    // is therefore not the number of files copied, which is two.
    EXPECT_EQ (library.installFromFolder (source.getFolder()), 3);
    EXPECT_EQ (instruments().getChildFile ("Pads/Choir.wav").getSize(), source.getChildFile ("Pads/Choir.wav").getSize());
    EXPECT_TRUE (instruments().getChildFile ("Pads/Drone.FLAC").existsAsFile());
    EXPECT_FALSE (instruments().getChildFile ("Pads/.DS_hidden.wav").exists());
    EXPECT_FALSE (instruments().getChildFile ("NotACategory").exists());
    EXPECT_EQ (same.getLastModificationTime(), sameTime);

    // Nothing but the installed files is left behind (no temporary copies).
    EXPECT_EQ (instruments().getChildFile ("Pads").getNumberOfChildFiles (juce::File::findFilesAndDirectories
                                                                          | juce::File::ignoreHiddenFiles), 2);
    // Counts again with hidden files included, so a leftover whose name starts with a dot would
    // show up. The two are Choir and Drone.
    EXPECT_EQ (instruments().getChildFile ("Pads").getNumberOfChildFiles (juce::File::findFiles), 2);

    library.rescan();
    EXPECT_EQ (library.presets.size(), 3);
}

TEST_F (InstrumentLibraryDisk, InstallFromNothingUsableGivesZero)
{
    InstrumentLibrary library;
    dvk::test::TempFolder empty;
    EXPECT_EQ (library.installFromFolder (empty.getFolder()), 0);
    // A source folder that does not exist gives the same result as an empty one.
    EXPECT_EQ (library.installFromFolder (empty.getChildFile ("missing")), 0);
}
