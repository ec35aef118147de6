#pragma once

#include "support/Measures.h"
#include "support/Signals.h"

#include <cmath>

// The stem rendering tests' rate and the pitch and level measures they take.
namespace dvk::test::signals
{
    constexpr double sr = 48000.0;
}

namespace dvk::test::measures
{
    /** Frequency from rising zero crossings over a stretch of a channel. */
    inline double zeroCrossingFrequency (const juce::AudioBuffer<float>& b, int channel, int start, int length, double rate = 48000.0)
    {
        auto* x = b.getReadPointer (channel);
        int first = -1, last = -1, count = 0;
        for (int i = start + 1; i < start + length && i < b.getNumSamples(); ++i)
        {
            if (x[i - 1] < 0.0f && x[i] >= 0.0f)
            {
                if (first < 0) first = i;
                last = i;
                ++count;
            }
        }
        if (count < 2)
            return 0.0;
        return (count - 1) * rate / (last - first);
    }

    /** Level of one frequency (Goertzel), as the amplitude of a sine at that frequency. */
    inline double levelAt (const juce::AudioBuffer<float>& b, int channel, int start, int length, double hz, double rate = 48000.0)
    {
        auto* x = b.getReadPointer (channel);
        const double w = juce::MathConstants<double>::twoPi * hz / rate;
        const double coeff = 2.0 * std::cos (w);
        double s1 = 0.0, s2 = 0.0;
        for (int i = start; i < start + length; ++i)
        {
            const double s0 = x[i] + coeff * s1 - s2;
            s2 = s1;
            s1 = s0;
        }
        const double power = s1 * s1 + s2 * s2 - coeff * s1 * s2;
        return 2.0 * std::sqrt (juce::jmax (0.0, power)) / length;
    }
}
