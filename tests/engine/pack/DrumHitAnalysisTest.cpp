/*
 * Checks drum hit analysis from the bottom up: the curve and scoring functions, then the features
 * of a single span, then whole stems cut into hits and named. The signals are synthesised or
 * filled in by hand, so the right times, bands and classes are known beforehand. For a stem,
 * analyseDrumStem finds the hits and measures their features, and classifyHits then works on that
 * result in place, so it has to come second.
 */
#include "../analysis/SynthSignals.h"
#include "engine/pack/DrumHitAnalysis.h"

#include <gtest/gtest.h>

using namespace dvk::test::signals;
using namespace dvk::pack;

TEST (DrumHitMath, GaussianAndSmoothstep)
{
    EXPECT_FLOAT_EQ (gaussian (3.0f, 3.0f, 2.0f), 1.0f);
    // One width away from the centre: (5 - 3) / 2 = 1, so the curve gives exp(-0.5), about 0.607.
    EXPECT_NEAR (gaussian (5.0f, 3.0f, 2.0f), std::exp (-0.5f), 1e-6f);

    struct Case { float e0, e1, x, expected; };
    // The curve is t * t * (3 - 2t) with t clamped to 0..1: at 0.25 that is 0.0625 * 2.5 =
    // 0.15625. Equal edges must act as a plain step, 1 from the edge upwards and 0 below it,
    // instead of dividing by zero.
    const Case cases[] { { 0.0f, 1.0f, -1.0f, 0.0f }, { 0.0f, 1.0f, 0.5f, 0.5f }, { 0.0f, 1.0f, 2.0f, 1.0f },
                         { 0.0f, 1.0f, 0.25f, 0.15625f }, { 240.0f, 520.0f, 380.0f, 0.5f },
                         { 1.0f, 1.0f, 1.0f, 1.0f }, { 1.0f, 1.0f, 0.999f, 0.0f } };

    for (const auto& c : cases)
        EXPECT_NEAR (smoothstep (c.e0, c.e1, c.x), c.expected, 1e-6f) << c.e0 << " " << c.e1 << " " << c.x;
}

TEST (DrumHitMath, ClassificationMarginAndConfidence)
{
    // Everything in the bass, nothing above: a kick scoring 1 against "Other" at 0.14.
    HitFeatures kickLike;
    kickLike.centroid = 60.0f;
    kickLike.flatness = 0.1f;
    kickLike.sub = 0.3f;
    kickLike.low = 0.7f;
    kickLike.decay = 20.0f;
    kickLike.peak = 0.8f;

    const auto scores = computeClassScores (kickLike);
    // These assertions check the premise first: if the scores move, the test stops here and not at
    // a puzzling confidence value. The loop starts at 1 because kick is class 0.
    ASSERT_FLOAT_EQ (scores[kick], 1.0f);
    for (int c = 1; c < numDrumClasses; ++c)
        ASSERT_LE (scores[(size_t) c], 0.14f) << c;

    auto [cls, confidence] = classifyHit (kickLike);
    EXPECT_EQ (cls, kick);
    EXPECT_NEAR (confidence, 0.815f, 0.001f);

    // A kick that only just scores 0.2.
    HitFeatures weakKick = kickLike;
    weakKick.centroid = 5000.0f;
    weakKick.low = 0.0f;
    // Runs the smoothstep backwards: t = 0.28714 gives t * t * (3 - 2t) = 0.2, so on a ramp of
    // width 0.33 starting at 0.42 a sub of about 0.515 scores 0.2.
    weakKick.sub = 0.42f + 0.33f * 0.28714f;
    ASSERT_NEAR (computeClassScores (weakKick)[kick], 0.2f, 0.0005f);
    std::tie (cls, confidence) = classifyHit (weakKick);
    EXPECT_EQ (cls, kick);
    // Confidence is not the raw score: a score of 0.2 still gives about 0.5 here, while the full
    // score above gives 0.815.
    EXPECT_NEAR (confidence, 0.497f, 0.002f);

    // Nothing scores above 0.15: "Other".
    HitFeatures nothing;
    nothing.centroid = 20000.0f;
    nothing.decay = 20.0f;
    std::tie (cls, confidence) = classifyHit (nothing);
    EXPECT_EQ (cls, other);

    // Features that are not numbers never win a class.
    HitFeatures broken = kickLike;
    // A NaN spreads through arithmetic and makes ordered comparisons false. Which class comes out
    // is left open; the index must stay within the classes and the confidence must be finite.
    broken.sub = std::numeric_limits<float>::quiet_NaN();
    std::tie (cls, confidence) = classifyHit (broken);
    EXPECT_TRUE (std::isfinite (confidence));
    EXPECT_GE (cls, 0);
    EXPECT_LT (cls, (int) numDrumClasses);
}

