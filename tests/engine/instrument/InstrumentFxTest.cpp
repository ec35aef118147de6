/*
 * Checks the sound of the effect chain against numbers worked out in the tests: echo positions,
 * filter gains, the drive curve, the noise sequence and the length and decay of the reverb. A
 * typical test takes settings from one of the helpers, applies them, calls prepare, and runs an
 * impulse, sine, noise or silence through processInBlocks, which changes the buffer in place.
 * Settings and prepare come before processing, since an unprepared chain passes its input through.
 * The reverb tests also look at the impulse response directly, through the static functions that
 * build it.
 */
#include "engine/instrument/InstrumentFx.h"
#include "InstrumentTestUtils.h"

#include <gtest/gtest.h>

#include <complex>
#include <thread>

using dvk::InstrumentFx;
namespace ti = dvk::test::instrument;
using dvk::test::measures::identical;
using dvk::test::signals::impulse;
using dvk::test::signals::noise;

namespace
{
    /** Runs the chain over a whole buffer in blocks, as the render path does. */
    void processInBlocks (InstrumentFx& fx, juce::AudioBuffer<float>& buffer, int blockSize = 512)
    {
        for (int start = 0; start < buffer.getNumSamples(); start += blockSize)
        {
            // The last block may be shorter: 8000 samples in blocks of 512 make 15 full blocks and
            // one of 320.
            const int n = std::min (blockSize, buffer.getNumSamples() - start);
            // Refers to the caller's samples from start onwards, so what the chain writes lands in
            // buffer itself.
            juce::AudioBuffer<float> block (buffer.getArrayOfWritePointers(), buffer.getNumChannels(), start, n);
            fx.process (block);
        }
    }

    // Relies on a default Settings having every stage off, which the first test below checks on a
    // prepared chain.
    InstrumentFx::Settings allOff()
    {
        return {};
    }

    // Tone and mix are at their maximum so that echoes stand well above the 1.0e-3 at which the
    // tests look for them: at 48 kHz the first echo of a unit impulse peaks at about 0.88.
    InstrumentFx::Settings delayOnly (int sync, bool pingPong, float feedback = 0.0f)
    {
        auto s = allOff();
        s.delayOn = true;
        s.sync = sync;
        s.pingPong = pingPong;
        s.feedback = feedback;
        s.delayMix = 1.0f;
        s.delayTone = 1.0f;
        return s;
    }

    // The overall amount stays at 1 unless given, so a test can set the other four to 0 and still
    // have the analog stage running, with its DC blocker.
    InstrumentFx::Settings analogOnly (float wobble, float drive, float noiseAmount, float hfLoss, float amount = 1.0f)
    {
        auto s = allOff();
        s.analogOn = true;
        s.analogAmount = amount;
        s.wobble = wobble;
        s.drive = drive;
        s.noise = noiseAmount;
        s.hfLoss = hfLoss;
        return s;
    }
}

TEST (InstrumentFx, DefaultsAndUnpreparedChainLeaveTheSignalUnchanged)
{
    const auto input = noise (99, 4096, 2, 0.3f);

    // Never prepared, so even with delay and reverb switched on the input has to come out as it
    // went in.
    InstrumentFx unprepared;
    auto s = unprepared.getSettings();
    s.reverbOn = true;
    s.delayOn = true;
    unprepared.setSettings (s);
    auto a = input;
    processInBlocks (unprepared, a);
    EXPECT_TRUE (identical (a, input));

    InstrumentFx fx;
    fx.prepare (48000.0, 512);
    auto b = input;
    processInBlocks (fx, b);
    EXPECT_TRUE (identical (b, input));
}

//==============================================================================
struct EchoCase
{
    int sync;
    double bpm, rate;
    // In samples, counted from the impulse at sample 0.
    int expectedDelay;
};

