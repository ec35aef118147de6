/*
 * Compares the room effect with a slow reference written out here. The same noise bursts go
 * through the reference in one call and through the real room in blocks of changing size, both in
 * place, and the two results must agree sample by sample. The reference also fixes the order of
 * the float operations, because a regrouped sum rounds differently. A change to the room's sound
 * therefore has to be made in both.
 */
#include <gtest/gtest.h>

#include "server/compose/Room.h"

#include <juce_core/juce_core.h>

#include <cstring>

using namespace dvk::server::compose;

namespace
{
    constexpr double rate = 48000.0;

    /** The room written out one sample at a time: each side's four damped combs, summed in
        order, then its two all-passes. */
    struct PlainRoom
    {
        std::vector<float> combs[2][4], allpasses[2][2];
        size_t combPos[2][4] {}, allpassPos[2][2] {};
        float damp[2][4] {};
        float send;

        // Sizes the delay lines, all silent at first. The right side's lines are slightly longer,
        // so the two sides differ: at 48 kHz the first comb has 1392 samples on the left (29 ms)
        // and 1425 on the right (29.7 ms, cut down from 1425.6). All-passes get one sample more
        // than their time gives, so 5 ms makes 241.
        explicit PlainRoom (float sendLevel) : send (sendLevel)
        {
            const int combMs[4] = { 29, 37, 41, 44 }, allpassMs[2] = { 5, 2 };
            for (int side = 0; side < 2; ++side)
            {
                for (int i = 0; i < 4; ++i)
                    combs[side][i].assign ((size_t) (rate * (combMs[i] + side * 0.7) / 1000.0), 0.0f);
                for (int i = 0; i < 2; ++i)
                    allpasses[side][i].assign ((size_t) (rate * (allpassMs[i] + side * 0.3) / 1000.0) + 1, 0.0f);
            }
        }

        // Works in place and adds the room to the dry signal. Both sides are fed the same mono
        // sum, which is taken before either channel is written; reading it later would let the
        // left side's output leak into the right.
        void process (float* left, float* right, int n)
        {
            float* io[2] = { left, right };
            for (int i = 0; i < n; ++i)
            {
                const float in = (left[i] + right[i]) * 0.5f * send * 0.25f;
                for (int side = 0; side < 2; ++side)
                {
                    float total = 0.0f;
                    for (int k = 0; k < 4; ++k)
                    {
                        auto& line = combs[side][k];
                        auto& at = combPos[side][k];
                        // The oldest sample is read before its slot is overwritten, so the delay
                        // is exactly the length of the line.
                        const float out = line[at];
                        // A low-pass in the feedback path: 0.7 and 0.3 add up to 1, so a steady
                        // level passes unchanged. The feedback of 0.82 is below 1, which makes the
                        // tail die away.
                        damp[side][k] = out * 0.7f + damp[side][k] * 0.3f;
                        line[at] = in + damp[side][k] * 0.82f;
                        at = (at + 1) % line.size();
                        total += out;
                    }
                    for (int k = 0; k < 2; ++k)
                    {
                        auto& line = allpasses[side][k];
                        auto& at = allpassPos[side][k];
                        const float delayed = line[at];
                        const float x = total + delayed * 0.5f;
                        line[at] = x;
                        at = (at + 1) % line.size();
                        // Uses the value just stored, not the old total. The result feeds the
                        // second all-pass, and after that the output.
                        total = delayed - x * 0.5f;
                    }
                    io[side][i] += total;
                }
            }
        }
    };
}

// The room runs its combs four at a time over stretches between the ends of its lines; what
// comes out must be what a plain sample-by-sample room gives, to the bit, however the song
// is cut into blocks.
TEST (Room, SoundsToTheBitAsOneSampleAtATimeAtEveryBlockSize)
{
    struct Case
    {
        const char* name;
        std::vector<int> blocks;   // repeated until the signal ends
        float send;
    };
    // The block of 1392 ends exactly where the left side's first comb wraps round, and 1426 is one
    // sample more than the right side's first comb holds.
    const Case cases[] = {
        { "one sample", { 1 }, 0.2f },
        { "odd sizes", { 3, 17, 1, 255, 1000, 7 }, 0.25f },
        { "a line's length and more", { 1392, 1426, 257 }, 0.05f },
        { "the renderer's chunks", { 16384 }, 0.12f },
    };

    // Bursts of noise with silence between, so the tails ring out through whole lines.
    constexpr int length = 48000;
    // A fixed seed gives the same noise on every run. Bursts and gaps last 6000 samples each, more
    // than twice the longest comb (44.7 ms, 2145 samples).
    juce::Random random (7);
    std::vector<float> source[2];
    for (auto& channel : source)
    {
        channel.resize ((size_t) length);
        for (int i = 0; i < length; ++i)
            channel[(size_t) i] = (i / 6000) % 2 == 0 ? random.nextFloat() * 2.0f - 1.0f : 0.0f;
    }

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        PlainRoom plain (c.send);
        Room room;
        room.prepare (rate, c.send);
        ASSERT_TRUE (room.isActive());

        std::vector<float> expected[2] = { source[0], source[1] }, actual[2] = { source[0], source[1] };
        plain.process (expected[0].data(), expected[1].data(), length);
        for (int at = 0, b = 0; at < length; ++b)
        {
            // The sizes are used in turn and the last block is cut to what is left: with 16384 the
            // blocks are 16384, 16384 and 15232.
            const int n = std::min (length - at, c.blocks[(size_t) b % c.blocks.size()]);
            room.process (actual[0].data() + at, actual[1].data() + at, n);
            at += n;
        }

        for (int side = 0; side < 2; ++side)
        {
            int firstDifference = -1;
            // Compares the bits, but lets a positive and a negative zero pass as equal, since they
            // differ in bits and not in sound.
            for (int i = 0; i < length && firstDifference < 0; ++i)
                if (std::memcmp (&expected[side][(size_t) i], &actual[side][(size_t) i], sizeof (float)) != 0
                    && ! (expected[side][(size_t) i] == 0.0f && actual[side][(size_t) i] == 0.0f))
                    firstDifference = i;
            EXPECT_EQ (firstDifference, -1) << "side " << side;
        }
        // The room was heard at all.
        EXPECT_NE (std::memcmp (actual[0].data(), source[0].data(), sizeof (float) * length), 0);
    }
}