TEST (DrumHitMath, ClassTable)
{
    EXPECT_STREQ (getDrumClassInfo (1).name, "Sub / 808");
    EXPECT_STREQ (getDrumClassInfo (4).tag, "CH");
    EXPECT_EQ (getDrumClassInfo (10).colour, 0xff8e9bd6u);
    // An index past either end falls back to "Other" instead of reading outside the table.
    EXPECT_EQ (getDrumClassName (99), "Other");
    EXPECT_EQ (getDrumClassName (-1), "Other");
}

//==============================================================================
TEST (HitFeatures, MeasuresPeakDecayBandsAndPitch)
{
    const double rate = 48000.0;
    const int n = 24000;

    // An exponential fall with a 50 ms time constant reaches a tenth after 115 ms.
    std::vector<float> fall ((size_t) n);
    for (int i = 0; i < n; ++i)
        fall[(size_t) i] = 0.9f * (float) std::exp (-i / (0.05 * rate));
    // The arguments after the data are its length, then the start and end of the span to measure,
    // here the whole buffer.
    auto f = analyseHits (fall.data(), n, 0, n, rate);
    EXPECT_FLOAT_EQ (f.peak, 0.9f);
    EXPECT_GE (f.decay, 115.0f);
    EXPECT_LE (f.decay, 121.0f);   // the envelope's 3 ms smoothing lags a little

    // The pointer to member lets the table say which band should hold nearly all the energy of its
    // tone.
    struct Case { double hz; float HitFeatures::*band; };
    const Case tones[] { { 60.0, &HitFeatures::sub }, { 150.0, &HitFeatures::low }, { 800.0, &HitFeatures::mid },
                         { 4000.0, &HitFeatures::high }, { 12000.0, &HitFeatures::air } };

    for (const auto& t : tones)
    {
        std::vector<float> x ((size_t) n);
        for (int i = 0; i < n; ++i)
            x[(size_t) i] = 0.5f * (float) std::sin (twoPi * t.hz * i / rate);

        f = analyseHits (x.data(), n, 0, n, rate);
        EXPECT_GT (f.*t.band, 0.95f) << t.hz;
        // The tolerance is 10% plus 30 Hz, since a purely relative one would be too tight at the
        // bottom: 36 Hz at 60 Hz, 1230 Hz at 12 kHz.
        EXPECT_NEAR (f.centroid, t.hz, t.hz * 0.1 + 30.0) << t.hz;
        EXPECT_LT (f.flatness, 0.3f) << t.hz;
        EXPECT_NEAR (f.sub + f.low + f.mid + f.high + f.air, 1.0f, 1e-4f);

        if (t.hz < 320.0)
        {
            // One bin of a 2048-point transform, 23.4 Hz at this rate, is as close as the pitch
            // has to come. For the tones above the low range, 0 stands for no low pitch.
            EXPECT_NEAR (f.lowPitch, t.hz, rate / 2048.0) << t.hz;
        }
        else
        {
            EXPECT_EQ (f.lowPitch, 0.0f) << t.hz;
        }
    }

    std::vector<float> noise ((size_t) n);
    // The fixed seed gives the same noise on each run, so the flatness limit cannot fail by
    // chance.
    juce::Random random (3);
    for (auto& v : noise)
        v = random.nextFloat() * 2.0f - 1.0f;
    EXPECT_GT (analyseHits (noise.data(), n, 0, n, rate).flatness, 0.6f);
}

TEST (HitFeatures, ShortAndOutOfRangeSpansAreSafe)
{
    std::vector<float> x (100, 0.5f);
    // The samples are all 0.5, so a peak of 0 shows that a span this short is not measured and the
    // features keep their zeros.
    const auto empty = analyseHits (x.data(), 100, 50, 57, 48000.0);   // seven samples
    EXPECT_EQ (empty.peak, 0.0f);
    EXPECT_EQ (empty.centroid, 0.0f);

    // The span is cut to the 100 samples that exist, so the peak is found despite both ends lying
    // outside.
    const auto clamped = analyseHits (x.data(), 100, -50, 5000, 48000.0);
    EXPECT_FLOAT_EQ (clamped.peak, 0.5f);
    EXPECT_EQ (analyseHits (nullptr, 100, 0, 100, 48000.0).peak, 0.0f);
    EXPECT_EQ (analyseHits (x.data(), 100, 0, 100, 0.0).peak, 0.0f);
}