TEST (InstrumentFx, DelayEchoesAfterTheSyncedNoteValue)
{
    // A beat lasts 60 / bpm x rate samples, 24000 at 120 BPM and 48 kHz. Notes 0 to 5 are 1/4,
    // 1/3, 1/2, 3/4, 1 and 1.5 beats, and note 6 is two beats. The last row is held at 20 BPM: a
    // beat is 144000 samples and a quarter of it 36000.
    const EchoCase cases[] = {
        { 4, 120.0, 48000.0, 24000 },      // a beat at 120
        { 0, 120.0, 48000.0, 6000 },
        { 1, 120.0, 48000.0, 8000 },
        { 2, 120.0, 48000.0, 12000 },
        { 3, 120.0, 48000.0, 18000 },
        { 5, 120.0, 44100.0, 33075 },
        { 6, 30.0, 48000.0, 187200 },      // 4 s is held at 3.9 s
        { 9, 120.0, 48000.0, 12000 },      // unknown note value: half a beat
        { 4, 10.0, 48000.0, 24000 },       // 10 BPM is ignored: the previous 120 stays
        { 0, 15.0, 48000.0, 36000 },       // below 20 BPM counts as 20
    };

    for (auto& c : cases)
    {
        SCOPED_TRACE ("sync " + juce::String (c.sync) + " at " + juce::String (c.bpm));
        // Each case has a new chain, so the 120 that stays in the 10 BPM case is the tempo the
        // chain holds before the host gives one.
        InstrumentFx fx;
        fx.setSettings (delayOnly (c.sync, false));
        fx.prepare (c.rate, 512);
        fx.setHostBpm (c.bpm);

        // The impulse is on the left only, which is what lets the right channel be checked for
        // silence. The extra 2048 samples leave room for the echo itself.
        auto buffer = impulse (0, c.expectedDelay + 2048, 2, 1.0f, 0);
        processInBlocks (fx, buffer);
        const auto* left = buffer.getReadPointer (0);
        EXPECT_EQ (left[0], 1.0f);
        // The search starts at sample 1 to step over the dry impulse.
        EXPECT_EQ (ti::firstAbove (left, 1, buffer.getNumSamples(), 1.0e-3f), c.expectedDelay);
        EXPECT_EQ (ti::peak (buffer.getReadPointer (1), 0, buffer.getNumSamples()), 0.0f);   // no ping-pong: right stays dry
    }
}

TEST (InstrumentFx, PingPongCrossesTheFeedbackBetweenSides)
{
    InstrumentFx fx;
    fx.setSettings (delayOnly (4, true, 0.5f));
    fx.prepare (48000.0, 512);
    fx.setHostBpm (120.0);

    auto buffer = impulse (0, 80000, 2, 1.0f, 0);
    processInBlocks (fx, buffer);
    const auto* left = buffer.getReadPointer (0);
    const auto* right = buffer.getReadPointer (1);

    EXPECT_EQ (ti::firstAbove (left, 1, 80000, 1.0e-3f), 24000);
    EXPECT_EQ (ti::firstAbove (right, 0, 80000, 1.0e-3f), 48000);
    // Starts 2000 samples past the first echo, so its low-pass tail is not taken for the next one.
    // The echo went left at 24000 and right at 48000, and now returns to the left at 72000.
    EXPECT_EQ (ti::firstAbove (left, 24000 + 2000, 80000, 1.0e-3f), 72000);
    EXPECT_LT (ti::peak (right, 48000, 2000), ti::peak (left, 24000, 2000));   // each pass is quieter

    // The same without ping-pong keeps every echo on its own side.
    InstrumentFx straight;
    straight.setSettings (delayOnly (4, false, 0.5f));
    straight.prepare (48000.0, 512);
    auto b = impulse (0, 80000, 2, 1.0f, 0);
    processInBlocks (straight, b);
    EXPECT_EQ (ti::firstAbove (b.getReadPointer (0), 24000 + 2000, 80000, 1.0e-3f), 48000);
    EXPECT_EQ (ti::peak (b.getReadPointer (1), 0, 80000), 0.0f);
}

TEST (InstrumentFx, DelayToneAndMixShapeTheEcho)
{
    // The echo of an impulse is the delay's one-pole low-pass response times the mix.
    for (float tone : { 0.0f, 0.5f, 1.0f })
    {
        InstrumentFx fx;
        // No host tempo is set in this test, so note 0 is a quarter beat at the initial 120 BPM:
        // 6000 samples.
        auto s = delayOnly (0, false);
        s.delayTone = tone;
        s.delayMix = 0.5f;
        fx.setSettings (s);
        fx.prepare (48000.0, 512);

        auto buffer = impulse (0, 8000, 2, 1.0f, 0);
        processInBlocks (fx, buffer);
        // The cutoff runs from 1200 Hz at tone 0 to 16000 Hz at tone 1. At tone 0, c is about
        // 0.145, so the echo starts at 0.5 x 0.145 = 0.073 and the next sample is 0.062.
        const float c = std::min (1.0f, 1.0f - std::exp (-(float) ti::twoPi * (1200.0f + 14800.0f * tone) / 48000.0f));
        EXPECT_NEAR (buffer.getSample (0, 6000), 0.5f * c, 1.0e-5f) << tone;
        EXPECT_NEAR (buffer.getSample (0, 6001), 0.5f * c * (1.0f - c), 1.0e-5f) << tone;
    }
}

