#include "engine/instrument/ReverbConvolver.h"

#include "platform/CacheLines.h"
#include "platform/CpuClones.h"

#include <fftw3.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include <sys/mman.h>

#if DVK_AVX2_BUILDS
#include <immintrin.h>
#endif

namespace dvk
{
namespace
{
    constexpr int headBlock = ReverbConvolver::headBlock;
    constexpr int headSize = 2 * headBlock;   // transform length of the head
    constexpr int headBins = headBlock + 1;
    constexpr int headParts = ReverbConvolver::headParts;
    constexpr int numLevels = ReverbConvolver::numLevels;
    constexpr int longestBlock = ReverbConvolver::longestBlock;

    /** Where each partition size starts in the response: right after the one before. */
    constexpr int levelOffset (int level) noexcept
    {
        int offset = headParts * headBlock;
        for (int l = 0; l < level; ++l)
            offset += ReverbConvolver::levelParts[(size_t) l] * ReverbConvolver::levelBlock[(size_t) l];
        return offset;
    }

    /** Every size's output is due one partition after its input is complete, and every
        size fits a whole number of times into the next and into the head's blocks. */
    constexpr bool levelsFit() noexcept
    {
        for (int l = 0; l < numLevels; ++l)
        {
            const int block = ReverbConvolver::levelBlock[(size_t) l];
            if (levelOffset (l) != 2 * block || block % headBlock != 0 || longestBlock % block != 0)
                return false;
            if (l < numLevels - 1 && ReverbConvolver::levelParts[(size_t) l] <= 0)
                return false;
        }
        return true;
    }

    static_assert (levelsFit());

    fftwf_plan asPlan (void* p) noexcept { return static_cast<fftwf_plan> (p); }

    // Plans are made under FFTW's own planner lock, so other parts of the program may plan
    // their transforms on other threads at the same time.
    void makePlannerThreadSafe()
    {
        static std::once_flag once;
        std::call_once (once, [] { fftwf_make_planner_thread_safe(); });
    }

    /** Pairs in, two rows out: a[i] = pairs[2i], b[i] = pairs[2i + 1] for i < n; and back. A
        transform's interleaved bins go to re | im this way, and samples to their even and
        odd ones. */
    inline void deinterleaveLoop (const float* __restrict pairs, float* __restrict a, float* __restrict b, int from,
                                  int n) noexcept
    {
        for (int i = from; i < n; ++i)
        {
            a[i] = pairs[2 * i];
            b[i] = pairs[2 * i + 1];
        }
    }

    inline void interleaveLoop (const float* __restrict a, const float* __restrict b, float* __restrict pairs, int from,
                                int n) noexcept
    {
        for (int i = from; i < n; ++i)
        {
            pairs[2 * i] = a[i];
            pairs[2 * i + 1] = b[i];
        }
    }

    /** The spectrum X (bins 0..block, as re | im) of 2 x block samples from the interleaved
        spectra E and O (bins 0..block / 2) of their even and of their odd samples:
        X[k] = E[k] + W^k O[k] and X[block - k] = conj (E[k] - W^k O[k]), W = e^(-i pi / block),
        for k in [from, to). Bin block / 2 is written twice; the second value holds. */
    inline void joinHalvesLoop (const float* __restrict even, const float* __restrict odd,
                                const float* __restrict cosine, const float* __restrict sine, float* __restrict re,
                                float* __restrict im, int block, int from, int to) noexcept
    {
        for (int k = from; k < to; ++k)
        {
            const float er = even[2 * k], ei = even[2 * k + 1];
            const float tr = cosine[k] * odd[2 * k] + sine[k] * odd[2 * k + 1];
            const float ti = cosine[k] * odd[2 * k + 1] - sine[k] * odd[2 * k];
            re[k] = er + tr;
            im[k] = ei + ti;
            re[block - k] = er - tr;
            im[block - k] = ti - ei;
        }
    }

    /** The other way, for the way back: from a spectrum S (re | im, bins 0..block) the
        interleaved spectra of the even and of the odd samples,
        E[k] = S[k] + conj (S[block - k]) and O[k] = (S[k] - conj (S[block - k])) conj (W^k),
        for k in [from, to). */
    inline void splitHalvesLoop (const float* __restrict sr, const float* __restrict si,
                                 const float* __restrict cosine, const float* __restrict sine, float* __restrict even,
                                 float* __restrict odd, int block, int from, int to) noexcept
    {
        for (int k = from; k < to; ++k)
        {
            even[2 * k] = sr[k] + sr[block - k];
            even[2 * k + 1] = si[k] - si[block - k];
            const float dr = sr[k] - sr[block - k], di = si[k] + si[block - k];
            odd[2 * k] = dr * cosine[k] - di * sine[k];
            odd[2 * k + 1] = dr * sine[k] + di * cosine[k];
        }
    }

    // The vector loops below are always inlined into the loops built for each processor,
    // so no wide vector crosses a call and the warning about its calling convention does not
    // apply.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wpsabi"
    template <typename Vector>
    inline __attribute__ ((always_inline)) Vector load (const float* p) noexcept
    {
        Vector v;
        std::memcpy (&v, p, sizeof (Vector));
        return v;
    }

    /** y[i] += sum over m < headBlock of g[m] * x[i + m], for i < count: the first head
        partition in the time domain, g being its samples back to front. x is zero before
        x[zeros], so the products that would only meet those zeros are left out.

        Outputs go in groups of four vectors. With m = q w + r (w lanes), output vector v
        of a group takes g[q w + r] times the vector at x + r + (v + q) w, so for each r the
        four vectors slide along one vector at a time: every step loads one vector and one
        tap for four multiply-adds, and two steps at a time go into two sets of sums, so
        that the multiply-adds do not wait on each other. The last group reads up to one
        vector past x[count - 1 + headBlock]. */
    template <typename Vector>
    inline __attribute__ ((always_inline)) void firstPartitionLoop (const float* __restrict x, const float* __restrict g,
                                                                    float* __restrict y, int count, int zeros) noexcept
    {
        constexpr int w = (int) (sizeof (Vector) / sizeof (float));
        constexpr int steps = headBlock / w;
        int i = 0;

        // The first tap (even, as the taps go in pairs) that meets an input of the group.
        const auto firstTap = [zeros] (int lastOutput) { return juce::jmax (0, zeros - lastOutput) & ~1; };

        for (; i + 4 * w <= count; i += 4 * w)
        {
            Vector a0 {}, a1 {}, a2 {}, a3 {}, b0 {}, b1 {}, b2 {}, b3 {};
            const int firstStep = firstTap (i + 4 * w - 1) / w;

            for (int r = 0; r < w; ++r)
            {
                const float* xr = x + i + r;
                const float* gr = g + r;
                int q = firstStep;
                Vector x0 = load<Vector> (xr + q * w), x1 = load<Vector> (xr + (q + 1) * w);
                Vector x2 = load<Vector> (xr + (q + 2) * w), x3 = load<Vector> (xr + (q + 3) * w);

                for (; q + 2 <= steps; q += 2)
                {
                    const Vector x4 = load<Vector> (xr + (q + 4) * w);
                    const float even = gr[q * w];
                    a0 += even * x0;
                    a1 += even * x1;
                    a2 += even * x2;
                    a3 += even * x3;

                    const Vector x5 = load<Vector> (xr + (q + 5) * w);
                    const float odd = gr[(q + 1) * w];
                    b0 += odd * x1;
                    b1 += odd * x2;
                    b2 += odd * x3;
                    b3 += odd * x4;

                    x0 = x2;
                    x1 = x3;
                    x2 = x4;
                    x3 = x5;
                }

                if (q < steps)
                {
                    const float even = gr[q * w];
                    a0 += even * x0;
                    a1 += even * x1;
                    a2 += even * x2;
                    a3 += even * x3;
                }
            }

            const Vector sums[4] = { a0 + b0, a1 + b1, a2 + b2, a3 + b3 };
            for (int k = 0; k < 4; ++k)
            {
                Vector out = load<Vector> (y + i + k * w) + sums[k];
                std::memcpy (y + i + k * w, &out, sizeof (Vector));
            }
        }

        for (; i < count; i += w)
        {
            Vector a {}, b {};
            const float* xi = x + i;
            for (int m = firstTap (i + w - 1); m < headBlock; m += 2)
            {
                a += (Vector {} + g[m]) * load<Vector> (xi + m);
                b += (Vector {} + g[m + 1]) * load<Vector> (xi + m + 1);
            }

            float lanes[w];
            const Vector sum = a + b;
            std::memcpy (lanes, &sum, sizeof (Vector));
            for (int k = 0; k < juce::jmin (w, count - i); ++k)
                y[i + k] += lanes[k];
        }
    }

