/*
 * Fixes the defaults of DravikSpec, its conversion to and from a value tree, and the names it
 * finds for selected indices. Most reading cases take a complete default tree, change one property
 * and load it into a fresh spec, so a difference can only come from that property. Selections are
 * stored as plain indices, so their names depend on the built-in lists and on the custom stores
 * behind them. The cases that look up names therefore create a TempHome first, before those stores
 * are filled. Whole specs are compared with == where a case must show that nothing else changed.
 */
#include "model/options/CustomDrums.h"
#include "model/options/Drums.h"
#include "model/spec/DravikSpec.h"
#include "model/spec/IntList.h"
#include "support/TempHome.h"

#include <gtest/gtest.h>

#include <limits>

namespace
{
    // Starts from a full tree because a missing property follows rules of its own: a missing flag
    // text, for example, clears the flags, which would blur the result for the one property under
    // test.
    juce::ValueTree defaultTreeWith (const juce::Identifier& name, const juce::var& value)
    {
        auto tree = DravikSpec().toValueTree();
        tree.setProperty (name, value, nullptr);
        return tree;
    }

    // Loads into a default spec, so a value that reading leaves alone shows up as its default.
    DravikSpec loaded (const juce::ValueTree& tree)
    {
        DravikSpec spec;
        spec.fromValueTree (tree);
        return spec;
    }

    // Turns a flag array into the ascending list of its set positions, for arrays of any length,
    // so that expected values can be written as short index lists.
    template <size_t N>
    std::vector<int> onIndices (const std::array<bool, N>& flags)
    {
        std::vector<int> on;
        for (size_t k = 0; k < N; ++k)
            if (flags[k])
                on.push_back ((int) k);
        return on;
    }
}

TEST (DravikSpec, Defaults)
{
    DravikSpec spec;

    EXPECT_EQ (spec.bpm, 145);
    EXPECT_EQ (spec.root, 5);
    EXPECT_EQ (spec.scale, 1);
    // A default selection is the single index 0 and not an empty list; the drum and instrument
    // selections below follow the same rule.
    EXPECT_EQ (spec.grooves, std::vector<int> { 0 });
    for (auto& list : spec.drums)    EXPECT_EQ (list, std::vector<int> { 0 });
    for (auto& list : spec.instSel)  EXPECT_EQ (list, std::vector<int> { 0 });
    for (auto count : spec.builtInDrumCounts)  EXPECT_EQ (count, 0);
    EXPECT_EQ (onIndices (spec.instOn), (std::vector<int> { 0, 2, 4 }));
    EXPECT_EQ (onIndices (spec.melody), (std::vector<int> { 0, 15 }));
    EXPECT_EQ (onIndices (spec.harmony), (std::vector<int> { 0 }));
    EXPECT_EQ (onIndices (spec.mood), (std::vector<int> { 0 }));
    EXPECT_EQ (spec.composeMode, 0);
    EXPECT_TRUE (spec.prompt.isEmpty() && spec.lyrics.isEmpty() && spec.voiceGender.isEmpty());
    // The arrangement is a sequence, so sections may repeat and their order counts.
    EXPECT_EQ (spec.arrangement, (std::vector<int> { 0, 1, 2, 1, 3, 2, 4 }));
}

// Changes one group of fields that must survive (tempo, grooves, drum counts, arrangement, lyrics)
// and one that must go back to its defaults (drums, instruments, melody, mood).
TEST (DravikSpec, ResetSelectionsLeavesTheRestAlone)
{
    DravikSpec spec;
    spec.bpm = 90;
    spec.grooves = { 3, 4 };
    spec.builtInDrumCounts[1] = 30;
    spec.arrangement = { 2 };
    spec.lyrics = "la";
    spec.drums[3] = { 1, 2 };
    spec.instOn.fill (true);
    spec.instSel[5] = { 7 };
    spec.melody.fill (true);
    spec.mood.fill (false);

    spec.resetSelections();

    // Only the surviving fields are set again on a fresh spec; comparing whole specs then proves
    // both halves of the rule in one check.
    DravikSpec expected;
    expected.bpm = 90;
    expected.grooves = { 3, 4 };
    expected.builtInDrumCounts[1] = 30;
    expected.arrangement = { 2 };
    expected.lyrics = "la";
    EXPECT_EQ (spec, expected);
}

