#include "engine/instrument/ReverbConvolver.h"

#include "support/AudioThreadGuard.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <string>
#include <thread>
#include <vector>

using dvk::ReverbConvolver;

namespace
{
    /** A decaying noise response, different per channel. */
    juce::AudioBuffer<float> noiseResponse (int length, int seed, double tau)
    {
        juce::AudioBuffer<float> ir (2, length);
        juce::Random random (seed);
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < length; ++i)
                ir.setSample (c, i, (2.0f * random.nextFloat() - 1.0f) * (float) std::exp (-i / tau));
        return ir;
    }

    /** The scale the convolver gives a response: its louder channel's energy becomes 1/64. */
    double scaleOf (const juce::AudioBuffer<float>& ir)
    {
        double loudest = 0.0;
        for (int c = 0; c < ir.getNumChannels(); ++c)
        {
            double e = 0.0;
            for (int i = 0; i < ir.getNumSamples(); ++i)
                e += (double) ir.getSample (c, i) * ir.getSample (c, i);
            loudest = std::max (loudest, e);
        }
        return 0.125 / std::sqrt (loudest);
    }

    /** The exact convolution of a sparse input with a response, one channel, sample by sample. */
    struct Direct
    {
        Direct (const std::vector<float>& input, const juce::AudioBuffer<float>& response)
            : ir (response), scale (scaleOf (response))
        {
            for (int k = 0; k < (int) input.size(); ++k)
                if (input[(size_t) k] != 0.0f)
                    clicks.push_back ({ k, input[(size_t) k] });
        }

        double at (int channel, int i) const
        {
            double sum = 0.0;
            for (const auto& [k, v] : clicks)
                if (k <= i && i - k < ir.getNumSamples())
                    sum += (double) v * ir.getSample (channel, i - k);
            return sum * scale;
        }

        const juce::AudioBuffer<float>& ir;
        double scale;
        std::vector<std::pair<int, float>> clicks;
    };

    std::vector<float> sparseClicks (int length, int seed)
    {
        juce::Random random (seed);
        std::vector<float> x ((size_t) length, 0.0f);
        for (auto& v : x)
            if (random.nextFloat() < 0.002f)
                v = random.nextFloat() - 0.5f;
        return x;
    }

    /** Runs both channels (the same input) through in blocks cycling through the sizes. */
    std::array<std::vector<float>, 2> run (ReverbConvolver& convolver, const std::vector<float>& input,
                                           std::initializer_list<int> sizes,
                                           const juce::AudioBuffer<float>* change = nullptr, int changeAt = 0)
    {
        std::array<std::vector<float>, 2> out { input, input };
        const std::vector<int> cuts (sizes);
        size_t k = 0;
        bool changed = false;
        for (int done = 0; done < (int) input.size();)
        {
            if (change != nullptr && ! changed && done >= changeAt)
            {
                convolver.setImpulse (*change);
                changed = true;
            }
            const int n = std::min (cuts[k++ % cuts.size()], (int) input.size() - done);
            convolver.process (out[0].data() + done, out[1].data() + done, n);
            done += n;
        }
        return out;
    }
}

// The head and the long tail partitions together give the plain convolution, however the
// host cuts its blocks, also for a response shorter than one head partition.
TEST (ReverbConvolver, MatchesTheDirectConvolutionAtAnyBlockCut)
{
    const auto input = sparseClicks (90000, 4);

    for (const int length : { 45000, 200 })   // every partition size; less than the first
        for (auto sizes : { std::initializer_list<int> { 512 }, { 441 }, { 64 }, { 17, 1000, 333 }, { 1, 64, 4096 }, { 1 } })
        {
            const auto ir = noiseResponse (length, 3, length / 5.0);
            ReverbConvolver convolver;
            convolver.prepare (100000);
            convolver.setImpulse (ir);
            const auto out = run (convolver, input, sizes);

            const Direct reference (input, ir);
            double worst = 0.0, loudest = 0.0;
            for (int i = 0; i < (int) input.size(); i += 41)
                for (int c = 0; c < 2; ++c)
                {
                    const double expected = reference.at (c, i);
                    worst = std::max (worst, std::abs (expected - out[(size_t) c][(size_t) i]));
                    loudest = std::max (loudest, std::abs (expected));
                }

            EXPECT_GT (loudest, 0.005);
            EXPECT_LT (worst, 1.0e-5 * loudest) << "length " << length << ", first block " << *sizes.begin();
        }
}

