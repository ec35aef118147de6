#pragma once

#include <juce_core/juce_core.h>

#include <algorithm>
#include <vector>

namespace dvk
{
    /** How a FractionalDelay reads between the stored samples. */
    enum class DelayInterpolation
    {
        linear,
        lagrange3rd
    };

    /** A delay line of one or more channels read at a fractional delay that may change at
        every sample. It keeps the framework's DelayLine layout and arithmetic (the ring runs
        backwards, the same interpolation in the same order), so it gives that line's samples
        exactly; it steps its ring with a compare instead of a division per sample and is read
        inline.

        Threads: the constructor, setMaximumDelayInSamples and prepare allocate (host thread);
        reset, pushSample and popSample belong to the audio thread. */
    template <DelayInterpolation interpolation>
    class FractionalDelay
    {
    public:
        explicit FractionalDelay (int maximumDelayInSamples = 0) { setMaximumDelayInSamples (maximumDelayInSamples); }

        /** Room for delays of up to this many samples (at least 3); clears the line. */
        void setMaximumDelayInSamples (int maximumDelayInSamples)
        {
            totalSize = juce::jmax (4, maximumDelayInSamples + 1);
            allocate();
        }

        int getMaximumDelayInSamples() const noexcept { return totalSize - 1; }

        /** Sizes the line for a number of channels (at least one); clears it. */
        void prepare (int numberOfChannels)
        {
            numChannels = juce::jmax (1, numberOfChannels);
            allocate();
        }

        void reset() noexcept
        {
            std::fill (samples.begin(), samples.end(), 0.0f);
            std::fill (writePos.begin(), writePos.end(), 0);
            std::fill (readPos.begin(), readPos.end(), 0);
        }

        void pushSample (int channel, float sample) noexcept
        {
            auto& position = writePos[(size_t) channel];
            samples[(size_t) (channel * totalSize + position)] = sample;
            position = position > 0 ? position - 1 : totalSize - 1;
        }

        /** Where one read falls between the stored samples and, for the third-order line,
            its four weights: worked out once for a delay, it serves every channel read at
            that delay. */
        struct Tap
        {
            int whole = 0;
            float fraction = 0.0f;
            float c1 = 0.0f, c2 = 0.0f, c3 = 0.0f, c4 = 0.0f;
        };

        /** The tap for delayInSamples, limited to 0 .. the maximum. */
        Tap tapFor (float delayInSamples) const noexcept
        {
            // Limited below first, so that the cast is the floor (and a value that is not a
            // number reads the newest sample).
            const float delay = delayInSamples >= 0.0f ? juce::jmin (delayInSamples, (float) (totalSize - 1)) : 0.0f;
            Tap tap;
            tap.whole = (int) delay;
            tap.fraction = delay - (float) tap.whole;

            if constexpr (interpolation == DelayInterpolation::lagrange3rd)
            {
                if (tap.whole >= 1)
                {
                    tap.fraction++;
                    tap.whole--;
                }

                const float d1 = tap.fraction - 1.f;
                const float d2 = tap.fraction - 2.f;
                const float d3 = tap.fraction - 3.f;

                tap.c1 = -d1 * d2 * d3 / 6.f;
                tap.c2 = d2 * d3 * 0.5f;
                tap.c3 = -d1 * d3 * 0.5f;
                tap.c4 = d1 * d2 / 6.f;
            }

            return tap;
        }

        /** The sample delayInSamples (limited to 0 .. the maximum) behind the newest one
            pushed; the channel's read position then moves on by one. */
        float popSample (int channel, float delayInSamples) noexcept { return popSample (channel, tapFor (delayInSamples)); }

        /** The same read at a tap made by tapFor. */
        float popSample (int channel, const Tap& tap) noexcept
        {
            auto& position = readPos[(size_t) channel];
            const float* data = samples.data() + (size_t) (channel * totalSize);
            float result;

            if constexpr (interpolation == DelayInterpolation::lagrange3rd)
            {
                int index1 = position + tap.whole;
                int index2 = index1 + 1;
                int index3 = index2 + 1;
                int index4 = index3 + 1;

                if (index4 >= totalSize)
                {
                    index1 %= totalSize;
                    index2 %= totalSize;
                    index3 %= totalSize;
                    index4 %= totalSize;
                }

                const float value1 = data[index1];
                const float value2 = data[index2];
                const float value3 = data[index3];
                const float value4 = data[index4];

                result = value1 * tap.c1 + tap.fraction * (value2 * tap.c2 + value3 * tap.c3 + value4 * tap.c4);
            }
            else
            {
                int index1 = position + tap.whole;
                int index2 = index1 + 1;

                if (index2 >= totalSize)
                {
                    index1 %= totalSize;
                    index2 %= totalSize;
                }

                const float value1 = data[index1];
                const float value2 = data[index2];
                result = value1 + tap.fraction * (value2 - value1);
            }

            position = position > 0 ? position - 1 : totalSize - 1;
            return result;
        }

    private:
        void allocate()
        {
            samples.assign ((size_t) (numChannels * totalSize), 0.0f);
            writePos.assign ((size_t) numChannels, 0);
            readPos.assign ((size_t) numChannels, 0);
        }

        int totalSize = 4, numChannels = 1;
        std::vector<float> samples;   // channel after channel, totalSize each
        std::vector<int> writePos, readPos;
    };
}
