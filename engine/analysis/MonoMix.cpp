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
                juce::dsp::IIR::Filter<float> section (coefficients);
                section.reset();
                for (int i = 0; i < length; ++i)
                    x[i] = section.processSample (x[i]);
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
