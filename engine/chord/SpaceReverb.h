#pragma once

#include "platform/CpuClones.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>
#include <vector>

namespace dvk::dna
{
    /** The room of the Chord DNA bus: per side eight damped comb filters in parallel into
        four all-pass filters in series, with the tunings, parameter scaling and 10 ms
        parameter ramps of juce::Reverb, so it gives that reverb's samples exactly.

        It is built for the audio thread's budget: it works in runs of samples in which no
        filter reads what the run writes, so no filter steps its ring per sample, and all but
        the combs' damping filters run across the samples of a run; those run for all combs
        side by side (on processors with AVX2 a side's eight combs, and eight samples, share
        one register). Each ring is followed by room for a run's samples: a run that crosses a
        ring's end reads and writes on past it, and the ring's start is copied out there before
        and back after, so no run has to stop where a ring wraps. setSampleRate sizes the rings
        (never on the audio thread); the process calls never allocate or lock. */
    class SpaceReverb
    {
    public:
        SpaceReverb();

        /** Takes the parameters as juce::Reverb does: the gains and damping ramp to them. */
        void setParameters (const juce::Reverb::Parameters& newParameters) noexcept;

        /** Sizes and clears the rings for the rate and resets the ramps. */
        void setSampleRate (double sampleRate);

        /** Clears the rings. */
        void reset() noexcept;

        void processStereo (float* left, float* right, int numSamples) noexcept;
        void processMono (float* samples, int numSamples) noexcept;

        static constexpr int numCombs = 8;
        static constexpr int numAllPasses = 4;

    private:
        struct Ring
        {
            float* data = nullptr;
            int size = 0, index = 0;
        };

        struct Side
        {
            std::array<Ring, numCombs> combs;
            std::array<float, numCombs> last {};
            std::array<Ring, numAllPasses> allPasses;
        };

        /** Samples per run at most: what a run keeps on the stack and the room past each
            ring's end are sized for it. */
        static constexpr int piece = 64;

        /** Copies the start of each ring that the next count samples cross the end of to the
            room past its end, and back after the run. */
        void extendRings (int numSides, int count) noexcept;
        void advanceRings (int numSides, int count) noexcept;
        void prefetchRings (int numSides, int offset, int count) const noexcept;

        void processSides (float* left, float* right, int numSamples, int numSides) noexcept;
        void processRun (float* left, float* right, int count, int numSides) noexcept;
        DVK_FOR_AVX2 void processRunEight (float* left, float* right, int count, int numSides) noexcept;
        template <bool eightLanes>
        void processRunWith (float* left, float* right, int count, int numSides) noexcept;
        void runDampingFilters (float (*lane)[2 * numCombs], int count, int numSides,
                                const float* damp, const float* feedbackLevel, const float* input) noexcept;
        DVK_FOR_AVX2 void runDampingFiltersEight (float (*lane)[2 * numCombs], int count, int numSides,
                                                  const float* damp, const float* feedbackLevel, const float* input) noexcept;
        static void readCombs (float* const* comb, float (*lane)[2 * numCombs], float (*sum)[piece], int from, int count, int numSides) noexcept;
        static void writeCombs (const float (*lane)[2 * numCombs], float* const* comb, int from, int count, int numLanes) noexcept;
        DVK_FOR_AVX2 static int readCombsEight (float* const* comb, float (*lane)[2 * numCombs], float (*sum)[piece], int count, int numSides) noexcept;
        DVK_FOR_AVX2 static int writeCombsEight (const float (*lane)[2 * numCombs], float* const* comb, int count, int numSides) noexcept;

        std::vector<float> storage;
        std::array<Side, 2> sides;
        int longestRun = piece;   // piece, or the shortest ring at low rates
        float gain = 0.015f;
        juce::SmoothedValue<float> damping, feedback, dryGain, wetGain1, wetGain2;

        JUCE_DECLARE_NON_COPYABLE (SpaceReverb)
    };
}