TEST (DravikSpec, DefaultTreePropertiesInOrder)
{
    auto tree = DravikSpec().toValueTree();
    ASSERT_TRUE (tree.hasType ("DravikSpec"));
    EXPECT_EQ (tree.getNumChildren(), 0);

    // The order is part of what is checked: 4 general properties, 9 drum lists, 22 instrument
    // properties and 8 at the end, 43 in all. The built-in drum counts are not among them.
    juce::StringArray expectedNames { "bpm", "root", "scale", "groove" };
    for (int c = 0; c < 9; ++c)
        expectedNames.add ("drum" + juce::String (c));
    // Switch and selection alternate per family: instOn0, instSel0, instOn1, instSel1 and so on.
    for (int f = 0; f < 11; ++f)
        expectedNames.addArray ({ "instOn" + juce::String (f), "instSel" + juce::String (f) });
    expectedNames.addArray ({ "melody", "harmony", "mood", "arrangement", "lyrics", "composeMode", "prompt", "voiceGender" });

    // Stops the test on a wrong count, because the loop below uses the same index for both lists.
    ASSERT_EQ (tree.getNumProperties(), expectedNames.size());
    for (int i = 0; i < tree.getNumProperties(); ++i)
        EXPECT_EQ (tree.getPropertyName (i).toString(), expectedNames[i]) << i;

    EXPECT_EQ (tree["bpm"], juce::var (145));
    EXPECT_EQ (tree["root"], juce::var (5));
    EXPECT_EQ (tree["scale"], juce::var (1));
    EXPECT_EQ (tree["groove"].toString(), "0");
    for (int c = 0; c < 9; ++c)
        EXPECT_EQ (tree["drum" + juce::String (c)].toString(), "0");
    for (int f = 0; f < 11; ++f)
    {
        auto on = tree["instOn" + juce::String (f)];
        // The switches are stored as real booleans, whereas selections and flag sets are stored as
        // text.
        EXPECT_TRUE (on.isBool());
        EXPECT_EQ ((bool) on, f == 0 || f == 2 || f == 4) << f;
        EXPECT_EQ (tree["instSel" + juce::String (f)].toString(), "0");
    }
    // Flags are written as a binary number with index 0 rightmost. Ideas 0 and 15 give a 1 at both
    // ends with 14 zeros between; harmony 0 alone gives "1", as leading zeros are left out.
    EXPECT_EQ (tree["melody"].toString(), "1000000000000001");
    EXPECT_EQ (tree["harmony"].toString(), "1");
    EXPECT_EQ (tree["mood"].toString(), "1");
    EXPECT_EQ (tree["arrangement"].toString(), "0,1,2,1,3,2,4");
    EXPECT_EQ (tree["composeMode"], juce::var (0));
    EXPECT_EQ (tree["lyrics"].toString(), "");
    EXPECT_EQ (tree["prompt"].toString(), "");
    EXPECT_EQ (tree["voiceGender"].toString(), "");
}

