#include "engine/analysis/MonoMix.h"

#include <juce_dsp/juce_dsp.h>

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

        // What lies above the new Nyquist frequency would fold back down into the analysed
        // band: a twelfth-order low-pass at 0.38 x the target rate takes it out first.
        if (ratio > 1.0 + 1.0e-9)
        {
            auto sections = juce::dsp::FilterDesign<float>::designIIRLowpassHighOrderButterworthMethod (
                (float) (0.38 * targetRate), sourceRate, 12);
            float* x = mix.getWritePointer (0);

            for (auto& coefficients : sections)
            {
                // The framework's normalised biquad terms b0 b1 b2 a1 a2, run in transposed
                // direct form in a plain loop.
                const float* c = coefficients->getRawCoefficients();
                const float b0 = c[0], b1 = c[1], b2 = c[2], a1 = c[3], a2 = c[4];
                float s1 = 0.0f, s2 = 0.0f;

                for (int i = 0; i < length; ++i)
                {
                    const float in = x[i];
                    const float out = b0 * in + s1;
                    s1 = b1 * in - a1 * out + s2;
                    s2 = b2 * in - a2 * out;
                    x[i] = out;
                }
            }
        }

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