//==============================================================================
TEST (DrumHitClasses, SyntheticHitsGetTheirClass)
{
    // The left side names the sound to synthesise, the right side the class expected from the
    // analysis; a crash has to come out as cymbal.
    const std::pair<Drum, int> cases[] { { Drum::kick, kick }, { Drum::snare, snare }, { Drum::closedHat, closedHat },
                                         { Drum::openHat, openHat }, { Drum::crash, cymbal } };

    for (double rate : { 44100.0, 48000.0, 96000.0 })
        for (auto [drum, expected] : cases)
        {
            std::vector<float> x ((size_t) (rate * 3.5), 0.0f);
            // The hit starts 0.3 s in, so there is silence before it, and over three seconds
            // follow for its tail. A tail that triggered again would break the count of one below.
            addDrum (x.data(), (int) x.size(), (int) (0.3 * rate), drum, rate);

            auto hits = analyseDrumStem (x.data(), (int) x.size(), rate, 0.55f);
            classifyHits (hits);

            ASSERT_EQ (hits.size(), 1u) << rate << " " << expected;
            EXPECT_EQ (hits[0].drumClass, expected) << rate;
            EXPECT_GT (hits[0].confidence, 0.3f) << rate << " " << expected;
            EXPECT_LE (hits[0].confidence, 0.98f);
        }
}

TEST (DrumHitClasses, ABeatIsCutAtItsHitsAndEveryHitIsNamedRight)
{
    for (double rate : { 44100.0, 48000.0 })
    {
        SCOPED_TRACE (rate);
        const auto pattern = rockBeat (4, 120.0, 0.25);
        const auto audio = drumStem (pattern, 9.0, rate);

        auto hits = analyseDrumStem (audio.getReadPointer (0), audio.getNumSamples(), rate, 0.55f);
        classifyHits (hits);
        // Must be fatal, because the loop below uses the same index for the hits and the sorted
        // pattern.
        ASSERT_EQ (hits.size(), pattern.size());

        // Indexed by the Drum value of the pattern, so it relies on kick, snare and closed hat
        // being 0, 1 and 2 there, and on the beat using no other drum.
        const int expected[] { kick, snare, closedHat };
        // The 2 ms by which a start precedes its onset frame: 88 samples at 44.1 kHz, 96 at 48
        // kHz.
        const int pre = (int) std::lround (0.002 * rate);

        // The pattern lists each beat's drum, then its off-beat hat: sort it by time first.
        auto sorted = pattern;
        std::sort (sorted.begin(), sorted.end(), [] (const Hit& a, const Hit& b) { return a.time < b.time; });

        for (size_t i = 0; i < hits.size(); ++i)
        {
            const double start = hits[i].start / rate;
            EXPECT_EQ (hits[i].drumClass, expected[(int) sorted[i].drum]) << i;
            // A cut may come up to 30 ms early but not late, which would chop off the attack.
            EXPECT_LE (start, sorted[i].time) << i;
            EXPECT_GE (start, sorted[i].time - 0.03) << i;

            // Each hit ends where the next one's onset frame begins (its start plus 2 ms).
            if (i + 1 < hits.size())
            {
                // Neighbouring hits therefore overlap by those 2 ms.
                EXPECT_EQ (hits[i].end, hits[i + 1].start + pre) << i;
            }
        }

        EXPECT_EQ (hits.back().end, audio.getNumSamples());
    }
}

