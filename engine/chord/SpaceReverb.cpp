#include "engine/chord/SpaceReverb.h"

#include <limits>

#if defined(__SSE2__)
#include <emmintrin.h>
#include <xmmintrin.h>
#endif

namespace dvk::dna
{
    namespace
    {
        // Ring lengths at 44.1 kHz; the right side's are longer by the stereo spread.
        constexpr int combTunings[SpaceReverb::numCombs] = { 1116, 1188, 1277, 1356, 1422, 1491, 1557, 1617 };
        constexpr int allPassTunings[SpaceReverb::numAllPasses] = { 556, 441, 341, 225 };
        constexpr int stereoSpread = 23;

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

        size_t total = 0;
        for (int side = 0; side < 2; ++side)
        {
            for (int t : combTunings)
                total += (size_t) length (t + side * stereoSpread);
            for (int t : allPassTunings)
                total += (size_t) length (t + side * stereoSpread);
        }

        storage.assign (total, 0.0f);
        float* next = storage.data();

        const auto place = [&next, &length] (Ring& ring, int tuning)
        {
            ring.data = next;
            ring.size = length (tuning);
            ring.index = 0;
            next += ring.size;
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

    int SpaceReverb::samplesToNextWrap (int numSides) const noexcept
    {
        int steps = std::numeric_limits<int>::max();
        for (int side = 0; side < numSides; ++side)
        {
            for (const auto& ring : sides[(size_t) side].combs)
                steps = juce::jmin (steps, ring.size - ring.index);
            for (const auto& ring : sides[(size_t) side].allPasses)
                steps = juce::jmin (steps, ring.size - ring.index);
        }
        return steps;
    }

    void SpaceReverb::advanceRings (int numSides, int count) noexcept
    {
        const auto advance = [count] (Ring& ring) {
            ring.index += count;
            if (ring.index >= ring.size)
                ring.index = 0;
        };

        for (int side = 0; side < numSides; ++side)
        {
            for (auto& ring : sides[(size_t) side].combs)
                advance (ring);
            for (auto& ring : sides[(size_t) side].allPasses)
                advance (ring);
        }
    }

    /** One side's filters over a run of samples in which no ring wraps: each ring is read
        and written at its position plus the sample's offset in the run. */
    struct SpaceReverb::SideRun
    {
        float* comb[numCombs];
        float* allPass[numAllPasses];
        float* last;
    };

    /** The eight combs of one sample, summed in order, then the all-passes in series. The
        combs' filters do not depend on one another: four at a time they run side by side,
        with the same operations as one at a time. */
    struct SpaceReverb::SideState
    {
        explicit SideState (float* lastValues) noexcept : last (lastValues)
        {
#if defined(__SSE2__)
            low = _mm_loadu_ps (last);
            high = _mm_loadu_ps (last + 4);
#endif
        }

        ~SideState()
        {
#if defined(__SSE2__)
            _mm_storeu_ps (last, low);
            _mm_storeu_ps (last + 4, high);
#endif
        }

        float step (const SideRun& run, int i, float input, float damp, float feedbackLevel) noexcept
        {
            float output[SpaceReverb::numCombs];
            float sum = 0.0f;
            for (int j = 0; j < SpaceReverb::numCombs; ++j)
            {
                output[j] = run.comb[j][i];
                sum += output[j];
            }

#if defined(__SSE2__)
            const __m128 keep = _mm_set1_ps (1.0f - damp), damped = _mm_set1_ps (damp);
            const __m128 in = _mm_set1_ps (input), fb = _mm_set1_ps (feedbackLevel);
            alignas (16) float written[SpaceReverb::numCombs];

            low = undenormalised (_mm_add_ps (_mm_mul_ps (_mm_loadu_ps (output), keep), _mm_mul_ps (low, damped)));
            high = undenormalised (_mm_add_ps (_mm_mul_ps (_mm_loadu_ps (output + 4), keep), _mm_mul_ps (high, damped)));
            _mm_store_ps (written, undenormalised (_mm_add_ps (in, _mm_mul_ps (low, fb))));
            _mm_store_ps (written + 4, undenormalised (_mm_add_ps (in, _mm_mul_ps (high, fb))));

            for (int j = 0; j < SpaceReverb::numCombs; ++j)
                run.comb[j][i] = written[j];
#else
            for (int j = 0; j < SpaceReverb::numCombs; ++j)
            {
                float& l = last[j];
                l = (output[j] * (1.0f - damp)) + (l * damp);
                undenormalise (l);
                float written = input + (l * feedbackLevel);
                undenormalise (written);
                run.comb[j][i] = written;
            }
#endif

            for (int j = 0; j < SpaceReverb::numAllPasses; ++j)
            {
                float* ring = run.allPass[j] + i;
                const float buffered = *ring;
                float written = sum + (buffered * 0.5f);
                undenormalise (written);
                *ring = written;
                sum = buffered - sum;
            }

            return sum;
        }

        float* last;
#if defined(__SSE2__)
        __m128 low, high;
#endif
    };

    SpaceReverb::SideRun SpaceReverb::runOf (int side) noexcept
    {
        auto& s = sides[(size_t) side];
        SideRun run;
        for (int j = 0; j < numCombs; ++j)
            run.comb[j] = s.combs[(size_t) j].data + s.combs[(size_t) j].index;
        for (int j = 0; j < numAllPasses; ++j)
            run.allPass[j] = s.allPasses[(size_t) j].data + s.allPasses[(size_t) j].index;
        run.last = s.last.data();
        return run;
    }

    void SpaceReverb::processStereo (float* left, float* right, int numSamples) noexcept
    {
        for (int start = 0; start < numSamples;)
        {
            const int count = juce::jmin (numSamples - start, samplesToNextWrap (2));
            const auto runLeft = runOf (0), runRight = runOf (1);

            {
                SideState stateLeft (runLeft.last), stateRight (runRight.last);
                float* l = left + start;
                float* r = right + start;

                for (int i = 0; i < count; ++i)
                {
                    const float input = (l[i] + r[i]) * gain;
                    const float damp = damping.getNextValue();
                    const float feedbackLevel = feedback.getNextValue();

                    const float outL = stateLeft.step (runLeft, i, input, damp, feedbackLevel);
                    const float outR = stateRight.step (runRight, i, input, damp, feedbackLevel);

                    const float dry = dryGain.getNextValue();
                    const float wet1 = wetGain1.getNextValue();
                    const float wet2 = wetGain2.getNextValue();

                    l[i] = outL * wet1 + outR * wet2 + l[i] * dry;
                    r[i] = outR * wet1 + outL * wet2 + r[i] * dry;
                }
            }

            advanceRings (2, count);
            start += count;
        }
    }

    void SpaceReverb::processMono (float* samples, int numSamples) noexcept
    {
        for (int start = 0; start < numSamples;)
        {
            const int count = juce::jmin (numSamples - start, samplesToNextWrap (1));
            const auto run = runOf (0);

            {
                SideState state (run.last);
                float* x = samples + start;

                for (int i = 0; i < count; ++i)
                {
                    const float input = x[i] * gain;
                    const float damp = damping.getNextValue();
                    const float feedbackLevel = feedback.getNextValue();
                    const float out = state.step (run, i, input, damp, feedbackLevel);

                    const float dry = dryGain.getNextValue();
                    const float wet1 = wetGain1.getNextValue();
                    x[i] = out * wet1 + x[i] * dry;
                }
            }

            advanceRings (1, count);
            start += count;
        }
    }
}
