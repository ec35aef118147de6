#pragma once

#include <cmath>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace dvk
{
    /** tanh and sine for runs of samples, four at a time, for the effects that call them at
        every sample. Each stays within a few parts in ten million of the exact value (the C
        library's own are within about one in ten million) at a small part of its cost, and a
        value's result never depends on where it falls in a run: the last few values of a run
        go through the same four-wide steps. Without SSE2 they are the C library's. */
    struct VectorMath
    {
        /** out[i] = tanh (in[i]); in and out may be the same array. */
        static void tanhRun (const float* in, float* out, int count) noexcept
        {
#if defined(__SSE2__)
            runFour (in, out, count, [] (Four x) { return tanh4 (x); });
#else
            for (int i = 0; i < count; ++i)
                out[i] = std::tanh (in[i]);
#endif
        }

        /** out[i] = sin (in[i]) for 0 <= in[i] <= 2 pi; in and out may be the same array. */
        static void sineRun (const float* in, float* out, int count) noexcept
        {
#if defined(__SSE2__)
            runFour (in, out, count, [] (Four x) { return sine4 (x); });
#else
            for (int i = 0; i < count; ++i)
                out[i] = std::sin (in[i]);
#endif
        }

        static float tanh (float x) noexcept
        {
            float result;
            tanhRun (&x, &result, 1);
            return result;
        }

        static float sine (float x) noexcept
        {
            float result;
            sineRun (&x, &result, 1);
            return result;
        }

#if defined(__SSE2__)
    private:
        using Four = __m128;

        /** Below 0.625 an odd polynomial; above, 1 - 2 / (e^2a + 1), with e^2a from its power
            of two and a polynomial on the rest; from 10 on the result is 1 in single
            precision anyway. */
        static Four tanh4 (Four z) noexcept
        {
            // tanh (a) = a + a^3 P (a^2) on [0, 0.625], P fitted to within 4.4e-8.
            constexpr float p0 = -0.333333289441f, p1 = 0.13332769737f, p2 = -0.0538509095785f,
                            p3 = 0.0209971789991f, p4 = -0.00609671416591f;
            // e^r on [-ln 2 / 2, ln 2 / 2], fitted to within 2.8e-9 of it.
            constexpr float e0 = 1.0f, e1 = 1.00000003772f, e2 = 0.500000004712f, e3 = 0.166664155147f,
                            e4 = 0.0416663528968f, e5 = 0.00837512639815f, e6 = 0.0013941108434f;
            // ln 2 in two parts, n times the first exact for every n used here.
            constexpr float ln2High = 0.693359375f, ln2Low = -2.12194440e-4f, log2e = 1.44269504089f;

            const Four signBit = _mm_set1_ps (-0.0f), one = _mm_set1_ps (1.0f);
            const Four sign = _mm_and_ps (z, signBit);
            const Four a = _mm_min_ps (_mm_andnot_ps (signBit, z), _mm_set1_ps (10.0f));

            const Four u = _mm_mul_ps (a, a);
            Four p = _mm_add_ps (_mm_mul_ps (_mm_set1_ps (p4), u), _mm_set1_ps (p3));
            p = _mm_add_ps (_mm_mul_ps (p, u), _mm_set1_ps (p2));
            p = _mm_add_ps (_mm_mul_ps (p, u), _mm_set1_ps (p1));
            p = _mm_add_ps (_mm_mul_ps (p, u), _mm_set1_ps (p0));
            const Four small = _mm_add_ps (a, _mm_mul_ps (_mm_mul_ps (a, u), p));

            const Four y = _mm_add_ps (a, a);
            const __m128i n = _mm_cvtps_epi32 (_mm_mul_ps (y, _mm_set1_ps (log2e)));
            const Four nf = _mm_cvtepi32_ps (n);
            const Four r = _mm_sub_ps (_mm_sub_ps (y, _mm_mul_ps (nf, _mm_set1_ps (ln2High))),
                                       _mm_mul_ps (nf, _mm_set1_ps (ln2Low)));
            Four e = _mm_add_ps (_mm_mul_ps (_mm_set1_ps (e6), r), _mm_set1_ps (e5));
            e = _mm_add_ps (_mm_mul_ps (e, r), _mm_set1_ps (e4));
            e = _mm_add_ps (_mm_mul_ps (e, r), _mm_set1_ps (e3));
            e = _mm_add_ps (_mm_mul_ps (e, r), _mm_set1_ps (e2));
            e = _mm_add_ps (_mm_mul_ps (e, r), _mm_set1_ps (e1));
            e = _mm_add_ps (_mm_mul_ps (e, r), _mm_set1_ps (e0));
            e = _mm_castsi128_ps (_mm_add_epi32 (_mm_castps_si128 (e), _mm_slli_epi32 (n, 23)));
            const Four large = _mm_sub_ps (one, _mm_div_ps (_mm_set1_ps (2.0f), _mm_add_ps (e, one)));

            const Four useSmall = _mm_cmplt_ps (a, _mm_set1_ps (0.625f));
            return _mm_or_ps (_mm_or_ps (_mm_and_ps (useSmall, small), _mm_andnot_ps (useSmall, large)), sign);
        }

        /** Folded onto [0, pi / 2] (pi in two parts, so the folds lose nothing that matters),
            then an odd polynomial. */
        static Four sine4 (Four x) noexcept
        {
            // sin (z) = z S (z^2) on [0, pi / 2], S fitted to within 4.3e-9.
            constexpr float s0 = 0.999999995699f, s1 = -0.166666579478f, s2 = 0.00833305017067f,
                            s3 = -0.000198090174087f, s4 = 2.60510763533e-6f;
            constexpr float piHigh = 3.140625f, piLow = 9.67653589793e-4f;

            const Four past = _mm_cmpge_ps (x, _mm_set1_ps (3.14159274f));
            const Four y = _mm_or_ps (_mm_and_ps (past, _mm_sub_ps (_mm_sub_ps (x, _mm_set1_ps (piHigh)), _mm_set1_ps (piLow))),
                                      _mm_andnot_ps (past, x));
            const Four sign = _mm_and_ps (past, _mm_set1_ps (-0.0f));

            const Four mirrored = _mm_add_ps (_mm_sub_ps (_mm_set1_ps (piHigh), y), _mm_set1_ps (piLow));
            const Four upper = _mm_cmpgt_ps (y, _mm_set1_ps (1.57079637f));
            const Four z = _mm_or_ps (_mm_and_ps (upper, mirrored), _mm_andnot_ps (upper, y));

            const Four u = _mm_mul_ps (z, z);
            Four s = _mm_add_ps (_mm_mul_ps (_mm_set1_ps (s4), u), _mm_set1_ps (s3));
            s = _mm_add_ps (_mm_mul_ps (s, u), _mm_set1_ps (s2));
            s = _mm_add_ps (_mm_mul_ps (s, u), _mm_set1_ps (s1));
            s = _mm_add_ps (_mm_mul_ps (s, u), _mm_set1_ps (s0));
            return _mm_xor_ps (_mm_mul_ps (z, s), sign);
        }

        template <typename Kernel>
        static void runFour (const float* in, float* out, int count, Kernel four) noexcept
        {
            int i = 0;
            for (; i + 4 <= count; i += 4)
                _mm_storeu_ps (out + i, four (_mm_loadu_ps (in + i)));

            if (i < count)
            {
                float rest[4] = {};
                for (int k = 0; i + k < count; ++k)
                    rest[k] = in[i + k];
                _mm_storeu_ps (rest, four (_mm_loadu_ps (rest)));
                for (int k = 0; i + k < count; ++k)
                    out[i + k] = rest[k];
            }
        }
#endif
    };
}
