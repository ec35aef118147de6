#include "engine/chord/SpaceReverb.h"

#include "platform/CacheLines.h"
#include "platform/CpuClones.h"

#include <algorithm>

#if defined(__SSE2__)
#include <emmintrin.h>
#include <xmmintrin.h>
#endif
#if DVK_AVX2_BUILDS
#include <immintrin.h>
#endif

namespace dvk::dna
{
    namespace
    {
        // Ring lengths at 44.1 kHz; the right side's are longer by the stereo spread.
        constexpr int combTunings[SpaceReverb::numCombs] = { 1116, 1188, 1277, 1356, 1422, 1491, 1557, 1617 };
        constexpr int allPassTunings[SpaceReverb::numAllPasses] = { 556, 441, 341, 225 };
        constexpr int stereoSpread = 23;

        /** Calls fn for every comb's and all-pass's ring of the first numSides sides. */
        template <typename Sides, typename Fn>
        void forEachRing (Sides& sides, int numSides, Fn&& fn)
        {
            for (int side = 0; side < numSides; ++side)
            {
                for (auto& ring : sides[(size_t) side].combs)
                    fn (ring);
                for (auto& ring : sides[(size_t) side].allPasses)
                    fn (ring);
            }
        }

        bool isFrozen (float freezeMode) noexcept { return freezeMode >= 0.5f; }

        /** Lifts a value that would otherwise decay into the slow denormal range back to
            zero, as the framework's filters do on this processor family. */
        inline void undenormalise (float& x) noexcept
        {
           #if JUCE_INTEL
            x += 0.1f;
            x -= 0.1f;
           #else
            juce::ignoreUnused (x);
           #endif
        }

        /** A parameter's values for the next count samples, as count calls of getNextValue
            would give them. */
        void rampValues (juce::SmoothedValue<float>& value, float* out, int count) noexcept
        {
            if (value.isSmoothing())
                for (int i = 0; i < count; ++i)
                    out[i] = value.getNextValue();
            else
                std::fill (out, out + count, value.getTargetValue());
        }

#if defined(__SSE2__)
        /** The same, four values at a time. */
        inline __m128 undenormalised (__m128 x) noexcept
        {
#if JUCE_INTEL
            const __m128 tenth = _mm_set1_ps (0.1f);
            return _mm_sub_ps (_mm_add_ps (x, tenth), tenth);
#else
            return x;
#endif
        }
#endif

        /** Whether this processor runs the room eight lanes at a time (AVX2). */
        const bool eightLanesHere = cpuHasAvx2();

#if DVK_AVX2_BUILDS
        /** The same, eight values at a time. */
        DVK_FOR_AVX2 inline __m256 undenormalised (__m256 x) noexcept
        {
            const __m256 tenth = _mm256_set1_ps (0.1f);
            return _mm256_sub_ps (_mm256_add_ps (x, tenth), tenth);
        }

        /** Rows r[0 .. 7] become columns: afterwards r[k] holds element k of every row. */
        DVK_FOR_AVX2 inline void transposeEight (__m256* r) noexcept
        {
            const __m256 t0 = _mm256_unpacklo_ps (r[0], r[1]), t1 = _mm256_unpackhi_ps (r[0], r[1]);
            const __m256 t2 = _mm256_unpacklo_ps (r[2], r[3]), t3 = _mm256_unpackhi_ps (r[2], r[3]);
            const __m256 t4 = _mm256_unpacklo_ps (r[4], r[5]), t5 = _mm256_unpackhi_ps (r[4], r[5]);
            const __m256 t6 = _mm256_unpacklo_ps (r[6], r[7]), t7 = _mm256_unpackhi_ps (r[6], r[7]);
            const __m256 u0 = _mm256_shuffle_ps (t0, t2, _MM_SHUFFLE (1, 0, 1, 0)), u1 = _mm256_shuffle_ps (t0, t2, _MM_SHUFFLE (3, 2, 3, 2));
            const __m256 u2 = _mm256_shuffle_ps (t1, t3, _MM_SHUFFLE (1, 0, 1, 0)), u3 = _mm256_shuffle_ps (t1, t3, _MM_SHUFFLE (3, 2, 3, 2));
            const __m256 u4 = _mm256_shuffle_ps (t4, t6, _MM_SHUFFLE (1, 0, 1, 0)), u5 = _mm256_shuffle_ps (t4, t6, _MM_SHUFFLE (3, 2, 3, 2));
            const __m256 u6 = _mm256_shuffle_ps (t5, t7, _MM_SHUFFLE (1, 0, 1, 0)), u7 = _mm256_shuffle_ps (t5, t7, _MM_SHUFFLE (3, 2, 3, 2));
            r[0] = _mm256_permute2f128_ps (u0, u4, 0x20);
            r[1] = _mm256_permute2f128_ps (u1, u5, 0x20);
            r[2] = _mm256_permute2f128_ps (u2, u6, 0x20);
            r[3] = _mm256_permute2f128_ps (u3, u7, 0x20);
            r[4] = _mm256_permute2f128_ps (u0, u4, 0x31);
            r[5] = _mm256_permute2f128_ps (u1, u5, 0x31);
            r[6] = _mm256_permute2f128_ps (u2, u6, 0x31);
            r[7] = _mm256_permute2f128_ps (u3, u7, 0x31);
        }
#endif
    }