TEST (InstrumentFx, MonoBufferGetsDelayAndReverbOnItsOnlyChannel)
{
    InstrumentFx fx;
    // Ping-pong is on although there is no second side to cross to, so the echo must still come
    // back on the one channel.
    auto s = delayOnly (0, true, 0.4f);
    s.reverbOn = true;
    s.reverbMix = 0.5f;
    fx.setSettings (s);
    fx.prepare (48000.0, 512);

    auto buffer = impulse (0, 20000, 1, 1.0f, 0);
    processInBlocks (fx, buffer);
    // The window ends at sample 5100, before the echo at 6000, so only the reverb can sound in it.
    EXPECT_GT (ti::peak (buffer.getReadPointer (0), 100, 5000), 0.0f);      // reverb
    EXPECT_GT (ti::peak (buffer.getReadPointer (0), 6000, 100), 0.01f);     // echo
}

//==============================================================================
TEST (InstrumentFx, DriveSaturatesByItsCurve)
{
    // The steepness is 12 x drive + 1, here 13, so the numerator is tanh (13 x 0.5). The divisor
    // uses 0.35 x 13 = 4.55. At drive 0 that product would be 0.35 and is raised to 1, hence tanh
    // (1) in the next line.
    EXPECT_NEAR (InstrumentFx::driveCurve (0.5f, 1.0f), std::tanh (6.5f) / std::tanh (4.55f), 1.0e-6f);
    EXPECT_NEAR (InstrumentFx::driveCurve (0.2f, 0.0f), std::tanh (0.2f) / std::tanh (1.0f), 1.0e-6f);

    InstrumentFx fx;
    fx.setSettings (analogOnly (0.0f, 0.6f, 0.0f, 0.0f));
    fx.prepare (48000.0, 512);
    juce::AudioBuffer<float> buffer (2, 2048);
    for (int i = 0; i < 2048; ++i)
        for (int c = 0; c < 2; ++c)
            buffer.setSample (c, i, 0.8f * (float) std::cos (ti::twoPi * 100.0 * i / 48000.0));
    const auto input = buffer;
    processInBlocks (fx, buffer);

    // A cosine starts at its peak, so these 20 samples lie near 0.8, where the curve acts
    // strongly. Drive is both steepness and blend: 0.8 gives about 1.006 on the curve and 0.8 +
    // 0.206 x 0.6 = 0.924 after blending. The DC estimate reaches at most about 0.0074 by then,
    // inside the tolerance of 0.01.
    for (int i = 0; i < 20; ++i)
    {
        const float x = input.getSample (0, i);
        const float driven = x + (InstrumentFx::driveCurve (x, 0.6f) - x) * 0.6f;
        EXPECT_NEAR (buffer.getSample (0, i), driven, 0.01f) << i;    // the DC blocker has barely moved
    }
}

// The curve is worked out four samples at a time rather than through the C library's tanh:
// it stays within a few parts in ten million of the exact curve at every drive, the same
// for a value whatever its neighbours, odd, and never beyond full scale.
TEST (InstrumentFx, DriveCurveStaysWithinAFewPartsInTenMillionOfTheExactCurve)
{
    for (const float drive : { 0.0f, 0.05f, 0.3f, 0.6f, 1.0f })
    {
        const double k = 12.0 * drive + 1.0;
        // Worked out in double, so the reference adds no error that matters against the 4.0e-7
        // allowed.
        const double norm = std::tanh (std::max (1.0, 0.35 * k));
        double worst = 0.0;
        for (int step = -40000; step <= 40000; ++step)
        {
            const float x = (float) step * 5.0e-5f;   // -2 .. 2, past full scale
            const float y = InstrumentFx::driveCurve (x, drive);
            worst = std::max (worst, std::abs ((double) y - std::tanh (k * (double) x) / norm));
            // Odd symmetry has to hold exactly, not just within the error bound, and the curve's
            // limit is 1 / norm rather than 1: about 1.31 at drive 0.
            ASSERT_EQ (InstrumentFx::driveCurve (-x, drive), -y) << x;
            ASSERT_LE (std::abs (y), 1.0f / (float) norm) << x;
        }
        EXPECT_LT (worst, 4.0e-7) << "drive " << drive;
    }

    // The tolerance shrinks with the input here. Under the fixed 4.0e-7 above, a result of 0 for
    // an input of 1.0e-7 would pass.
    for (const float tiny : { 1.0e-30f, 1.0e-7f, 3.0e-4f })
        EXPECT_NEAR (InstrumentFx::driveCurve (tiny, 0.0f), std::tanh ((double) tiny) / std::tanh (1.0), 1.0e-7 * tiny);
    EXPECT_EQ (InstrumentFx::driveCurve (0.0f, 0.5f), 0.0f);
    // Far outside the swept range: 13 x 50 = 650, where tanh is 1, so only the divisor remains.
    EXPECT_NEAR (InstrumentFx::driveCurve (50.0f, 1.0f), 1.0 / std::tanh (4.55), 4.0e-7);
}

