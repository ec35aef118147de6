/*
 * Checks the echo for bit-exact output against a deliberately simple reference, and checks the
 * ring sizes that its prepare call chooses. PlainEcho and the echo under test get the same noise,
 * settings and block lengths, and both work in place on their own copy of the input. Both carry
 * their rings and delay from block to block, so blocks must be fed in order, and one early
 * difference can spread through the feedback.
 */
#include "engine/chord/SpaceEcho.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

namespace
{
    /** The echo written as plainly as it can be: one sample after the other, the delay
        gliding on every sample. */
    class PlainEcho
    {
    public:
        explicit PlainEcho (double sampleRate) : rate (sampleRate)
        {
            // Doubling keeps the size a power of two, which process needs to wrap positions with a
            // mask. At 48 kHz four seconds are 192000 samples, so the loop stops at 262144.
            while ((double) size < 4.0 * rate)
                size <<= 1;
            ringLeft.assign ((size_t) size, 0.0f);
            ringRight.assign ((size_t) size, 0.0f);
            // Per-sample factor of an exponential glide: after 0.05 s the distance to the target
            // has shrunk to 1/e, about 37 %, at any rate.
            smoothing = (float) std::exp (-1.0 / (0.05 * rate));
        }

        void process (float* left, float* right, int n, const dvk::dna::SpaceEcho::Settings& s)
        {
            // The lower limit turns the 1 ms setting into 5 ms, 240 samples at 48 kHz. The upper
            // one keeps the read position and its neighbour inside the ring's history.
            const float target = (float) juce::jlimit (0.005 * rate, (double) size - 4.0, s.delaySeconds * rate);
            if (delay < 0.0f)
                delay = target;

            const int mask = size - 1;
            for (int i = 0; i < n; ++i)
            {
                delay = target + (delay - target) * smoothing;
                const float position = (float) write - delay;
                // The position goes negative while write is smaller than the delay, so it needs
                // floor, not truncation. With write 0 and delay 2.25 it is -2.25: below is -3, the
                // fraction 0.75, and the mask wraps the index to size - 3.
                const float below = std::floor (position);
                const float fraction = position - below;
                const int index = (int) below & mask, next = (index + 1) & mask;

                toneLeft += (ringLeft[(size_t) index] + (ringLeft[(size_t) next] - ringLeft[(size_t) index]) * fraction - toneLeft) * s.tone;
                toneRight += (ringRight[(size_t) index] + (ringRight[(size_t) next] - ringRight[(size_t) index]) * fraction - toneRight) * s.tone;

                const float inLeft = left[i], inRight = right != nullptr ? right[i] : inLeft;
                // Each ring is fed the other side's filtered echo, so repeats alternate between
                // sides. Both tone values were updated above, before either ring is written.
                ringLeft[(size_t) write] = inLeft + toneRight * s.feedback;
                ringRight[(size_t) write] = inRight + toneLeft * s.feedback;
                left[i] = inLeft + s.level * toneLeft;
                if (right != nullptr)
                    right[i] = inRight + s.level * toneRight;
                write = (write + 1) & mask;
            }
        }

    private:
        double rate;
        int size = 1, write = 0;
        std::vector<float> ringLeft, ringRight;
        // A negative delay means none has been set yet; the first block then starts at its target
        // instead of gliding there from zero.
        float delay = -1.0f, toneLeft = 0.0f, toneRight = 0.0f, smoothing = 0.0f;
    };
}

TEST (SpaceEcho, PrepareSizesTheRingsToAtLeastFourSeconds)
{
    const std::pair<double, int> cases[] = { { 44100.0, 262144 }, { 48000.0, 262144 }, { 0.0, 262144 }, { 96000.0, 524288 }, { 8000.0, 32768 } };
    for (const auto& [rate, size] : cases)
    {
        dvk::dna::SpaceEcho echo;
        echo.prepare (rate);
        EXPECT_EQ (echo.getRingSize(), size) << rate;
    }
}

// Nine seconds of noise bursts in three parts: a delay, a glide to another one that then
// stands still, and a 1 ms delay that the echo raises to 5 ms. Every rate's reads pass the
// ring's end while the delay stands still, and at 8 kHz the 5 ms delay is shorter than a
// run. The echo's samples must be the plain echo's, to the bit, whatever the blocks.
TEST (SpaceEcho, GivesThePlainEchosSamplesExactly)
{
    struct Case
    {
        double rate;
        int channels;
        int blockSize;
    };
    const Case cases[] = {
        { 48000.0, 2, 64 },
        { 48000.0, 1, 37 },
        { 44100.0, 2, 512 },
        { 22050.0, 2, 4096 },
        { 8000.0, 2, 100 },
        { 8000.0, 1, 3 },
        { 96000.0, 2, 1 },
        { 96000.0, 2, 130 },
    };

    dvk::dna::SpaceEcho::Settings parts[3];
    parts[0].delaySeconds = 0.25;
    parts[1].delaySeconds = 0.5 * 60.0 / 93.0;
    parts[2].delaySeconds = 0.001;
    for (auto& s : parts)
    {
        s.tone = 0.46f;
        s.feedback = 0.21f;
        s.level = 0.11f;
    }
    // Set after the loop, which gives all parts the same tone, so that the filter changes along
    // with the delay in the second part.
    parts[1].tone = 0.3f;

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << c.rate << " Hz, " << c.channels << " channels, blocks of " << c.blockSize);
        const int length = (int) (9.0 * c.rate);
        juce::AudioBuffer<float> input (c.channels, length);
        juce::Random random (11);
        for (int ch = 0; ch < c.channels; ++ch)
            for (int i = 0; i < length; ++i)
                input.setSample (ch, i, std::fmod ((double) i / c.rate, 1.0) < 0.3 ? random.nextFloat() - 0.5f : 0.0f);

        juce::AudioBuffer<float> expected (input), actual (input);
        dvk::dna::SpaceEcho echo;
        echo.prepare (c.rate);
        PlainEcho plain (c.rate);

        for (int start = 0; start < length; start += c.blockSize)
        {
            const int n = juce::jmin (c.blockSize, length - start);
            // The part is chosen by the block's first sample, so a block that straddles a boundary
            // keeps the earlier settings throughout, for both echoes alike.
            const auto& settings = parts[juce::jmin (2, (int) (3 * (juce::int64) start / length))];
            const auto at = [start, &c] (juce::AudioBuffer<float>& b, int ch) {
                return ch < c.channels ? b.getWritePointer (ch) + start : nullptr;
            };
            plain.process (at (expected, 0), at (expected, 1), n, settings);
            echo.process (at (actual, 0), at (actual, 1), n, settings);
        }

        for (int ch = 0; ch < c.channels; ++ch)
        {
            int mismatches = 0, first = -1;
            // Comparing bytes is stricter than comparing floats: 0.0 and -0.0 count as different
            // here.
            for (int i = 0; i < length; ++i)
                if (std::memcmp (expected.getReadPointer (ch) + i, actual.getReadPointer (ch) + i, sizeof (float)) != 0)
                {
                    ++mismatches;
                    if (first < 0)
                        first = i;
                }
            EXPECT_EQ (mismatches, 0) << "channel " << ch << ", first at sample " << first;
        }
    }
}
