#include "engine/analysis/MonoMix.h"

#include "engine/analysis/Biquad.h"

#include <juce_dsp/juce_dsp.h>

#include <array>
#include <cmath>

namespace dvk::fx
{
    namespace
    {
        /** Filters x in place through a twelfth-order Butterworth low-pass. Each sample goes
            through all six sections before the next is taken: every section does exactly
            what it would in a pass of its own, but the processor works on the six
            recursions at once instead of waiting on one at a time. */
        void lowPassTwelfthOrder (float* x, int length, double cutoff, double sampleRate)
        {
            constexpr int numSections = 6;
            const auto designed = juce::dsp::FilterDesign<float>::designIIRLowpassHighOrderButterworthMethod (
                (float) cutoff, sampleRate, 2 * numSections);
            jassert (designed.size() == numSections);

            std::array<Biquad<float>, numSections> sections {};

            for (int k = 0; k < numSections && k < designed.size(); ++k)
            {
                const float* c = designed[k]->getRawCoefficients();
                sections[(size_t) k] = { c[0], c[1], c[2], c[3], c[4] };
            }

            for (int i = 0; i < length; ++i)
            {
                float v = x[i];
                for (auto& section : sections)
                    v = section.process (v);
                x[i] = v;
            }
        }
    }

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
            lowPassTwelfthOrder (mix.getWritePointer (0), length, 0.38 * targetRate, sourceRate);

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
