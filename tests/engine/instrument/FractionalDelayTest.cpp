#include "engine/instrument/FractionalDelay.h"

#include <juce_dsp/juce_dsp.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <utility>
#include <vector>

namespace
{
    /** Runs the line and the framework's line of the same interpolation side by side on noise
        with a delay that sweeps across the whole range (past both ends too, where it is
        limited), with a reset on the way; returns the samples that differ. A second line of
        ours is read through runs of a few samples at a time and counts its samples too. */
    template <dvk::DelayInterpolation ours, typename Theirs>
    int mismatchesAgainstTheFramework (int maximumDelay, int channels)
    {
        using Line = dvk::FractionalDelay<ours>;
        juce::dsp::DelayLine<float, Theirs> reference (maximumDelay);
        Line line (maximumDelay), inRuns (maximumDelay);
        reference.prepare ({ 48000.0, 512, (juce::uint32) channels });
        line.prepare (channels);
        inRuns.prepare (channels);

        struct Step
        {
            float input, delay, theirs;
        };
        std::vector<Step> pending;   // frame after frame, since the last run
        int mismatches = 0;

        const auto runPending = [&] {
            for (int c = 0; c < channels; ++c)
            {
                typename Line::Run through (inRuns, c);
                for (size_t k = (size_t) c; k < pending.size(); k += (size_t) channels)
                {
                    through.push (pending[k].input);
                    mismatches += through.pop (inRuns.tapFor (pending[k].delay)) != pending[k].theirs ? 1 : 0;
                }
            }
            pending.clear();
        };

        juce::Random random (11);
        const float top = (float) line.getMaximumDelayInSamples();

        for (int i = 0; i < 20000; ++i)
        {
            if (i % 7 == 0 || i == 13001)
                runPending();

            if (i == 13001)
            {
                reference.reset();
                line.reset();
                inRuns.reset();
            }

            // Slow sweeps from below 0 to above the maximum, whole delays now and then.
            const float sweep = 0.5f - 0.5f * std::cos ((float) i * 0.0031f);
            float delay = -2.0f + sweep * (top + 4.0f);
            if (i % 97 == 0)
                delay = std::floor (delay);

            for (int c = 0; c < channels; ++c)
            {
                const float x = random.nextFloat() * 2.0f - 1.0f;
                reference.pushSample (c, x);
                line.pushSample (c, x);

                const float limited = juce::jlimit (0.0f, top, delay);
                const float theirs = reference.popSample (c, limited);
                mismatches += theirs != line.popSample (c, delay) ? 1 : 0;
                pending.push_back ({ x, delay, theirs });
            }
        }

        runPending();
        return mismatches;
    }
}

// Both interpolations give the framework line's samples exactly, for short and long lines,
// for one and two channels, across wraps of the ring and a reset.
TEST (FractionalDelay, GivesTheFrameworkDelayLinesSamplesExactly)
{
    using Lagrange = juce::dsp::DelayLineInterpolationTypes::Lagrange3rd;
    using Linear = juce::dsp::DelayLineInterpolationTypes::Linear;

    for (int maximumDelay : { 3, 5, 2400, 30000 })
        for (int channels : { 1, 2 })
        {
            SCOPED_TRACE (juce::String (maximumDelay) + " samples, " + juce::String (channels) + " channels");
            EXPECT_EQ ((mismatchesAgainstTheFramework<dvk::DelayInterpolation::lagrange3rd, Lagrange> (maximumDelay, channels)), 0);
            EXPECT_EQ ((mismatchesAgainstTheFramework<dvk::DelayInterpolation::linear, Linear> (maximumDelay, channels)), 0);
        }
}

// A value that is not a number reads the newest sample instead of memory outside the line.
TEST (FractionalDelay, ADelayThatIsNotANumberReadsTheNewestSample)
{
    dvk::FractionalDelay<dvk::DelayInterpolation::linear> line (100);
    line.prepare (1);
    for (int i = 0; i < 10; ++i)
    {
        line.pushSample (0, (float) i);
        line.popSample (0, 3.0f);
    }

    line.pushSample (0, 42.0f);
    EXPECT_EQ (line.popSample (0, std::numeric_limits<float>::quiet_NaN()), 42.0f);
}

