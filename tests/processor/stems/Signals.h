/*
 * Builds small audio buffers with known content and measures what a render made of them. The
 * generators fill every channel of a new buffer, and the measurements read one channel over a
 * stretch given in samples. Results are plain amplitudes and hertz, so tests can compare them with
 * the values they asked for.
 */
#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <cmath>

// Test signals and measurements for the stem rendering tests.
namespace dvk::test::signals
{
    // The default rate of the functions that take one; pass the buffer's own rate when it differs,
    // or the frequencies come out scaled.
    constexpr double sr = 48000.0;

    inline juce::AudioBuffer<float> sine (int channels, int length, double hz, float level = 0.5f, double rate = sr)
    {
        juce::AudioBuffer<float> b (channels, length);
        for (int c = 0; c < channels; ++c)
            for (int i = 0; i < length; ++i)
                b.setSample (c, i, level * (float) std::sin (juce::MathConstants<double>::twoPi * hz * i / rate));
        return b;
    }

    // The same seed gives the same samples. Channels draw in turn from one generator, so they
    // differ from each other.
    inline juce::AudioBuffer<float> noise (int channels, int length, float level, int seed)
    {
        juce::Random random (seed);
        juce::AudioBuffer<float> b (channels, length);
        for (int c = 0; c < channels; ++c)
            for (int i = 0; i < length; ++i)
                b.setSample (c, i, level * (2.0f * random.nextFloat() - 1.0f));
        return b;
    }

    inline juce::AudioBuffer<float> impulse (int channels, int length, int at, float level = 1.0f)
    {
        juce::AudioBuffer<float> b (channels, length);
        // A new AudioBuffer's samples are not initialised, so the silence has to be written.
        b.clear();
        for (int c = 0; c < channels; ++c)
            b.setSample (c, at, level);
        return b;
    }

    inline double rms (const juce::AudioBuffer<float>& b, int channel, int start, int length)
    {
        start = juce::jlimit (0, b.getNumSamples(), start);
        // Limited after start, because the room left depends on it: in 100 samples, start 90 and
        // length 20 measure 10.
        length = juce::jlimit (0, b.getNumSamples() - start, length);
        if (length <= 0)
            return 0.0;
        double sum = 0.0;
        for (int i = start; i < start + length; ++i)
            sum += (double) b.getSample (channel, i) * b.getSample (channel, i);
        return std::sqrt (sum / length);
    }

    inline double rms (const juce::AudioBuffer<float>& b, int channel = 0)
    {
        return rms (b, channel, 0, b.getNumSamples());
    }

    inline double peak (const juce::AudioBuffer<float>& b, int channel, int start, int length)
    {
        double p = 0.0;
        // Only the end is limited to the buffer; start must not be negative.
        for (int i = start; i < juce::jmin (b.getNumSamples(), start + length); ++i)
            p = juce::jmax (p, (double) std::abs (b.getSample (channel, i)));
        return p;
    }

    /** Frequency from rising zero crossings over a stretch of a channel. */
    inline double zeroCrossingFrequency (const juce::AudioBuffer<float>& b, int channel, int start, int length, double rate = sr)
    {
        auto* x = b.getReadPointer (channel);
        int first = -1, last = -1, count = 0;
        for (int i = start + 1; i < start + length && i < b.getNumSamples(); ++i)
        {
            // Strict on one side only, so a sample of exactly zero is counted once.
            if (x[i - 1] < 0.0f && x[i] >= 0.0f)
            {
                if (first < 0) first = i;
                last = i;
                ++count;
            }
        }
        if (count < 2)
            return 0.0;
        // Crossings enclose one period fewer than their count: at 48, 96 and 144 that is 2 * 48000
        // / 96 = 1000 Hz.
        return (count - 1) * rate / (last - first);
    }

    /** Level of one frequency (Goertzel), as the amplitude of a sine at that frequency. */
    inline double levelAt (const juce::AudioBuffer<float>& b, int channel, int start, int length, double hz, double rate = sr)
    {
        auto* x = b.getReadPointer (channel);
        const double w = juce::MathConstants<double>::twoPi * hz / rate;
        const double coeff = 2.0 * std::cos (w);
        double s1 = 0.0, s2 = 0.0;
        // Nothing is limited here: the whole stretch must lie inside the buffer.
        for (int i = start; i < start + length; ++i)
        {
            const double s0 = x[i] + coeff * s1 - s2;
            s2 = s1;
            s1 = s0;
        }
        const double power = s1 * s1 + s2 * s2 - coeff * s1 * s2;
        // A sine of 0.5 over 4800 samples (whole periods) has magnitude 1200, and 2 * 1200 / 4800
        // gives 0.5 back. Rounding can push the power just below zero, hence the jmax.
        return 2.0 * std::sqrt (juce::jmax (0.0, power)) / length;
    }

    inline bool identical (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b)
    {
        // Must come first, as memcmp reads a's length from both buffers. The comparison is by
        // bits, so 0.0 and -0.0 differ.
        if (a.getNumChannels() != b.getNumChannels() || a.getNumSamples() != b.getNumSamples())
            return false;
        for (int c = 0; c < a.getNumChannels(); ++c)
            if (std::memcmp (a.getReadPointer (c), b.getReadPointer (c), sizeof (float) * (size_t) a.getNumSamples()) != 0)
                return false;
        return true;
    }
}
