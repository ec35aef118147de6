#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <vector>

namespace dvk::dna
{
    /** The ping-pong echo of the Chord DNA space. Per side a ring is read at a delay that
        glides to its target over about 50 ms, with linear interpolation between samples; the
        read goes through a one-pole tone filter, and each side's filtered repeat is fed back
        into the other side's ring, so the repeats cross over.

        Once the delay has reached its target (one more glide step would leave it as it is),
        blocks run in runs of up to 64 samples: the ring reads of a run first, four samples at
        a time, then the tone filters of both sides side by side. Each sample sees the same
        operations in the same order as when stepped alone, so the samples are the same.
        prepare sizes the rings (never on the audio thread); process never allocates or locks. */
    class SpaceEcho
    {
    public:
        SpaceEcho() = default;

        struct Settings
        {
            double delaySeconds = 0.5;   // kept within 5 ms and the ring's length
            float tone = 1.0f, feedback = 0.0f, level = 0.0f;
        };

        /** Rate (44100 when not above 0), rings sized to a power of two not below four
            seconds and cleared; the delay starts at its first target. */
        void prepare (double sampleRate);

        /** The echo added to the samples in place. Without a right side the left feeds both
            rings and only the left is written. */
        void process (float* left, float* right, int numSamples, const Settings& settings) noexcept;

        int getRingSize() const noexcept { return ringSize; }

    private:
        /** Samples per run of the settled path: what it keeps on the stack is sized for it. */
        static constexpr int piece = 64;

        void processGliding (float* left, float* right, int numSamples, float target, const Settings& settings) noexcept;
        void processSettled (float* left, float* right, int numSamples, const Settings& settings) noexcept;
        void prefetchNextBlock (int numSamples) const noexcept;

        /** One step of the delay's glide to its target. */
        float glide (float delay, float target) const noexcept { return target + (delay - target) * smoothing; }

        double sampleRate = 44100.0;
        std::vector<float> delayLeft, delayRight;
        int ringSize = 0;
        int writeIndex = 0;
        float toneLeft = 0.0f, toneRight = 0.0f;
        float currentDelay = -1.0f;
        float smoothing = 0.0f;

        JUCE_DECLARE_NON_COPYABLE (SpaceEcho)
    };
}
