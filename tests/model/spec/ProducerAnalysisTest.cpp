/*
 * Checks the facts that makeProducerAnalysis derives from a DravikSpec: names for key, scale,
 * groove, mood and chords, and the figures for swing, energy and complexity. Most cases begin with
 * a spec stripped of its default choices, or change one field of a default one, so the expected
 * figures can be worked out by hand. Cases that depend on the end of the genre list set up a
 * TempHome first, because custom grooves lengthen that list.
 */
#include "model/spec/ProducerAnalysis.h"
#include "support/TempHome.h"

#include <gtest/gtest.h>

namespace
{
    // Clears the choices that feed energy, complexity, mood and chords. Tempo and groove keep
    // their defaults, so a test on energy has to set its own bpm.
    DravikSpec bare()
    {
        DravikSpec spec;
        spec.instOn.fill (false);
        spec.melody.fill (false);
        spec.harmony.fill (false);
        spec.mood.fill (false);
        spec.arrangement.clear();
        return spec;
    }
}

TEST (ProducerAnalysis, FreshDefaults)
{
    // These are the values of an analysis not yet derived from any spec; four of them differ from
    // what the default spec yields in the next test.
    dvk::ProducerAnalysis a;
    EXPECT_EQ (a.bpm, 145);
    EXPECT_EQ (a.key, "F");
    EXPECT_EQ (a.scale, "Phrygian");
    EXPECT_EQ (a.groove, "Westcoast G-Funk Hip-Hop");
    EXPECT_EQ (a.mood, "Dark");
    EXPECT_EQ (a.chordType, "Minor 7ths");
    EXPECT_EQ (a.humanInput, 92);
    EXPECT_EQ (a.swing, 54);
    EXPECT_EQ (a.energy, 78);
    EXPECT_EQ (a.complexity, "Medium");
    EXPECT_FALSE (a.promptMode);
}

TEST (ProducerAnalysis, DerivedFromTheDefaultSpecification)
{
    dvk::test::TempHome home;
    auto a = dvk::makeProducerAnalysis (DravikSpec());

    dvk::ProducerAnalysis expected;
    expected.humanInput = 52;
    expected.swing = 56;
    expected.energy = 74;
    expected.complexity = "Low";
    EXPECT_EQ (a, expected);

    // Prompt mode still derives every fact from the guided fields.
    DravikSpec prompt;
    prompt.composeMode = 1;
    auto p = dvk::makeProducerAnalysis (prompt);
    expected.promptMode = true;
    EXPECT_EQ (p, expected);
}

TEST (ProducerAnalysis, MoodAndChordType)
{
    auto s = bare();
    EXPECT_EQ (dvk::makeProducerAnalysis (s).mood, "-");
    EXPECT_EQ (dvk::makeProducerAnalysis (s).chordType, "Triads");

    // Three moods and two harmony styles are set, yet the result names only two moods and one
    // chord type.
    s.mood[3] = s.mood[1] = s.mood[9] = true;
    s.harmony[6] = s.harmony[2] = true;
    auto a = dvk::makeProducerAnalysis (s);
    EXPECT_EQ (a.mood, "Bright, Happy");
    EXPECT_EQ (a.chordType, "Suspended");

    // Root 12 is one past the twelve keys and scale -1 lies before the first; both give an empty
    // name.
    s.root = 12;
    s.scale = -1;
    a = dvk::makeProducerAnalysis (s);
    EXPECT_EQ (a.key, "");
    EXPECT_EQ (a.scale, "");
}

