/*
 * Changes a buffer's sample rate by interpolating each channel from a zero-padded copy into a new
 * buffer, which replaces the caller's once the last channel is done.
 */
#include "processor/stems/Resample.h"

#include <cmath>
#include <limits>
#include <new>

namespace dvk::audio
{
    void resampleBuffer (juce::AudioBuffer<float>& buffer, double fromRate, double toRate)
    {
        const int n = buffer.getNumSamples();
        const int channels = buffer.getNumChannels();

        if (! (fromRate > 0.0) || ! (toRate > 0.0) || ! std::isfinite (fromRate) || ! std::isfinite (toRate)
            || std::abs (fromRate - toRate) < 1.0 || n < 1 || channels < 1)
            return;

        // Input samples taken per output sample: from 96000 to 48000 Hz it is 2, so 1000 samples
        // become 500 and the padded input is 1000 + 2 + 4 = 1006 long.
        const double ratio = fromRate / toRate;
        const double wanted = std::ceil ((double) n / ratio);
        const double padded = (double) n + std::ceil (ratio) + 4.0;
        constexpr double limit = (double) std::numeric_limits<int>::max();

        // Tested as doubles, since casting a value beyond int's range is undefined.
        if (wanted > limit || padded > limit)
            return;

        const int newLength = juce::jmax (1, (int) wanted);

        try
        {
            juce::AudioBuffer<float> input (channels, (int) padded);
            input.clear();
            for (int c = 0; c < channels; ++c)
                input.copyFrom (c, 0, buffer, c, 0, n);

            juce::AudioBuffer<float> output (channels, newLength);
            for (int c = 0; c < channels; ++c)
            {
                // A new interpolator per channel, so no channel starts with the last samples of
                // another.
                juce::LagrangeInterpolator interpolator;
                interpolator.process (ratio, input.getReadPointer (c), output.getWritePointer (c), newLength);
            }

            buffer = std::move (output);
        }
        catch (const std::bad_alloc&)
        {
            // Too large to convert: the buffer stays as it was.
        }
    }
}
