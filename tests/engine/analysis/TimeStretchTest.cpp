/*
 * Tests timeStretch on signals made in memory, for length, pitch, level, channel content and
 * numeric bounds. Pitch is judged by measuredNote, which mixes a result to mono at 11025 Hz and
 * takes the median of many detectPitch readings, so a failure there can also come from the mixer
 * or the detector. One test also runs the melodic transcription on the stretched audio. The
 * helpers keep no state and random input is seeded, so the tests can run in any order.
 */
#include "SynthSignals.h"
#include "engine/analysis/MonoMix.h"
#include "engine/analysis/TimeStretch.h"
#include "engine/analysis/Transcription.h"

#include <gtest/gtest.h>

using namespace dvk::test::signals;
using dvk::analysis::timeStretch;

namespace
{
    /** The median pitch in semitones (MIDI scale, fractional) that the pitch detector finds
        over the voiced frames of the middle of a buffer. */
    double measuredNote (const juce::AudioBuffer<float>& b, double rate)
    {
        // The 11025 Hz told to detectPitch below is true only while the source rate is not lower,
        // because the mixer does not raise a rate.
        const auto mono = dvk::fx::mixToMonoResampled (b, rate, 11025.0);
        std::vector<double> found;
        const int n = mono.getNumSamples();

        // Moves a 1024-sample window (93 ms) through the middle half, leaving out the edges. It
        // takes at least 2048 mono samples: with 2000, the first window would end at 500 + 1024 =
        // 1524, past the limit of 1500, and the result would be -1.
        for (int start = n / 4; start + 1024 <= 3 * n / 4; start += 256)
        {
            float clarity = 0.0f;
            const float hz = dvk::analysis::detectPitch (mono.getReadPointer (0, start), 11025.0, clarity);
            if (hz > 0.0f && clarity > 0.6f)
                found.push_back (12.0 * std::log2 (hz / 440.0) + 69.0);
        }

        if (found.empty())
            return -1.0;

        // Only the element at size / 2 has to be in its sorted place, so a full sort is not
        // needed. A median is not moved by a few windows read an octave off, as a mean would be.
        std::nth_element (found.begin(), found.begin() + (long) found.size() / 2, found.end());
        return found[found.size() / 2];
    }

    juce::AudioBuffer<float> resampleBy (const juce::AudioBuffer<float>& in, double speed, int outLength)
    {
        juce::AudioBuffer<float> out (in.getNumChannels(), outLength);
        for (int c = 0; c < in.getNumChannels(); ++c)
        {
            // The interpolator carries sample history from call to call, so each channel gets a
            // new one. With the final argument at 0 it feeds zeros once the input runs out.
            juce::LagrangeInterpolator interpolator;
            interpolator.process (speed, in.getReadPointer (c), out.getWritePointer (c), outLength, in.getNumSamples(), 0);
        }
        return out;
    }

    bool allFiniteWithin (const juce::AudioBuffer<float>& b, float limit)
    {
        // Finiteness needs its own check: NaN > limit is false, so the limit alone would let NaN
        // through.
        for (int c = 0; c < b.getNumChannels(); ++c)
            for (int i = 0; i < b.getNumSamples(); ++i)
                if (! std::isfinite (b.getSample (c, i)) || std::abs (b.getSample (c, i)) > limit)
                    return false;
        return true;
    }

    bool sameContent (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b)
    {
        if (a.getNumChannels() != b.getNumChannels() || a.getNumSamples() != b.getNumSamples())
            return false;
        for (int c = 0; c < a.getNumChannels(); ++c)
            for (int i = 0; i < a.getNumSamples(); ++i)
                if (a.getSample (c, i) != b.getSample (c, i))
                    return false;
        return true;
    }
}

TEST (TimeStretch, ResultLengthIsTheRoundedUpProduct)
{
    // Fractions round up: 48001 x 0.5 = 24000.5 gives 24001, and 5 x 0.5 = 2.5 gives 3. Four
    // samples are already stretched, while the next test expects three to come back as they were.
    struct Case { int n; double factor; int expected; };
    const Case cases[] { { 48000, 2.0, 96000 }, { 48000, 0.5, 24000 }, { 48001, 0.5, 24001 }, { 48000, 1.0, 48000 },
                         { 1000, 1.5, 1500 }, { 4, 2.0, 8 }, { 5, 0.5, 3 }, { 2047, 2.0, 4094 }, { 3000, 3.7, 11100 },
                         { 44100, std::pow (2.0, 7.0 / 12.0), (int) std::ceil (44100 * std::pow (2.0, 7.0 / 12.0)) } };

    for (const auto& c : cases)
    {
        const auto out = timeStretch (sine (330.0, c.n, 48000.0, 2, 0.5f), c.factor);
        EXPECT_EQ (out.getNumSamples(), c.expected) << c.n << " x " << c.factor;
        EXPECT_EQ (out.getNumChannels(), 2);
        EXPECT_TRUE (allFiniteWithin (out, 0.5f + 1e-4f));
    }
}

