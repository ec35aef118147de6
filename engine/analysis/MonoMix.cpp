#include "engine/analysis/MonoMix.h"

#include <cmath>

namespace dvk::fx
{
    juce::AudioBuffer<float> mixToMonoResampled (const juce::AudioBuffer<float>& in,
                                                 double sourceRate, double targetRate)
    {
        const int length = in.getNumSamples();
        const int channels = in.getNumChannels();

        juce::AudioBuffer<float> mix (1, length);
        mix.clear();

        if (length <= 0)
            return mix;

        for (int c = 0; c < channels; ++c)
            mix.addFrom (0, 0, in, c, 0, length);

        if (channels > 1)
            mix.applyGain (1.0f / (float) channels);

        if (! (std::isfinite (sourceRate) && std::isfinite (targetRate))
            || targetRate <= 0.0 || sourceRate <= targetRate)
            return mix;

        const double ratio = sourceRate / targetRate;
        const int outLength = (int) std::floor ((double) length / ratio);

        juce::AudioBuffer<float> out (1, outLength);
        out.clear();

        if (outLength > 0)
        {
            juce::LagrangeInterpolator interpolator;
            interpolator.reset();
            interpolator.process (ratio, mix.getReadPointer (0), out.getWritePointer (0),
                                  outLength, length, 0);
        }

        return out;
    }
}
