#pragma once

#include "engine/analysis/Biquad.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <vector>

namespace dvk::server::compose
{
    /** Integrated loudness of a stereo signal as broadcast meters measure it: K-weighted
        (a high shelf and a low cut), 400 ms blocks every 100 ms, blocks below -70 LUFS and
        then those more than 10 LU below the mean left out. Fed in pieces of any length. */
    class LoudnessMeter
    {
    public:
        explicit LoudnessMeter (double sampleRate);

        void process (const float* left, const float* right, int numSamples);

        /** LUFS; -inf for silence. */
        double getIntegratedLoudness() const;

        /** The weighted energy of each whole 100 ms step so far, and the step's length. */
        const std::vector<double>& getStepEnergies() const noexcept { return stepEnergies; }
        int getStepSamples() const noexcept { return stepSamples; }

        /** The integrated loudness of a signal whose steps hold these weighted energies. */
        static double integrate (const std::vector<double>& stepEnergies, int stepSamples);

    private:
        using Biquad = dvk::fx::Biquad<double>;

        Biquad shelf[2], lowCut[2];
        int stepSamples = 4800, stepFill = 0;
        double stepSum = 0.0;
        std::vector<double> stepEnergies;
    };

    /** The integrated loudness of a measured signal after a gain that changes sample by
        sample, as a limiter's does, without weighting the signal again: each step's weighted
        energy is scaled by the mean square of the gain over the step, weighed by the
        signal's own energy, so that a gain that falls on a loud peak counts as much as the
        peak. The gain changes slowly against the weighting filters' memory, so this comes
        within about a tenth of a unit of measuring the gained signal (most where a gain
        falls on low notes, which the weighting counts less than their energy). */
    class GainedLoudness
    {
    public:
        /** The signal's step energies (from its meter) and the step's length. */
        GainedLoudness (std::vector<double> stepEnergies, int stepSamples);

        /** The signal from its start, before the gain, and the gain for each sample. */
        void process (const float* left, const float* right, const float* gains, int numSamples);

        /** LUFS; -inf for silence. */
        double getIntegratedLoudness() const;

        /** The gained signal's step energies so far, times the square of a further gain. */
        std::vector<double> getStepEnergies (float furtherGain) const;

    private:
        std::vector<double> energies;
        int stepSamples = 4800, fill = 0;
        size_t step = 0;
        double plain = 0.0, gained = 0.0;
    };

    /** The highest true-peak level of a stereo signal (4x oversampled), as a linear factor.
        For checking only; the renderer limits with its own running detector. */
    float measureTruePeak (const juce::AudioBuffer<float>& buffer);

    /** Finds the gain, sample by sample, that keeps a signal's true peak (4x oversampled)
        under a ceiling: the gain falls ahead of a peak over a short look-ahead and
        recovers slowly after it. Fed the signal in consecutive blocks with the start of
        the next block as look-ahead; gives one gain per sample of the block. */
    class TruePeakLimiter
    {
    public:
        TruePeakLimiter (double sampleRate, float ceiling);

        /** Samples of the next block the limiter must see with each block. */
        int getLookAhead() const noexcept   { return lookAhead + interpolationTaps; }

        /** left/right hold numSamples of this block followed by getLookAhead() samples of the
            next (zeros past the end of the signal). Writes numSamples gains. */
        void process (const float* left, const float* right, int numSamples, float* gains);

    private:
        static constexpr int interpolationTaps = 8;   // on each side of a sample
        static constexpr int phases = 3;              // points between two samples

        int lookAhead = 96;
        float ceiling = 1.0f;
        float releaseCoefficient = 0.0f;
        float coefficients[phases][interpolationTaps * 2] {};
        float interpolationBound = 1.0f;      // the most a point between samples can exceed them by

        std::vector<float> history[2];       // the last taps of the previous block, for the interpolator
        std::vector<float> extended[2], peaks, needed, windowMin, held;
        std::vector<float> heldTail;         // the last lookAhead - 1 held values
        float lastHeld = 1.0f;
        bool started = false;
    };
}