TEST (DravikSpec, TreeRoundTrip)
{
    DravikSpec plain;
    EXPECT_EQ (loaded (plain.toValueTree()), plain);

    // Sets every saved field away from its default, so a property that is not written or not read
    // back makes the comparison fail.
    DravikSpec busy;
    busy.bpm = 92;
    busy.root = 11;
    busy.scale = 8;
    // Selection lists must be ascending and free of repeats here, since reading sorts them and
    // drops repeats. The arrangement below needs no such care and keeps { 4, 4, 0, 2 } as it is.
    busy.grooves = { 1, 5, 27 };
    busy.drums[0] = { 0, 5, 64 };
    busy.drums[8] = { 3 };
    busy.instOn.fill (true);
    busy.instOn[3] = false;
    busy.instSel[10] = { 2, 15 };
    busy.melody.fill (true);
    busy.harmony = { true, false, true, false, false, false, false, true };
    busy.mood.fill (false);
    busy.composeMode = 1;
    busy.prompt = "moody \"lo-fi\" <beat> & rain\nsecond line";
    // The CharPointer_UTF8 wrapper is needed because juce::String takes a plain char pointer to be
    // ASCII.
    busy.lyrics = juce::String (juce::CharPointer_UTF8 ("na\xc3\xafve\r\n\ttabbed"));
    busy.voiceGender = "female";
    busy.arrangement = { 4, 4, 0, 2 };
    EXPECT_EQ (loaded (busy.toValueTree()), busy);

    // Flag sets that are empty round-trip as "0".
    DravikSpec quiet;
    // Both sets have non-empty defaults, so this also shows that reading "0" really clears them.
    quiet.melody.fill (false);
    quiet.harmony.fill (false);
    EXPECT_EQ (quiet.toValueTree()["melody"].toString(), "0");
    EXPECT_EQ (loaded (quiet.toValueTree()), quiet);
}

TEST (DravikSpec, FlagSetsAsBinaryText)
{
    DravikSpec spec;
    // Mood 0 is set by default and would otherwise add its own bit to the text.
    spec.mood.fill (false);
    spec.mood[0] = spec.mood[2] = true;
    EXPECT_EQ (spec.toValueTree()["mood"].toString(), "101");
    spec.mood[0] = false;
    spec.mood[1] = true;
    // Moods 1 and 2 without 0 give "110", which settles that the rightmost digit is index 0.
    EXPECT_EQ (spec.toValueTree()["mood"].toString(), "110");

    struct Case { const char* text; std::vector<int> ideas; };
    // Characters other than 0 and 1 are passed over without ending the number, so "1x0y1" reads
    // like "101" and a minus sign has no effect. Digits beyond the 16 ideas are ignored: 18 ones
    // set ideas 0 to 15. The last text is longer than any built-in integer type could hold, and
    // its final 0 must still switch off idea 0 only.
    const Case cases[] = {
        { "101",                { 0, 2 } },
        { "1 0 1",              { 0, 2 } },
        { " -101",              { 0, 2 } },
        { "111111111111111111", { 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15 } },
        { "10000000000000000",  {} },              // bit 16 is beyond the melody ideas
        { "abc",                {} },
        { "",                   {} },
        { "1x0y1",              { 0, 2 } },
        { "11111111111111111111111111111111111111111111111111111111111111111111111110", { 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15 } },
    };

    // The melody defaults are ideas 0 and 15, so the empty results for "abc" and "" show that
    // unreadable text clears the flags and does not bring the defaults back.
    for (auto& c : cases)
        EXPECT_EQ (onIndices (loaded (defaultTreeWith ("melody", c.text)).melody), c.ideas) << c.text;
}