    constexpr int groupParts = 4;   // partitions per pass over a range of bins

    /** The longest size's partitions do not stay in the cache: their products wait on memory,
        so while one response plays alone its stretches share their passes over the history. */
    constexpr bool waitsOnMemory (int level) noexcept { return level == numLevels - 1; }

    /** The bins of each partition size's spectra: size 0 is the head, then the larger sizes. */
    constexpr int sizeBins (int size) noexcept
    {
        return size == 0 ? headBins : ReverbConvolver::levelBlock[(size_t) (size - 1)] + 1;
    }

    /** Where the imaginary half of a spectrum of `bins` complex values starts: after the real
        half, rounded up to a whole cache line, so that the vectors of neither half straddle
        two lines. */
    constexpr int imaginaryOffset (int bins) noexcept { return (bins + 15) & ~15; }

    constexpr int headImaginary = imaginaryOffset (headBins);

    /** Floats from one partition's spectrum to the next: re | im, so that every partition
        starts on the same alignment. */
    constexpr int spectrumStride (int bins) noexcept { return 2 * imaginaryOffset (bins); }

    constexpr auto headSpectrum = (size_t) spectrumStride (headBins);   // floats of one head spectrum

    /** Up to four partitions in a row: their inputs x + p * stride and, for one or two sums,
        their spectra h[s] + p * stride; each sum adds x[p] * h[s][p] over the partitions p in
        turn. */
    struct ProductGroup
    {
        int count = 0, sums = 1;
        std::array<float*, 2> sum {};
        const float* x = nullptr;
        std::array<const float*, 2> h {};
    };

    /** A group's products over the bins [from, to) of spectra of `bins` complex values held
        as re | im: each sum is read and written once for all the partitions, which are added
        in turn, so the result is the same as one partition after another. Every operand is
        a fixed step from one of a few bases, so the loop holds them all in registers. While it
        runs, the lines of the spectra the next group reads (`ahead`) are asked for, so that
        group does not start by waiting on memory. */
    template <typename Vector, int bins, int count, int sums>
    inline __attribute__ ((always_inline)) void productLoop (const ProductGroup& group, const ProductGroup& ahead,
                                                             int from, int to) noexcept
    {
        constexpr int w = (int) (sizeof (Vector) / sizeof (float));
        constexpr int line = 16;   // floats per cache line
        constexpr int stride = spectrumStride (bins);
        constexpr int imAt = imaginaryOffset (bins);
        float* sum[sums];
        const float* h[sums];
        const float* const x = group.x + from;
        for (int s = 0; s < sums; ++s)
        {
            sum[s] = group.sum[(size_t) s] + from;
            h[s] = group.h[(size_t) s] + from;
        }

        const int aheadCount = ahead.count, aheadSums = ahead.sums;
        const float* const aheadX = aheadCount > 0 ? ahead.x + from : x;
        const float* const aheadH[2] = { aheadCount > 0 ? ahead.h[0] + from : x,
                                         aheadCount > 0 && aheadSums > 1 ? ahead.h[1] + from : x };

        const int n = to - from;
        int k = 0;
        for (; k + line <= n; k += line)
        {
            for (int q = 0; q < aheadCount; ++q)
            {
                requestCacheLine (aheadX + q * stride + k);
                requestCacheLine (aheadX + q * stride + imAt + k);
                for (int s = 0; s < aheadSums; ++s)
                {
                    requestCacheLine (aheadH[s] + q * stride + k);
                    requestCacheLine (aheadH[s] + q * stride + imAt + k);
                }
            }

            for (int v = k; v < k + line; v += w)
            {
                Vector re[sums], im[sums];
                for (int s = 0; s < sums; ++s)
                {
                    re[s] = load<Vector> (sum[s] + v);
                    im[s] = load<Vector> (sum[s] + imAt + v);
                }
                for (int p = 0; p < count; ++p)
                {
                    const Vector ar = load<Vector> (x + p * stride + v), ai = load<Vector> (x + p * stride + imAt + v);
                    for (int s = 0; s < sums; ++s)
                    {
                        const Vector br = load<Vector> (h[s] + p * stride + v);
                        const Vector bi = load<Vector> (h[s] + p * stride + imAt + v);
                        re[s] += ar * br - ai * bi;
                        im[s] += ar * bi + ai * br;
                    }
                }
                for (int s = 0; s < sums; ++s)
                {
                    std::memcpy (sum[s] + v, &re[s], sizeof (Vector));
                    std::memcpy (sum[s] + imAt + v, &im[s], sizeof (Vector));
                }
            }
        }

        for (; k < n; ++k)
        {
            for (int s = 0; s < sums; ++s)
            {
                float re = sum[s][k], im = sum[s][imAt + k];
                for (int p = 0; p < count; ++p)
                {
                    const float* xp = x + p * stride;
                    const float* hp = h[s] + p * stride;
                    re += xp[k] * hp[k] - xp[imAt + k] * hp[imAt + k];
                    im += xp[k] * hp[imAt + k] + xp[imAt + k] * hp[k];
                }
                sum[s][k] = re;
                sum[s][imAt + k] = im;
            }
        }
    }

    template <typename Vector, int bins, int sums>
    inline __attribute__ ((always_inline)) void productsOf (const ProductGroup& group, const ProductGroup& ahead,
                                                            int from, int to) noexcept
    {
        switch (group.count)
        {
            case 1: productLoop<Vector, bins, 1, sums> (group, ahead, from, to); break;
            case 2: productLoop<Vector, bins, 2, sums> (group, ahead, from, to); break;
            case 3: productLoop<Vector, bins, 3, sums> (group, ahead, from, to); break;
            default: productLoop<Vector, bins, 4, sums> (group, ahead, from, to); break;
        }
    }

    template <typename Vector, int size>
    inline __attribute__ ((always_inline)) void productsOf (const ProductGroup& group, const ProductGroup& ahead,
                                                            int from, int to) noexcept
    {
        // The head's blocks go through one response at a time.
        if (size > 0 && group.sums == 2)
            productsOf<Vector, sizeBins (size), 2> (group, ahead, from, to);
        else
            productsOf<Vector, sizeBins (size), 1> (group, ahead, from, to);
    }

    static_assert (numLevels == 2, "one case per partition size below");

    template <typename Vector>
    inline __attribute__ ((always_inline)) void productsOf (const ProductGroup& group, const ProductGroup& ahead,
                                                            int size, int from, int to) noexcept
    {
        switch (size)
        {
            case 0: productsOf<Vector, 0> (group, ahead, from, to); break;
            case 1: productsOf<Vector, 1> (group, ahead, from, to); break;
            default: productsOf<Vector, 2> (group, ahead, from, to); break;
        }
    }
#pragma GCC diagnostic pop

    /** The spectrum X (bins 0..m, as re | im) of 2m real samples x turned into the spectrum
        Z of the m complex samples x[2j] + i x[2j + 1]:
        Z[k] = (X[k] + conj X[m - k]) + i W^-k (X[k] - conj X[m - k]), W = e^(-i pi / m),
        written interleaved. Its complex transform back gives 2m x, as the real one does,
        and the two together take about two thirds of the library's real transform back. */
    inline __attribute__ ((always_inline)) void toHalfLengthLoop (const float* __restrict re, const float* __restrict im,
                                                                  const float* __restrict cosine,
                                                                  const float* __restrict sine, float* __restrict z,
                                                                  int m) noexcept
    {
        for (int k = 0; k < m; ++k)
        {
            const float ar = re[k], ai = im[k], br = re[m - k], bi = -im[m - k];
            const float dr = ar - br, di = ai - bi;
            const float tr = cosine[k] * dr - sine[k] * di;
            const float ti = cosine[k] * di + sine[k] * dr;
            z[2 * k] = ar + br - ti;
            z[2 * k + 1] = ai + bi + tr;
        }
    }

    void toHalfLengthBaseline (const float* re, const float* im, const float* cosine, const float* sine, float* z,
                               int m) noexcept
    {
        toHalfLengthLoop (re, im, cosine, sine, z, m);
    }

    using Float4 = float __attribute__ ((vector_size (16)));

    void firstPartitionBaseline (const float* x, const float* g, float* y, int count, int zeros) noexcept
    {
        firstPartitionLoop<Float4> (x, g, y, count, zeros);
    }

    void productsBaseline (const ProductGroup& group, const ProductGroup& ahead, int size, int from, int to) noexcept
    {
        productsOf<Float4> (group, ahead, size, from, to);
    }

