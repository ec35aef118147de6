#include "engine/chord/SpaceReverb.h"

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

    float SpaceReverb::combs (Side& side, float input, float damp, float feedbackLevel) noexcept
    {
        float out = 0.0f;

        for (int j = 0; j < numCombs; ++j)
        {
            auto& ring = side.combs[(size_t) j];
            float& last = side.last[(size_t) j];
            const float output = ring.data[ring.index];

            last = (output * (1.0f - damp)) + (last * damp);
            undenormalise (last);
            float written = input + (last * feedbackLevel);
            undenormalise (written);
            ring.data[ring.index] = written;

            if (++ring.index >= ring.size)
                ring.index = 0;

            out += output;
        }

        return out;
    }

    float SpaceReverb::allPasses (Side& side, float input) noexcept
    {
        for (auto& ring : side.allPasses)
        {
            const float buffered = ring.data[ring.index];
            float written = input + (buffered * 0.5f);
            undenormalise (written);
            ring.data[ring.index] = written;

            if (++ring.index >= ring.size)
                ring.index = 0;

            input = buffered - input;
        }

        return input;
    }

    void SpaceReverb::processStereo (float* left, float* right, int numSamples) noexcept
    {
        for (int i = 0; i < numSamples; ++i)
        {
            const float input = (left[i] + right[i]) * gain;
            const float damp = damping.getNextValue();
            const float feedbackLevel = feedback.getNextValue();

            const float outL = allPasses (sides[0], combs (sides[0], input, damp, feedbackLevel));
            const float outR = allPasses (sides[1], combs (sides[1], input, damp, feedbackLevel));

            const float dry = dryGain.getNextValue();
            const float wet1 = wetGain1.getNextValue();
            const float wet2 = wetGain2.getNextValue();

            left[i] = outL * wet1 + outR * wet2 + left[i] * dry;
            right[i] = outR * wet1 + outL * wet2 + right[i] * dry;
        }
    }

    void SpaceReverb::processMono (float* samples, int numSamples) noexcept
    {
        for (int i = 0; i < numSamples; ++i)
        {
            const float input = samples[i] * gain;
            const float damp = damping.getNextValue();
            const float feedbackLevel = feedback.getNextValue();
            const float out = allPasses (sides[0], combs (sides[0], input, damp, feedbackLevel));

            const float dry = dryGain.getNextValue();
            const float wet1 = wetGain1.getNextValue();
            samples[i] = out * wet1 + samples[i] * dry;
        }
    }
}