// A new room cross-fades in: the output always lies between what the old and the new room
// would give, and once the fade is over it is exactly the new room, tail of what was played
// before the change included, however the host cuts its blocks, from a longer room to a
// shorter one and the other way round.
TEST (ReverbConvolver, ANewResponseCrossFadesInAndThenPlaysAlone)
{
    const auto longRoom = noiseResponse (70000, 5, 9000.0);
    const auto shortRoom = noiseResponse (30000, 6, 4000.0);
    const auto input = sparseClicks (120000, 7);
    constexpr int changeAt = 40000;
    const Direct longOut (input, longRoom), shortOut (input, shortRoom);

    for (const bool longerFirst : { true, false })
        for (auto sizes : { std::initializer_list<int> { 100, 512, 37 }, { 441 }, { 64 }, { 1, 7, 2048 } })
        {
            const auto& before = longerFirst ? longRoom : shortRoom;
            const auto& after = longerFirst ? shortRoom : longRoom;
            const Direct& oldRoom = longerFirst ? longOut : shortOut;
            const Direct& newRoom = longerFirst ? shortOut : longOut;
            const auto where = [&] (int i) {
                return std::to_string (i) + ", first block " + std::to_string (*sizes.begin())
                    + (longerFirst ? ", to the shorter room" : ", to the longer room");
            };

            ReverbConvolver convolver;
            convolver.prepare (100000);
            convolver.setImpulse (before);
            const auto out = run (convolver, input, sizes, &after, changeAt);

            const double tolerance = 1.0e-6;
            int faded = 0;
            for (int i = 0; i < (int) input.size(); i += 13)
            {
                const double old = oldRoom.at (0, i);
                const double now = newRoom.at (0, i);
                const double got = out[0][(size_t) i];

                if (i < changeAt)
                {
                    ASSERT_NEAR (got, old, tolerance) << where (i);
                }
                else if (i > changeAt + 4 * ReverbConvolver::fadeLength)
                {
                    ASSERT_NEAR (got, now, tolerance) << where (i);
                }
                else
                {
                    ASSERT_GE (got, std::min (old, now) - tolerance) << where (i);
                    ASSERT_LE (got, std::max (old, now) + tolerance) << where (i);
                    faded += std::abs (got - old) > 10.0 * tolerance && std::abs (got - now) > 10.0 * tolerance ? 1 : 0;
                }
            }

            // Somewhere in between it was neither room alone.
            EXPECT_GT (faded, 100) << where (changeAt);
        }
}

// The audio thread neither allocates (C heap included) nor locks, also while responses are
// handed over from another thread and faded in.
TEST (ReverbConvolver, TheAudioThreadNeverAllocatesOrLocks)
{
    ReverbConvolver convolver;
    convolver.prepare (8 * 48000);
    convolver.setImpulse (noiseResponse (8 * 48000, 1, 60000.0));

    std::atomic<bool> running { true };
    std::thread window ([&]
    {
        for (int k = 2; running.load(); ++k)
        {
            convolver.setImpulse (noiseResponse (20000 + 9000 * (k % 5), k, 5000.0));
            std::this_thread::sleep_for (std::chrono::milliseconds (3));
        }
    });

    std::vector<float> left (700, 0.0f), right (700, 0.0f);
    juce::Random random (2);
    long long allocations = 0, frees = 0, locks = 0;

    for (int block = 0; block < 3000; ++block)
    {
        for (size_t i = 0; i < left.size(); ++i)
            left[i] = right[i] = random.nextFloat() < 0.01f ? 0.5f : 0.0f;

        const int n = 100 + block % 600;
        dvk::test::AudioThreadGuard guard;
        convolver.process (left.data(), right.data(), n);
        allocations += guard.allocations();
        frees += guard.frees();
        locks += guard.locks();
    }

    running.store (false);
    window.join();

    EXPECT_EQ (allocations, 0);
    EXPECT_EQ (frees, 0);
    EXPECT_EQ (locks, 0);
}
