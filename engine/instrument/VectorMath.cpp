#include "engine/instrument/VectorMath.h"

#include "platform/CpuClones.h"

#include <cmath>
#include <cstring>

#pragma GCC diagnostic ignored "-Wpsabi"

namespace dvk
{
    namespace
    {
#if defined(__SSE2__) && defined(__GNUC__)
        // The kernels are written once for any width with the compiler's vector types and
        // always inlined into the loop of the width they run at, so no wide vector crosses a
        // call and the warning about its calling convention (ignored for the whole file, as it
        // is given at its end) does not apply.
        template <int lanes>
        struct Lanes;

        template <>
        struct Lanes<4>
        {
            using Floats = float __attribute__ ((vector_size (16)));
            using Ints = int __attribute__ ((vector_size (16)));
        };

        template <>
        struct Lanes<8>
        {
            using Floats = float __attribute__ ((vector_size (32)));
            using Ints = int __attribute__ ((vector_size (32)));
        };

        template <typename L>
        using FloatsOf = typename L::Floats;

        template <typename L>
        using IntsOf = typename L::Ints;

        template <typename V>
        inline __attribute__ ((always_inline)) V fill (float value) noexcept
        {
            return V {} + value;
        }

        template <typename To, typename From>
        inline __attribute__ ((always_inline)) To bitsAs (const From& value) noexcept
        {
            return __builtin_bit_cast(To, value);
        }

        /** Below 0.625 an odd polynomial; above, 1 - 2 / (e^2a + 1), with e^2a from its power
        of two and a polynomial on the rest; from 10 on the result is 1 in single
        precision anyway. */
        template <typename L>
        inline __attribute__ ((always_inline)) FloatsOf<L> tanhOf (const FloatsOf<L>& z) noexcept
        {
            using V = FloatsOf<L>;
            using I = IntsOf<L>;

            // tanh (a) = a + a^3 P (a^2) on [0, 0.625], P fitted to within 4.4e-8.
            constexpr float p0 = -0.333333289441f, p1 = 0.13332769737f, p2 = -0.0538509095785f,
                            p3 = 0.0209971789991f, p4 = -0.00609671416591f;
            // e^r on [-ln 2 / 2, ln 2 / 2], fitted to within 2.8e-9 of it.
            constexpr float e0 = 1.0f, e1 = 1.00000003772f, e2 = 0.500000004712f, e3 = 0.166664155147f,
                            e4 = 0.0416663528968f, e5 = 0.00837512639815f, e6 = 0.0013941108434f;
            // ln 2 in two parts, n times the first exact for every n used here.
            constexpr float ln2High = 0.693359375f, ln2Low = -2.12194440e-4f, log2e = 1.44269504089f;
            // Added to a value below 2^22, it rounds it to the nearest whole number, which then
            // stands in the sum's low bits.
            constexpr float rounder = 12582912.0f;
            constexpr int rounderBits = 0x4b400000;

            const I bits = bitsAs<I> (z);
            const I sign = bits & (int) 0x80000000u;
            const V magnitude = bitsAs<V> (bits & 0x7fffffff);
            const V ten = fill<V> (10.0f);
            const V a = magnitude < ten ? magnitude : ten;   // NaN goes to 10, as a minimum does

            const V u = a * a;
            V p = fill<V> (p4) * u + p3;
            p = p * u + p2;
            p = p * u + p1;
            p = p * u + p0;
            const V small = a + (a * u) * p;

            const V y = a + a;
            const V shifted = y * log2e + rounder;
            const V nf = shifted - rounder;
            const I n = bitsAs<I> (shifted) - rounderBits;
            const V r = (y - nf * ln2High) - nf * ln2Low;
            V e = fill<V> (e6) * r + e5;
            e = e * r + e4;
            e = e * r + e3;
            e = e * r + e2;
            e = e * r + e1;
            e = e * r + e0;
            e = bitsAs<V> (bitsAs<I> (e) + (n << 23));
            const V large = 1.0f - 2.0f / (e + 1.0f);

            const V result = a < 0.625f ? small : large;
            return bitsAs<V> (bitsAs<I> (result) | sign);
        }

