/*
 * Checks validateStudy by comparing the whole list of messages it returns, wording and order
 * included, so an extra or reordered message fails a test. Most cases start from one 4/4 study
 * that passes, change a field or two and expect just the messages which that change causes.
 * Expected lists come from a small helper, and an empty list means the study passed. The last
 * test, on NaN and infinity, looks at single messages or their count instead.
 */
#include "model/dna/Validation.h"

#include <gtest/gtest.h>

#include <limits>

using dvk::dna::ChordEvent;
using dvk::dna::Study;
using dvk::dna::validateStudy;

namespace
{
    // A complete original study that passes: 4/4, 8 bars, 32 beats of chords.
    Study makeValidStudy()
    {
        Study s;
        s.id = "x";
        s.title = "Title";
        s.status = Study::original;
        s.bpm = 92;
        s.key = "A minor";
        s.timeSignatureNumerator = 4;
        s.timeSignatureDenominator = 4;
        s.bars = 8;

        // Chords start at 0, 4, ... 28 without gaps, and 8 x 4 = 32 beats fills 8 bars of 4/4.
        // Later tests rely on the first being Am7 and the last running from 28 to 32.
        for (int i = 0; i < 8; ++i)
            s.chords.push_back ({ i * 4.0, 4.0, i % 2 == 0 ? "Am7" : "Fmaj7", 96, 0, 0.0 });

        return s;
    }

    // Decodes the text explicitly as UTF-8. An empty list gives an empty array, which is how a
    // table row says that nothing is reported.
    juce::StringArray lines (std::initializer_list<const char*> texts)
    {
        juce::StringArray result;

        for (auto* t : texts)
            result.add (juce::String (juce::CharPointer_UTF8 (t)));

        return result;
    }
}

TEST (Validation, CompleteStudyPasses)
{
    EXPECT_EQ (validateStudy (makeValidStudy()), juce::StringArray());
}

TEST (Validation, EmptyAndPendingStudies)
{
    EXPECT_EQ (validateStudy (Study()), lines ({ "a study has no id", "<no id>: no title" }));

    Study pending;
    pending.id = "ref_1";
    pending.title = "Reference";
    pending.artist = "Someone";
    // A pending study may hold a negative numerator, a reviewer and a confidence of 7 without a
    // message.
    pending.timeSignatureNumerator = -3;
    pending.reviewedBy = "nobody";
    pending.confidence = 7.0f;
    EXPECT_EQ (validateStudy (pending), juce::StringArray());

    auto carrying = pending;
    carrying.chords = { { 0.0, 0.0, "Q7", 0, 0, -1.0 } };   // would fail every chord check if checked
    // 300 lies above the 220 limit for playable studies, yet the message expected is about having
    // a tempo at all, not about its range.
    carrying.bpm = 300;
    carrying.key = "H";
    EXPECT_EQ (validateStudy (carrying), lines ({ "ref_1: pending_verification but carries chord data",
                                                  "ref_1: pending_verification but carries a BPM",
                                                  "ref_1: pending_verification but carries a key" }));
}

TEST (Validation, BarsAndTempoLimits)
{
    for (int bars : { 0, 65, -1, std::numeric_limits<int>::max() })
    {
        // A default study needs no chords, so the bar count is the sole complaint. With the valid
        // study, 65 bars would ask for 260 beats and its 32 would add a coverage message.
        auto s = Study();
        s.id = "x";
        s.title = "T";
        s.bars = bars;
        EXPECT_EQ (validateStudy (s), lines ({ "x: bars out of range" })) << bars;
    }

    for (int bars : { 1, 64 })
    {
        auto s = makeValidStudy();
        s.bars = bars;
        // One chord fills the whole length, 4 beats for 1 bar or 256 for 64, so coverage holds at
        // both ends of the allowed range.
        s.chords = { { 0.0, 4.0 * bars, "C", 96, 0, 0.0 } };
        EXPECT_EQ (validateStudy (s), juce::StringArray()) << bars;
    }

    // A null line marks a tempo that passes: 40 and 220 are inside the range, 39 and 221 just
    // outside.
    const std::pair<int, const char*> tempos[] = { { 39, "x: BPM 39 out of range" }, { 221, "x: BPM 221 out of range" },
                                                   { 250, "x: BPM 250 out of range" }, { 0, "x: BPM 0 out of range" },
                                                   { -5, "x: BPM -5 out of range" }, { 40, nullptr }, { 220, nullptr } };
    for (const auto& [bpm, line] : tempos)
    {
        auto s = makeValidStudy();
        s.bpm = bpm;
        EXPECT_EQ (validateStudy (s), line != nullptr ? lines ({ line }) : juce::StringArray()) << bpm;
    }
}

