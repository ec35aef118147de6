#pragma once

#include "processor/StemState.h"
#include "processor/stems/StemEffects.h"

#include <array>

namespace dvk
{
    /** Everything a stem render reads, as one snapshot. Values are made safe by
        sanitised() before they reach the stages. */
    struct StemRenderSettings
    {
        int stemIndex = 0;              // selects the Remove Bleed tuning
        double sampleRate = 48000.0;
        double bpm = 120.0;             // used by Tempo Delay only
        bool halftime = false;
        int pitch = 0;                  // semitones
        std::array<bool, fx::numEffects> effectOn {};
        std::array<float, fx::numEffects> amount {};
        std::array<fx::EqBandSetting, StemState::numEqBands> eq {};

        /** Reads a stem's settings (the caller holds whatever lock guards the stem). */
        static StemRenderSettings fromStem (const StemState& stem, int stemIndex, double sampleRate, double bpm);

        /** The same settings within the ranges the stem controls allow: pitch -12..12,
            amounts 0..1, EQ 20..20000 Hz and -15..+15 dB. A value that is not a finite
            number is refused: an amount falls back to the effect's default, an EQ band to
            its reset frequency and 0 dB, a sample rate to 0 (no rate-dependent stage
            runs), a tempo to 120 bpm. */
        StemRenderSettings sanitised() const;
    };

    /** True when a render with these settings differs from its source (half-time, a
        pitch shift or any effect on); otherwise the playback is the source itself. */
    bool changesSound (const StemRenderSettings& settings) noexcept;
    bool changesSound (const StemState& stem) noexcept;

    /** Renders a stem's playback audio from its source: half-time, pitch, then the
        insert effects in their fixed order (Remove Bleed, EQ, Reverse, De-esser,
        Compression, Filter, Phaser, Chorus, Flanger, Autopan, Lo-Fi, Vinyl, Delay, Tempo
        Delay, Reverb). With nothing switched on the result is an exact copy of the source.
        The channel count is kept; Delay, Tempo Delay and Reverb lengthen the result.
        Allocates freely: never call it on the audio thread or under a spin lock. */
    juce::AudioBuffer<float> renderStemAudio (const juce::AudioBuffer<float>& source, const StemRenderSettings& settings);

    /** The same, on a buffer in place. */
    void renderStemInPlace (juce::AudioBuffer<float>& work, const StemRenderSettings& settings);
}
