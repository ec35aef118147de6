#include "server/compose/Room.h"
#include "platform/CpuClones.h"

#include <algorithm>

#if defined(__SSE2__)
#include <xmmintrin.h>
#endif

namespace dvk::server::compose
{
    namespace
    {
        typedef float Floats __attribute__ ((vector_size (16)));

        /** The four damped combs of each side over a stretch in which no line wraps: each
        comb's line is read, its damping follows the sample read, the input plus the damped
        feedback goes back in its place, and the four samples read are summed in order. The
        combs of a side run in the lanes of a vector, the two sides side by side, so that
        the one chain that cannot be shortened, the damping from sample to sample, is waited
        on once for both. */
        __attribute__ ((always_inline)) inline void runCombs (float* const (&lines)[2][4], const float* in, float* const (&out)[2],
                                                              int length, Floats (&state)[2])
        {
            int i = 0;
#if defined(__SSE2__)
            // Four samples at a time: the lines' samples turned from rows (one per comb) into
            // columns (one per sample) for the damping, and back.
            for (; i + 4 <= length; i += 4)
            {
                for (int side = 0; side < 2; ++side)
                {
                    float* const* c = lines[side];
                    __m128 r0 = _mm_loadu_ps (c[0] + i), r1 = _mm_loadu_ps (c[1] + i);
                    __m128 r2 = _mm_loadu_ps (c[2] + i), r3 = _mm_loadu_ps (c[3] + i);
                    const Floats total = (((Floats {} + (Floats) r0) + (Floats) r1) + (Floats) r2) + (Floats) r3;
                    _mm_storeu_ps (out[side] + i, (__m128) total);
                    _MM_TRANSPOSE4_PS (r0, r1, r2, r3);
                    Floats d = state[side];
                    d = (Floats) r0 * 0.7f + d * 0.3f;
                    __m128 w0 = (__m128) (in[i] + d * 0.82f);
                    d = (Floats) r1 * 0.7f + d * 0.3f;
                    __m128 w1 = (__m128) (in[i + 1] + d * 0.82f);
                    d = (Floats) r2 * 0.7f + d * 0.3f;
                    __m128 w2 = (__m128) (in[i + 2] + d * 0.82f);
                    d = (Floats) r3 * 0.7f + d * 0.3f;
                    __m128 w3 = (__m128) (in[i + 3] + d * 0.82f);
                    state[side] = d;
                    _MM_TRANSPOSE4_PS (w0, w1, w2, w3);
                    _mm_storeu_ps (c[0] + i, w0);
                    _mm_storeu_ps (c[1] + i, w1);
                    _mm_storeu_ps (c[2] + i, w2);
                    _mm_storeu_ps (c[3] + i, w3);
                }
            }
#endif
            for (; i < length; ++i)
            {
                for (int side = 0; side < 2; ++side)
                {
                    float* const* c = lines[side];
                    const Floats o = { c[0][i], c[1][i], c[2][i], c[3][i] };
                    Floats& d = state[side];
                    d = o * 0.7f + d * 0.3f;
                    const Floats w = in[i] + d * 0.82f;
                    for (int k = 0; k < 4; ++k)
                        c[k][i] = w[k];
                    out[side][i] = (((0.0f + o[0]) + o[1]) + o[2]) + o[3];
                }
            }
        }
    }

    void Room::prepare (double rate, float sendLevel)
    {
        send = sendLevel;
        static const int combMs[4] = { 29, 37, 41, 44 };
        static const int allpassMs[2] = { 5, 2 };
        for (int side = 0; side < 2; ++side)
        {
            for (int i = 0; i < 4; ++i)
                combs[side][i].assign ((size_t) (rate * (combMs[i] + side * 0.7) / 1000.0), 0.0f);
            for (int i = 0; i < 2; ++i)
                allpasses[side][i].assign ((size_t) (rate * (allpassMs[i] + side * 0.3) / 1000.0) + 1, 0.0f);
            for (auto& p : combPos[side]) p = 0;
            for (auto& p : allpassPos[side]) p = 0;
            damp[side] = Floats {};
        }
    }

    DVK_ALSO_FOR_AVX2 void Room::process (float* left, float* right, int n)
    {
        float* io[2] = { left, right };
        float in[maxSegment], sum[2][maxSegment];
        for (int start = 0; start < n;)
        {
            const int length = std::min (n - start, maxSegment);
            for (int i = 0; i < length; ++i)
                in[i] = (left[start + i] + right[start + i]) * 0.5f * send * 0.25f;

            // The combs over stretches in which none of their lines wraps: every line reads
            // what was written a lap before, sample for sample as if run one at a time.
            for (int done = 0; done < length;)
            {
                int stretch = length - done;
                for (int side = 0; side < 2; ++side)
                    for (int k = 0; k < 4; ++k)
                        stretch = std::min (stretch, (int) (combs[side][k].size() - combPos[side][k]));

                float* lines[2][4];
                for (int side = 0; side < 2; ++side)
                    for (int k = 0; k < 4; ++k)
                        lines[side][k] = combs[side][k].data() + combPos[side][k];
                float* const sums[2] = { sum[0] + done, sum[1] + done };
                runCombs (lines, in + done, sums, stretch, damp);

                for (int side = 0; side < 2; ++side)
                    for (int k = 0; k < 4; ++k)
                        if ((combPos[side][k] += (size_t) stretch) >= combs[side][k].size())
                            combPos[side][k] = 0;
                done += stretch;
            }

            // Each all-pass in turn over the combs' sum, cut where its own line wraps.
            for (int side = 0; side < 2; ++side)
            {
                for (int k = 0; k < 2; ++k)
                {
                    auto& all = allpasses[side][k];
                    for (int done = 0; done < length;)
                    {
                        const int stretch = std::min (length - done, (int) (all.size() - allpassPos[side][k]));
                        float* const __restrict line = all.data() + allpassPos[side][k];
                        float* const __restrict out = sum[side] + done;
                        for (int i = 0; i < stretch; ++i)
                        {
                            const float delayed = line[i];
                            const float x = out[i] + delayed * 0.5f;
                            line[i] = x;
                            out[i] = delayed - x * 0.5f;
                        }
                        if ((allpassPos[side][k] += (size_t) stretch) >= all.size())
                            allpassPos[side][k] = 0;
                        done += stretch;
                    }
                }

                for (int i = 0; i < length; ++i)
                    io[side][start + i] += sum[side][i];
            }
            start += length;
        }
    }
}