TEST (InstrumentFx, HighFrequencyLossIsAOnePoleLowPass)
{
    const double rate = 48000.0;
    const float h = 0.8f;
    // A loss of 0.8 puts the cutoff at 18000 - 15400 x 0.8 = 5680 Hz, which makes c about 0.52.
    const double c = 1.0 - std::exp (-ti::twoPi * (18000.0 - 15400.0 * h) / rate);

    for (double hz : { 200.0, 3000.0, 12000.0 })
    {
        InstrumentFx fx;
        fx.setSettings (analogOnly (0.0f, 0.0f, 0.0f, h));
        fx.prepare (rate, 512);
        auto buffer = ti::sine (hz, 48000, rate, 2, 0.5f);
        processInBlocks (fx, buffer);

        const double w = ti::twoPi * hz / rate;
        // Magnitude of the one-pole filter y += c (x - y) at the angular frequency w per sample.
        const double expected = c / std::abs (std::complex<double> (1.0, 0.0) - (1.0 - c) * std::polar (1.0, -w));
        // Measured over the second half, once the filter has settled, and divided by the RMS of
        // the 0.5 input sine to give a gain.
        const double measured = ti::rms (buffer.getReadPointer (1), 24000, 24000) / (0.5 / std::sqrt (2.0));
        EXPECT_NEAR (measured, expected, 0.02 * expected) << hz;
    }
}

TEST (InstrumentFx, NoiseAddsHissOfTheSetLevel)
{
    InstrumentFx fx;
    fx.setSettings (analogOnly (0.0f, 0.0f, 1.0f, 0.0f));
    fx.prepare (48000.0, 512);

    juce::AudioBuffer<float> buffer (2, 96000);
    buffer.clear();
    processInBlocks (fx, buffer);
    const float level = ti::rms (buffer.getReadPointer (0), 0, 96000);
    // Uniform noise of +-a has an RMS of a / sqrt (3), here 0.00127. The crackles raise it to
    // about 0.0014, still well below the upper bound.
    EXPECT_GT (level, 0.0022f / std::sqrt (3.0f) * 0.9f);     // uniform hiss of +-0.0022
    EXPECT_LT (level, 0.0022f);                               // plus the rare crackle
    EXPECT_NE (buffer.getSample (0, 1000), buffer.getSample (1, 1000));
}

// The hiss and the crackle are the framework's random sequence from the stage's seed, drawn
// channel after channel in each block: two numbers per sample and a third for a crackle.
TEST (InstrumentFx, NoiseIsTheFrameworkSequenceChannelAfterChannel)
{
    for (const int blockSize : { 64, 512 })
    {
        SCOPED_TRACE (blockSize);
        InstrumentFx fx;
        fx.setSettings (analogOnly (0.0f, 0.0f, 1.0f, 0.0f));
        fx.prepare (48000.0, blockSize);

        juce::AudioBuffer<float> buffer (2, 48000);
        buffer.clear();
        processInBlocks (fx, buffer, blockSize);

        juce::Random random (5370019);
        float dc[2] {};
        int mismatches = 0, crackles = 0;
        // The nesting follows the order of the draws and must stay block, channel, sample: with
        // blocks of 64 the right channel's first number comes only after all the draws for 64 left
        // samples. A different block size therefore gives a different right channel.
        for (int start = 0; start < buffer.getNumSamples(); start += blockSize)
            for (int c = 0; c < 2; ++c)
                for (int i = start; i < juce::jmin (start + blockSize, buffer.getNumSamples()); ++i)
                {
                    float x = (2.0f * random.nextFloat() - 1.0f) * 0.0022f * 1.0f;
                    if (random.nextFloat() < 0.00022f)
                    {
                        x += (2.0f * random.nextFloat() - 1.0f) * 0.06f * 1.0f;
                        ++crackles;
                    }
                    // The estimate is updated before it is subtracted, and each channel keeps its
                    // own from block to block. The comparison is exact, so the order and the float
                    // arithmetic have to match the stage.
                    dc[c] += (x - dc[c]) * 0.0004f;
                    mismatches += buffer.getSample (c, i) != x - dc[c] ? 1 : 0;
                }

        EXPECT_EQ (mismatches, 0);
        // About 96000 x 0.00022 = 21 crackles are expected, so this makes sure the branch with the
        // third draw really ran.
        EXPECT_GT (crackles, 5);
    }
}