TEST (ProducerAnalysis, GrooveAndSwing)
{
    dvk::test::TempHome home;   // no custom grooves: "Jazz" is the last genre

    struct Case { std::vector<int> grooves; const char* groove; int swing; };
    // Only the first selected groove counts, as { 9, 1 } shows. An index out of range moves to the
    // nearest end, so 999 gives the last genre; getSelectedGrooveNames would give the first one
    // instead.
    const Case cases[] = {
        { { 25 },    "Jazz",                     54 },
        { { 1 },     "Trap",                     51 },
        { { 3 },     "Afrobeats",                60 },
        { { 9, 1 },  "Lo-Fi",                    56 },
        { { 13 },    "Orchestral",               51 },
        { { 10 },    "Reggaeton",                60 },
        { {},        "Westcoast G-Funk Hip-Hop", 56 },
        { { 999 },   "Jazz",                     54 },
        { { -7 },    "Westcoast G-Funk Hip-Hop", 56 },
    };

    for (auto& c : cases)
    {
        DravikSpec s;
        s.grooves = c.grooves;
        auto a = dvk::makeProducerAnalysis (s);
        EXPECT_EQ (a.groove, c.groove);
        EXPECT_EQ (a.swing, c.swing) << c.groove;
    }
}

TEST (ProducerAnalysis, CustomGrooveSwing)
{
    dvk::test::TempHome home;
    home.writeAppDataFile ("custom_grooves.txt", "Baile Funk\r\nlo-fi");

    DravikSpec s;
    // The 26 built-in genres end at index 25, so 26 is the first custom groove; without a swing of
    // its own it gets 54.
    s.grooves = { 26 };
    EXPECT_EQ (dvk::makeProducerAnalysis (s).groove, "Baile Funk");
    EXPECT_EQ (dvk::makeProducerAnalysis (s).swing, 54);

    s.grooves = { 27 };   // spelled unlike the built-in "Lo-Fi": compared exactly
    EXPECT_EQ (dvk::makeProducerAnalysis (s).groove, "lo-fi");
    EXPECT_EQ (dvk::makeProducerAnalysis (s).swing, 54);

    s.grooves = { 999 };
    // The last genre is now a custom one, so the upper limit has moved with the list.
    EXPECT_EQ (dvk::makeProducerAnalysis (s).groove, "lo-fi");
}

TEST (ProducerAnalysis, Energy)
{
    struct Case { int bpm, families; size_t sections; int energy; };
    // The sum is 3 per family, 1 per section, a base of 30 and (bpm - 60) / 3 rounded towards
    // zero, kept within 30 to 96. The two extreme tempos must reach those limits and not wrap
    // around.
    const Case cases[] = {
        { 40,  0,  0, 30 },    // 30 - 6 = 24, clamped
        { 200, 11, 8, 96 },    // 33 + 8 + 30 + 46 = 117, clamped
        { 61,  0,  0, 30 },    // (1) / 3 = 0
        { 59,  0,  0, 30 },    // (-1) / 3 = 0
        { 120, 2,  3, 59 },    // 6 + 3 + 30 + 20
        { 63,  1,  1, 35 },    // 3 + 1 + 30 + 1
        { 2147483647, 0, 0, 96 },
        { -2147483647 - 1, 11, 8, 30 },
    };

    for (auto& c : cases)
    {
        auto s = bare();
        s.bpm = c.bpm;
        for (int f = 0; f < c.families; ++f)
            s.instOn[(size_t) f] = true;
        s.arrangement.assign (c.sections, 1);
        EXPECT_EQ (dvk::makeProducerAnalysis (s).energy, c.energy) << "bpm " << c.bpm;
    }
}

TEST (ProducerAnalysis, Complexity)
{
    struct Case { int ideas, styles; const char* complexity; };
    // The total of ideas and styles decides: 3 is "Low", 4 and 7 are "Medium" and 8 is "High", so
    // the cases sit on both sides of each step.
    const Case cases[] = {
        { 5, 3, "High" }, { 4, 3, "Medium" }, { 3, 0, "Low" }, { 2, 2, "Medium" },
        { 16, 8, "High" }, { 0, 0, "Low" },
    };

    for (auto& c : cases)
    {
        auto s = bare();
        s.mood.fill (true);   // moods do not count
        for (int k = 0; k < c.ideas; ++k)   s.melody[(size_t) k] = true;
        for (int k = 0; k < c.styles; ++k)  s.harmony[(size_t) k] = true;
        EXPECT_EQ (dvk::makeProducerAnalysis (s).complexity, c.complexity) << c.ideas << "+" << c.styles;
    }
}