TEST (DravikSpec, ReadingRules)
{
    struct ListCase { const char* groove; std::vector<int> grooves; };
    // Empty entries are skipped but "x" reads as 0, which is where the 0 in the first result comes
    // from; the result is sorted and 3 appears once. A text without entries gives { 0 }.
    for (auto& c : { ListCase { " 3, 1,,3 , x", { 0, 1, 3 } }, ListCase { "", { 0 } }, ListCase { ",", { 0 } } })
        EXPECT_EQ (loaded (defaultTreeWith ("groove", c.groove)).grooves, c.grooves) << c.groove;

    struct ArrangementCase { const char* text; std::vector<int> sections; };
    // Unlike the selections, order, repeats and numbers outside the known sections are all kept.
    // In "1, ,2" the entry holding a blank counts as 0, while the truly empty entries of ",," are
    // dropped, which leaves nothing and brings back the default arrangement.
    const ArrangementCase arrangements[] = {
        { "4,4,0",  { 4, 4, 0 } },
        { "7,-1",   { 7, -1 } },
        { "1, ,2",  { 1, 0, 2 } },
        { "",       { 0, 1, 2, 1, 3, 2, 4 } },
        { ",,",     { 0, 1, 2, 1, 3, 2, 4 } },
        { "99999999999999999999,2", { 2147483647, 2 } },
    };
    for (auto& c : arrangements)
        EXPECT_EQ (loaded (defaultTreeWith ("arrangement", c.text)).arrangement, c.sections) << c.text;

    // The mode is limited to 0 and 1 after conversion: 5 becomes 1, -3 becomes 0, and text without
    // digits reads as 0.
    struct ModeCase { juce::var value; int mode; };
    for (auto& c : { ModeCase { 5, 1 }, ModeCase { -3, 0 }, ModeCase { "1", 1 }, ModeCase { "junk", 0 } })
        EXPECT_EQ (loaded (defaultTreeWith ("composeMode", c.value)).composeMode, c.mode) << c.value.toString();

    // Texts and typed values read alike; huge numbers are clamped, not wrapped.
    EXPECT_EQ (loaded (defaultTreeWith ("bpm", "99")).bpm, 99);
    EXPECT_EQ (loaded (defaultTreeWith ("bpm", "99999999999999999999")).bpm, 2147483647);
    // The low 32 bits of 2 to the power of 40 are all zero, so a plain cast to int would give 0
    // here instead of the upper limit.
    EXPECT_EQ (loaded (defaultTreeWith ("bpm", (juce::int64) 1 << 40)).bpm, 2147483647);
    EXPECT_EQ (loaded (defaultTreeWith ("bpm", 1.0e300)).bpm, 2147483647);
    // A tempo that is not a number becomes 0 and does not fall back to 145; the switches below
    // treat the same value differently.
    EXPECT_EQ (loaded (defaultTreeWith ("bpm", std::numeric_limits<double>::quiet_NaN())).bpm, 0);
    EXPECT_EQ (loaded (defaultTreeWith ("drum2", "99999999999999999999")).drums[2], std::vector<int> { 2147483647 });
    EXPECT_TRUE (loaded (defaultTreeWith ("instOn1", "1")).instOn[1]);
    EXPECT_TRUE (loaded (defaultTreeWith ("instOn1", "true")).instOn[1]);
    // Any number other than 0 means on, even one too large for an int.
    EXPECT_TRUE (loaded (defaultTreeWith ("instOn1", "99999999999999999999")).instOn[1]);
    // Uses family 0, which is on by default, so the result proves that the "0" was read.
    EXPECT_FALSE (loaded (defaultTreeWith ("instOn0", "0")).instOn[0]);
    // A switch saved as a number that is not finite keeps its default.
    EXPECT_TRUE (loaded (defaultTreeWith ("instOn0", std::numeric_limits<double>::quiet_NaN())).instOn[0]);
    // Family 1 is off by default and family 0 on, so the pair shows that each switch keeps its own
    // default and no fixed value is used.
    EXPECT_FALSE (loaded (defaultTreeWith ("instOn1", std::numeric_limits<double>::quiet_NaN())).instOn[1]);
}

