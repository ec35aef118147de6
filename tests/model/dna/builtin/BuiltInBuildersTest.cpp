/*
 * Pins down what the study builders and name lists return, from exact texts to chord start times
 * and velocities. Two local helpers make chord steps and call makeOriginalStudy with fixed
 * arguments, so a test varies just the category or the chords. Several finished studies then go
 * through validateStudy or isPlayable, which ties the builders to the validation rules.
 */
#include "model/dna/builtin/BuiltInStudies.h"
#include "model/dna/Validation.h"

#include <gtest/gtest.h>

using namespace dvk::dna;

namespace
{
    juce::String utf8 (const char* text) { return juce::String (juce::CharPointer_UTF8 (text)); }

    // Symbol and gate are fixed because the tests vary length and velocity. A velocity of 0 asks
    // the builder to choose one; other values used here are kept.
    std::vector<ChordStep> steps (std::initializer_list<std::pair<double, int>> lengthsAndVelocities)
    {
        std::vector<ChordStep> result;
        for (const auto& [length, velocity] : lengthsAndVelocities)
        {
            ChordStep step;
            step.symbol = "C";
            step.lengthBeats = length;
            step.velocity = velocity;
            step.gateBeats = 0.5;
            result.push_back (step);
        }
        return result;
    }

    // The category is what decides the artist, and chords may be left out by tests that look at
    // nothing else.
    Study original (const juce::String& category, const std::vector<ChordStep>& chords = {})
    {
        return makeOriginalStudy ("x_test", "Stem", "Idea", category, "Soul", "Calm", "Simple", 90, "C major",
                                  Study::progression, chords, { "One.", "" }, { "a", "b" });
    }
}

TEST (BuiltInBuilders, NameLists)
{
    const auto categories = getCategoryNames();
    EXPECT_EQ (categories, juce::StringArray ({ "Classic Hip-Hop", "Modern R&B", "Melodic Hip-Hop",
                                                "Trap & Cinematic", "Neo-Soul, Gospel & Classic R&B" }));

    const auto labels = getArtistLabels();
    // The size must hold before the loop below indexes the lists, hence an assertion that stops
    // the test.
    ASSERT_EQ (labels.size(), 12);
    for (const auto& label : labels)
        EXPECT_TRUE (label.endsWith (" Type")) << label;

    const auto keys = builtin::getStyleKeys();
    const auto prefixes = builtin::getIdPrefixes();
    ASSERT_EQ (keys.size(), 12);
    ASSERT_EQ (prefixes.size(), 12);
    for (int i = 0; i < 12; ++i)
    {
        // The three lists run in parallel: index i means the same entry in each, and a key is its
        // label in lower case with " type" still on the end. Reordering one list alone breaks
        // this.
        EXPECT_EQ (keys[i], labels[i].toLowerCase());
        EXPECT_TRUE (prefixes[i].containsOnly ("abcdefghijklmnopqrstuvwxyz")) << prefixes[i];
        // Also rules out an empty prefix, which containsOnly would accept.
        EXPECT_TRUE (prefixes[i].length() == 2 || prefixes[i].length() == 3) << prefixes[i];
        // indexOf gives the first match, so a duplicate further down would return a smaller index
        // than i.
        EXPECT_EQ (labels.indexOf (labels[i]), i);
        EXPECT_EQ (prefixes.indexOf (prefixes[i]), i);
    }
}

