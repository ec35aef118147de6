#include "engine/chord/SpaceFx.h"

#include "support/AudioThreadGuard.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
    void processInBlocks (dvk::dna::SpaceFx& fx, juce::AudioBuffer<float>& buffer, int blockSize)
    {
        for (int start = 0; start < buffer.getNumSamples(); start += blockSize)
        {
            const int n = juce::jmin (blockSize, buffer.getNumSamples() - start);
            juce::AudioBuffer<float> view (buffer.getArrayOfWritePointers(), buffer.getNumChannels(), start, n);
            fx.process (view);
        }
    }

    /** The sample where the echo of an impulse at 0 arrives: the loudest sample in the range. */
    int loudestIn (const juce::AudioBuffer<float>& b, int channel, int from, int to)
    {
        int best = from;
        for (int i = from; i < to; ++i)
            if (std::abs (b.getSample (channel, i)) > std::abs (b.getSample (channel, best)))
                best = i;
        return best;
    }

    juce::AudioBuffer<float> impulseResponse (int level, double tempo, double rate, int length, int channels = 2)
    {
        dvk::dna::SpaceFx fx;
        fx.setLevel (level);
        fx.setTempo (tempo);
        fx.prepare (rate);
        juce::AudioBuffer<float> b (channels, length);
        b.clear();
        b.setSample (0, 0, 1.0f);
        processInBlocks (fx, b, 512);
        return b;
    }
}

TEST (SpaceFx, PrepareSizesTheRings)
{
    for (double rate : { 44100.0, 48000.0, 0.0 })
    {
        dvk::dna::SpaceFx fx;
        fx.prepare (rate);
        EXPECT_EQ (fx.getRingSize(), 262144);
    }
    dvk::dna::SpaceFx fx;
    fx.prepare (96000.0);
    EXPECT_EQ (fx.getRingSize(), 524288);
}

TEST (SpaceFx, LevelsAndDescriptions)
{
    dvk::dna::SpaceFx fx;
    EXPECT_EQ (fx.getLevel(), 1);
    EXPECT_FALSE (fx.paramsChanged.load());

    fx.setLevel (1);
    EXPECT_FALSE (fx.paramsChanged.load());    // unchanged level, no change flag
    fx.setLevel (7);
    EXPECT_EQ (fx.getLevel(), 3);
    EXPECT_TRUE (fx.paramsChanged.load());
    fx.setLevel (-2);
    EXPECT_EQ (fx.getLevel(), 0);

    EXPECT_EQ (dvk::dna::SpaceFx::getLevelDescription (0), "No room. The raw instrument.");
    EXPECT_EQ (dvk::dna::SpaceFx::getLevelDescription (1), "A small room with a short, dark echo.");
    EXPECT_EQ (dvk::dna::SpaceFx::getLevelDescription (2), "A bright plate with an eighth-note echo.");
    EXPECT_EQ (dvk::dna::SpaceFx::getLevelDescription (3), "A long hall with a quarter-note echo.");
}

TEST (SpaceFx, EchoFollowsTheTempoAndCrossesSides)
{
    // Plate at 120 BPM: an eighth-note echo, 0.25 s = 12000 samples at 48 kHz, left first
    // (the impulse is on the left), then right, then left again.
    const auto b = impulseResponse (2, 120.0, 48000.0, 40000);
    EXPECT_EQ (loudestIn (b, 0, 6000, 18000), 12000);
    EXPECT_NEAR (loudestIn (b, 1, 18000, 30000), 24000, 3);    // each pass darkens and smears it a little
    EXPECT_NEAR (loudestIn (b, 0, 30000, 40000), 36000, 3);
    EXPECT_GT (std::abs (b.getSample (0, 12000)), 5.0f * b.getMagnitude (0, 11000, 990));
    EXPECT_GT (std::abs (b.getSample (1, 24000)), 5.0f * std::abs (b.getSample (0, 24000)));
}

TEST (SpaceFx, TempoIsClamped)
{
    struct Case { int level; double tempo; int echoSample; };
    const Case cases[] = {
        { 1, 40.0, 54000 },     // 0.75 beats at 40 BPM: 1.125 s
        { 1, 20.0, 54000 },     // 20 BPM counts as 40
        { 3, 300.0, 13091 },    // 300 BPM counts as 220: 60 / 220 s = 13090.9 samples
        { 3, 60.0, 48000 },
    };

    for (const auto& c : cases)
    {
        const auto b = impulseResponse (c.level, c.tempo, 48000.0, 60000);
        EXPECT_NEAR (loudestIn (b, 0, 2000, 60000), c.echoSample, 1) << c.tempo;
    }
}