        /** Folded onto [0, pi / 2] (pi in two parts, so the folds lose nothing that matters),
        then an odd polynomial. */
        template <typename L>
        inline __attribute__ ((always_inline)) FloatsOf<L> sineOf (const FloatsOf<L>& x) noexcept
        {
            using V = FloatsOf<L>;
            using I = IntsOf<L>;

            // sin (z) = z S (z^2) on [0, pi / 2], S fitted to within 4.3e-9.
            constexpr float s0 = 0.999999995699f, s1 = -0.166666579478f, s2 = 0.00833305017067f,
                            s3 = -0.000198090174087f, s4 = 2.60510763533e-6f;
            constexpr float piHigh = 3.140625f, piLow = 9.67653589793e-4f;

            const I past = x >= 3.14159274f;
            const V y = past ? (x - piHigh) - piLow : x;
            const I sign = past & (int) 0x80000000u;

            const V mirrored = (piHigh - y) + piLow;
            const V z = y > 1.57079637f ? mirrored : y;

            const V u = z * z;
            V s = fill<V> (s4) * u + s3;
            s = s * u + s2;
            s = s * u + s1;
            s = s * u + s0;
            return bitsAs<V> (bitsAs<I> (z * s) ^ sign);
        }

        struct Tanh
        {
            template <typename L>
            static inline __attribute__ ((always_inline)) void of (FloatsOf<L>& x) noexcept
            {
                x = tanhOf<L> (x);
            }
        };

        struct Sine
        {
            template <typename L>
            static inline __attribute__ ((always_inline)) void of (FloatsOf<L>& x) noexcept
            {
                x = sineOf<L> (x);
            }
        };

        /** The run in whole vectors of the width, and what is left (fewer than a vector) in
        one vector padded with zeros. */
        template <typename Kernel, int lanes>
        inline __attribute__ ((always_inline)) void runIn (const float* in, float* out, int count) noexcept
        {
            using L = Lanes<lanes>;
            using V = FloatsOf<L>;
            static_assert (sizeof (V) == sizeof (float) * lanes, "one vector holds the lanes");

            int i = 0;
            for (; i + lanes <= count; i += lanes)
            {
                V v;
                std::memcpy (&v, in + i, sizeof (V));
                Kernel::template of<L> (v);
                std::memcpy (out + i, &v, sizeof (V));
            }

            if (i < count)
            {
                float rest[lanes] = {};
                std::memcpy (rest, in + i, sizeof (float) * (size_t) (count - i));
                V v;
                std::memcpy (&v, rest, sizeof (V));
                Kernel::template of<L> (v);
                std::memcpy (rest, &v, sizeof (V));
                std::memcpy (out + i, rest, sizeof (float) * (size_t) (count - i));
            }
        }

        template <typename Kernel>
        void runFour (const float* in, float* out, int count) noexcept
        {
            runIn<Kernel, 4> (in, out, count);
        }

#if DVK_AVX2_BUILDS
        // Whole runs of eight, then what is left four at a time: the same operations per lane.
        template <typename Kernel>
        DVK_FOR_AVX2 void runEight (const float* in, float* out, int count) noexcept
        {
            const int whole = count & ~7;
            runIn<Kernel, 8> (in, out, whole);
            runIn<Kernel, 4> (in + whole, out + whole, count - whole);
        }
#endif
#endif

        using Run = void (*) (const float*, float*, int) noexcept;

        struct Runs
        {
            Run tanh, sine;
        };

        Runs chooseRuns() noexcept
        {
#if defined(__SSE2__) && defined(__GNUC__)
#if DVK_AVX2_BUILDS
            if (cpuHasAvx2())
                return { runEight<Tanh>, runEight<Sine> };
#endif
            return { runFour<Tanh>, runFour<Sine> };
#else
            return { [] (const float* in, float* out, int count) noexcept {
                        for (int i = 0; i < count; ++i)
                            out[i] = std::tanh (in[i]);
                    },
                     [] (const float* in, float* out, int count) noexcept {
                         for (int i = 0; i < count; ++i)
                             out[i] = std::sin (in[i]);
                     } };
#endif
        }

        // Chosen once when the program starts, before any audio runs.
        const Runs runs = chooseRuns();
    }

    void VectorMath::tanhRun (const float* in, float* out, int count) noexcept
    {
        runs.tanh (in, out, count);
    }

    void VectorMath::sineRun (const float* in, float* out, int count) noexcept
    {
        runs.sine (in, out, count);
    }
}