TEST (DravikSpec, MissingPropertiesAndOtherTrees)
{
    // Each value set here differs from its default, so the checks below can tell "kept" from "put
    // back to the default".
    DravikSpec before;
    before.bpm = 77;
    before.root = 2;
    before.scale = 6;
    before.instOn.fill (true);
    before.builtInDrumCounts[0] = 64;
    before.lyrics = "old";
    before.grooves = { 4 };
    before.arrangement = { 3 };

    auto spec = before;
    // A tree of the right type with no properties is accepted. Tempo, root, scale and switches
    // stay as they were, while selections, flags, texts, mode and arrangement are overwritten.
    spec.fromValueTree (juce::ValueTree ("DravikSpec"));

    EXPECT_EQ (spec.bpm, 77);                        // kept
    EXPECT_EQ (spec.root, 2);
    EXPECT_EQ (spec.scale, 6);
    EXPECT_EQ (onIndices (spec.instOn).size(), 11u);
    EXPECT_EQ (spec.builtInDrumCounts[0], 64);       // never read
    EXPECT_EQ (spec.grooves, std::vector<int> { 0 });
    EXPECT_EQ (spec.drums[4], std::vector<int> { 0 });
    EXPECT_EQ (spec.instSel[9], std::vector<int> { 0 });
    EXPECT_TRUE (onIndices (spec.melody).empty());   // missing flag text clears
    EXPECT_TRUE (onIndices (spec.mood).empty());
    EXPECT_TRUE (spec.lyrics.isEmpty());
    EXPECT_EQ (spec.composeMode, 0);
    // Falls back to the default arrangement, not to the { 3 } that was set before.
    EXPECT_EQ (spec.arrangement, (std::vector<int> { 0, 1, 2, 1, 3, 2, 4 }));

    // An invalid tree, another type and a name that differs only in case are all refused, and a
    // refused tree must not change a single field.
    for (auto& other : { juce::ValueTree(), juce::ValueTree ("DravikState"), juce::ValueTree ("dravikspec") })
    {
        auto unchanged = before;
        unchanged.fromValueTree (other);
        EXPECT_EQ (unchanged, before);
    }

    // Unknown properties and child trees are ignored, so a tree with additions still loads.
    auto withExtra = before.toValueTree();
    withExtra.setProperty ("somethingElse", 12, nullptr);
    withExtra.appendChild (juce::ValueTree ("Child"), nullptr);
    auto spec2 = DravikSpec();
    spec2.fromValueTree (withExtra);
    // The tree does not carry these counts, so they are copied by hand to let the whole specs
    // compare equal.
    spec2.builtInDrumCounts = before.builtInDrumCounts;
    EXPECT_EQ (spec2, before);
}

TEST (DravikSpec, SelectedGrooveAndInstrumentNames)
{
    dvk::test::TempHome home;   // no custom grooves

    struct Case { std::vector<int> grooves; juce::StringArray names; };
    // Indices outside the genre list are dropped and the rest keep the order of the selection. If
    // none remains, as with { 99 } or an empty list, the first genre stands in, so the result is
    // never empty in these cases.
    const Case cases[] = {
        { { 99 },       { "Westcoast G-Funk Hip-Hop" } },
        { { 1, 99, 0 }, { "Trap", "Westcoast G-Funk Hip-Hop" } },
        { {},           { "Westcoast G-Funk Hip-Hop" } },
        { { -1, 25 },   { "Jazz" } },
    };
    for (auto& c : cases)
    {
        DravikSpec spec;
        spec.grooves = c.grooves;
        EXPECT_EQ (spec.getSelectedGrooveNames(), c.names) << dvk::joinInts (c.grooves);
    }

    DravikSpec spec;
    spec.instSel[9] = { 99, -4, 1, 1 };
    // Instruments follow another rule than grooves: an index out of range still yields a name, and
    // repeats stay, so four indices give four names.
    EXPECT_EQ (spec.getSelectedInstrumentNames (9), juce::StringArray ("Breathy Flute", "Woodwind", "Airy Flute", "Airy Flute"));
    spec.instSel[0] = {};
    EXPECT_TRUE (spec.getSelectedInstrumentNames (0).isEmpty());
    EXPECT_TRUE (spec.getSelectedInstrumentNames (11).isEmpty());
    EXPECT_TRUE (spec.getSelectedInstrumentNames (-1).isEmpty());
}