    void deinterleaveBaseline (const float* pairs, float* a, float* b, int n) noexcept
    {
        deinterleaveLoop (pairs, a, b, 0, n);
    }

    void interleaveBaseline (const float* a, const float* b, float* pairs, int n) noexcept
    {
        interleaveLoop (a, b, pairs, 0, n);
    }

    void joinHalvesBaseline (const float* even, const float* odd, const float* cosine, const float* sine, float* re,
                             float* im, int block) noexcept
    {
        joinHalvesLoop (even, odd, cosine, sine, re, im, block, 0, block / 2 + 1);
    }

    void splitHalvesBaseline (const float* sr, const float* si, const float* cosine, const float* sine, float* even,
                              float* odd, int block) noexcept
    {
        splitHalvesLoop (sr, si, cosine, sine, even, odd, block, 0, block / 2 + 1);
    }

#if DVK_AVX2_BUILDS
    // Eight at a time with the same multiplies, adds and subtractions in the same order (no
    // fused ones), so that they give the bits the loops above give.
    DVK_FOR_AVX2 inline void deinterleaveEight (const float* pairs, __m256& a, __m256& b) noexcept
    {
        const __m256 low = _mm256_loadu_ps (pairs), high = _mm256_loadu_ps (pairs + 8);
        const __m256 first = _mm256_shuffle_ps (low, high, _MM_SHUFFLE (2, 0, 2, 0));
        const __m256 second = _mm256_shuffle_ps (low, high, _MM_SHUFFLE (3, 1, 3, 1));
        a = _mm256_castpd_ps (_mm256_permute4x64_pd (_mm256_castps_pd (first), _MM_SHUFFLE (3, 1, 2, 0)));
        b = _mm256_castpd_ps (_mm256_permute4x64_pd (_mm256_castps_pd (second), _MM_SHUFFLE (3, 1, 2, 0)));
    }

    DVK_FOR_AVX2 inline void interleaveEight (__m256 a, __m256 b, float* pairs) noexcept
    {
        const __m256 low = _mm256_unpacklo_ps (a, b), high = _mm256_unpackhi_ps (a, b);
        _mm256_storeu_ps (pairs, _mm256_permute2f128_ps (low, high, 0x20));
        _mm256_storeu_ps (pairs + 8, _mm256_permute2f128_ps (low, high, 0x31));
    }

    /** The eight values from p - 7 to p, last first. */
    DVK_FOR_AVX2 inline __m256 loadReversed (const float* p) noexcept
    {
        return _mm256_permutevar8x32_ps (_mm256_loadu_ps (p - 7), _mm256_setr_epi32 (7, 6, 5, 4, 3, 2, 1, 0));
    }

    DVK_FOR_AVX2 inline void storeReversed (float* p, __m256 v) noexcept
    {
        _mm256_storeu_ps (p - 7, _mm256_permutevar8x32_ps (v, _mm256_setr_epi32 (7, 6, 5, 4, 3, 2, 1, 0)));
    }

    DVK_FOR_AVX2 void deinterleaveWide (const float* pairs, float* a, float* b, int n) noexcept
    {
        int i = 0;
        for (; i + 8 <= n; i += 8)
        {
            __m256 x, y;
            deinterleaveEight (pairs + 2 * i, x, y);
            _mm256_storeu_ps (a + i, x);
            _mm256_storeu_ps (b + i, y);
        }
        deinterleaveLoop (pairs, a, b, i, n);
    }

    DVK_FOR_AVX2 void interleaveWide (const float* a, const float* b, float* pairs, int n) noexcept
    {
        int i = 0;
        for (; i + 8 <= n; i += 8)
            interleaveEight (_mm256_loadu_ps (a + i), _mm256_loadu_ps (b + i), pairs + 2 * i);
        interleaveLoop (a, b, pairs, i, n);
    }

    DVK_FOR_AVX2 void joinHalvesWide (const float* even, const float* odd, const float* cosine, const float* sine,
                                      float* re, float* im, int block) noexcept
    {
        // Below bin block / 2 the values of k and of block - k never meet.
        const int half = block / 2;
        int k = 0;
        for (; k + 8 <= half; k += 8)
        {
            __m256 er, ei, odr, odi;
            deinterleaveEight (even + 2 * k, er, ei);
            deinterleaveEight (odd + 2 * k, odr, odi);
            const __m256 c = _mm256_loadu_ps (cosine + k), s = _mm256_loadu_ps (sine + k);
            const __m256 tr = _mm256_add_ps (_mm256_mul_ps (c, odr), _mm256_mul_ps (s, odi));
            const __m256 ti = _mm256_sub_ps (_mm256_mul_ps (c, odi), _mm256_mul_ps (s, odr));
            _mm256_storeu_ps (re + k, _mm256_add_ps (er, tr));
            _mm256_storeu_ps (im + k, _mm256_add_ps (ei, ti));
            storeReversed (re + block - k, _mm256_sub_ps (er, tr));
            storeReversed (im + block - k, _mm256_sub_ps (ti, ei));
        }
        joinHalvesLoop (even, odd, cosine, sine, re, im, block, k, half + 1);
    }

    DVK_FOR_AVX2 void splitHalvesWide (const float* sr, const float* si, const float* cosine, const float* sine,
                                       float* even, float* odd, int block) noexcept
    {
        const int half = block / 2;
        int k = 0;
        for (; k + 8 <= half; k += 8)
        {
            const __m256 ar = _mm256_loadu_ps (sr + k), ai = _mm256_loadu_ps (si + k);
            const __m256 br = loadReversed (sr + block - k), bi = loadReversed (si + block - k);
            interleaveEight (_mm256_add_ps (ar, br), _mm256_sub_ps (ai, bi), even + 2 * k);
            const __m256 dr = _mm256_sub_ps (ar, br), di = _mm256_add_ps (ai, bi);
            const __m256 c = _mm256_loadu_ps (cosine + k), s = _mm256_loadu_ps (sine + k);
            interleaveEight (_mm256_sub_ps (_mm256_mul_ps (dr, c), _mm256_mul_ps (di, s)),
                             _mm256_add_ps (_mm256_mul_ps (dr, s), _mm256_mul_ps (di, c)), odd + 2 * k);
        }
        splitHalvesLoop (sr, si, cosine, sine, even, odd, block, k, half + 1);
    }
#endif

    struct SpectrumMaths
    {
        void (*firstPartition) (const float*, const float*, float*, int, int) noexcept;
        void (*toHalfLength) (const float*, const float*, const float*, const float*, float*, int) noexcept;
        void (*products) (const ProductGroup&, const ProductGroup&, int, int, int) noexcept;
        void (*deinterleave) (const float*, float*, float*, int) noexcept = deinterleaveBaseline;
        void (*interleave) (const float*, const float*, float*, int) noexcept = interleaveBaseline;
        void (*joinHalves) (const float*, const float*, const float*, const float*, float*, float*, int) noexcept = joinHalvesBaseline;
        void (*splitHalves) (const float*, const float*, const float*, const float*, float*, float*, int) noexcept = splitHalvesBaseline;
    };

    // The widest vector the first partition's loop reads past its last input.
    constexpr int widestVector = 16;

#if defined(__x86_64__) && defined(__GNUC__)
    // The same loops eight lanes wide with fused multiply-adds, on processors that have them.
    __attribute__ ((target ("avx2,fma"))) void toHalfLengthWide (const float* re, const float* im, const float* cosine,
                                                                 const float* sine, float* z, int m) noexcept
    {
        toHalfLengthLoop (re, im, cosine, sine, z, m);
    }

    using Float8 = float __attribute__ ((vector_size (32)));
    using Float16 = float __attribute__ ((vector_size (64)));

    __attribute__ ((target ("avx2,fma"))) void firstPartitionWide (const float* x, const float* g, float* y, int count,
                                                                   int zeros) noexcept
    {
        firstPartitionLoop<Float8> (x, g, y, count, zeros);
    }

    __attribute__ ((target ("avx2,fma"))) void productsWide (const ProductGroup& group, const ProductGroup& ahead,
                                                             int size, int from, int to) noexcept
    {
        productsOf<Float8> (group, ahead, size, from, to);
    }

    __attribute__ ((target ("avx512f,fma"))) void firstPartitionWidest (const float* x, const float* g, float* y,
                                                                        int count, int zeros) noexcept
    {
        firstPartitionLoop<Float16> (x, g, y, count, zeros);
    }