    SpaceReverb::SpaceReverb()
    {
        setParameters ({});
        setSampleRate (44100.0);
    }

    void SpaceReverb::setParameters (const juce::Reverb::Parameters& p) noexcept
    {
        const float wet = p.wetLevel * 3.0f;
        dryGain.setTargetValue (p.dryLevel * 2.0f);
        wetGain1.setTargetValue (0.5f * wet * (1.0f + p.width));
        wetGain2.setTargetValue (0.5f * wet * (1.0f - p.width));
        gain = isFrozen (p.freezeMode) ? 0.0f : 0.015f;

        if (isFrozen (p.freezeMode))
        {
            damping.setTargetValue (0.0f);
            feedback.setTargetValue (1.0f);
        }
        else
        {
            damping.setTargetValue (p.damping * 0.4f);
            feedback.setTargetValue (p.roomSize * 0.28f + 0.7f);
        }
    }

    void SpaceReverb::setSampleRate (double sampleRate)
    {
        const int rate = (int) sampleRate;
        const auto length = [rate] (int tuning) { return juce::jmax (1, (rate * tuning) / 44100); };

        // Every ring is followed by a run's room. A run is no longer than the shortest ring,
        // so within it no filter reads a sample the run wrote.
        size_t total = 0;
        longestRun = piece;
        const auto count = [&total, &length, this] (int tuning) {
            const int size = length (tuning);
            total += (size_t) (size + piece);
            longestRun = juce::jmin (longestRun, size);
        };

        for (int side = 0; side < 2; ++side)
        {
            for (int t : combTunings)
                count (t + side * stereoSpread);
            for (int t : allPassTunings)
                count (t + side * stereoSpread);
        }

        storage.assign (total, 0.0f);
        float* next = storage.data();

        const auto place = [&next, &length] (Ring& ring, int tuning)
        {
            ring.data = next;
            ring.size = length (tuning);
            ring.index = 0;
            next += ring.size + piece;
        };

        for (int side = 0; side < 2; ++side)
        {
            auto& s = sides[(size_t) side];
            for (int j = 0; j < numCombs; ++j)
                place (s.combs[(size_t) j], combTunings[j] + side * stereoSpread);
            for (int j = 0; j < numAllPasses; ++j)
                place (s.allPasses[(size_t) j], allPassTunings[j] + side * stereoSpread);
            s.last.fill (0.0f);
        }

        for (auto* v : { &damping, &feedback, &dryGain, &wetGain1, &wetGain2 })
            v->reset (sampleRate, 0.01);
    }

    void SpaceReverb::reset() noexcept
    {
        std::fill (storage.begin(), storage.end(), 0.0f);
        for (auto& s : sides)
            s.last.fill (0.0f);
    }

    void SpaceReverb::extendRings (int numSides, int count) noexcept
    {
        const auto extend = [count] (Ring& ring) {
            const int past = ring.index + count - ring.size;
            if (past > 0)
                std::copy (ring.data, ring.data + past, ring.data + ring.size);
        };

        forEachRing (sides, numSides, extend);
    }

    void SpaceReverb::advanceRings (int numSides, int count) noexcept
    {
        const auto advance = [count] (Ring& ring) {
            ring.index += count;
            if (ring.index >= ring.size)
            {
                ring.index -= ring.size;
                std::copy (ring.data + ring.size, ring.data + ring.size + ring.index, ring.data);
            }
        };

        forEachRing (sides, numSides, advance);
    }