TEST (TimeStretch, TinyInputsAndBadFactorsComeBackUnchanged)
{
    struct Case { int n; double factor; };
    const Case cases[] { { 0, 2.0 }, { 1, 2.0 }, { 3, 2.0 }, { 4000, 0.0 }, { 4000, -1.0 },
                         { 4000, std::numeric_limits<double>::quiet_NaN() },
                         { 4000, std::numeric_limits<double>::infinity() } };

    for (const auto& c : cases)
    {
        // The first channel becomes a ramp, so a shift by one sample shows, and it climbs to
        // 39.99, so clamping to full scale would show as well. The second stays silent, which
        // reveals mixed or swapped channels.
        auto in = makeBuffer (2, c.n);
        for (int i = 0; i < c.n; ++i)
            in.setSample (0, i, (float) i * 0.01f);

        const auto out = timeStretch (in, c.factor);
        EXPECT_TRUE (sameContent (out, in)) << c.n << " x " << c.factor;
    }
}

TEST (TimeStretch, SilenceStaysSilentAndAChannellessBufferGivesOneChannel)
{
    const auto silent = timeStretch (makeBuffer (3, 10000), 2.0);
    EXPECT_EQ (silent.getNumChannels(), 3);
    EXPECT_EQ (silent.getNumSamples(), 20000);
    EXPECT_EQ (silent.getMagnitude (0, 20000), 0.0f);

    const auto none = timeStretch (juce::AudioBuffer<float> (0, 5000), 1.5);
    EXPECT_EQ (none.getNumChannels(), 1);
    EXPECT_EQ (none.getNumSamples(), 7500);
    EXPECT_EQ (none.getMagnitude (0, 7500), 0.0f);
}

TEST (TimeStretch, NeverReadsOutsideItsInput)
{
    // The input sits between guard samples of NaN: one read outside it would poison the result.
    for (int n : { 4, 5, 100, 1023, 1024, 1025, 1500, 2047, 2048, 2049, 3000, 10000 })
        for (double factor : { 0.5, 1.0, 2.0, 3.3 })
        {
            const int guard = 4096;
            std::vector<float> left ((size_t) (n + 2 * guard), std::numeric_limits<float>::quiet_NaN());
            // Copied while left is still all NaN, so both channels have guards; after the loop
            // below it would also copy the sine.
            std::vector<float> right (left);
            for (int i = 0; i < n; ++i)
            {
                left[(size_t) (guard + i)] = 0.8f * (float) std::sin (twoPi * 440.0 * i / 44100.0);
                right[(size_t) (guard + i)] = (i % 7) * 0.1f - 0.3f;
            }

            // The buffer refers to this memory without copying it, which is what keeps the guards
            // next to the input. Both vectors must outlive it.
            float* channels[] { left.data() + guard, right.data() + guard };
            const juce::AudioBuffer<float> in (channels, 2, n);

            const auto out = timeStretch (in, factor);
            EXPECT_EQ (out.getNumSamples(), (int) std::ceil (n * factor));
            EXPECT_TRUE (allFiniteWithin (out, 0.8f + 1e-4f)) << n << " x " << factor;
        }
}

TEST (TimeStretch, ShortInputsStillCarryTheirSound)
{
    // A sine of amplitude 0.5 has an RMS of 0.354, so the floor of 0.3 allows some unevenness but
    // no gap.
    const auto in = sine (1000.0, 1500, 44100.0, 1, 0.5f);
    const auto out = timeStretch (in, 2.0);
    ASSERT_EQ (out.getNumSamples(), 3000);
    EXPECT_GT (out.getRMSLevel (0, 0, 1000), 0.3f);
    EXPECT_GT (out.getRMSLevel (0, 1100, 400), 0.3f);   // the second grain, from further into the input
}

