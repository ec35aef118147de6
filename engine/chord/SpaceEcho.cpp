#include "engine/chord/SpaceEcho.h"

#include "platform/CacheLines.h"

#include <algorithm>
#include <cmath>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace dvk::dna
{
    namespace
    {
        /** std::floor for the read positions (well inside the int range), without the library
            call that std::floor costs on the processors' baseline instruction set. */
        inline float floorOf (float x) noexcept
        {
            const float whole = (float) (int) x;
            return whole > x ? whole - 1.0f : whole;
        }

        /** Both rings read at one position behind the write, between samples by straight
            lines, the ring's last sample followed by its first. */
        inline void readRings (const float* ringLeft, const float* ringRight, int mask, float readPosition,
                               float& readLeft, float& readRight) noexcept
        {
            const float floorPosition = floorOf (readPosition);
            const float fraction = readPosition - floorPosition;
            const int index = ((int) floorPosition) & mask;
            const int next = (index + 1) & mask;
            readLeft = ringLeft[index] + (ringLeft[next] - ringLeft[index]) * fraction;
            readRight = ringRight[index] + (ringRight[next] - ringRight[index]) * fraction;
        }
    }

    void SpaceEcho::prepare (double newSampleRate)
    {
        sampleRate = newSampleRate > 0.0 && std::isfinite (newSampleRate) ? newSampleRate : 44100.0;

        ringSize = 1;
        while ((double) ringSize < 4.0 * sampleRate)
            ringSize <<= 1;

        delayLeft.assign ((size_t) ringSize, 0.0f);
        delayRight.assign ((size_t) ringSize, 0.0f);

        writeIndex = 0;
        toneLeft = toneRight = 0.0f;
        currentDelay = -1.0f;
        smoothing = (float) std::exp (-1.0 / (0.05 * sampleRate));
    }

    void SpaceEcho::process (float* left, float* right, int numSamples, const Settings& settings) noexcept
    {
        if (numSamples < 1 || ringSize <= 0)
            return;

        const float target = (float) juce::jlimit (0.005 * sampleRate, (double) ringSize - 4.0,
                                                   settings.delaySeconds * sampleRate);
        if (currentDelay < 0.0f)
            currentDelay = target;

        // Settled: every step leaves the delay as it is. A run reads its ring at least a run
        // behind where it writes, so its reads never see its own writes.
        const bool settled = glide (currentDelay, target) == currentDelay;
#if defined(__SSE2__)
        if (settled && currentDelay > (float) (piece + 2))
            processSettled (left, right, numSamples, settings);
        else
#endif
            processGliding (left, right, numSamples, target, settings);

        juce::ignoreUnused (settled);
        prefetchNextBlock (numSamples);
    }

    /** Asks for the lines the next block of the same length reads and writes. The rings are
        far larger than the cache and the rest of the audio callback runs between two blocks:
        left to themselves, a small block's few loads and stores would each wait on memory. */
    void SpaceEcho::prefetchNextBlock (int numSamples) const noexcept
    {
        constexpr int floatsPerLine = 16;
        const int mask = ringSize - 1;
        const int behind = (int) currentDelay + 1;
        const int last = juce::jmin (numSamples, 4 * piece);

        for (int k = 0; k <= last; k += floatsPerLine)
        {
            const int write = (writeIndex + k) & mask, read = (writeIndex + k - behind) & mask;
            requestCacheLine (delayLeft.data() + write);
            requestCacheLine (delayRight.data() + write);
            requestCacheLine (delayLeft.data() + read);
            requestCacheLine (delayRight.data() + read);
        }
    }

    void SpaceEcho::processGliding (float* left, float* right, int numSamples, float target, const Settings& settings) noexcept
    {
        const int mask = ringSize - 1;
        const float tone = settings.tone, feedback = settings.feedback, level = settings.level;
        float* const ringLeft = delayLeft.data();
        float* const ringRight = delayRight.data();
        float delay = currentDelay, filteredLeft = toneLeft, filteredRight = toneRight;
        int write = writeIndex;

        for (int i = 0; i < numSamples; ++i)
        {
            delay = glide (delay, target);

            float readLeft, readRight;
            readRings (ringLeft, ringRight, mask, (float) write - delay, readLeft, readRight);

            filteredLeft += (readLeft - filteredLeft) * tone;
            filteredRight += (readRight - filteredRight) * tone;

            const float inL = left[i];
            const float inR = right != nullptr ? right[i] : inL;

            // Each side feeds back the other's echo: the repeats cross over.
            ringLeft[write] = inL + filteredRight * feedback;
            ringRight[write] = inR + filteredLeft * feedback;

            left[i] = inL + level * filteredLeft;
            if (right != nullptr)
                right[i] = inR + level * filteredRight;

            write = (write + 1) & mask;
        }

        currentDelay = delay;
        toneLeft = filteredLeft;
        toneRight = filteredRight;
        writeIndex = write;
    }

    /** The same steps with the delay standing still. First the run's ring reads, four samples
        at a time; then, one sample after the other, the tone filters of both sides in the two
        lanes of one register, the writes back into the rings and the output. */
    void SpaceEcho::processSettled (float* left, float* right, int numSamples, const Settings& settings) noexcept
    {
#if defined(__SSE2__)
        const int mask = ringSize - 1;
        const float delay = currentDelay;
        float* const ringLeft = delayLeft.data();
        float* const ringRight = delayRight.data();

        const __m128i maskV = _mm_set1_epi32 (mask), steps = _mm_setr_epi32 (0, 1, 2, 3);
        const __m128 delayV = _mm_set1_ps (delay), oneV = _mm_set1_ps (1.0f);
        const __m128 toneV = _mm_set1_ps (settings.tone), feedbackV = _mm_set1_ps (settings.feedback),
                     levelV = _mm_set1_ps (settings.level);

        // Lane 0 the left side, lane 1 the right.
        __m128 filtered = _mm_setr_ps (toneLeft, toneRight, 0.0f, 0.0f);
        const auto swapSides = [] (__m128 x) { return _mm_shuffle_ps (x, x, _MM_SHUFFLE (3, 2, 0, 1)); };
        const auto loadPair = [] (const float* p) { return _mm_castsi128_ps (_mm_loadl_epi64 ((const __m128i*) p)); };

        alignas (16) float reads[2 * piece];   // left and right read of each sample, side by side
        float unused[piece];                   // where a mono run's right side goes
        int write = writeIndex;

        for (int start = 0; start < numSamples;)
        {
            const int count = std::min (piece, numSamples - start);
            int i = 0;

            for (; i + 4 <= count; i += 4)
            {
                const __m128i position = _mm_and_si128 (_mm_add_epi32 (_mm_set1_epi32 (write + i), steps), maskV);
                const __m128 readPosition = _mm_sub_ps (_mm_cvtepi32_ps (position), delayV);
                const __m128 whole = _mm_cvtepi32_ps (_mm_cvttps_epi32 (readPosition));
                const __m128 floorPosition = _mm_sub_ps (whole, _mm_and_ps (_mm_cmpgt_ps (whole, readPosition), oneV));
                const __m128 fraction = _mm_sub_ps (readPosition, floorPosition);
                const __m128i indexV = _mm_and_si128 (_mm_cvttps_epi32 (floorPosition), maskV);

                alignas (16) int index[4];
                _mm_store_si128 ((__m128i*) index, indexV);

                __m128 left0, left1, right0, right1;
                if (_mm_movemask_epi8 (_mm_cmpeq_epi32 (indexV, maskV)) == 0)
                {
                    // Each sample's two neighbours are side by side in the ring: one load each.
                    const __m128 l01 = _mm_movelh_ps (loadPair (ringLeft + index[0]), loadPair (ringLeft + index[1]));
                    const __m128 l23 = _mm_movelh_ps (loadPair (ringLeft + index[2]), loadPair (ringLeft + index[3]));
                    const __m128 r01 = _mm_movelh_ps (loadPair (ringRight + index[0]), loadPair (ringRight + index[1]));
                    const __m128 r23 = _mm_movelh_ps (loadPair (ringRight + index[2]), loadPair (ringRight + index[3]));
                    left0 = _mm_shuffle_ps (l01, l23, _MM_SHUFFLE (2, 0, 2, 0));
                    left1 = _mm_shuffle_ps (l01, l23, _MM_SHUFFLE (3, 1, 3, 1));
                    right0 = _mm_shuffle_ps (r01, r23, _MM_SHUFFLE (2, 0, 2, 0));
                    right1 = _mm_shuffle_ps (r01, r23, _MM_SHUFFLE (3, 1, 3, 1));
                }
                else
                {
                    // One of them reads the ring's last sample, whose neighbour is its first.
                    int next[4];
                    for (int k = 0; k < 4; ++k)
                        next[k] = (index[k] + 1) & mask;
                    left0 = _mm_setr_ps (ringLeft[index[0]], ringLeft[index[1]], ringLeft[index[2]], ringLeft[index[3]]);
                    left1 = _mm_setr_ps (ringLeft[next[0]], ringLeft[next[1]], ringLeft[next[2]], ringLeft[next[3]]);
                    right0 = _mm_setr_ps (ringRight[index[0]], ringRight[index[1]], ringRight[index[2]], ringRight[index[3]]);
                    right1 = _mm_setr_ps (ringRight[next[0]], ringRight[next[1]], ringRight[next[2]], ringRight[next[3]]);
                }

                const __m128 readLeft = _mm_add_ps (left0, _mm_mul_ps (_mm_sub_ps (left1, left0), fraction));
                const __m128 readRight = _mm_add_ps (right0, _mm_mul_ps (_mm_sub_ps (right1, right0), fraction));
                _mm_store_ps (reads + 2 * i, _mm_unpacklo_ps (readLeft, readRight));
                _mm_store_ps (reads + 2 * i + 4, _mm_unpackhi_ps (readLeft, readRight));
            }

            for (; i < count; ++i)
                readRings (ringLeft, ringRight, mask, (float) ((write + i) & mask) - delay, reads[2 * i], reads[2 * i + 1]);

            float* const outLeft = left + start;
            const float* const inRight = right != nullptr ? right + start : outLeft;
            float* const outRight = right != nullptr ? right + start : unused;

            for (i = 0; i < count; ++i)
            {
                filtered = _mm_add_ps (filtered, _mm_mul_ps (_mm_sub_ps (loadPair (reads + 2 * i), filtered), toneV));

                const __m128 in = _mm_unpacklo_ps (_mm_load_ss (outLeft + i), _mm_load_ss (inRight + i));
                const __m128 written = _mm_add_ps (in, _mm_mul_ps (swapSides (filtered), feedbackV));
                const __m128 out = _mm_add_ps (in, _mm_mul_ps (levelV, filtered));

                const int at = (write + i) & mask;
                _mm_store_ss (ringLeft + at, written);
                _mm_store_ss (ringRight + at, swapSides (written));
                _mm_store_ss (outLeft + i, out);
                _mm_store_ss (outRight + i, swapSides (out));
            }

            write = (write + count) & mask;
            start += count;
        }

        toneLeft = _mm_cvtss_f32 (filtered);
        toneRight = _mm_cvtss_f32 (swapSides (filtered));
        writeIndex = write;
#else
        juce::ignoreUnused (left, right, numSamples, settings);
#endif
    }
}