TEST (BuiltInBuilders, ReferenceStudy)
{
    // The accented letter is given as its two UTF-8 bytes, and the title must come back unchanged.
    const auto study = makeReferenceStudy ("ref_abc", utf8 ("Caf\xc3\xa9"), "", "Hip-Hop", "Classic Hip-Hop");
    EXPECT_EQ (study.id, "ref_abc");
    EXPECT_EQ (study.title, utf8 ("Caf\xc3\xa9"));
    EXPECT_EQ (study.artist, "");
    EXPECT_EQ (study.genre, "Hip-Hop");
    EXPECT_EQ (study.category, "Classic Hip-Hop");
    EXPECT_EQ (study.subtitle, "Awaiting a reviewed transcription");
    EXPECT_EQ (study.tags, juce::StringArray ({ "reference" }));
    EXPECT_EQ (study.status, Study::pendingVerification);
    EXPECT_EQ (study.harmonicShape, Study::unknown);
    EXPECT_EQ (study.bars, 8);
    EXPECT_EQ (study.bpm, 0);
    EXPECT_TRUE (study.key.isEmpty());
    EXPECT_TRUE (study.mood.isEmpty());
    EXPECT_TRUE (study.complexity.isEmpty());
    EXPECT_TRUE (study.chords.empty());
    EXPECT_TRUE (study.educationalNotes.isEmpty());
    EXPECT_TRUE (study.sourceReference.isEmpty());
    EXPECT_TRUE (study.reviewedBy.isEmpty());
    // The meter shows as "--" while the bar count is still 8, so callers can't infer one from the
    // other.
    EXPECT_EQ (study.getTimeSignatureText(), "--");
    EXPECT_EQ (study.confidence, 0.0f);
    EXPECT_FALSE (isPlayable (study));
    // Not playable but valid: a pending study passes because it carries no tempo, key or chords.
    EXPECT_TRUE (validateStudy (study).isEmpty());
}

TEST (BuiltInBuilders, OriginalStudyArtistFollowsTheLabelsExactly)
{
    // The match is on the whole label and is case-sensitive. Upper case, a trailing space or a
    // category that is not a label falls back to the general artist name.
    const auto label = getArtistLabels()[3];
    EXPECT_EQ (original (label).artist, label);
    EXPECT_EQ (original (label.toUpperCase()).artist, "ZOLVA Original Study");
    EXPECT_EQ (original ("Classic Hip-Hop").artist, "ZOLVA Original Study");
    EXPECT_EQ (original ("").artist, "ZOLVA Original Study");
    EXPECT_EQ (original (label + " ").artist, "ZOLVA Original Study");
}

TEST (BuiltInBuilders, OriginalStudyFields)
{
    // 8 + 24 = 32 beats fills 8 bars of 4/4, which the validation below needs. It also needs
    // velocities from 1 to 127, so the zeros pass only because the builder replaces them.
    const auto study = original ("Anything", steps ({ { 8.0, 0 }, { 24.0, 0 } }));
    EXPECT_EQ (study.id, "x_test");
    EXPECT_EQ (study.title, "Stem Type");
    EXPECT_EQ (study.subtitle, "Idea");
    EXPECT_EQ (study.genre, "Soul");
    EXPECT_EQ (study.mood, "Calm");
    EXPECT_EQ (study.complexity, "Simple");
    EXPECT_EQ (study.bpm, 90);
    EXPECT_EQ (study.key, "C major");
    EXPECT_EQ (study.getTimeSignatureText(), "4/4");
    EXPECT_EQ (study.bars, 8);
    EXPECT_EQ (study.status, Study::original);
    EXPECT_EQ (study.harmonicShape, Study::progression);
    EXPECT_EQ (study.sourceReference, "Written for ZOLVA - an original exercise, not a transcription");
    EXPECT_EQ (study.reviewedBy, "ZOLVA");
    EXPECT_EQ (study.confidence, 0.0f);
    EXPECT_EQ (study.educationalNotes, juce::StringArray ({ "One.", "" }));
    EXPECT_EQ (study.tags, juce::StringArray ({ "a", "b" }));
    ASSERT_EQ (study.chords.size(), 2u);
    EXPECT_EQ (study.chords[1].symbol, "C");
    EXPECT_EQ (study.chords[1].inversion, 0);
    EXPECT_EQ (study.chords[1].gateBeats, 0.5);
    EXPECT_TRUE (validateStudy (study).isEmpty()) << validateStudy (study).joinIntoString ("\n");

    // Empty stem and idea are accepted; the title keeps the space before "Type". The shape is
    // given as a plain integer, and 2 comes back as Study::vamp.
    const auto absent = makeOriginalStudy ("y", {}, {}, "c", "g", "m", "Simple", 90, "C", 2, {}, {}, {});
    EXPECT_EQ (absent.title, " Type");
    EXPECT_EQ (absent.subtitle, "");
    EXPECT_EQ (absent.harmonicShape, Study::vamp);
}