// Taps worked out for a run of delays are the single taps to the bit, wherever a delay falls
// in the run: through whole and fractional delays, both ends of the range and past them, and
// values that are not numbers.
TEST (FractionalDelay, TapsForARunAreTheSingleTapsExactly)
{
    using Line = dvk::FractionalDelay<dvk::DelayInterpolation::lagrange3rd>;
    const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();

    for (int maximumDelay : { 3, 2400 })
    {
        SCOPED_TRACE (maximumDelay);
        const Line line (maximumDelay);
        const float top = (float) line.getMaximumDelayInSamples();

        std::vector<float> delays { 0.0f, -0.0f, 0.25f, 0.999999f, 1.0f, 1.0000001f, 1.5f, 2.0f, 2.75f, top - 0.5f,
                                    top, top + 0.25f, top + 9.0f, -1.0e-7f, -3.0f, nan, inf, -inf, 1.0e-30f };
        juce::Random random (5);
        for (int i = 0; i < 200; ++i)
            delays.push_back (random.nextFloat() * (top + 2.0f) - 1.0f);

        for (int start : { 0, 1, 2, 3 })
        {
            const int count = (int) delays.size() - start;
            std::vector<Line::Tap> taps ((size_t) count);
            line.tapsFor (delays.data() + start, taps.data(), count);

            for (int i = 0; i < count; ++i)
            {
                const auto single = line.tapFor (delays[(size_t) (start + i)]);
                const auto& run = taps[(size_t) i];
                ASSERT_EQ (run.whole, single.whole) << delays[(size_t) (start + i)];
                const std::pair<float, float> fields[] = { { run.fraction, single.fraction }, { run.c1, single.c1 }, { run.c2, single.c2 }, { run.c3, single.c3 }, { run.c4, single.c4 } };
                for (auto [a, b] : fields)
                    ASSERT_EQ (std::memcmp (&a, &b, sizeof (float)), 0) << delays[(size_t) (start + i)] << ": " << a << " vs " << b;
            }
        }
    }
}

// Reads of a run at one tap, ahead of the run's pushes, are the reads one by one between the
// pushes, to the bit: for taps that reach just past the run and nearly round the ring, with
// runs of several lengths, over many rounds of the ring's end.
TEST (FractionalDelay, ARunOfReadsAtOneTapIsTheReadsOneByOne)
{
    using Line = dvk::FractionalDelay<dvk::DelayInterpolation::linear>;
    constexpr int maximumDelay = 300;

    for (const float delay : { 64.0f, 64.5f, 100.25f, 297.75f, 299.5f, 300.0f })
        for (const int runLength : { 1, 3, 4, 7, 64 })
        {
            if ((int) delay < runLength)
                continue;

            SCOPED_TRACE (juce::String (delay) + " samples, runs of " + juce::String (runLength));
            Line oneByOne (maximumDelay), inRuns (maximumDelay);
            oneByOne.prepare (1);
            inRuns.prepare (1);
            const auto tap = inRuns.tapFor (delay);

            juce::Random random (3);
            std::vector<float> reads ((size_t) runLength);
            int mismatches = 0;

            for (int start = 0; start < 5000; start += runLength)
            {
                std::vector<float> inputs ((size_t) runLength);
                for (auto& x : inputs)
                    x = random.nextFloat() * 2.0f - 1.0f;

                Line::Run run (inRuns, 0);
                run.popRun (tap, reads.data(), runLength);
                for (int i = 0; i < runLength; ++i)
                {
                    run.push (inputs[(size_t) i]);
                    const float single = oneByOne.popSample (0, tap);
                    oneByOne.pushSample (0, inputs[(size_t) i]);
                    mismatches += std::memcmp (&single, &reads[(size_t) i], sizeof (float)) != 0 ? 1 : 0;
                }
            }

            EXPECT_EQ (mismatches, 0);
        }
}