TEST (DravikSpec, TheBuiltInDrumRangeIsTheEmbeddedKitWhateverThePagesWrote)
{
    // New Project zeroes the pages' counts, the Build page writes its own, a restored
    // state has none: the same selection must name the same drums in each case.
    dvk::test::TempHome home;
    auto& store = dvk::drums::getCustomDrums();
    // The added drums go to the end of their category, so the size before adding is the index of
    // the new entry.
    const int kicksBefore = store.getNames (0).size(), percsBefore = store.getNames (6).size();
    ASSERT_TRUE (store.add (0, { "My Kick", "/a.wav" }));
    ASSERT_TRUE (store.add (6, { "My Perc", "/p.wav" }));

    struct Row { int category, embedded; };
    const Row rows[] = { { 0, 64 }, { 1, 64 }, { 2, 55 }, { 3, 13 }, { 4, 25 }, { 5, 64 }, { 6, 64 }, { 7, 30 }, { 8, 7 } };

    DravikSpec fresh;
    DravikSpec written;
    for (const auto& row : rows)
    {
        EXPECT_EQ (dvk::drums::getEmbeddedSampleCount (row.category), row.embedded) << row.category;
        EXPECT_EQ (fresh.getBuiltInDrumCount (row.category), row.embedded) << row.category;
        const int first = row.category == 0 ? kicksBefore : row.category == 6 ? percsBefore : 0;
        // Picks the first built-in drum, the last one and, for kicks and percussion, the drum
        // added above. With no earlier custom kicks that is { 0, 63, 64 }.
        fresh.drums[(size_t) row.category] = { 0, row.embedded - 1, row.embedded + first };
        written.drums[(size_t) row.category] = fresh.drums[(size_t) row.category];
        // If this count were used, custom drums would start at index 5 and the names below would
        // differ between the two specs.
        written.builtInDrumCounts[(size_t) row.category] = 5;   // a page's stale count
    }

    EXPECT_EQ (written.getBuiltInDrumCount (0), 64);
    EXPECT_EQ (fresh.getSelectedDrumNames (0), juce::StringArray ("Kick #24", "Kick 64", "My Kick"));
    EXPECT_EQ (fresh.getSelectedDrumNames (6), juce::StringArray ("West Coast Percussion", "Percussion 64", "My Perc"));
    for (const auto& row : rows)
        EXPECT_EQ (written.getSelectedDrumNames (row.category), fresh.getSelectedDrumNames (row.category)) << row.category;
    // The request text must not depend on the stored counts either.
    EXPECT_EQ (juce::JSON::toString (written.toRequestJson()), juce::JSON::toString (fresh.toRequestJson()));

    EXPECT_EQ (dvk::drums::getEmbeddedSampleCount (9), 0);
    EXPECT_EQ (dvk::drums::getEmbeddedSampleCount (-1), 0);
    EXPECT_EQ (fresh.getBuiltInDrumCount (9), 1);   // "Default" alone

    // The store lives as long as the process, so the two entries are taken out again for tests
    // that run after this one in the same process.
    store.remove (0, kicksBefore);
    store.remove (6, percsBefore);
}

TEST (DravikSpec, SelectedDrumNamesWithCustomDrums)
{
    dvk::test::TempHome home;
    home.writeAppDataFile ("custom_drums.txt", "0\tMy Kick A\t/a.wav\r\n0\tMy Kick B\t/b.wav\r\n3\tMy Open\t/o.wav");

    DravikSpec spec;
    spec.builtInDrumCounts[0] = 64;
    // With 64 built-in kicks, 64 and 65 are the first and second custom kick of the file and 66 is
    // one past the end.
    spec.drums[0] = { 0, 5, 64, 65, 66 };
    // Index 0 has a name of its own, while index 5 gets its position counted from 1, "Kick 6". An
    // index beyond both lists is named the same way, so 66 becomes "Kick 67".
    EXPECT_EQ (spec.getSelectedDrumNames (0), juce::StringArray ("Kick #24", "Kick 6", "My Kick A", "My Kick B", "Kick 67"));

    // Without a count the embedded kit is the built-in range: 13 open hats.
    spec.drums[3] = { 3, 4, 12, 13, 14 };
    // The 13 open hats take 0 to 12, so 13 is the custom "My Open" and 14 falls back to a numbered
    // name.
    EXPECT_EQ (spec.getSelectedDrumNames (3), juce::StringArray ("Short Open Hat", "Open Hat 5", "Open Hat 13", "My Open", "Open Hat 15"));

    spec.drums[1] = { -1, 2147483647 };
    // The number shown is the index plus 1, and for the largest int that sum no longer fits an
    // int, so it has to be worked out in a wider type.
    EXPECT_EQ (spec.getSelectedDrumNames (1), juce::StringArray ("Snare 0", "Snare 2147483648"));

    spec.drums[2] = {};
    EXPECT_TRUE (spec.getSelectedDrumNames (2).isEmpty());
    EXPECT_TRUE (spec.getSelectedDrumNames (9).isEmpty());
    EXPECT_TRUE (spec.getSelectedDrumNames (-1).isEmpty());
}