    /** A run of at most `piece` samples, and of no more than the shortest ring. Within such a
        run no filter reads a value the run wrote (each reads its ring one ring length behind,
        on past its end where the run crosses it), so apart from the combs' damping filters
        every step runs across the samples: the combs' outputs and their sums first, then the
        damping filters of all combs side by side, one sample after the other, then the
        all-passes and the mix. Each value sees the same operations in the
        same order as one filter at a time, one sample at a time. */
    template <bool eightLanes>
    __attribute__ ((always_inline)) inline void SpaceReverb::processRunWith (float* left, float* right, int count, int numSides) noexcept
    {
        constexpr int lanes = 2 * numCombs;
        const bool stereo = numSides > 1;

        float damp[piece], feedbackLevel[piece], dry[piece], wet1[piece], wet2[piece], input[piece];
        rampValues (damping, damp, count);
        rampValues (feedback, feedbackLevel, count);
        rampValues (dryGain, dry, count);
        rampValues (wetGain1, wet1, count);

        if (stereo)
        {
            rampValues (wetGain2, wet2, count);
            for (int i = 0; i < count; ++i)
                input[i] = (left[i] + right[i]) * gain;
        }
        else
        {
            for (int i = 0; i < count; ++i)
                input[i] = left[i] * gain;
        }

        // The combs' rings at this run, side after side: lane c of a sample is comb c % 8 of
        // side c / 8.
        float* comb[lanes];
        for (int side = 0; side < numSides; ++side)
            for (int j = 0; j < numCombs; ++j)
            {
                auto& ring = sides[(size_t) side].combs[(size_t) j];
                comb[side * numCombs + j] = ring.data + ring.index;
            }

        // Sample-major copies of the combs' outputs, overwritten by what the combs write.
        alignas (32) float lane[piece][lanes];
        float sum[2][piece];
#if DVK_AVX2_BUILDS
        if constexpr (eightLanes)
        {
            readCombs (comb, lane, sum, readCombsEight (comb, lane, sum, count, numSides), count, numSides);
            runDampingFiltersEight (lane, count, numSides, damp, feedbackLevel, input);
            writeCombs (lane, comb, writeCombsEight (lane, comb, count, numSides), count, numSides * numCombs);
        }
        else
#endif
        {
            readCombs (comb, lane, sum, 0, count, numSides);
            runDampingFilters (lane, count, numSides, damp, feedbackLevel, input);
            writeCombs (lane, comb, 0, count, numSides * numCombs);
        }

        // The all-passes in series, across the samples.
        for (int side = 0; side < numSides; ++side)
        {
            float* total = sum[side];
            for (const auto& allPass : sides[(size_t) side].allPasses)
            {
                float* ring = allPass.data + allPass.index;
                for (int i = 0; i < count; ++i)
                {
                    const float buffered = ring[i];
                    float written = total[i] + (buffered * 0.5f);
                    undenormalise (written);
                    ring[i] = written;
                    total[i] = buffered - total[i];
                }
            }
        }

        if (stereo)
        {
            const float* outL = sum[0];
            const float* outR = sum[1];
            for (int i = 0; i < count; ++i)
            {
                const float l = left[i], r = right[i];
                left[i] = outL[i] * wet1[i] + outR[i] * wet2[i] + l * dry[i];
                right[i] = outR[i] * wet1[i] + outL[i] * wet2[i] + r * dry[i];
            }
        }
        else
        {
            for (int i = 0; i < count; ++i)
                left[i] = sum[0][i] * wet1[i] + left[i] * dry[i];
        }
    }

    void SpaceReverb::processRun (float* left, float* right, int count, int numSides) noexcept
    {
        processRunWith<false> (left, right, count, numSides);
    }

    /** processRun eight lanes at a time: the combs of a side and eight samples in one
        register, and the loops across the samples eight samples a step. */
    DVK_FOR_AVX2 void SpaceReverb::processRunEight (float* left, float* right, int count, int numSides) noexcept
    {
#if DVK_AVX2_BUILDS
        processRunWith<true> (left, right, count, numSides);
#else
        processRun (left, right, count, numSides);
#endif
    }