TEST (TimeStretch, HalfTimeDoublesTheLengthAndKeepsThePitch)
{
    // Grains may move by only 128 samples to line up, which is less than half a period
    // below about 190 Hz at 48 kHz: low notes come out slightly less exact.
    const std::pair<double, double> cases[] { { 45.0, 0.5 }, { 57.0, 0.15 }, { 64.0, 0.15 }, { 72.0, 0.15 } };

    for (auto [note, tolerance] : cases)
    {
        // Note 45 is 110 Hz, a period of 436 samples at this rate, and half of that (218) is
        // beyond the 128-sample reach. Note 57 has a half period of 109 and so gets the tighter
        // tolerance.
        const double rate = 48000.0;
        auto in = makeBuffer (2, (int) (2.0 * rate));
        addHarmonicTone (in.getWritePointer (0), in.getNumSamples(), 0, in.getNumSamples(), midiToHz (note), rate, 0.5f);
        copyToAllChannels (in);

        const auto out = timeStretch (in, 2.0);
        ASSERT_EQ (out.getNumSamples(), 2 * in.getNumSamples());
        EXPECT_NEAR (measuredNote (out, rate), note, tolerance) << note;

        // The level holds over the whole length: no holes between grains.
        for (int block = 1; block < 7; ++block)
            EXPECT_NEAR (out.getRMSLevel (0, block * 24000, 12000), in.getRMSLevel (0, 24000, 12000), 0.08f) << block;

        // And the melodic transcription of the result is one long note of the same pitch.
        const auto seq = dvk::analysis::audioToMidi (out, rate, false);
        ASSERT_EQ (seq.getNumEvents(), 2) << note;
        EXPECT_EQ (seq.getEventPointer (0)->message.getNoteNumber(), (int) note);
        EXPECT_NEAR (seq.getEventPointer (1)->message.getTimeStamp(), 4.0, 0.1);
    }
}

TEST (TimeStretch, StretchThenResampleShiftsThePitchBySemitones)
{
    const double rate = 44100.0;
    const double note = 62.0;
    auto in = makeBuffer (1, (int) (2.0 * rate));
    addHarmonicTone (in.getWritePointer (0), in.getNumSamples(), 0, in.getNumSamples(), midiToHz (note), rate, 0.5f);

    for (int semitones : { -12, -5, -1, 1, 3, 7, 12 })
    {
        // Stretching by a factor and then reading at the same factor restores the length and
        // leaves the pitch change. For +12 the factor is 2: 88200 samples become 176400, and
        // reading two for each output sample gives 88200 again, an octave higher.
        const double factor = std::pow (2.0, semitones / 12.0);
        const auto stretched = timeStretch (in, factor);
        const auto shifted = resampleBy (stretched, factor, in.getNumSamples());
        EXPECT_NEAR (measuredNote (shifted, rate), note + semitones, 0.2) << semitones;
    }
}

TEST (TimeStretch, EightChannelsKeepTheirOwnContent)
{
    const double rate = 44100.0;
    auto in = makeBuffer (8, (int) rate);
    for (int c = 0; c < 8; ++c)
        addHarmonicTone (in.getWritePointer (c), in.getNumSamples(), 0, in.getNumSamples(), midiToHz (48 + 3 * c), rate, 0.4f);

    const auto out = timeStretch (in, 1.5);
    ASSERT_EQ (out.getNumChannels(), 8);

    for (int c = 0; c < 8; ++c)
    {
        // Taken out alone because measuredNote averages channels. Neighbours are three semitones
        // apart, so a swapped channel misses the 0.3 tolerance.
        juce::AudioBuffer<float> one (1, out.getNumSamples());
        one.copyFrom (0, 0, out, c, 0, out.getNumSamples());
        EXPECT_NEAR (measuredNote (one, rate), 48 + 3 * c, 0.3) << "channel " << c;
    }
}

TEST (TimeStretch, ExtremesStayBoundedAndTenMinutesWork)
{
    // Full-scale noise: the result is a normalised overlap of input samples, never louder.
    auto noise = makeBuffer (2, 50000);
    // Seeded, so a failure repeats. Samples of only -1 and 1 leave no headroom: overlap weights
    // adding up to more than 1 would break the limit.
    juce::Random random (7);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < noise.getNumSamples(); ++i)
            noise.setSample (c, i, random.nextBool() ? 1.0f : -1.0f);
    EXPECT_TRUE (allFiniteWithin (timeStretch (noise, 2.0), 1.0f + 1e-5f));
    EXPECT_TRUE (allFiniteWithin (timeStretch (noise, 0.37), 1.0f + 1e-5f));

    const double rate = 22050.0;
    const auto longTake = sine (220.0, lengthOf (600.0, rate), rate, 1, 0.5f);
    const auto out = timeStretch (longTake, 2.0);
    EXPECT_EQ (out.getNumSamples(), 2 * longTake.getNumSamples());
    // Looks near the end of some 26 million samples, where a read position that had drifted off
    // the input would leave silence.
    EXPECT_GT (out.getRMSLevel (0, out.getNumSamples() - 30000, 20000), 0.3f);
}
