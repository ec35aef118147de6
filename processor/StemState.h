#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include "processor/takes/SharedAudio.h"

#include <array>
#include <atomic>

namespace dvk
{
    /** Ids of a stem's insert effects, as the Output page names them. */
    namespace fx
    {
        enum Id
        {
            reverb = 0, delay, compression, reverse, filter, vinyl, autopan, phaser,
            chorus, deEsser, removeBleed, eq, flanger, loFi, tempoDelay,
            numEffects
        };

        /** False for Reverse and EQ, which have no amount. */
        bool hasAmount (int id) noexcept;

        /** The amount a stem starts with for an effect; 0 for effects without one. */
        float getDefaultAmount (int id) noexcept;
    }

    /** One stem of a take: its audio (source as generated or imported, playback as
        rendered from it, the same buffer while nothing changes its sound), the mixer
        settings the audio thread reads live, and the settings that shape the rendered
        audio.

        Every field another thread reads is atomic; the two audio handles belong to the
        processor's stemsLock (see dvk::takes::TakeAudio). */
    struct StemState
    {
        struct EqBand
        {
            std::atomic<float> frequency { 1000.0f };
            std::atomic<float> gainDb    { 0.0f };
        };

        static constexpr int numEqBands = 4;

        StemState();

        takes::SharedAudio playback;
        takes::SharedAudio source;

        std::atomic<float> gain     { 1.0f };
        std::atomic<float> pan      { 0.0f };
        std::atomic<bool>  mute     { false };
        std::atomic<bool>  solo     { false };
        std::atomic<bool>  locked   { false };
        std::atomic<float> meter    { 0.0f };
        std::atomic<bool>  hasContent { false };
        std::atomic<bool>  halftime { false };
        std::atomic<int>   pitch    { 0 };

        std::array<std::atomic<bool>, fx::numEffects> effects {};
        std::array<EqBand, numEqBands> eqBands;

        bool isEffectOn (int id) const noexcept;
        std::atomic<bool>& effectFlag (int id) noexcept;
        float getEffectAmount (int id) const noexcept;
        void setEffectAmount (int id, float amount) noexcept;
        bool anyEffectOn() const noexcept;

        /** Back to a new project's stem: mixer and effects at their defaults, EQ bands at
            90, 400, 2500 and 9000 Hz. The audio is the take's to empty. */
        void reset();

        /** The EQ frequencies of a reset or newly generated stem. */
        static constexpr std::array<float, numEqBands> defaultEqFrequencies { 90.0f, 400.0f, 2500.0f, 9000.0f };

    private:
        // Indexed by effect id; Reverse and EQ keep no amount.
        std::array<std::atomic<float>, fx::numEffects> amounts {};
        std::atomic<bool> invalidFlag { false };

        void setDefaultAmounts() noexcept;

        JUCE_DECLARE_NON_COPYABLE (StemState)
    };
}