TEST (InstrumentFx, DcBlockerRemovesAnOffset)
{
    InstrumentFx fx;
    fx.setSettings (analogOnly (0.0f, 0.0f, 0.0f, 0.0f));
    fx.prepare (48000.0, 512);

    juce::AudioBuffer<float> buffer (1, 30000);
    for (int i = 0; i < 30000; ++i)
        buffer.setSample (0, i, 0.5f);
    processInBlocks (fx, buffer);
    // The blocker's estimate closes 0.0004 of the gap per sample, so the offset left shrinks by
    // 0.9996 each time. After 2500 samples that is about exp (-1), and after 30000 about exp
    // (-12), far below the last bound.
    EXPECT_NEAR (buffer.getSample (0, 0), 0.5f * (1.0f - 0.0004f), 1.0e-6f);
    EXPECT_NEAR (buffer.getSample (0, 2500), 0.5f * std::exp (-1.0f), 0.003f);
    EXPECT_LT (std::abs (buffer.getSample (0, 29999)), 0.0005f);
}

TEST (InstrumentFx, WobbleDelaysEachSideThroughItsOwnLine)
{
    InstrumentFx fx;
    fx.setSettings (analogOnly (1.0f, 0.0f, 0.0f, 0.0f));
    fx.prepare (48000.0, 512);

    auto buffer = ti::sine (440.0, 48000, 48000.0, 2, 0.5f);
    buffer.clear (1, 0, 48000);           // left only
    processInBlocks (fx, buffer);

    EXPECT_LT (ti::peak (buffer.getReadPointer (1), 0, 48000), 1.0e-6f);       // nothing leaks into the right
    EXPECT_NEAR (ti::rms (buffer.getReadPointer (0), 4800, 40000), 0.5f / std::sqrt (2.0f), 0.01f);
    // About 4 ms of delay at the start (both oscillators start at their centre and rise).
    const int onset = ti::firstAbove (buffer.getReadPointer (0), 0, 48000, 1.0e-3f);
    // 4 ms at 48 kHz is 192 samples. The upper bound leaves room for the delay growing meanwhile
    // and for the sine to rise past 1.0e-3.
    EXPECT_GE (onset, 192);
    EXPECT_LE (onset, 205);
}

TEST (InstrumentFx, AnalogAmountAtThresholdDoesNothing)
{
    InstrumentFx fx;
    // An amount of exactly 0.001 still counts as off. The whole stage is skipped, DC blocker
    // included, or the output would differ from the input.
    fx.setSettings (analogOnly (1.0f, 1.0f, 1.0f, 1.0f, 0.001f));
    fx.prepare (48000.0, 512);
    const auto input = noise (99, 4096, 2, 0.3f);
    auto buffer = input;
    processInBlocks (fx, buffer);
    EXPECT_TRUE (identical (buffer, input));
}