TEST (SpaceFx, MonoBusGetsEchoAndReverb)
{
    const auto b = impulseResponse (2, 120.0, 48000.0, 20000, 1);
    EXPECT_EQ (loudestIn (b, 0, 6000, 18000), 12000);
    EXPECT_GT (b.getMagnitude (0, 2000, 2000), 0.0f);   // reverb tail
}

// Switching from no room to a room adds the room; the bus itself keeps its level.
TEST (SpaceFx, EveryLevelPassesTheDryBusAtUnity)
{
    for (int level = 0; level < 4; ++level)
    {
        const auto b = impulseResponse (level, 120.0, 48000.0, 64);
        EXPECT_FLOAT_EQ (b.getSample (0, 0), 1.0f) << "level " << level;
    }
}

TEST (SpaceFx, LevelZeroPassesTheBusUntouched)
{
    dvk::dna::SpaceFx fx;
    fx.setLevel (3);
    fx.prepare (48000.0);

    juce::AudioBuffer<float> b (2, 4096);
    b.clear();
    b.setSample (0, 0, 1.0f);
    b.setSample (1, 0, 1.0f);
    processInBlocks (fx, b, 512);

    // Switched off with tails in the rings: they stop at once, the input passes as it is.
    fx.setLevel (0);
    juce::AudioBuffer<float> input (2, 48000);
    juce::Random random (7);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < input.getNumSamples(); ++i)
            input.setSample (c, i, i < 24000 ? random.nextFloat() - 0.5f : 0.0f);

    juce::AudioBuffer<float> processed (input);
    processInBlocks (fx, processed, 512);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < input.getNumSamples(); ++i)
            ASSERT_EQ (processed.getSample (c, i), input.getSample (c, i));
}

TEST (SpaceFx, LongSilenceStopsProcessingUntilSoundReturns)
{
    dvk::dna::SpaceFx fx;
    fx.setLevel (2);
    fx.prepare (48000.0);

    // A level below 0.00001 counts as silence. While the effect runs, its room changes it;
    // after eight seconds of it the bus passes untouched.
    constexpr float quiet = 0.000005f;
    juce::AudioBuffer<float> block (2, 480);
    int firstUntouched = -1;

    for (int k = 0; k < 900; ++k)
    {
        for (int c = 0; c < 2; ++c)
            juce::FloatVectorOperations::fill (block.getWritePointer (c), quiet, 480);
        fx.process (block);
        // The dry bus passes at unity; the room's reflections change it from its first 25 ms on.
        if (k > 10 && block.getSample (0, 100) == quiet && firstUntouched < 0)
            firstUntouched = k;
        if (firstUntouched >= 0)
        {
            ASSERT_EQ (block.getSample (0, 100), quiet) << "block " << k;
        }
    }

    // After 801 blocks of 480 samples the count exceeds eight seconds: block 801 is skipped.
    EXPECT_EQ (firstUntouched, 801);

    // Sound returns: processed again.
    block.clear();
    block.setSample (0, 0, 0.5f);
    fx.process (block);
    EXPECT_NE (block.getSample (0, 0), 0.5f);

    // A cleared bus counts as silence too.
    dvk::dna::SpaceFx other;
    other.prepare (48000.0);
    juce::AudioBuffer<float> cleared (2, 480);
    cleared.clear();
    for (int k = 0; k < 805; ++k)
    {
        cleared.clear();
        other.process (cleared);
    }
    EXPECT_TRUE (cleared.hasBeenCleared());
}

TEST (SpaceFx, StaysFiniteAndAllocatesNothing)
{
    dvk::dna::SpaceFx fx;
    fx.prepare (44100.0);
    juce::AudioBuffer<float> bus (2, 512);
    juce::Random random (3);

    dvk::test::AudioThreadGuard guard;
    for (int k = 0; k < 2000; ++k)
    {
        if (k % 50 == 0)
            fx.setLevel (random.nextInt (4));
        if (k % 17 == 0)
            fx.setTempo (random.nextDouble() * 400.0 - 50.0);
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < 512; ++i)
                bus.setSample (c, i, k % 300 < 150 ? (random.nextFloat() * 2.0f - 1.0f) : 0.0f);
        fx.process (bus);
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < 512; ++i)
                ASSERT_TRUE (std::isfinite (bus.getSample (c, i)));
    }
    EXPECT_EQ (guard.allocations(), 0);
    EXPECT_EQ (guard.frees(), 0);
    EXPECT_EQ (guard.locks(), 0);
}
