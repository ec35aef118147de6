#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <limits>

namespace dvk
{
    /** A sampler voice's ADSR envelope. It steps exactly as juce::ADSR does (the same
        operations on the same values, so the same levels to the bit), and can also step a
        whole run of samples at once: the voices step their envelopes a piece at a time, one
        stage after the other, instead of choosing the stage at every sample. */
    class SamplerLayerEnvelope
    {
    public:
        using Parameters = juce::ADSR::Parameters;

        SamplerLayerEnvelope() noexcept { recalculateRates(); }

        void setSampleRate (double newSampleRate) noexcept { sampleRate = newSampleRate; }

        void setParameters (const Parameters& newParameters) noexcept
        {
            parameters = newParameters;
            recalculateRates();
        }

        bool isActive() const noexcept { return state != State::idle; }

        void reset() noexcept
        {
            level = 0.0f;
            state = State::idle;
        }

        void noteOn() noexcept
        {
            if (attackRate > 0.0f)
            {
                state = State::attack;
            }
            else if (decayRate > 0.0f)
            {
                level = 1.0f;
                state = State::decay;
            }
            else
            {
                level = parameters.sustain;
                state = State::sustain;
            }
        }

        void noteOff() noexcept
        {
            if (state == State::idle)
                return;

            if (parameters.release > 0.0f)
            {
                releaseRate = (float) (level / (parameters.release * sampleRate));
                state = State::release;
            }
            else
            {
                reset();
            }
        }

        float getNextSample() noexcept
        {
            switch (state)
            {
                case State::idle:
                    return 0.0f;

                case State::attack:
                    level += attackRate;
                    if (level >= 1.0f)
                    {
                        level = 1.0f;
                        goToNextState();
                    }
                    break;

                case State::decay:
                    level -= decayRate;
                    if (level <= parameters.sustain)
                    {
                        level = parameters.sustain;
                        goToNextState();
                    }
                    break;

                case State::sustain:
                    level = parameters.sustain;
                    break;

                case State::release:
                    level -= releaseRate;
                    if (level <= 0.0f)
                        goToNextState();
                    break;
            }

            return level;
        }

        /** What count calls of getNextSample would return, into levels, a stage at a time.
            Stops after the call that leaves the envelope idle; returns how many it wrote. */
        int getNextSamples (float* levels, int count) noexcept
        {
            // The level and rates are worked on as locals: stored to levels through a pointer,
            // members would go back to memory at every sample.
            int k = 0;
            float value = level;

            while (k < count)
            {
                if (state == State::idle)
                {
                    levels[k++] = 0.0f;
                    break;
                }

                if (state == State::sustain)
                {
                    value = parameters.sustain;
                    std::fill (levels + k, levels + count, value);
                    k = count;
                    break;
                }

                // Attack, decay or release: the same step at every sample until a level
                // reaches the stage's bound, which it is set to as the next stage begins.
                float step = 0.0f, low = 0.0f, high = 0.0f;
                stepAndBounds (step, low, high);
                while (k < count)
                {
                    value += step;
                    if (value <= low || value >= high)
                    {
                        value = value >= high ? high : low;
                        goToNextState();
                        levels[k++] = value;
                        break;
                    }
                    levels[k++] = value;
                }

                if (state == State::idle)
                    break;
            }

            level = value;
            return k;
        }

        /** In a stage whose level moves by the same step at every sample (attack, decay,
            release): true, with the level, that step (added, so negative when falling), and
            the bounds that end the stage, which ends at the first level at or below low or at
            or above high. Until then each sample's level is the last one plus step, as
            getNextSample works it out. False in sustain and when idle. */
        bool getRamp (float& value, float& step, float& low, float& high) const noexcept
        {
            if (! stepAndBounds (step, low, high))
                return false;

            value = level;
            return true;
        }

        /** In sustain: true, with the level every sample of the stage has (the level is set
            to it, as the next sample would set it). False in any other stage. */
        bool holdSustain (float& value) noexcept
        {
            if (state != State::sustain)
                return false;

            level = parameters.sustain;
            value = level;
            return true;
        }

        /** After stepping a run of samples of the ramp outside this class, none of whose
            levels reached a bound: the run's last level. */
        void continueRampFrom (float lastLevel) noexcept { level = lastLevel; }

    private:
        enum class State : juce::uint8
        {
            idle,
            attack,
            decay,
            sustain,
            release
        };

        /** The current stage's step (added, so negative when falling) and the bounds that end
            it, in attack, decay or release; false in sustain and when idle. */
        bool stepAndBounds (float& step, float& low, float& high) const noexcept
        {
            constexpr float unbounded = std::numeric_limits<float>::infinity();

            switch (state)
            {
                case State::attack:
                    step = attackRate;
                    low = -unbounded;
                    high = 1.0f;
                    return true;
                case State::decay:
                    step = -decayRate;
                    low = parameters.sustain;
                    high = unbounded;
                    return true;
                case State::release:
                    step = -releaseRate;
                    low = 0.0f;
                    high = unbounded;
                    return true;
                case State::idle:
                case State::sustain:
                default: return false;
            }
        }

        void recalculateRates() noexcept
        {
            auto rateFor = [this] (float distance, float seconds) {
                return seconds > 0.0f ? (float) (distance / (seconds * sampleRate)) : -1.0f;
            };

            attackRate = rateFor (1.0f, parameters.attack);
            decayRate = rateFor (1.0f - parameters.sustain, parameters.decay);
            releaseRate = rateFor (parameters.sustain, parameters.release);

            if ((state == State::attack && attackRate <= 0.0f)
                || (state == State::decay && (decayRate <= 0.0f || level <= parameters.sustain))
                || (state == State::release && releaseRate <= 0.0f))
                goToNextState();
        }

        void goToNextState() noexcept
        {
            if (state == State::attack)
                state = decayRate > 0.0f ? State::decay : State::sustain;
            else if (state == State::decay)
                state = State::sustain;
            else if (state == State::release)
                reset();
        }

        State state = State::idle;
        Parameters parameters;
        double sampleRate = 44100.0;
        float level = 0.0f, attackRate = 0.0f, decayRate = 0.0f, releaseRate = 0.0f;
    };
}