//==============================================================================
TEST (InstrumentFxReverb, ImpulseResponseSizes)
{
    struct Case { int room; float size; double rate; int length, early; };
    // Length is in samples. For room 2 at size 0.5, 2.4 s x 1.175 x 48000 gives 135360. The last
    // row would come to only about 19 samples at a rate of 100, so the minimum takes over.
    const Case cases[] = {
        { 4, 1.0f, 44100.0, 352800, 31 },      // the 8 s limit
        { 0, 0.0f, 44100.0, 8489, 22 },
        { 3, 1.0f, 44100.0, 158760, 60 },      // upper limit of early draws
        { 2, 0.5f, 48000.0, 135360, 28 },      // 2.4 s x 1.175
        { 1, 1.0f, 48000.0, 115200, 60 },
        { 9, 2.0f, 48000.0, 192000, 56 },      // unknown room, size clamped to 1
        { 0, 0.0f, 100.0, 256, 22 },           // never shorter than 256
    };

    for (auto& c : cases)
    {
        SCOPED_TRACE ("room " + juce::String (c.room) + " size " + juce::String (c.size));
        const auto shape = InstrumentFx::getReverbShape (c.room, c.size, c.rate);
        EXPECT_EQ (shape.length, c.length);
        EXPECT_EQ (shape.earlyReflections, c.early);

        // The shape and the response it describes come from separate calls, so the length is
        // checked on both.
        const auto ir = InstrumentFx::makeReverbImpulse (c.room, c.size, c.rate);
        ASSERT_EQ (ir.getNumChannels(), 2);
        EXPECT_EQ (ir.getNumSamples(), c.length);
        EXPECT_EQ (ir.getSample (0, 0), 0.0f);
        EXPECT_EQ (ir.getSample (1, c.length - 1), 0.0f);
    }
}

TEST (InstrumentFxReverb, ImpulseResponseIsFixedPerRoomAndDecays)
{
    // Built twice from the same arguments: the random parts have to repeat, so that a room sounds
    // the same each time.
    const auto a = InstrumentFx::makeReverbImpulse (2, 0.5f, 48000.0);
    const auto b = InstrumentFx::makeReverbImpulse (2, 0.5f, 48000.0);
    EXPECT_TRUE (identical (a, b));

    const int n = a.getNumSamples();
    bool sidesDiffer = false;
    for (int i = 0; i < n && ! sidesDiffer; ++i)
        sidesDiffer = a.getSample (0, i) != a.getSample (1, i);
    EXPECT_TRUE (sidesDiffer);

    // About 60 dB of decay over the length.
    const float head = ti::rms (a.getReadPointer (0), n / 20, n / 10);
    const float tail = ti::rms (a.getReadPointer (0), n - n / 5, n / 10);
    EXPECT_LT (tail, head * 0.01f);
    EXPECT_GT (tail, head * 0.0001f);

    const auto otherRoom = InstrumentFx::makeReverbImpulse (1, 0.5f, 48000.0);
    EXPECT_NE (otherRoom.getNumSamples(), n);
}

TEST (InstrumentFxReverb, TailLastsAsLongAsTheRoomAndPreDelayShiftsIt)
{
    const double rate = 48000.0;

    auto wetResponse = [&] (float predelay)
    {
        InstrumentFx fx;
        auto s = allOff();
        s.reverbOn = true;
        s.room = 0;
        s.size = 0.5f;
        s.reverbMix = 1.0f;
        s.predelay = predelay;
        fx.setSettings (s);
        fx.prepare (rate, 512);

        auto buffer = impulse (0, 48000, 2, 1.0f, 0);
        processInBlocks (fx, buffer);
        // The dry signal passes at full level even with the mix at 1, so it is taken away to leave
        // the reverb alone.
        buffer.setSample (0, 0, buffer.getSample (0, 0) - 1.0f);   // the dry impulse
        return buffer;
    };

    const int length = InstrumentFx::getReverbShape (0, 0.5f, rate).length;   // 0.55 s x 1.175
    const auto wet = wetResponse (0.0f);
    const auto* x = wet.getReadPointer (0);
    const float early = ti::rms (x, 0, 2400);
    EXPECT_GT (early, 1.0e-4f);
    EXPECT_GT (ti::rms (x, length * 3 / 4, 1000), early * 1.0e-4f);      // still ringing near the end
    // The response is 31020 samples long. The search for leftovers starts 64 samples later and
    // runs to the end of the buffer.
    EXPECT_LT (ti::peak (x, length + 64, 48000 - length - 64), early * 1.0e-3f);   // and then gone

    const auto delayed = wetResponse (20.0f);
    // 20 ms at 48 kHz.
    const int d = 960;
    // The right channel carries no dry impulse, so nothing left over from the subtraction can
    // disturb a check for exact zero.
    for (int i = 0; i < d; ++i)
        ASSERT_EQ (delayed.getSample (1, i), 0.0f) << i;
    for (int i = 0; i < 20000; i += 7)
        ASSERT_NEAR (delayed.getSample (1, i + d), wet.getSample (1, i), 1.0e-5f) << i;
}

