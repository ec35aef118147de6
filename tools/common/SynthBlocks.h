#pragma once

// Small signal blocks the build-time sound generators share: a seeded random source and a
// state-variable filter. Everything is plain double arithmetic, so a generator's output
// depends only on its own code and seeds.

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace dvk::gen
{
    constexpr double pi = 3.141592653589793;
    constexpr double twoPi = 6.283185307179586;

    /** xorshift32: small, fast and the same everywhere. */
    struct Rng
    {
        explicit Rng (uint32_t seed) : state (seed != 0 ? seed : 0x9e3779b9u) { for (int i = 0; i < 4; ++i) next(); }

        uint32_t next() noexcept
        {
            state ^= state << 13;
            state ^= state >> 17;
            state ^= state << 5;
            return state;
        }

        double uniform() noexcept       { return (next() >> 8) * (1.0 / 16777216.0); }     // [0, 1)
        double bipolar() noexcept       { return uniform() * 2.0 - 1.0; }                  // [-1, 1)
        double range (double lo, double hi) noexcept { return lo + (hi - lo) * uniform(); }

        uint32_t state;
    };

    /** Topology-preserving state-variable filter (one sample in, three responses out). */
    struct Svf
    {
        void set (double sampleRate, double frequency, double q)
        {
            frequency = std::min (frequency, sampleRate * 0.45);
            g = std::tan (pi * frequency / sampleRate);
            k = 1.0 / q;
            a1 = 1.0 / (1.0 + g * (g + k));
        }

        void process (double x) noexcept
        {
            const double v3 = x - ic2;
            const double v1 = a1 * ic1 + g * a1 * v3;
            const double v2 = ic2 + g * v1;
            ic1 = 2.0 * v1 - ic1;
            ic2 = 2.0 * v2 - ic2;
            low = v2;
            band = v1;
            high = x - k * v1 - v2;
        }

        double g = 0.0, k = 1.0, a1 = 0.0, ic1 = 0.0, ic2 = 0.0;
        double low = 0.0, band = 0.0, high = 0.0;
    };
}
