/*
 * Pins the option lists and drum names that other code refers to by index: their sizes, ends,
 * chosen middle entries and answers to indices out of range. A table of functions covers the plain
 * lists, with two helpers joining the lists that depend on a family or category. Inserting,
 * removing or moving an entry shifts what an index means, and these tests are there to fail when
 * that happens.
 */
#include "model/options/Drums.h"
#include "model/options/Options.h"

#include <gtest/gtest.h>

namespace
{
    struct CatalogueCase
    {
        const char* label;
        // A plain function without arguments, so lists that need an index go through the joining
        // helpers below.
        juce::StringArray (*get)();
        int size;
        const char* first;
        const char* last;
    };

    // Joins the families in index order, so the first entry comes from family 0 and the last from
    // family 10. The size of 187 equals the sum of the sizes checked one by one in
    // SoundListsPerFamilyAndCategory.
    juce::StringArray countAllInstrumentSounds()
    {
        juce::StringArray all;
        for (int f = 0; f < 11; ++f)
            all.addArray (dvk::options::getInstrumentSoundNames (f));
        return all;
    }

    juce::StringArray countAllNamedDrums()
    {
        juce::StringArray all;
        for (int c = 0; c < 9; ++c)
            all.addArray (dvk::drums::getBuiltInSoundNames (c));
        return all;
    }
}

TEST (Catalogues, SizesAndEndsAreFixed)
{
    const CatalogueCase cases[] = {
        { "keys",       dvk::options::getKeyNames,                12,  "C",                        "B" },
        { "scales",     dvk::options::getScaleNames,              9,   "Natural Minor",            "Custom" },
        { "genres",     dvk::options::getBuiltInGenres,           26,  "Westcoast G-Funk Hip-Hop", "Jazz" },
        { "melody",     dvk::options::getMelodyIdeaNames,         16,  "Repeating Motif",          "Human Velocity" },
        { "harmony",    dvk::options::getHarmonyStyleNames,       8,   "Minor 7ths",               "Simple Triads" },
        { "moods",      dvk::options::getMoodNames,               13,  "Dark",                     "Vintage" },
        { "families",   dvk::options::getInstrumentFamilyNames,   11,  "Piano",                    "Organ" },
        { "sections",   dvk::options::getArrangementSectionNames, 5,   "Intro",                    "Outro" },
        { "stems",      dvk::getStemNames,                        6,   "Drums",                    "Vocals" },
        { "categories", dvk::drums::getCategoryNames,             9,   "Kick",                     "Rim" },
        { "sounds",     countAllInstrumentSounds,                 187, "Dark Grand",               "Vox Organ" },
        { "drums",      countAllNamedDrums,                       41,  "Kick #24",                 "Rim Click" },
    };

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.label);
        auto list = c.get();
        EXPECT_EQ (list.size(), c.size);
        EXPECT_EQ (list[0], c.first);
        // On an empty list this asks for index -1, for which StringArray returns an empty string,
        // so the check fails without a crash.
        EXPECT_EQ (list[list.size() - 1], c.last);
    }
}

TEST (Catalogues, OrderOfIndexedEntries)
{
    // The indices are saved and sent, so spot-check positions in the middle too.
    EXPECT_EQ (dvk::options::getKeyNames().joinIntoString (" "), "C C# D D# E F F# G G# A A# B");
    EXPECT_EQ (dvk::options::getScaleNames()[4], "Major");
    EXPECT_EQ (dvk::options::getBuiltInGenres()[14], "Drum & Bass");
    EXPECT_EQ (dvk::options::getBuiltInGenres()[17], "New West");
    EXPECT_EQ (dvk::options::getMoodNames()[9], "Uplifting");
    // Families 4 and 7 both hold a Bell Pad, at 16 and 12, so a sound's name does not identify it
    // without its family.
    EXPECT_EQ (dvk::options::getInstrumentSoundNames (4)[16], "Bell Pad");
    EXPECT_EQ (dvk::options::getInstrumentSoundNames (7)[12], "Bell Pad");
    EXPECT_EQ (dvk::drums::getCategoryNames()[4], "808");
}

TEST (Catalogues, SoundListsPerFamilyAndCategory)
{
    const int familySizes[] = { 18, 18, 18, 18, 18, 16, 18, 16, 16, 15, 16 };
    for (int f = 0; f < 11; ++f)
        EXPECT_EQ (dvk::options::getInstrumentSoundNames (f).size(), familySizes[f]) << "family " << f;

    EXPECT_EQ (dvk::options::getInstrumentSoundNames (9)[0], "Woodwind");

    // These add up to 41, the total for the joined drum list; a sound added to one category has to
    // be counted in both places.
    const int drumSizes[] = { 5, 5, 5, 4, 5, 4, 5, 4, 4 };
    for (int c = 0; c < 9; ++c)
        EXPECT_EQ (dvk::drums::getBuiltInSoundNames (c).size(), drumSizes[c]) << "category " << c;

    // An index just outside either end gives a list with the single entry Default, never an empty
    // one, so entry 0 can still be read.
    for (int outside : { -1, 11, 1000 })
        EXPECT_EQ (dvk::options::getInstrumentSoundNames (outside), juce::StringArray ("Default"));
    for (int outside : { -1, 9 })
        EXPECT_EQ (dvk::drums::getBuiltInSoundNames (outside), juce::StringArray ("Default"));
}

TEST (Catalogues, DrumSoundNames)
{
    struct Case { int category, index; const char* name; };
    // An index inside the list gives the stored name; any other gives the category name and the
    // index plus one. Kick has five names, so 4 is the last of them and 5 gives "Kick 6". An
    // unknown category has only Default at 0 and no name to put before the number, so index 2
    // gives "3". The largest int must give 2147483648, so the addition needs a wider type than
    // int.
    const Case cases[] = {
        { 0, 0,  "Kick #24" },
        { 0, 4,  "Vintage Kick" },
        { 0, 5,  "Kick 6" },
        { 0, -1, "Kick 0" },
        { 3, 3,  "Short Open Hat" },
        { 3, 4,  "Open Hat 5" },
        { 4, 11, "808 12" },
        { 12, 0, "Default" },
        { 12, 2, "3" },
        { -5, 1, "2" },
        { 0, 2147483647, "Kick 2147483648" },
    };

    for (auto& c : cases)
        EXPECT_EQ (dvk::drums::getSoundName (c.category, c.index), c.name)
            << "category " << c.category << " index " << c.index;
}