    /** The combs' outputs from sample `from` on into the sample-major lanes, and each side's
        sum of them in comb order. */
    void SpaceReverb::readCombs (float* const* comb, float (*lane)[2 * numCombs], float (*sum)[piece],
                                 int from, int count, int numSides) noexcept
    {
        int i = from;
#if defined(__SSE2__)
        for (; i + 4 <= count; i += 4)
            for (int side = 0; side < numSides; ++side)
            {
                __m128 total = _mm_setzero_ps();
                for (int c = side * numCombs; c < (side + 1) * numCombs; c += 4)
                {
                    __m128 a = _mm_loadu_ps (comb[c] + i), b = _mm_loadu_ps (comb[c + 1] + i),
                           d = _mm_loadu_ps (comb[c + 2] + i), e = _mm_loadu_ps (comb[c + 3] + i);
                    total = _mm_add_ps (_mm_add_ps (_mm_add_ps (_mm_add_ps (total, a), b), d), e);
                    _MM_TRANSPOSE4_PS (a, b, d, e);
                    _mm_store_ps (lane[i] + c, a);
                    _mm_store_ps (lane[i + 1] + c, b);
                    _mm_store_ps (lane[i + 2] + c, d);
                    _mm_store_ps (lane[i + 3] + c, e);
                }
                _mm_storeu_ps (sum[side] + i, total);
            }
#endif
        for (; i < count; ++i)
            for (int side = 0; side < numSides; ++side)
            {
                float total = 0.0f;
                for (int c = side * numCombs; c < (side + 1) * numCombs; ++c)
                {
                    lane[i][c] = comb[c][i];
                    total += comb[c][i];
                }
                sum[side][i] = total;
            }
    }

    void SpaceReverb::writeCombs (const float (*lane)[2 * numCombs], float* const* comb, int from, int count, int numLanes) noexcept
    {
        int i = from;
#if defined(__SSE2__)
        for (; i + 4 <= count; i += 4)
            for (int c = 0; c < numLanes; c += 4)
            {
                __m128 a = _mm_load_ps (lane[i] + c), b = _mm_load_ps (lane[i + 1] + c),
                       d = _mm_load_ps (lane[i + 2] + c), e = _mm_load_ps (lane[i + 3] + c);
                _MM_TRANSPOSE4_PS (a, b, d, e);
                _mm_storeu_ps (comb[c] + i, a);
                _mm_storeu_ps (comb[c + 1] + i, b);
                _mm_storeu_ps (comb[c + 2] + i, d);
                _mm_storeu_ps (comb[c + 3] + i, e);
            }
#endif
        for (; i < count; ++i)
            for (int c = 0; c < numLanes; ++c)
                comb[c][i] = lane[i][c];
    }

    /** Each comb's one-pole damping filter, all combs side by side and one sample after the
        other: a lane holds the comb's output going in and what the comb writes coming out. */
    void SpaceReverb::runDampingFilters (float (*lane)[2 * numCombs], int count, int numSides,
                                         const float* damp, const float* feedbackLevel, const float* input) noexcept
    {
#if defined(__SSE2__)
        __m128 last[4];
        for (int side = 0; side < numSides; ++side)
        {
            last[2 * side] = _mm_loadu_ps (sides[(size_t) side].last.data());
            last[2 * side + 1] = _mm_loadu_ps (sides[(size_t) side].last.data() + 4);
        }

        const int numGroups = 2 * numSides;
        for (int i = 0; i < count; ++i)
        {
            const __m128 keep = _mm_set1_ps (1.0f - damp[i]), damped = _mm_set1_ps (damp[i]);
            const __m128 in = _mm_set1_ps (input[i]), fb = _mm_set1_ps (feedbackLevel[i]);

            for (int g = 0; g < numGroups; ++g)
            {
                float* values = lane[i] + 4 * g;
                last[g] = undenormalised (_mm_add_ps (_mm_mul_ps (_mm_load_ps (values), keep), _mm_mul_ps (last[g], damped)));
                _mm_store_ps (values, undenormalised (_mm_add_ps (in, _mm_mul_ps (last[g], fb))));
            }
        }

        for (int side = 0; side < numSides; ++side)
        {
            _mm_storeu_ps (sides[(size_t) side].last.data(), last[2 * side]);
            _mm_storeu_ps (sides[(size_t) side].last.data() + 4, last[2 * side + 1]);
        }
#else
        for (int side = 0; side < numSides; ++side)
        {
            auto& last = sides[(size_t) side].last;
            for (int i = 0; i < count; ++i)
                for (int j = 0; j < numCombs; ++j)
                {
                    float& l = last[(size_t) j];
                    float& value = lane[i][side * numCombs + j];
                    l = (value * (1.0f - damp[i])) + (l * damp[i]);
                    undenormalise (l);
                    float written = input[i] + (l * feedbackLevel[i]);
                    undenormalise (written);
                    value = written;
                }
        }
#endif
    }

#if DVK_AVX2_BUILDS
    /** readCombs for the first whole eights of samples, a side's eight combs in one register;
        returns where the rest starts. */
    DVK_FOR_AVX2 int SpaceReverb::readCombsEight (float* const* comb, float (*lane)[2 * numCombs], float (*sum)[piece],
                                                  int count, int numSides) noexcept
    {
        int i = 0;
        for (; i + 8 <= count; i += 8)
            for (int side = 0; side < numSides; ++side)
            {
                __m256 r[numCombs];
                __m256 total = _mm256_setzero_ps();
                for (int c = 0; c < numCombs; ++c)
                {
                    r[c] = _mm256_loadu_ps (comb[side * numCombs + c] + i);
                    total = _mm256_add_ps (total, r[c]);
                }
                _mm256_storeu_ps (sum[side] + i, total);

                transposeEight (r);
                for (int k = 0; k < 8; ++k)
                    _mm256_store_ps (lane[i + k] + side * numCombs, r[k]);
            }
        return i;
    }