TEST (Validation, KeyChordsAndProvenance)
{
    auto emptyKey = makeValidStudy();
    emptyKey.key = "";
    EXPECT_EQ (validateStudy (emptyKey), lines ({ "x: key \"\" is unparseable" }));

    auto badKey = makeValidStudy();
    badKey.key = "H minor";
    EXPECT_EQ (validateStudy (badKey), lines ({ "x: key \"H minor\" is unparseable" }));

    auto noChords = makeValidStudy();
    noChords.chords.clear();
    // One cause gives two messages, since coverage is still summed without chords and comes to 0.
    EXPECT_EQ (validateStudy (noChords), lines ({ "x: playable but has no chords", "x: chords cover 0.00 of 32.00 beats" }));

    auto verified = makeValidStudy();
    verified.status = Study::verified;
    EXPECT_EQ (validateStudy (verified), lines ({ "x: verified but no sourceReference", "x: verified but no reviewedBy" }));
    verified.sourceReference = "Liner notes";
    verified.reviewedBy = "A. Reviewer";
    EXPECT_EQ (validateStudy (verified), juce::StringArray());

    auto analysed = makeValidStudy();
    analysed.status = Study::analysed;
    analysed.reviewedBy = "A. Reviewer";
    // The reviewer is treated in opposite ways: verified needs reviewedBy, analysed must leave it
    // empty. Both need a sourceReference.
    EXPECT_EQ (validateStudy (analysed), lines ({ "x: analysed but does not say what was measured",
                                                 "x: analysed but claims a human reviewer" }));
    analysed.sourceReference = "Measured from the audio";
    analysed.reviewedBy = "";
    EXPECT_EQ (validateStudy (analysed), juce::StringArray());

    auto unknownStatus = makeValidStudy();   // any non-zero status is checked as playable, without provenance
    unknownStatus.status = (Study::Status) 7;
    // The bad tempo proves that the playable checks ran for this status.
    unknownStatus.bpm = 10;
    EXPECT_EQ (validateStudy (unknownStatus), lines ({ "x: BPM 10 out of range" }));
}

TEST (Validation, ExpectedLengthFollowsTheTimeSignature)
{
    struct Case { int numerator; int denominator; int bars; double beats; };
    // Expected beats are bars x numerator x 4 / denominator, so 2 bars of 7/8 give 2 x 7 x 4 / 8 =
    // 7. The meters 0/0 and -4/0 come out like 4/4, and 0 bars still expects the 5 beats of one
    // 5/4 bar.
    const Case cases[] = { { 0, 0, 8, 32.0 }, { -4, 0, 8, 32.0 }, { 3, 4, 8, 24.0 }, { 7, 8, 2, 7.0 }, { 6, 8, 4, 12.0 },
                           { 4, 4, 1, 4.0 }, { 5, 4, 0, 5.0 } };

    for (const auto& c : cases)
    {
        auto s = makeValidStudy();
        s.timeSignatureNumerator = c.numerator;
        s.timeSignatureDenominator = c.denominator;
        s.bars = c.bars;
        s.chords = { { 0.0, c.beats, "Am", 96, 0, 0.0 } };

        auto result = validateStudy (s);
        // The 0-bar row also reports its bar count; dropping that message leaves just what
        // concerns length. Rows without it are unaffected.
        result.removeString ("x: bars out of range");
        EXPECT_EQ (result, juce::StringArray()) << c.numerator << "/" << c.denominator << " x " << c.bars;
    }
}

