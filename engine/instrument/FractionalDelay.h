#pragma once

#include <juce_core/juce_core.h>

#include <algorithm>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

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

        /** taps[i] = tapFor (delays[i]) for a run of delays, the same to the bit: for the
            third-order line four at a time, where the weights' divisions cost most. */
        void tapsFor (const float* delays, Tap* taps, int count) const noexcept
        {
            int i = 0;
#if defined(__SSE2__)
            if constexpr (interpolation == DelayInterpolation::lagrange3rd)
            {
                const __m128 top = _mm_set1_ps ((float) (totalSize - 1)), zero = _mm_setzero_ps();
                const __m128 one = _mm_set1_ps (1.0f), two = _mm_set1_ps (2.0f), three = _mm_set1_ps (3.0f);
                const __m128 half = _mm_set1_ps (0.5f), sixth = _mm_set1_ps (6.0f), sign = _mm_set1_ps (-0.0f);
                alignas (16) int whole[4];
                alignas (16) float fraction[4], c1[4], c2[4], c3[4], c4[4];

                for (; i + 4 <= count; i += 4)
                {
                    // Limited below first, so that the truncation is the floor (and a value
                    // that is not a number counts as 0).
                    const __m128 x = _mm_loadu_ps (delays + i);
                    const __m128 delay = _mm_and_ps (_mm_cmpge_ps (x, zero), _mm_min_ps (x, top));
                    __m128i w = _mm_cvttps_epi32 (delay);
                    __m128 f = _mm_sub_ps (delay, _mm_cvtepi32_ps (w));

                    // From a whole delay of 1 on, the read starts one sample earlier.
                    const __m128i laterBits = _mm_cmpgt_epi32 (w, _mm_setzero_si128());
                    const __m128 later = _mm_castsi128_ps (laterBits);
                    f = _mm_or_ps (_mm_and_ps (later, _mm_add_ps (f, one)), _mm_andnot_ps (later, f));
                    w = _mm_add_epi32 (w, laterBits);

                    const __m128 d1 = _mm_sub_ps (f, one), d2 = _mm_sub_ps (f, two), d3 = _mm_sub_ps (f, three);
                    const __m128 minusD1 = _mm_xor_ps (d1, sign);

                    _mm_store_si128 ((__m128i*) whole, w);
                    _mm_store_ps (fraction, f);
                    _mm_store_ps (c1, _mm_div_ps (_mm_mul_ps (_mm_mul_ps (minusD1, d2), d3), sixth));
                    _mm_store_ps (c2, _mm_mul_ps (_mm_mul_ps (d2, d3), half));
                    _mm_store_ps (c3, _mm_mul_ps (_mm_mul_ps (minusD1, d3), half));
                    _mm_store_ps (c4, _mm_div_ps (_mm_mul_ps (d1, d2), sixth));

                    for (int k = 0; k < 4; ++k)
                        taps[i + k] = { whole[k], fraction[k], c1[k], c2[k], c3[k], c4[k] };
                }
            }
#endif
            for (; i < count; ++i)
                taps[i] = tapFor (delays[i]);
        }

        /** The sample delayInSamples (limited to 0 .. the maximum) behind the newest one
            pushed; the channel's read position then moves on by one. */
        float popSample (int channel, float delayInSamples) noexcept { return popSample (channel, tapFor (delayInSamples)); }

        /** The same read at a tap made by tapFor. */
        float popSample (int channel, const Tap& tap) noexcept
        {
            auto& position = readPos[(size_t) channel];
            const float result = read (samples.data() + (size_t) (channel * totalSize), position, tap);
            position = position > 0 ? position - 1 : totalSize - 1;
            return result;
        }

        /** One channel's ring and positions held in locals for a run of samples: its pushes
            and reads are pushSample's and popSample's, without a trip through memory for the
            positions at every sample. The positions go back to the line when it ends; the
            line must not be used otherwise meanwhile. */
        class Run
        {
        public:
            Run (FractionalDelay& lineToUse, int channelToUse) noexcept
                : line (lineToUse), channel ((size_t) channelToUse),
                  data (line.samples.data() + (size_t) channelToUse * (size_t) line.totalSize),
                  size (line.totalSize), writeAt (line.writePos[channel]), readAt (line.readPos[channel]) {}

            ~Run()
            {
                line.writePos[channel] = writeAt;
                line.readPos[channel] = readAt;
            }

            void push (float sample) noexcept
            {
                data[writeAt] = sample;
                writeAt = writeAt > 0 ? writeAt - 1 : size - 1;
            }

            float pop (const Tap& tap) noexcept
            {
                const float result = FractionalDelay::read (data, size, readAt, tap);
                readAt = readAt > 0 ? readAt - 1 : size - 1;
                return result;
            }

            /** count reads at one tap, as count calls of pop would give them with pushes
                between: the tap must reach past the samples those pushes would write
                (tap.whole >= count), so that every read is of a sample already there. Four
                reads at a time where they do not cross the ring's end. */
            void popRun (const Tap& tap, float* out, int count) noexcept
            {
                jassert (tap.whole >= count);
                int i = 0;
#if defined(__SSE2__)
                if constexpr (interpolation == DelayInterpolation::linear)
                {
                    const __m128 fraction = _mm_set1_ps (tap.fraction);

                    for (; i + 4 <= count; i += 4)
                    {
                        // The four reads' first points run down from `top`, their second
                        // points one above each: in one go when none of them crosses the
                        // ring's end.
                        int top = readAt + tap.whole;
                        top = top >= size ? top - size : top;

                        if (top < 3 || top + 1 >= size)
                        {
                            for (int k = 0; k < 4; ++k)
                                out[i + k] = pop (tap);
                            continue;
                        }

                        const __m128 below = _mm_loadu_ps (data + top - 3), above = _mm_loadu_ps (data + top - 2);
                        const __m128 first = _mm_shuffle_ps (below, below, _MM_SHUFFLE (0, 1, 2, 3));
                        const __m128 second = _mm_shuffle_ps (above, above, _MM_SHUFFLE (0, 1, 2, 3));
                        _mm_storeu_ps (out + i, _mm_add_ps (first, _mm_mul_ps (fraction, _mm_sub_ps (second, first))));
                        readAt = readAt >= 4 ? readAt - 4 : readAt - 4 + size;
                    }
                }
#endif
                for (; i < count; ++i)
                    out[i] = pop (tap);
            }

        private:
            FractionalDelay& line;
            const size_t channel;
            float* const data;
            const int size;
            int writeAt, readAt;

            JUCE_DECLARE_NON_COPYABLE (Run)
        };

    private:
        float read (const float* data, int position, const Tap& tap) const noexcept { return read (data, totalSize, position, tap); }

        /** The interpolated read at a tap from a channel's ring of `size` samples, the oldest
            of them `position` on. Every index is below 2 x size (the position and the whole
            part are each below size) but the last four-point one, which can reach it. */
        static float read (const float* data, int size, int position, const Tap& tap) noexcept
        {
            const auto wrap = [size] (int index) noexcept { return index >= size ? index - size : index; };

            if constexpr (interpolation == DelayInterpolation::lagrange3rd)
            {
                int index1 = position + tap.whole;
                int index2 = index1 + 1;
                int index3 = index2 + 1;
                int index4 = index3 + 1;

                if (index4 >= size)
                {
                    index1 = wrap (index1);
                    index2 = wrap (index2);
                    index3 = wrap (index3);
                    index4 = wrap (wrap (index4));
                }

                const float value1 = data[index1];
                const float value2 = data[index2];
                const float value3 = data[index3];
                const float value4 = data[index4];

                return value1 * tap.c1 + tap.fraction * (value2 * tap.c2 + value3 * tap.c3 + value4 * tap.c4);
            }
            else
            {
                int index1 = position + tap.whole;
                int index2 = index1 + 1;

                if (index2 >= size)
                {
                    index1 = wrap (index1);
                    index2 = wrap (index2);
                }

                const float value1 = data[index1];
                const float value2 = data[index2];
                return value1 + tap.fraction * (value2 - value1);
            }
        }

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