TEST (InstrumentFxReverb, ReverbAddsToTheDrySignal)
{
    InstrumentFx fx;
    auto s = allOff();
    s.reverbOn = true;
    s.reverbMix = 0.0f;
    fx.setSettings (s);
    fx.prepare (48000.0, 512);
    const auto input = noise (99, 4096, 2, 0.3f);
    auto buffer = input;
    processInBlocks (fx, buffer);
    EXPECT_TRUE (identical (buffer, input));    // mix 0: the dry signal untouched
}

TEST (InstrumentFxReverb, ResponseIsRebuiltOnlyForARoomChangeOrAClearSizeChange)
{
    InstrumentFx fx;
    // Before prepare the chain reports room 5, which is none of the rooms 0 to 4. Afterwards it
    // reports room 2 and size 0.5, taken from its default settings.
    EXPECT_EQ (fx.getImpulseRoom(), 5);
    fx.prepare (48000.0, 512);
    EXPECT_EQ (fx.getImpulseRoom(), 2);
    EXPECT_FLOAT_EQ (fx.getImpulseSize(), 0.5f);

    auto s = fx.getSettings();
    // A step of 0.01 keeps the response built for 0.5, while 0.53 below replaces it. The getters
    // report what was built last, not what was set last, and are already up to date when
    // setSettings returns.
    s.size = 0.51f;
    fx.setSettings (s);
    EXPECT_FLOAT_EQ (fx.getImpulseSize(), 0.5f);
    s.size = 0.53f;
    fx.setSettings (s);
    EXPECT_FLOAT_EQ (fx.getImpulseSize(), 0.53f);
    // The size stays at 0.53, so the room alone has to cause the rebuild.
    s.room = 4;
    fx.setSettings (s);
    EXPECT_EQ (fx.getImpulseRoom(), 4);
}

TEST (InstrumentFxReverb, NewRoomReachesTheAudioThreadWithoutAPrepare)
{
    const double rate = 48000.0;
    InstrumentFx fx;
    auto s = allOff();
    s.reverbOn = true;
    s.room = 0;
    s.size = 0.0f;          // about 0.19 s
    s.reverbMix = 1.0f;
    s.predelay = 0.0f;
    fx.setSettings (s);
    fx.prepare (rate, 512);

    auto tailAfterHalfASecond = [&]
    {
        juce::AudioBuffer<float> buffer = impulse (0, 48000, 2, 1.0f, 0);
        processInBlocks (fx, buffer);
        // Looks at 0.5 s to 0.75 s after a fresh impulse, when the short room is silent and the
        // long one still rings.
        return ti::rms (buffer.getReadPointer (0), 24000, 12000);
    };

    EXPECT_LT (tailAfterHalfASecond(), 1.0e-7f);

    s.room = 4;             // the cathedral rings for seconds
    s.size = 0.5f;
    std::thread ui ([&] { fx.setSettings (s); });
    ui.join();

    bool ringing = false;
    // The new response need not be in use at the first process call, so the measurement is
    // repeated, with up to two seconds of sleep in all.
    for (int attempt = 0; attempt < 100 && ! ringing; ++attempt)
    {
        ringing = tailAfterHalfASecond() > 1.0e-4f;
        if (! ringing)
            juce::Thread::sleep (20);
    }
    EXPECT_TRUE (ringing);
}

TEST (InstrumentFxReverb, LongHostBlocksAreProcessedInPieces)
{
    // The same input through 512-sample and 3000-sample blocks gives the same result.
    auto run = [] (int blockSize)
    {
        InstrumentFx fx;
        auto s = allOff();
        s.reverbOn = true;
        s.room = 1;
        s.predelay = 12.0f;
        s.delayOn = true;
        fx.setSettings (s);
        // Prepared for 512 in both runs, so blocks of 3000 exceed what the chain was told to
        // expect. The pre-delay of 12 ms is 576 samples, longer than one prepared block.
        fx.prepare (48000.0, 512);
        auto buffer = noise (99, 24000, 2, 0.3f);
        processInBlocks (fx, buffer, blockSize);
        return buffer;
    };

    const auto a = run (512);
    const auto b = run (3000);
    for (int i = 0; i < 24000; i += 3)
        ASSERT_NEAR (a.getSample (0, i), b.getSample (0, i), 1.0e-4f) << i;
}