TEST (Validation, ChordChecks)
{
    // The rows fix the tolerance at the end: 32.0000005 passes and 32.00001 fails, though two
    // decimals print both totals as 32.00. Coverage adds signed lengths, so a last chord of -4
    // gives 28 - 4 = 24. An inversion of -9 and a gate longer than the chord are accepted.
    struct Case { ChordEvent last; std::initializer_list<const char*> expected; };

    // The last chord of the valid study (28 to 32) replaced by each case.
    const Case cases[] =
    {
        { { 28.0, 4.0000005, "Am", 96, 0, 0.0 }, {} },
        { { 28.0, 4.00001, "Am", 96, 0, 0.0 }, { "x: chord \"Am\" runs past bar 8", "x: chords cover 32.00 of 32.00 beats" } },
        { { 28.0, 4.0, "Q7", 96, 0, 0.0 }, { "x: chord \"Q7\" does not parse" } },
        { { 28.0, 3.99, "Am", 96, 0, 0.0 }, { "x: chords cover 31.99 of 32.00 beats" } },
        { { 28.0, 3.9999995, "Am", 96, 0, 0.0 }, {} },
        { { 28.0, 4.0, "Am", 0, 0, 0.0 }, { "x: chord \"Am\" velocity out of MIDI range" } },
        { { 28.0, 4.0, "Am", 128, 0, 0.0 }, { "x: chord \"Am\" velocity out of MIDI range" } },
        { { 28.0, 4.0, "Am", 1, 0, 0.0 }, {} },
        { { 28.0, 4.0, "Am", 127, 0, 0.0 }, {} },
        { { 28.0, 4.0, "Am", 96, 0, -0.5 }, { "x: chord \"Am\" has a negative gate" } },
        { { 28.0, 4.0, "Am", 96, -9, 9.0 }, {} },
        { { 28.0, 0.0, "", 96, 0, 0.0 }, { "x: chord \"\" does not parse", "x: chord \"\" has no length",
                                           "x: chords cover 28.00 of 32.00 beats" } },
        { { 28.0, 0.0, "Zz", 300, 0, -1.0 }, { "x: chord \"Zz\" does not parse", "x: chord \"Zz\" has no length",
                                               "x: chord \"Zz\" velocity out of MIDI range", "x: chord \"Zz\" has a negative gate",
                                               "x: chords cover 28.00 of 32.00 beats" } },
        { { 40.0, -4.0, "Am", 96, 0, 0.0 }, { "x: chord \"Am\" has no length", "x: chord \"Am\" runs past bar 8",
                                              "x: chords cover 24.00 of 32.00 beats" } },
    };

    for (const auto& c : cases)
    {
        auto s = makeValidStudy();
        s.chords.back() = c.last;
        EXPECT_EQ (validateStudy (s), lines (c.expected)) << c.last.symbol << " " << c.last.lengthBeats;
    }

    // Start tolerance at the front.
    auto early = makeValidStudy();
    early.chords.front().startBeats = -0.0000000005;
    EXPECT_EQ (validateStudy (early), juce::StringArray());
    // Moving the start leaves the length alone, so coverage stays at 32 and the small gap before
    // the second chord goes unreported.
    early.chords.front().startBeats = -0.001;
    EXPECT_EQ (validateStudy (early), lines ({ "x: chord \"Am7\" starts before bar 1" }));

    // Symbols are shown exactly as stored, and the prefix falls back to <no id>.
    auto noId = makeValidStudy();
    noId.id = "";
    noId.chords.back().symbol = " C/E7 ";
    EXPECT_EQ (validateStudy (noId), lines ({ "a study has no id", "<no id>: chord \" C/E7 \" does not parse" }));
}

TEST (Validation, NonFiniteNumbersFailTheirChecks)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();

    auto s = makeValidStudy();
    // Ordered comparisons with NaN are false, so a check written as "length <= 0" would let this
    // chord through. The expectations hold only if a NaN counts as a failure.
    s.chords.back() = { nan, nan, "Am", 96, 0, nan };
    const auto result = validateStudy (s);
    ASSERT_EQ (result.size(), 5);
    EXPECT_EQ (result[0], "x: chord \"Am\" has no length");
    EXPECT_EQ (result[1], "x: chord \"Am\" starts before bar 1");
    EXPECT_EQ (result[2], "x: chord \"Am\" runs past bar 8");
    EXPECT_EQ (result[3], "x: chord \"Am\" has a negative gate");
    // Only the prefix is compared, because the printed form of NaN can differ between platforms.
    EXPECT_TRUE (result[4].startsWith ("x: chords cover "));

    auto endless = makeValidStudy();
    endless.chords.back().lengthBeats = inf;
    // An infinite length is positive, so it is not reported as missing; the count fits an end past
    // bar 8 and a wrong coverage total.
    EXPECT_EQ (validateStudy (endless).size(), 2);
}