    SpectrumMaths chooseMultiplies() noexcept
    {
        __builtin_cpu_init();
        if (! (__builtin_cpu_supports ("avx2") && __builtin_cpu_supports ("fma")))
            return { firstPartitionBaseline, toHalfLengthBaseline,
                     productsBaseline };
        if (__builtin_cpu_supports ("avx512f"))
            return { firstPartitionWidest, toHalfLengthWide, productsWide };
        return { firstPartitionWide, toHalfLengthWide, productsWide };
    }
#else
    SpectrumMaths chooseMultiplies() noexcept
    {
        return { firstPartitionBaseline, toHalfLengthBaseline,
                 productsBaseline };
    }
#endif

    SpectrumMaths chooseSpectrumMaths() noexcept
    {
        auto maths = chooseMultiplies();
#if DVK_AVX2_BUILDS
        if (cpuHasAvx2())
        {
            maths.deinterleave = deinterleaveWide;
            maths.interleave = interleaveWide;
            maths.joinHalves = joinHalvesWide;
            maths.splitHalves = splitHalvesWide;
        }
#endif
        return maths;
    }

    // Chosen once when the program starts, before any audio runs.
    const SpectrumMaths spectrumMaths = chooseSpectrumMaths();

    /** sum += x * h over a whole spectrum of partition size `size`. */
    void multiplyAdd (float* sum, const float* x, const float* h, int size) noexcept
    {
        ProductGroup group;
        group.count = 1;
        group.sum[0] = sum;
        group.x = x;
        group.h[0] = h;
        spectrumMaths.products (group, {}, size, 0, sizeBins (size));
    }

    /** With y the spectrum of [x | silence] and spill that of [previous | silence] (one part,
        re or im, of `bins` values): y becomes that of [previous | x], as a half turn of a
        transform's length flips the sign of its odd bins, and spill that of [x | silence]. */
    void addHalfTurned (float* __restrict spill, float* __restrict y, int bins) noexcept
    {
        for (int k = 0; k < bins; ++k)
        {
            const float turned = (k & 1) != 0 ? -y[k] : y[k];
            const float alone = y[k];
            y[k] = spill[k] + turned;
            spill[k] = alone;
        }
    }

    /** A transform of n real samples (n / 2 + 1 interleaved complex bins) as a split
        spectrum (its real half, then its imaginary half at imaginaryOffset), and back. */
    void toSplit (const float* bins, int n, float* spectrum) noexcept
    {
        spectrumMaths.deinterleave (bins, spectrum, spectrum + imaginaryOffset (n / 2 + 1), n / 2 + 1);
    }

    void fromSplit (const float* spectrum, int n, float* bins) noexcept
    {
        spectrumMaths.interleave (spectrum, spectrum + imaginaryOffset (n / 2 + 1), bins, n / 2 + 1);
    }

    void firstPartition (const float* x, const float* g, float* y, int count, int zeros) noexcept
    {
        spectrumMaths.firstPartition (x, g, y, count, zeros);
    }

    void toHalfLength (const float* re, const float* im, const float* cosine, const float* sine, float* z, int m) noexcept
    {
        spectrumMaths.toHalfLength (re, im, cosine, sine, z, m);
    }

    void clear (float* data, size_t size) noexcept
    {
        if (data != nullptr)
            std::memset (data, 0, size * sizeof (float));
    }

    /** Rough relative costs, as measured with the data coming from memory rather than the
        cache, so that the jobs are spread over the samples by work rather than by count. */
    int transformCost (int size) noexcept
    {
        int log2 = 0;
        while ((1 << log2) < size)
            ++log2;
        return juce::jmax (1, size * log2 / 8 + size / 2);
    }

    // The long sizes' spectra take megabytes, and every product job reads a few lines from
    // each of their partitions: on the usual small pages nearly every one of those reads
    // first misses the processor's cache of page addresses. Blocks that large therefore sit
    // on whole huge pages of their own, where the system has them.
    constexpr size_t hugePage = (size_t) 2 << 20;

    size_t hugeBytes (size_t floats) noexcept
    {
        const size_t bytes = floats * sizeof (float);
        return bytes >= hugePage ? (bytes + hugePage - 1) / hugePage * hugePage : 0;
    }

    float* allocateFloats (size_t n)
    {
        if (const size_t bytes = hugeBytes (n); bytes > 0)
        {
            void* p = nullptr;
            if (::posix_memalign (&p, hugePage, bytes) != 0)
                return nullptr;
#if defined(MADV_HUGEPAGE)
            ::madvise (p, bytes, MADV_HUGEPAGE);
#endif
            return static_cast<float*> (p);
        }

        return fftwf_alloc_real (n);
    }

    void freeFloats (float* p, size_t n) noexcept
    {
        if (p == nullptr)
            return;
        if (hugeBytes (n) > 0)
            std::free (p);
        else
            fftwf_free (p);
    }

    // The products go by ranges of bins across all partitions, so that the range of the sum
    // stays in the cache while each partition's range streams past. A range holds about
    // productWork bins over all partitions, so that long responses make no long job.
    constexpr int productWork = 8192;
    constexpr int shortestRange = 128;

