#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <algorithm>
#include <cmath>
#include <cstring>

/*  Measures of audio every suite takes the same way. Ranges are (start, length) and are
    cut to the buffer; an empty range measures 0. */
namespace dvk::test::measures
{
    inline float rms (const float* x, int start, int length)
    {
        double sum = 0.0;
        for (int i = start; i < start + length; ++i)
            sum += (double) x[i] * x[i];
        return length > 0 ? (float) std::sqrt (sum / length) : 0.0f;
    }

    inline float peak (const float* x, int start, int length)
    {
        float p = 0.0f;
        for (int i = start; i < start + length; ++i)
            p = std::max (p, std::abs (x[i]));
        return p;
    }

    /** Clamps (start, length) to a buffer of the given length. */
    inline void clampRange (int bufferLength, int& start, int& length)
    {
        start = juce::jlimit (0, bufferLength, start);
        length = juce::jlimit (0, bufferLength - start, length);
    }

    inline double rms (const juce::AudioBuffer<float>& b, int channel, int start, int length)
    {
        clampRange (b.getNumSamples(), start, length);
        return length > 0 ? (double) rms (b.getReadPointer (channel), start, length) : 0.0;
    }

    inline double rms (const juce::AudioBuffer<float>& b, int channel)
    {
        return rms (b, channel, 0, b.getNumSamples());
    }

    /** Over every channel of the range. */
    inline double rmsOfAll (const juce::AudioBuffer<float>& b, int start, int length)
    {
        clampRange (b.getNumSamples(), start, length);
        double sum = 0.0;
        for (int c = 0; c < b.getNumChannels(); ++c)
            for (int i = start; i < start + length; ++i)
                sum += (double) b.getSample (c, i) * b.getSample (c, i);
        return std::sqrt (sum / juce::jmax (1, b.getNumChannels() * length));
    }

    /** Over every channel of the whole buffer. */
    inline double rms (const juce::AudioBuffer<float>& b)
    {
        return rmsOfAll (b, 0, b.getNumSamples());
    }

    inline double peak (const juce::AudioBuffer<float>& b, int channel, int start, int length)
    {
        clampRange (b.getNumSamples(), start, length);
        return (double) peak (b.getReadPointer (channel), start, length);
    }

    /** The largest magnitude on any channel over the range. */
    inline double peakOfAll (const juce::AudioBuffer<float>& b, int start, int length)
    {
        double p = 0.0;
        for (int c = 0; c < b.getNumChannels(); ++c)
            p = std::max (p, peak (b, c, start, length));
        return p;
    }

    /** No NaN and no infinity anywhere in the buffer. */
    inline bool allFinite (const juce::AudioBuffer<float>& b)
    {
        for (int c = 0; c < b.getNumChannels(); ++c)
            for (int i = 0; i < b.getNumSamples(); ++i)
                if (! std::isfinite (b.getSample (c, i)))
                    return false;
        return true;
    }

    /** Same shape and the same bits in every sample. */
    inline bool identical (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b)
    {
        if (a.getNumChannels() != b.getNumChannels() || a.getNumSamples() != b.getNumSamples())
            return false;
        for (int c = 0; c < a.getNumChannels(); ++c)
            if (std::memcmp (a.getReadPointer (c), b.getReadPointer (c), sizeof (float) * (size_t) a.getNumSamples()) != 0)
                return false;
        return true;
    }

    /** The largest difference between two buffers of the same shape; 1e9 when their shapes differ. */
    inline float maxDifference (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b)
    {
        if (a.getNumChannels() != b.getNumChannels() || a.getNumSamples() != b.getNumSamples())
            return 1.0e9f;
        float worst = 0.0f;
        for (int c = 0; c < a.getNumChannels(); ++c)
            for (int i = 0; i < a.getNumSamples(); ++i)
                worst = juce::jmax (worst, std::abs (a.getSample (c, i) - b.getSample (c, i)));
        return worst;
    }
}
