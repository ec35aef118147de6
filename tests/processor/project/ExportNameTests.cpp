/*
 * Pins down the names the processor gives to exported files, built from a suffix, the tempo and an
 * optional key tag. One processor serves the whole table of cases: its spec fields are overwritten
 * before each call, so no case depends on the one before. The scale abbreviations are then checked
 * by themselves, also just outside their range.
 */
#include <gtest/gtest.h>

#include "processor/DravikAudioProcessor.h"
#include "support/TempHome.h"

using dvk::test::TempHome;

TEST (ExportNames, FollowTheExportRule)
{
    struct Case { const char* suffix; int bpm, root, scale; const char* expected; };

    // The key tag needs a root in 0..11 and a scale in 0..7; otherwise the name ends after the
    // tempo. Root 1 with scale 4 gives Cs plus maj, hence Csmaj. The tempo is printed as it
    // stands, so -5 yields a double hyphen.
    const Case cases[] = {
        { "Drums",        145,  5,  1, "ZOLVA-Drums-145bpm-Fphr" },
        { "Instrumental", 145,  5,  1, "ZOLVA-Instrumental-145bpm-Fphr" },
        { "Bass",         120,  5,  8, "ZOLVA-Bass-120bpm" },          // Custom: no key tag
        { "Bass",         120,  5, 42, "ZOLVA-Bass-120bpm" },          // above 8 counts as Custom
        { "Piano",        128,  0,  4, "ZOLVA-Piano-128bpm-Cmaj" },
        { "Piano",        128,  1,  4, "ZOLVA-Piano-128bpm-Csmaj" },   // a sharp key keeps its sharp
        { "Guitar",        90, 12,  0, "ZOLVA-Guitar-90bpm" },         // root outside 0..11
        { "Guitar",        90, -1,  0, "ZOLVA-Guitar-90bpm" },
        { "Melodic",       70,  9,  0, "ZOLVA-Melodic-70bpm-Am" },
        { "Vocals",        70,  2,  2, "ZOLVA-Vocals-70bpm-Ddor" },
        { "Vocals",        70,  7,  3, "ZOLVA-Vocals-70bpm-Gmix" },
        { "Bass",          70, 10,  5, "ZOLVA-Bass-70bpm-AsmHarm" },
        { "Bass",          70,  6,  6, "ZOLVA-Bass-70bpm-FsmMel" },
        { "Bass",          70, 11,  7, "ZOLVA-Bass-70bpm-Bpent" },
        { "Drums",         -5,  4,  4, "ZOLVA-Drums--5bpm-Emaj" },
        { "Loop #1: a/b?", 100, 3, 1, "ZOLVA-Loop 1 ab-100bpm-Dsphr" }, // illegal characters removed
    };

    TempHome home;
    DravikAudioProcessor p;

    for (auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.suffix) + " " + juce::String (c.root) + "/" + juce::String (c.scale));
        p.spec.bpm = c.bpm;
        p.spec.root = c.root;
        p.spec.scale = c.scale;
        EXPECT_EQ (p.makeExportFileName (c.suffix), juce::String (c.expected));
    }
}

TEST (ExportNames, AreCutTo128Characters)
{
    TempHome home;
    DravikAudioProcessor p;

    // The prefix takes 6 characters and the suffix 200, so the limit of 128 is passed before the
    // tempo is even added.
    auto name = p.makeExportFileName (juce::String::repeatedString ("x", 200));
    EXPECT_EQ (name.length(), 128);
    EXPECT_TRUE (name.startsWith ("ZOLVA-xxx"));
}

TEST (ExportNames, ScaleAbbreviations)
{
    // The position in this table is the scale number, so its order must match the numbering used
    // by the spec.
    const char* expected[] = { "m", "phr", "dor", "mix", "maj", "mHarm", "mMel", "pent", "" };
    for (int scale = 0; scale < 9; ++scale)
        EXPECT_EQ (DravikAudioProcessor::getScaleAbbreviation (scale), juce::String (expected[scale]));

    EXPECT_EQ (DravikAudioProcessor::getScaleAbbreviation (9), "");
    EXPECT_EQ (DravikAudioProcessor::getScaleAbbreviation (-1), "");
}