TEST (BuiltInBuilders, ChordLayoutAndVelocities)
{
    struct Case
    {
        std::vector<ChordStep> steps;
        std::vector<double> starts;
        std::vector<int> velocities;
    };

    auto at = [] (double length, int velocity = 0) { return std::pair<double, int> { length, velocity }; };

    // Each start is the sum of the lengths before it, so 3 + 4 puts the third chord at 7, and a
    // zero length leaves the next chord at the same start. Where no velocity is given, starts at
    // 0, 8 and 12, on a 4/4 bar line, get 102 and the others get 84. There is no rounding:
    // 7.9999999 gets 84. Totals short of 32 beats are built as they are.
    const Case cases[] =
    {
        { steps ({ at (8), at (4), at (4) }),             { 0, 8, 12 },            { 102, 102, 102 } },
        { steps ({ at (2), at (4), at (2) }),             { 0, 2, 6 },             { 102, 84, 84 } },
        { steps ({ at (7.9999999), at (4) }),             { 0, 7.9999999 },        { 102, 84 } },
        { steps ({ at (3, 90), at (4, 90), at (1) }),     { 0, 3, 7 },             { 90, 90, 84 } },
        { steps ({ at (0), at (4) }),                     { 0, 0 },                { 102, 102 } },
    };

    for (const auto& c : cases)
    {
        const auto study = original ("x", c.steps);
        ASSERT_EQ (study.chords.size(), c.starts.size());
        for (size_t i = 0; i < c.starts.size(); ++i)
        {
            // Starts are sums and may carry rounding error, so they get a few units of tolerance;
            // lengths are passed through and must match exactly.
            EXPECT_DOUBLE_EQ (study.chords[i].startBeats, c.starts[i]) << i;
            EXPECT_EQ (study.chords[i].lengthBeats, c.steps[i].lengthBeats) << i;
            EXPECT_EQ (study.chords[i].velocity, c.velocities[i]) << i;
        }
    }
}

TEST (BuiltInBuilders, SuppliedStudyProvenance)
{
    const auto label = getArtistLabels()[0];
    // The idea text begins with the label on purpose of the comparison below: the builder keeps
    // that repetition and just appends its suffix.
    const auto study = makeSuppliedStudy ("km_x", "Stem", label + " - an idea", label, "Soul", "Calm", "Simple",
                                          90, "A minor", Study::vamp, steps ({ { 32.0, 0 } }), { "a" }, { "t" });
    // A supplied progression shares the status of an original one, so sourceReference and
    // reviewedBy are what tell them apart.
    EXPECT_EQ (study.status, Study::original);
    EXPECT_EQ (study.artist, label);
    EXPECT_EQ (study.title, "Stem Type");
    // The space after the last escape matters, since a hex escape takes in each hex digit that
    // follows it.
    EXPECT_EQ (study.subtitle, label + utf8 (" - an idea \xc2\xb7 supplied progression"));
    EXPECT_EQ (study.reviewedBy, "Supplied by the producer");
    EXPECT_EQ (study.sourceReference,
               "Chord progression supplied by the producer. ZOLVA did not transcribe or measure it: the key is "
               "analysed from the chords as given, and the tempo is a suggested playback tempo, not the tempo of "
               "any recording. The title is the producer's name for the progression.");
    EXPECT_EQ (study.harmonicShape, Study::vamp);
    EXPECT_TRUE (isPlayable (study));

    const auto empty = makeSuppliedStudy ("y", {}, "", "c", "g", "m", "Simple", 90, "C", 1, {}, {}, {});
    // With no idea text the suffix stands alone, leading space included.
    EXPECT_EQ (empty.subtitle, utf8 (" \xc2\xb7 supplied progression"));
    EXPECT_EQ (empty.artist, "ZOLVA Original Study");
}
