#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <cmath>

/*  Test signals every suite makes the same way. Each generator takes what the signal is
    first (its frequency, seed or position), then its length in samples, the sample rate
    where it matters, the channel count and the level; every channel carries the same
    signal unless said otherwise. */
namespace dvk::test::signals
{
    inline constexpr double twoPi = 6.283185307179586;

    inline double midiToHz (double note)   { return 440.0 * std::pow (2.0, (note - 69.0) / 12.0); }

    /** Samples in the given seconds at the rate, rounded to the nearest. */
    inline int lengthOf (double seconds, double rate)   { return (int) std::lround (seconds * rate); }

    /** A sine starting at phase startPhase; channel c starts channelPhase x c radians
        further on, which tells the channels apart where a test needs that. */
    inline juce::AudioBuffer<float> sine (double hz, int samples, double rate, int channels = 1, float level = 0.5f,
                                          double channelPhase = 0.0, double startPhase = 0.0)
    {
        juce::AudioBuffer<float> b (channels, samples);
        for (int c = 0; c < channels; ++c)
            for (int i = 0; i < samples; ++i)
                b.setSample (c, i, level * (float) std::sin (twoPi * hz * i / rate + (startPhase + channelPhase * c)));
        return b;
    }

    /** White noise between -level and level from juce::Random (seed), channel after channel. */
    inline juce::AudioBuffer<float> noise (int seed, int samples, int channels = 1, float level = 0.5f)
    {
        juce::Random random (seed);
        juce::AudioBuffer<float> b (channels, samples);
        for (int c = 0; c < channels; ++c)
            for (int i = 0; i < samples; ++i)
                b.setSample (c, i, level * (2.0f * random.nextFloat() - 1.0f));
        return b;
    }

    /** Silence with one sample of the level at position at, on every channel or on
        onlyChannel alone. */
    inline juce::AudioBuffer<float> impulse (int at, int samples, int channels = 1, float level = 1.0f, int onlyChannel = -1)
    {
        juce::AudioBuffer<float> b (channels, samples);
        b.clear();
        if (at >= 0 && at < samples)
            for (int c = 0; c < channels; ++c)
                if (onlyChannel < 0 || c == onlyChannel)
                    b.setSample (c, at, level);
        return b;
    }

    /** A click track: a burst of clickLength samples of a sine of clickHz every spacing
        seconds (the first after one spacing), each burst whole inside the buffer. */
    inline juce::AudioBuffer<float> clicks (double spacing, int samples, double rate, int channels = 1, float level = 0.8f,
                                            double clickHz = 1500.0, int clickLength = 48)
    {
        juce::AudioBuffer<float> b (channels, samples);
        b.clear();
        for (double t = spacing; t * rate + clickLength < samples; t += spacing)
        {
            const int start = (int) std::lround (t * rate);
            for (int c = 0; c < channels; ++c)
                for (int i = 0; i < clickLength; ++i)
                    b.setSample (c, start + i, level * (float) std::sin (twoPi * clickHz * i / rate));
        }
        return b;
    }
}