//==============================================================================
TEST (DrumHitOnsets, EdgeCasesOfTheOnsetPicker)
{
    const double rate = 44100.0;

    auto clicks = [rate] (std::vector<int> at, int length)
    {
        std::vector<float> x ((size_t) length, 0.0f);
        for (int a : at)
            addDrum (x.data(), length, a, Drum::closedHat, rate);
        return x;
    };

    // Two hits nine frames (2304 samples, 52 ms) apart: only the first is an onset.
    auto close = clicks ({ 22050, 22050 + 9 * 256 }, 88200);
    EXPECT_EQ (analyseDrumStem (close.data(), 88200, rate, 0.55f).size(), 1u);

    // Twelve frames are 3072 samples or 70 ms, and both hits count, so the shortest accepted gap
    // lies between nine and twelve frames.
    auto apart = clicks ({ 22050, 22050 + 12 * 256 }, 88200);
    EXPECT_EQ (analyseDrumStem (apart.data(), 88200, rate, 0.55f).size(), 2u);

    // Sound from the very first sample, and the first onset frame 30 ms in: a hit at 0 comes
    // first. (An onset frame starts about half a frame before the hit it catches.)
    auto head = clicks ({ (int) (0.03 * rate) + 512 }, 88200);
    // Adds a 200 Hz tone that fades to nothing over 2000 samples, about 45 ms, so the buffer is
    // sounding before the hat arrives near sample 1835.
    for (int i = 0; i < 2000; ++i)
        head[(size_t) i] += 0.3f * (float) std::sin (twoPi * 200.0 * i / rate) * (1.0f - i / 2000.0f);
    const auto headHits = analyseDrumStem (head.data(), 88200, rate, 0.55f);
    ASSERT_EQ (headHits.size(), 2u);
    EXPECT_EQ (headHits[0].start, 0);
    // Adding the 2 ms back gives the onset frame itself, which must lie beyond 20 ms (882 samples)
    // for this case to count as a late first onset.
    EXPECT_GT (headHits[1].start + (int) std::lround (0.002 * rate), (int) std::lround (0.02 * rate));

    // Hits three seconds apart last at most two seconds.
    auto sparse = clicks ({ 10000, 10000 + 3 * 44100 }, 10000 + 5 * 44100);
    const auto sparseHits = analyseDrumStem (sparse.data(), (int) sparse.size(), rate, 0.55f);
    ASSERT_EQ (sparseHits.size(), 2u);
    // The next hit is 132300 samples away, so the limit of 88200, two seconds at this rate,
    // decides the end.
    EXPECT_EQ (sparseHits[0].end - sparseHits[0].start, 88200);
}

TEST (DrumHitOnsets, SilenceShortInputAndBadRates)
{
    const double rate = 48000.0;

    for (int n : { 2000, 500000 })
    {
        std::vector<float> silence ((size_t) n, 0.0f);
        const auto hits = analyseDrumStem (silence.data(), n, rate, 0.55f);
        ASSERT_EQ (hits.size(), 1u) << n;
        EXPECT_EQ (hits[0].start, 0);
        // The short buffer ends the hit at 2000; the long one runs into the two-second limit,
        // 96000 samples at 48 kHz.
        EXPECT_EQ (hits[0].end, std::min (n, 96000));
        // These values are there without a call to classifyHits, so they are what analyseDrumStem
        // itself leaves in a silent hit.
        EXPECT_EQ (hits[0].drumClass, other);
        EXPECT_EQ (hits[0].confidence, 0.0f);
    }

    std::vector<float> x (4096, 0.1f);
    EXPECT_TRUE (analyseDrumStem (nullptr, 4096, rate, 0.55f).empty());
    EXPECT_TRUE (analyseDrumStem (x.data(), 1023, rate, 0.55f).empty());
    // Frames are 1024 samples long and 256 apart, so four of them need 1024 + 3 * 256 = 1792
    // samples. One sample fewer leaves three, which is too few to analyse.
    EXPECT_TRUE (analyseDrumStem (x.data(), 1024 + 767, rate, 0.55f).empty());   // three frames
    EXPECT_EQ (analyseDrumStem (x.data(), 1024 + 768, rate, 0.55f).size(), 1u);   // four frames
    EXPECT_TRUE (analyseDrumStem (x.data(), 4096, 0.0, 0.55f).empty());
    EXPECT_TRUE (analyseDrumStem (x.data(), 4096, -44100.0, 0.55f).empty());

    // Full-scale clipping and sensitivities out of range are still just hits.
    std::vector<float> square (48000);
    // Flips sign every 100 samples, giving a 240 Hz square wave at full scale.
    for (size_t i = 0; i < square.size(); ++i)
        square[i] = (i / 100) % 2 == 0 ? 1.0f : -1.0f;
    // The number of hits is left open; those returned must stay inside the buffer and have a
    // finite centroid, even when the sensitivity is NaN.
    for (float s : { -5.0f, 0.0f, 1.0f, 7.0f, std::numeric_limits<float>::quiet_NaN() })
        for (const auto& h : analyseDrumStem (square.data(), 48000, rate, s))
        {
            EXPECT_GE (h.start, 0);
            EXPECT_LE (h.end, 48000);
            EXPECT_TRUE (std::isfinite (h.features.centroid));
        }
}