    int productRange (int parts, int bins) noexcept
    {
        const int range = (productWork / juce::jmax (1, parts) + 15) & ~15;
        return juce::jlimit (shortestRange, juce::jmax (shortestRange, bins), range);
    }
}

//==============================================================================
ReverbConvolver::FloatBlock::FloatBlock (size_t n)
    : data (allocateFloats (n)), size (n)
{
    clear (data, size);
}

ReverbConvolver::FloatBlock::~FloatBlock()
{
    freeFloats (data, size);
}

ReverbConvolver::FloatBlock::FloatBlock (FloatBlock&& other) noexcept
    : data (other.data), size (other.size)
{
    other.data = nullptr;
    other.size = 0;
}

ReverbConvolver::FloatBlock& ReverbConvolver::FloatBlock::operator= (FloatBlock&& other) noexcept
{
    std::swap (data, other.data);
    std::swap (size, other.size);
    return *this;
}

void ReverbConvolver::Partitions::allocate (int numPartitions, int bins)
{
    stride = spectrumStride (bins);
    spectra = FloatBlock ((size_t) numPartitions * (size_t) stride);
}

//==============================================================================
ReverbConvolver::ReverbConvolver()
{
    for (auto& s : slotState)
        s.store (slotFree);
}

ReverbConvolver::~ReverbConvolver()
{
    freeEverything();
}

void ReverbConvolver::freeEverything()
{
    const auto destroy = [] (void*& plan) {
        if (plan != nullptr)
            fftwf_destroy_plan (asPlan (plan));
        plan = nullptr;
    };

    destroy (headForward);
    destroy (headInverse);
    for (auto& level : levels)
    {
        destroy (level.forwardPlan);
        destroy (level.inversePlan);
        destroy (level.impulsePlan);
        destroy (level.wholeInversePlan);
    }
}

void ReverbConvolver::prepare (int maxImpulseLength)
{
    makePlannerThreadSafe();
    freeEverything();

    maxLength = juce::jmax (headBlock, maxImpulseLength);

    const size_t transformFloats = (size_t) (2 * longestBlock + 2);
    transformIn = FloatBlock (transformFloats);
    transformOut = FloatBlock (transformFloats);
    splitScratch = FloatBlock (transformFloats);
    mixScratch = FloatBlock ((size_t) headBlock);

    // Out of place on buffers from FFTW's own allocator: every later call uses arrays laid
    // out the same way, so no plan ever falls back to buffering (which allocates).
    auto* complexIn = reinterpret_cast<fftwf_complex*> (transformIn.data);
    auto* complexOut = reinterpret_cast<fftwf_complex*> (transformOut.data);
    headForward = fftwf_plan_dft_r2c_1d (headSize, transformIn.data, complexOut, FFTW_ESTIMATE);
    headInverse = fftwf_plan_dft_c2r_1d (headSize, complexIn, transformOut.data, FFTW_ESTIMATE);

    for (int l = 0; l < numLevels; ++l)
    {
        auto& level = levels[(size_t) l];
        level.block = levelBlock[(size_t) l];
        level.offset = levelOffset (l);
        level.maxParts = levelParts[(size_t) l] > 0
            ? levelParts[(size_t) l]
            : juce::jmax (1, (maxLength - level.offset + level.block - 1) / level.block);
        level.split = level.block >= splitBlock;

        // A long transform split in two runs as two jobs of half the length each.
        const int length = level.split ? level.block : 2 * level.block;
        level.forwardPlan = fftwf_plan_dft_r2c_1d (length, transformIn.data, complexOut, FFTW_ESTIMATE);

        // The way back of a whole transform runs as a complex transform of half the length
        // (see toHalfLength).
        auto& inverse = level.split ? level.wholeInversePlan : level.inversePlan;
        inverse = fftwf_plan_dft_1d (level.block, complexIn, complexOut, FFTW_BACKWARD, FFTW_ESTIMATE);
        auto& twiddles = level.split ? level.wholeTwiddles : level.twiddles;
        twiddles = FloatBlock ((size_t) (2 * level.block));
        for (int k = 0; k < level.block; ++k)
        {
            const double angle = juce::MathConstants<double>::pi * k / level.block;
            twiddles.data[k] = (float) std::cos (angle);
            twiddles.data[level.block + k] = (float) std::sin (angle);
        }

        if (level.split)
        {
            level.inversePlan = fftwf_plan_dft_c2r_1d (length, complexIn, transformOut.data, FFTW_ESTIMATE);
            level.impulsePlan = fftwf_plan_dft_r2c_1d (2 * level.block, transformIn.data, complexOut, FFTW_ESTIMATE);

            const int quarter = level.block / 2 + 1;
            level.twiddles = FloatBlock ((size_t) (2 * quarter));
            for (int k = 0; k < quarter; ++k)
            {
                const double angle = juce::MathConstants<double>::pi * k / level.block;
                level.twiddles.data[k] = (float) std::cos (angle);
                level.twiddles.data[quarter + k] = (float) std::sin (angle);
            }
        }

        const auto spectrumFloats = (size_t) spectrumStride (level.block + 1);   // re | im of one sum
        for (int h = 0; h < 2; ++h)
        {
            level.halves[(size_t) h] = level.split ? FloatBlock ((size_t) level.block) : FloatBlock {};
            level.halfSpectra[(size_t) h] = level.split ? FloatBlock ((size_t) (level.block + 2)) : FloatBlock {};
        }

        for (int c = 0; c < 2; ++c)
        {
            for (auto& stretch : level.input[(size_t) c])
                stretch = FloatBlock ((size_t) level.block);

            level.history[(size_t) c].allocate (level.maxParts, level.block + 1);
        }

        // Both channels' transforms in (two jobs each when split), then per voice and
        // channel the products and the transforms back (two when split).
        const int ranges = (level.block + 1 + shortestRange - 1) / shortestRange;
        level.jobs.assign ((size_t) (2 * 4 + 2 * 2 * (ranges + 3)), Job {});

        for (auto& v : voices)
            for (int c = 0; c < 2; ++c)
            {
                auto& vl = v.levels[(size_t) l];
                vl.sum[(size_t) c] = FloatBlock (spectrumFloats);
                vl.ahead[(size_t) c] = waitsOnMemory (l) ? FloatBlock (spectrumFloats) : FloatBlock {};
                vl.now[(size_t) c] = FloatBlock ((size_t) level.block);
                vl.next[(size_t) c] = FloatBlock ((size_t) level.block);
            }
    }

    for (auto& slot : slots)
    {
        slot.parts = {};
        for (auto& taps : slot.firstTaps)
            taps = FloatBlock ((size_t) headBlock);
        for (int l = 0; l <= numLevels; ++l)
        {
            const int count = l == 0 ? headParts : levels[(size_t) (l - 1)].maxParts;
            for (auto& spectra : slot.spectra[(size_t) l])
                spectra.allocate (count, sizeBins (l));
        }
    }

    for (auto& s : slotState)
        s.store (slotFree);
    pendingSlot.store (-1);

    for (auto& v : voices)
        for (int c = 0; c < 2; ++c)
        {
            v.headSum[(size_t) c] = FloatBlock (headSpectrum);
            v.headOut[(size_t) c] = FloatBlock ((size_t) headSize);
        }

    for (int c = 0; c < 2; ++c)
    {
        // Zeros after the two blocks, where the time-domain first partition reads ahead.
        headInput[(size_t) c] = FloatBlock ((size_t) (headSize + widestVector));
        headCurrent[(size_t) c] = FloatBlock ((size_t) (headSize + widestVector));
        headSpill[(size_t) c] = FloatBlock (headSpectrum);
        headHistory[(size_t) c].allocate (headParts, headBins);
    }

    active = incoming = -1;
    fadePhase = 0;
    reset();
}

void ReverbConvolver::reset() noexcept
{
    // Without input history the new response alone is right at once.
    if (incoming >= 0)
    {
        slotState[(size_t) active].store (slotFree);
        active = incoming;
        incoming = -1;
        std::swap (voices[0], voices[1]);
    }
    fadePhase = 0;

    const auto clearAll = [] (auto& blocks) {
        for (auto& b : blocks)
            clear (b.data, b.size);
    };
    const auto clearSpectra = [] (Partitions& p) { clear (p.spectra.data, p.spectra.size); };

    for (int c = 0; c < 2; ++c)
    {
        clear (headInput[(size_t) c].data, headInput[(size_t) c].size);
        clear (headCurrent[(size_t) c].data, headCurrent[(size_t) c].size);
        clearSpectra (headHistory[(size_t) c]);

        for (auto& level : levels)
        {
            clearAll (level.input[(size_t) c]);
            clearSpectra (level.history[(size_t) c]);
        }

        for (auto& v : voices)
        {
            clear (v.headSum[(size_t) c].data, v.headSum[(size_t) c].size);
            clear (v.headOut[(size_t) c].data, v.headOut[(size_t) c].size);
            for (auto& vl : v.levels)
            {
                clear (vl.sum[(size_t) c].data, vl.sum[(size_t) c].size);
                clear (vl.ahead[(size_t) c].data, vl.ahead[(size_t) c].size);
                vl.aheadReady[(size_t) c] = false;
                clear (vl.now[(size_t) c].data, vl.now[(size_t) c].size);
                clear (vl.next[(size_t) c].data, vl.next[(size_t) c].size);
            }
        }
    }

    for (auto& level : levels)
    {
        level.filling = level.historyIndex = 0;
        level.jobCount = level.nextJob = 0;
        level.totalCost = 0;
    }

    allowance = allowanceRate = 0;

    for (auto& v : voices)
        v.headRestReady = {};
    headSpillReady = {};

    headHistoryIndex = 0;
    headPosition = 0;
    clock = 0;
}

//==============================================================================
void ReverbConvolver::setImpulse (const juce::AudioBuffer<float>& impulse)
{
    if (maxLength <= 0 || impulse.getNumChannels() == 0)
        return;

    // A slot neither playing nor about to: a free one, or the one still waiting, whose
    // response this one replaces. The audio thread frees one within three of the longest
    // partitions.
    int slot = -1;
    while (slot < 0)
    {
        for (int i = 0; i < (int) slots.size() && slot < 0; ++i)
        {
            int expected = slotFree;
            if (slotState[(size_t) i].compare_exchange_strong (expected, slotWriting))
                slot = i;
        }

        if (slot < 0)
        {
            const int waiting = pendingSlot.exchange (-1);
            if (waiting >= 0)
            {
                slotState[(size_t) waiting].store (slotWriting);
                slot = waiting;
            }
            else
            {
                juce::Thread::sleep (1);
            }
        }
    }

    const int length = juce::jmin (maxLength, impulse.getNumSamples());
    const int channels = juce::jmin (2, impulse.getNumChannels());

    double loudest = 0.0;
    for (int c = 0; c < channels; ++c)
    {
        double energy = 0.0;
        const float* x = impulse.getReadPointer (c);
        for (int i = 0; i < length; ++i)
            energy += (double) x[i] * (double) x[i];
        loudest = juce::jmax (loudest, energy);
    }

    const double gain = loudest < 1.0e-8 ? 1.0 : 0.125 / std::sqrt (loudest);

    auto& filter = slots[(size_t) slot];
    filter.parts[0] = juce::jlimit (1, headParts, (length + headBlock - 1) / headBlock);
    for (int l = 0; l < numLevels; ++l)
    {
        const auto& level = levels[(size_t) l];
        filter.parts[(size_t) (l + 1)] = juce::jlimit (0, level.maxParts, (length - level.offset + level.block - 1) / level.block);
    }

    FloatBlock in ((size_t) (2 * longestBlock + 2)), out ((size_t) (2 * longestBlock + 2));

    for (int c = 0; c < 2; ++c)
    {
        const float* x = impulse.getReadPointer (juce::jmin (c, channels - 1));

        float* taps = filter.firstTaps[(size_t) c].data;
        for (int i = 0; i < headBlock; ++i)
            taps[headBlock - 1 - i] = i < length ? (float) (x[i] * gain) : 0.0f;

        for (int l = 0; l <= numLevels; ++l)
        {
            const int block = l == 0 ? headBlock : levels[(size_t) (l - 1)].block;
            const int offset = l == 0 ? 0 : levels[(size_t) (l - 1)].offset;
            const auto* level = l == 0 ? nullptr : &levels[(size_t) (l - 1)];
            void* plan = level == nullptr ? headForward : (level->split ? level->impulsePlan : level->forwardPlan);
            const auto scale = (float) (gain / (2 * block));

            for (int j = 0; j < filter.parts[(size_t) l]; ++j)
            {
                const int from = offset + j * block;
                clear (in.data, in.size);
                for (int i = 0; i < block && from + i < length; ++i)
                    in.data[i] = x[from + i] * scale;

                fftwf_execute_dft_r2c (asPlan (plan), in.data, reinterpret_cast<fftwf_complex*> (out.data));
                float* into = filter.spectra[(size_t) l][(size_t) c][j];
                toSplit (out.data, 2 * block, into);
            }
        }
    }

    slotState[(size_t) slot].store (slotWaiting);
    const int replaced = pendingSlot.exchange (slot);
    if (replaced >= 0)
        slotState[(size_t) replaced].store (slotFree);
}

//==============================================================================
void ReverbConvolver::takeWaitingFilter (bool immediately) noexcept
{
    const int waiting = pendingSlot.exchange (-1);
    if (waiting < 0)
        return;

    slotState[(size_t) waiting].store (slotInUse);

    // Voice 1's sums are clear here: every job list it was in ran to its end, and each
    // transform back clears the sum it used.
    if (immediately)
    {
        active = waiting;
    }
    else
    {
        incoming = waiting;
        fadePhase = 1;
    }
}

bool ReverbConvolver::levelRuns (int v, int level, int segmentStart) const noexcept
{
    if (v == 0)
        return active >= 0;

    // The new response's partitions of each size start one partition before the fade, so
    // that from its first sample on they give what they owe.
    return incoming >= 0
        && (fadePhase == 2 || (fadePhase == 1 && segmentStart >= longestBlock - levels[(size_t) level].block));
}

void ReverbConvolver::process (float* left, float* right, int n) noexcept
{
    if (maxLength <= 0 || left == nullptr)
        return;

    if (active < 0)
        takeWaitingFilter (true);

    numChannels = right != nullptr && right != left ? 2 : 1;
    longCalls = n >= wholeTransformCalls;
    jobRan = false;

    for (int done = 0; done < n;)
    {
        const int count = juce::jmin (n - done, headBlock - headPosition);
        processChunk (left, right, done, count);
        done += count;
    }
}

void ReverbConvolver::processChunk (float* left, float* right, int offset, int count) noexcept
{
    float* io[2] = { left + offset, numChannels > 1 ? right + offset : nullptr };

    // A whole head block goes through its transform at once. The pieces of a block the host
    // cuts smaller meet the first partition in the time domain, but only the samples of
    // their own block; what the earlier blocks add (the block before through the first
    // partition too) is transformed back once, with the block's first piece.
    const bool wholeBlock = count == headBlock;

    for (int c = 0; c < numChannels; ++c)
    {
        float* input = headInput[(size_t) c].data;
        float* current = headCurrent[(size_t) c].data;
        std::memcpy (input + headBlock + headPosition, io[c], (size_t) count * sizeof (float));
        std::memcpy (current + headBlock + headPosition, io[c], (size_t) count * sizeof (float));
        for (auto& level : levels)
        {
            float* stretch = level.input[(size_t) c][(size_t) level.filling].data;
            std::memcpy (stretch + (clock & (level.block - 1)), io[c], (size_t) count * sizeof (float));
        }

        if (wholeBlock)
            transformHead (headInput[(size_t) c].data, headHistory[(size_t) c][headHistoryIndex]);

        for (int v = 0; v < 2; ++v)
        {
            const int slot = v == 0 ? active : (fadePhase == 2 ? incoming : -1);
            if (slot < 0)
                continue;

            auto& voice = voices[(size_t) v];
            const auto& filter = slots[(size_t) slot];
            float* sum = splitScratch.data;
            float* out = voice.headOut[(size_t) c].data;

            if (wholeBlock || ! voice.headRestReady[(size_t) c])
            {
                // What the earlier blocks add, and the first partition's product with the
                // whole block, or with the block before alone for a block in pieces.
                if (! wholeBlock && ! headSpillReady[(size_t) c])
                    transformBlockBefore (c);

                const float* first = wholeBlock ? headHistory[(size_t) c][headHistoryIndex] : headSpill[(size_t) c].data;
                std::memcpy (sum, voice.headSum[(size_t) c].data, headSpectrum * sizeof (float));
                multiplyAdd (sum, first, filter.spectra[0][(size_t) c][0], 0);
                fromSplit (sum, headSize, transformIn.data);
                fftwf_execute_dft_c2r (asPlan (headInverse), reinterpret_cast<fftwf_complex*> (transformIn.data), out);

                if (wholeBlock)
                    continue;
                voice.headRestReady[(size_t) c] = true;
            }

            firstPartition (current + headPosition + 1, filter.firstTaps[(size_t) c].data, out + headBlock + headPosition,
                            count, headBlock - 1 - headPosition);
        }

        float* x = io[c];
        if (active < 0)
        {
            std::memset (x, 0, (size_t) count * sizeof (float));
        }
        else if (fadePhase == 2)
        {
            float* second = mixScratch.data;
            mixVoice (0, c, count, x);
            mixVoice (1, c, count, second);

            for (int i = 0; i < count; ++i)
            {
                const float g = (float) (clock + i) / (float) fadeLength;
                x[i] = x[i] * (1.0f - g) + second[i] * g;
            }
        }
        else
        {
            mixVoice (0, c, count, x);
        }
    }

    headPosition += count;
    if (headPosition >= headBlock)
        finishHeadBlock (wholeBlock);

    const int clockAfter = clock + count;
    advanceLevels (clockAfter);
    clock = clockAfter % longestBlock;
}

void ReverbConvolver::transformHead (float* samples, float* spectrum) noexcept
{
    fftwf_execute_dft_r2c (asPlan (headForward), samples, reinterpret_cast<fftwf_complex*> (transformOut.data));
    toSplit (transformOut.data, headSize, spectrum);
}

void ReverbConvolver::transformBlockBefore (int c) noexcept
{
    // The block before alone, followed by silence: through the first partition its second
    // half is what that block still adds to the current one.
    std::memcpy (transformIn.data, headInput[(size_t) c].data, (size_t) headBlock * sizeof (float));
    std::memset (transformIn.data + headBlock, 0, (size_t) headBlock * sizeof (float));
    transformHead (transformIn.data, headSpill[(size_t) c].data);
    headSpillReady[(size_t) c] = true;
}

void ReverbConvolver::mixVoice (int v, int c, int count, float* into) const noexcept
{
    const auto& voice = voices[(size_t) v];
    const float* head = voice.headOut[(size_t) c].data + headBlock + headPosition;
    std::array<const float*, numLevels> parts;
    for (int l = 0; l < numLevels; ++l)
        parts[(size_t) l] = voice.levels[(size_t) l].now[(size_t) c].data + (clock & (levels[(size_t) l].block - 1));

    for (int i = 0; i < count; ++i)
    {
        float sum = head[i];
        for (int l = 0; l < numLevels; ++l)
            sum += parts[(size_t) l][i];
        into[i] = sum;
    }
}

void ReverbConvolver::finishHeadBlock (bool transformed) noexcept
{
    headPosition = 0;

    for (auto& voice : voices)
        voice.headRestReady = {};

    for (int c = 0; c < numChannels; ++c)
    {
        // A block cut into pieces has the block before alone, [previous | silence], as a
        // spectrum already. [previous | current] is that plus [silence | current], which is
        // [current | silence] turned half way round; and [current | silence] is what the next
        // block needs as the block before it. So one transform gives both.
        const bool fromSpill = ! transformed && headSpillReady[(size_t) c];
        if (! transformed && ! fromSpill)
            transformHead (headInput[(size_t) c].data, headHistory[(size_t) c][headHistoryIndex]);

        float* input = headInput[(size_t) c].data;
        std::memcpy (input, input + headBlock, (size_t) headBlock * sizeof (float));
        std::memset (input + headBlock, 0, (size_t) headBlock * sizeof (float));
        std::memset (headCurrent[(size_t) c].data + headBlock, 0, (size_t) headBlock * sizeof (float));

        if (fromSpill)
        {
            float* current = headHistory[(size_t) c][headHistoryIndex];
            transformHead (input, current);
            addHalfTurned (headSpill[(size_t) c].data, current, headBins);
            addHalfTurned (headSpill[(size_t) c].data + headImaginary, current + headImaginary, headBins);
        }

        headSpillReady[(size_t) c] = fromSpill;
    }

    for (int c = numChannels; c < 2; ++c)
        headSpillReady[(size_t) c] = false;

    // The history runs back in time from the newest block, so that partitions in a row
    // meet blocks in a row.
    headHistoryIndex = (headHistoryIndex + headParts - 1) % headParts;

    if (active >= 0)
        headSums (0);
    if (incoming >= 0)
        headSums (1);
}

void ReverbConvolver::headSums (int v) noexcept
{
    // What the earlier blocks add to the next one: partition j meets the block j before it.
    const auto& filter = slots[(size_t) (v == 0 ? active : incoming)];
    auto& voice = voices[(size_t) v];

    for (int c = 0; c < numChannels; ++c)
    {
        float* sum = voice.headSum[(size_t) c].data;
        clear (sum, headSpectrum);

        ProductGroup group;
        group.sum[0] = sum;
        for (int start = 1; start < filter.parts[0]; start += group.count)
        {
            const int index = (headHistoryIndex + start) % headParts;
            group.count = juce::jmin (groupParts, filter.parts[0] - start, headParts - index);
            group.x = headHistory[(size_t) c][index];
            group.h[0] = filter.spectra[0][(size_t) c][start];
            spectrumMaths.products (group, {}, 0, 0, headBins);
        }
    }
}

//==============================================================================
void ReverbConvolver::advanceLevels (int clockAfter) noexcept
{
    // The sizes' jobs share one allowance that grows with the samples passing, at the rate
    // that finishes every size's list within its stretch. The list whose stretch ends first
    // goes first: a smaller size's stretch never ends after a larger one's. A host call runs
    // a job while the allowance is positive, and more only while it covers at least half of
    // the next one, so that no call carries much more than its share of the work; a list
    // whose stretch ends with this piece finishes at once.
    std::array<bool, numLevels> boundary {};
    for (int l = 0; l < numLevels; ++l)
        boundary[(size_t) l] = (clockAfter & (levels[(size_t) l].block - 1)) == 0;

    allowance += (long long) (clockAfter - clock) * allowanceRate;
    bool left = false, spent = false;

    for (int l = 0; l < numLevels; ++l)
    {
        auto& level = levels[(size_t) l];
        while (level.nextJob < level.jobCount)
        {
            const auto& job = level.jobs[(size_t) level.nextJob];
            const long long cost = (long long) job.cost * longestBlock;
            if (! boundary[(size_t) l] && (spent || allowance <= 0 || (jobRan && allowance < cost / 2)))
            {
                spent = true;
                break;
            }

            ++level.nextJob;
            jobRan = true;
            runJob (level, l, job);
            allowance -= cost;
        }
        left = left || level.nextJob < level.jobCount;
    }

    // Time left over is not saved up for later lists.
    if (! left)
        allowance = juce::jmin (allowance, 0LL);

    // What the finished stretches worked out now plays.
    for (int l = 0; l < numLevels; ++l)
        if (boundary[(size_t) l])
            for (auto& v : voices)
                for (int c = 0; c < 2; ++c)
                    std::swap (v.levels[(size_t) l].now[(size_t) c], v.levels[(size_t) l].next[(size_t) c]);

    if (clockAfter == longestBlock)
        changeVoices();

    for (int l = 0; l < numLevels; ++l)
    {
        if (! boundary[(size_t) l])
            continue;

        auto& level = levels[(size_t) l];
        level.filling = (level.filling + 1) % 3;
        level.historyIndex = (level.historyIndex + level.maxParts - 1) % level.maxParts;
        planJobs (l, clockAfter % longestBlock);
    }

    allowanceRate = 0;
    for (const auto& level : levels)
        allowanceRate += level.totalCost * (longestBlock / level.block);
}

void ReverbConvolver::changeVoices() noexcept
{
    if (fadePhase == 2)
    {
        // The fade is over: the new response plays alone.
        slotState[(size_t) active].store (slotFree);
        active = incoming;
        incoming = -1;
        std::swap (voices[0], voices[1]);
        fadePhase = 0;
    }
    else if (fadePhase == 1)
    {
        fadePhase = 2;
    }

    if (fadePhase == 0 && incoming < 0 && active >= 0)
        takeWaitingFilter (false);
}

void ReverbConvolver::planJobs (int l, int segmentStart) noexcept
{
    auto& level = levels[(size_t) l];
    const int bins = level.block + 1;
    int count = 0;
    long long total = 0;

    const auto add = [&] (int kind, int v, int c, int part, int cost, int length = 0) {
        auto& job = level.jobs[(size_t) count++];
        job.kind = kind;
        job.voice = v;
        job.channel = c;
        job.part = part;
        job.length = length;
        job.cost = cost;
        total += cost;
    };

    // The transforms in first; each voice's products and its transforms back after them,
    // channel by channel, so that every job finds what it needs done.
    for (int c = 0; c < numChannels; ++c)
    {
        if (level.split && ! longCalls)
        {
            add (Job::forwardSplit, 0, c, 0, 2 * level.block);
            add (Job::forwardEven, 0, c, 0, transformCost (level.block));
            add (Job::forwardOdd, 0, c, 0, transformCost (level.block));
            add (Job::forwardJoin, 0, c, 0, 2 * level.block);
        }
        else
        {
            add (Job::forward, 0, c, 0, transformCost (2 * level.block) + 6 * level.block);
        }
    }

    std::array<int, 2> parts {};
    for (int v = 0; v < 2; ++v)
        if (levelRuns (v, l, segmentStart))
            parts[(size_t) v] = slots[(size_t) (v == 0 ? active : incoming)].parts[(size_t) (l + 1)];

    // Products that wait on memory cost more per bin. While one response plays alone there,
    // every other stretch reads its history once for two sums: its own and, but for the
    // newest stretch, the next one's, which then only adds that stretch.
    const int perBin = waitsOnMemory (l) ? 2 : 1;
    const bool both = parts[0] > 0 && parts[1] > 0;
    const bool alone = parts[0] > 1 && parts[1] == 0 && waitsOnMemory (l);
    auto& first = voices[0].levels[(size_t) l];
    const int step = productRange (both || alone ? juce::jmax (parts[0], parts[1]) * 3 / 2 : parts[0] + parts[1], bins);

    // A channel the host stopped sending keeps no sum begun for it: ahead is clear
    // whenever it is not ready.
    for (int c = numChannels; c < 2; ++c)
    {
        if (first.aheadReady[(size_t) c])
            clear (first.ahead[(size_t) c].data, first.ahead[(size_t) c].size);
        first.aheadReady[(size_t) c] = false;
    }

    for (int c = 0; c < numChannels; ++c)
    {
        // What the sum of the stretch before left for this one.
        const bool newest = parts[0] > 0 && first.aheadReady[(size_t) c];
        if (newest)
            std::swap (first.sum[(size_t) c], first.ahead[(size_t) c]);
        first.aheadReady[(size_t) c] = alone && ! newest;

        for (int from = 0; from < bins; from += step)
        {
            const int range = juce::jmin (step, bins - from);
            if (newest || alone)
            {
                if (newest)
                    add (Job::productNewest, 0, c, from, range * perBin, range);
                else
                    add (Job::productAhead, 0, c, from, parts[0] * range * perBin * 3 / 2, range);

                if (parts[1] > 0)
                    add (Job::product, 1, c, from, parts[1] * range * perBin, range);
            }
            else if (both)
            {
                add (Job::productBoth, 0, c, from, juce::jmax (parts[0], parts[1]) * range * perBin * 3 / 2, range);
            }
            else
            {
                for (int v = 0; v < 2; ++v)
                    if (parts[(size_t) v] > 0)
                        add (Job::product, v, c, from, parts[(size_t) v] * range * perBin, range);
            }
        }
    }

    for (int v = 0; v < 2; ++v)
    {
        if (! levelRuns (v, l, segmentStart))
            continue;

        for (int c = 0; c < numChannels; ++c)
        {
            if (parts[(size_t) v] > 0 && level.split && ! longCalls)
            {
                add (Job::inverseSplit, v, c, 0, 2 * level.block);
                add (Job::inverseEven, v, c, 0, transformCost (level.block) + level.block);
                add (Job::inverseOdd, v, c, 0, transformCost (level.block) + level.block);
            }
            else if (parts[(size_t) v] > 0)
            {
                add (Job::inverse, v, c, 0, transformCost (2 * level.block) + 2 * level.block);
            }
            else
                add (Job::silence, v, c, 0, level.block / 8 + 1);
        }
    }

    level.jobCount = count;
    level.nextJob = 0;
    level.totalCost = total;
}

void ReverbConvolver::runJob (Level& level, int l, const Job& job) noexcept
{
    const int block = level.block;
    const int imAt = imaginaryOffset (block + 1);
    const auto spectrumFloats = (size_t) spectrumStride (block + 1);
    const auto c = (size_t) job.channel;

    switch (job.kind)
    {
        case Job::forward:
        {
            // The stretch just completed after the one before it.
            const float* previous = level.input[c][(size_t) ((level.filling + 1) % 3)].data;
            const float* current = level.input[c][(size_t) ((level.filling + 2) % 3)].data;
            std::memcpy (transformIn.data, previous, (size_t) block * sizeof (float));
            std::memcpy (transformIn.data + block, current, (size_t) block * sizeof (float));
            fftwf_execute_dft_r2c (asPlan (level.split ? level.impulsePlan : level.forwardPlan), transformIn.data,
                                   reinterpret_cast<fftwf_complex*> (transformOut.data));
            float* into = level.history[c][level.historyIndex];
            toSplit (transformOut.data, 2 * block, into);
            break;
        }

        case Job::forwardSplit:
        {
            // The stretch pair's even and odd samples, each transformed on its own.
            const int half = block / 2;
            const float* previous = level.input[c][(size_t) ((level.filling + 1) % 3)].data;
            const float* current = level.input[c][(size_t) ((level.filling + 2) % 3)].data;
            float* even = level.halves[0].data;
            float* odd = level.halves[1].data;
            spectrumMaths.deinterleave (previous, even, odd, half);
            spectrumMaths.deinterleave (current, even + half, odd + half, half);
            break;
        }

        case Job::forwardEven:
        case Job::forwardOdd:
        {
            const auto h = (size_t) (job.kind == Job::forwardEven ? 0 : 1);
            fftwf_execute_dft_r2c (asPlan (level.forwardPlan), level.halves[h].data,
                                   reinterpret_cast<fftwf_complex*> (level.halfSpectra[h].data));
            break;
        }

        case Job::forwardJoin:
        {
            const int half = block / 2;
            float* re = level.history[c][level.historyIndex];
            spectrumMaths.joinHalves (level.halfSpectra[0].data, level.halfSpectra[1].data, level.twiddles.data,
                                      level.twiddles.data + half + 1, re, re + imAt, block);
            break;
        }

        case Job::inverseSplit:
        {
            // The spectra of the even and the odd samples of the way back.
            const int half = block / 2;
            float* sum = voices[(size_t) job.voice].levels[(size_t) l].sum[c].data;
            spectrumMaths.splitHalves (sum, sum + imAt, level.twiddles.data, level.twiddles.data + half + 1,
                                       level.halfSpectra[0].data, level.halfSpectra[1].data, block);
            clear (sum, spectrumFloats);
            break;
        }

        case Job::inverseEven:
        case Job::inverseOdd:
        {
            // The second half of the way back is what this size adds over the next stretch; the
            // odd samples' job, which always follows the even ones', puts both in place.
            const int half = block / 2;
            const auto h = (size_t) (job.kind == Job::inverseEven ? 0 : 1);
            fftwf_execute_dft_c2r (asPlan (level.inversePlan), reinterpret_cast<fftwf_complex*> (level.halfSpectra[h].data),
                                   level.halves[h].data);

            if (job.kind == Job::inverseOdd)
                spectrumMaths.interleave (level.halves[0].data + half, level.halves[1].data + half,
                                          voices[(size_t) job.voice].levels[(size_t) l].next[c].data, half);
            break;
        }

        case Job::product:
        case Job::productBoth:
        {
            // Partition j meets the stretch j before the one just completed.
            const int from = job.part;
            const int to = from + job.length;
            const int first = job.kind == Job::productBoth ? 0 : job.voice;
            const int last = job.kind == Job::productBoth ? 1 : job.voice;
            std::array<const Spectra*, 2> spectra {};
            std::array<int, 2> parts {};
            std::array<float*, 2> sums {};
            for (int v = first; v <= last; ++v)
            {
                const auto& filter = slots[(size_t) (v == 0 ? active : incoming)];
                spectra[(size_t) v] = &filter.spectra[(size_t) (l + 1)];
                parts[(size_t) v] = filter.parts[(size_t) (l + 1)];
                sums[(size_t) v] = voices[(size_t) v].levels[(size_t) l].sum[c].data;
            }

            // Partitions both voices have go in groups through both sums; the rest of the
            // longer one's through its own.
            const int common = juce::jmin (parts[0], parts[1]);
            const int total = juce::jmax (parts[0], parts[1]);
            const int alone = parts[0] >= parts[1] ? 0 : 1;

            // The history runs back in time, so a group ends where it wraps around.
            const auto gather = [&] (int start) {
                ProductGroup group;
                const bool both = start < common;
                const int index = (level.historyIndex + start) % level.maxParts;
                group.sums = both ? 2 : 1;
                group.sum[0] = sums[(size_t) (both ? 0 : alone)];
                group.sum[1] = sums[1];
                group.count = juce::jmax (0, juce::jmin (groupParts, (both ? common : total) - start, level.maxParts - index));
                group.x = level.history[c][index];
                for (int s = 0; s < group.sums; ++s)
                    group.h[(size_t) s] = (*spectra[(size_t) (both ? s : alone)])[c][start];
                return group;
            };

            int start = 0;
            for (ProductGroup group = gather (start); group.count > 0;)
            {
                const ProductGroup following = gather (start + group.count);
                spectrumMaths.products (group, following, l + 1, from, to);
                start += group.count;
                group = following;
            }
            break;
        }

        case Job::productAhead:
        {
            // Partition j meets the stretch j before the one just completed for this sum, and
            // partition j + 1 meets it for the next one.
            const auto& filter = slots[(size_t) active];
            const auto& spectra = filter.spectra[(size_t) (l + 1)];
            const int parts = filter.parts[(size_t) (l + 1)];
            auto& vl = voices[0].levels[(size_t) l];

            const auto gather = [&] (int start) {
                ProductGroup group;
                const int index = (level.historyIndex + start) % level.maxParts;
                const bool twice = start < parts - 1;
                group.sums = twice ? 2 : 1;
                group.sum[0] = vl.sum[c].data;
                group.sum[1] = vl.ahead[c].data;
                group.count = juce::jmax (0, juce::jmin (groupParts, (twice ? parts - 1 : parts) - start, level.maxParts - index));
                group.x = level.history[c][index];
                group.h[0] = spectra[c][start];
                group.h[1] = twice ? spectra[c][start + 1] : nullptr;
                return group;
            };

            int start = 0;
            for (ProductGroup group = gather (start); group.count > 0;)
            {
                const ProductGroup following = gather (start + group.count);
                spectrumMaths.products (group, following, l + 1, job.part, job.part + job.length);
                start += group.count;
                group = following;
            }
            break;
        }

        case Job::productNewest:
        {
            // The sum the stretch before began lacks only the stretch just completed.
            const auto& filter = slots[(size_t) active];
            ProductGroup group;
            group.count = 1;
            group.sum[0] = voices[0].levels[(size_t) l].sum[c].data;
            group.x = level.history[c][level.historyIndex];
            group.h[0] = filter.spectra[(size_t) (l + 1)][c][0];
            spectrumMaths.products (group, {}, l + 1, job.part, job.part + job.length);
            break;
        }

        case Job::inverse:
        {
            // Back to samples; the second half is what this size adds over the next stretch.
            auto& vl = voices[(size_t) job.voice].levels[(size_t) l];
            float* sum = vl.sum[c].data;
            const auto& twiddles = level.split ? level.wholeTwiddles : level.twiddles;
            toHalfLength (sum, sum + imAt, twiddles.data, twiddles.data + block, transformIn.data, block);
            fftwf_execute_dft (asPlan (level.split ? level.wholeInversePlan : level.inversePlan), reinterpret_cast<fftwf_complex*> (transformIn.data),
                               reinterpret_cast<fftwf_complex*> (transformOut.data));
            std::memcpy (vl.next[c].data, transformOut.data + block, (size_t) block * sizeof (float));
            clear (sum, spectrumFloats);
            break;
        }

        default:
            clear (voices[(size_t) job.voice].levels[(size_t) l].next[c].data, (size_t) block);
            break;
    }
}
}