    DVK_FOR_AVX2 int SpaceReverb::writeCombsEight (const float (*lane)[2 * numCombs], float* const* comb, int count, int numSides) noexcept
    {
        int i = 0;
        for (; i + 8 <= count; i += 8)
            for (int side = 0; side < numSides; ++side)
            {
                __m256 r[8];
                for (int k = 0; k < 8; ++k)
                    r[k] = _mm256_load_ps (lane[i + k] + side * numCombs);

                transposeEight (r);
                for (int c = 0; c < numCombs; ++c)
                    _mm256_storeu_ps (comb[side * numCombs + c] + i, r[c]);
            }
        return i;
    }

    /** runDampingFilters with a side's eight combs in one register. */
    DVK_FOR_AVX2 void SpaceReverb::runDampingFiltersEight (float (*lane)[2 * numCombs], int count, int numSides,
                                                           const float* damp, const float* feedbackLevel, const float* input) noexcept
    {
        __m256 last[2];
        for (int side = 0; side < numSides; ++side)
            last[side] = _mm256_loadu_ps (sides[(size_t) side].last.data());

        for (int i = 0; i < count; ++i)
        {
            const __m256 keep = _mm256_set1_ps (1.0f - damp[i]), damped = _mm256_set1_ps (damp[i]);
            const __m256 in = _mm256_set1_ps (input[i]), fb = _mm256_set1_ps (feedbackLevel[i]);

            for (int side = 0; side < numSides; ++side)
            {
                float* values = lane[i] + side * numCombs;
                last[side] = undenormalised (_mm256_add_ps (_mm256_mul_ps (_mm256_load_ps (values), keep), _mm256_mul_ps (last[side], damped)));
                _mm256_store_ps (values, undenormalised (_mm256_add_ps (in, _mm256_mul_ps (last[side], fb))));
            }
        }

        for (int side = 0; side < numSides; ++side)
            _mm256_storeu_ps (sides[(size_t) side].last.data(), last[side]);
    }
#endif

    /** Asks for the cache lines of every ring's `count` samples from `offset` samples past its
        place. Between two calls the rest of the audio callback pushes the rings out of the
        cache, and a run reads each of its two dozen rings only a few lines far: left to the
        run's own loads, those wait on memory one after another. */
    void SpaceReverb::prefetchRings (int numSides, int offset, int count) const noexcept
    {
        constexpr int floatsPerLine = 16;
        const auto ask = [offset, count] (const Ring& ring) {
            const int length = juce::jmin (count, ring.size);
            int from = ring.index + offset;
            while (from >= ring.size)
                from -= ring.size;

            const int last = from + length - 1;
            for (int i = 0; i < length; i += floatsPerLine)
            {
                requestCacheLine (ring.data + from);
                from += floatsPerLine;
                if (from >= ring.size)
                    from -= ring.size;
            }
            requestCacheLine (ring.data + (last < ring.size ? last : last - ring.size));
        };

        forEachRing (sides, numSides, ask);
    }

    void SpaceReverb::processSides (float* left, float* right, int numSamples, int numSides) noexcept
    {
        if (numSamples > 0)
            prefetchRings (numSides, 0, juce::jmin (numSamples, longestRun));

        for (int start = 0; start < numSamples;)
        {
            const int count = juce::jmin (numSamples - start, longestRun);
            if (start + count < numSamples)
                prefetchRings (numSides, count, juce::jmin (numSamples - start - count, longestRun));
            extendRings (numSides, count);
            if (eightLanesHere)
                processRunEight (left + start, right != nullptr ? right + start : nullptr, count, numSides);
            else
                processRun (left + start, right != nullptr ? right + start : nullptr, count, numSides);
            advanceRings (numSides, count);
            start += count;
        }
    }

    void SpaceReverb::processStereo (float* left, float* right, int numSamples) noexcept
    {
        processSides (left, right, numSamples, 2);
    }

    void SpaceReverb::processMono (float* samples, int numSamples) noexcept
    {
        processSides (samples, nullptr, numSamples, 1);
    }
}
