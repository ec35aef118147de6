#pragma once

namespace dvk
{
    /** tanh and sine for runs of samples, four at a time (eight where the processor has
        AVX2), for the effects that call them at every sample. Each stays within a few parts
        in ten million of the exact value (the C library's own are within about one in ten
        million) at a small part of its cost, and a value's result never depends on where it
        falls in a run or which width it went through: every lane does the same operations
        in the same order, and the last few values of a run go through the same steps.
        Without SSE2 they are the C library's. */
    struct VectorMath
    {
        /** out[i] = tanh (in[i]); in and out may be the same array. */
        static void tanhRun (const float* in, float* out, int count) noexcept;

        /** out[i] = sin (in[i]) for 0 <= in[i] <= 2 pi; in and out may be the same array. */
        static void sineRun (const float* in, float* out, int count) noexcept;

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
    };
}
