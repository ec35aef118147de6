/*
 * Turns a stem's source audio into playback audio by running a fixed chain of in-place stages over
 * one buffer. Settings travel from the live StemState through fromStem into a plain snapshot, and
 * renderStemInPlace clamps a private copy of it with sanitised before a stage reads anything.
 * renderStemAudio puts the same chain behind a copy of the source. changesSound tells from the
 * switches and the pitch alone whether the chain has work to do.
 */
#include "processor/stems/StemRenderer.h"

#include <cmath>

namespace dvk
{
    // Copies the values as they stand, out of range or not, and includes the amounts of effects
    // that are off; clamping waits until the render.
    StemRenderSettings StemRenderSettings::fromStem (const StemState& stem, int stemIndex, double sampleRate, double bpm)
    {
        StemRenderSettings s;
        s.stemIndex = stemIndex;
        s.sampleRate = sampleRate;
        s.bpm = bpm;
        s.halftime = stem.halftime.load();
        s.pitch = stem.pitch.load();

        for (int id = 0; id < fx::numEffects; ++id)
        {
            s.effectOn[(size_t) id] = stem.isEffectOn (id);
            s.amount[(size_t) id] = stem.getEffectAmount (id);
        }

        for (size_t b = 0; b < s.eq.size(); ++b)
        {
            s.eq[b].frequency = stem.eqBands[b].frequency.load();
            s.eq[b].gainDb = stem.eqBands[b].gainDb.load();
        }

        return s;
    }

    bool changesSound (const StemRenderSettings& settings) noexcept
    {
        // Amounts are not looked at, so an effect that is on with amount 0 still counts as a
        // change.
        if (settings.halftime || settings.pitch != 0)
            return true;
        for (auto on : settings.effectOn)
            if (on)
                return true;
        return false;
    }

    bool changesSound (const StemState& stem) noexcept
    {
        return stem.anyEffectOn() || stem.halftime.load() || stem.pitch.load() != 0;
    }

    StemRenderSettings StemRenderSettings::sanitised() const
    {
        auto s = *this;

        s.stemIndex = juce::jlimit (0, 5, stemIndex);
        // A rate of 0 acts as the "unknown" mark: stages that need a rate skip themselves, while
        // half-time, pitch and reverse still run.
        s.sampleRate = std::isfinite (sampleRate) && sampleRate > 0.0 ? sampleRate : 0.0;
        s.bpm = std::isfinite (bpm) ? bpm : 120.0;
        s.pitch = juce::jlimit (-12, 12, pitch);

        for (int id = 0; id < fx::numEffects; ++id)
        {
            auto& a = s.amount[(size_t) id];
            // The finite test has to come first, because a NaN fails both comparisons inside
            // jlimit and would pass through unclamped.
            a = std::isfinite (a) ? juce::jlimit (0.0f, 1.0f, a) : fx::getDefaultAmount (id);
        }

        for (size_t b = 0; b < s.eq.size(); ++b)
        {
            auto& band = s.eq[b];
            // One bad value resets the whole band: a NaN frequency with +6 dB becomes the default
            // frequency at 0 dB, so the boost never lands on a frequency nobody chose.
            if (! std::isfinite (band.frequency) || ! std::isfinite (band.gainDb))
            {
                band.frequency = StemState::defaultEqFrequencies[b];
                band.gainDb = 0.0f;
            }

            band.frequency = juce::jlimit (20.0f, 20000.0f, band.frequency);
            band.gainDb = juce::jlimit (-15.0f, 15.0f, band.gainDb);
        }

        return s;
    }

    void renderStemInPlace (juce::AudioBuffer<float>& work, const StemRenderSettings& raw)
    {
        if (work.getNumSamples() < 1 || work.getNumChannels() < 1)
            return;

        // Long tails decay into denormals; they would slow the stages down badly.
        juce::ScopedNoDenormals noDenormals;

        const auto s = raw.sanitised();
        const double sr = s.sampleRate;
        auto on = [&s] (int id) { return s.effectOn[(size_t) id]; };
        auto amt = [&s] (int id) { return s.amount[(size_t) id]; };

        // The order is part of the sound, since each stage hears the output of the ones above it.
        // Reverse runs ahead of the echoes and the reverb, so their tails still decay forwards.
        if (s.halftime)                                       fx::applyHalfTime (work);
        if (s.pitch != 0)                                     fx::applyPitchShift (work, s.pitch);
        if (on (fx::removeBleed))                             fx::applyRemoveBleed (work, sr, amt (fx::removeBleed), s.stemIndex);
        if (on (fx::eq))                                      fx::applyEq (work, sr, s.eq);
        if (on (fx::reverse))                                 fx::applyReverse (work);
        if (on (fx::deEsser))                                 fx::applyDeEsser (work, sr, amt (fx::deEsser));
        if (on (fx::compression))                             fx::applyCompression (work, sr, amt (fx::compression));
        if (on (fx::filter))                                  fx::applySweepFilter (work, sr, amt (fx::filter));
        if (on (fx::phaser))                                  fx::applyPhaser (work, sr, amt (fx::phaser));
        if (on (fx::chorus))                                  fx::applyChorus (work, sr, amt (fx::chorus));
        if (on (fx::flanger))                                 fx::applyFlanger (work, sr, amt (fx::flanger));
        if (on (fx::autopan))                                 fx::applyAutopan (work, sr, amt (fx::autopan));
        if (on (fx::loFi))                                    fx::applyLoFi (work, sr, amt (fx::loFi));
        if (on (fx::vinyl))                                   fx::applyVinyl (work, sr, amt (fx::vinyl));
        // The lengthening stages come last, so the others process only the original length. At
        // 48000 Hz, Delay adds 4 x 18000 = 72000 samples, and Reverb at amount 0.5 adds 2.35 s, or
        // 112800 samples.
        if (on (fx::delay))                                   fx::applyDelay (work, sr, amt (fx::delay));
        if (on (fx::tempoDelay))                              fx::applyTempoDelay (work, sr, amt (fx::tempoDelay), s.bpm);
        if (on (fx::reverb))                                  fx::applyReverb (work, sr, amt (fx::reverb));
    }

    juce::AudioBuffer<float> renderStemAudio (const juce::AudioBuffer<float>& source, const StemRenderSettings& settings)
    {
        juce::AudioBuffer<float> work (source);
        renderStemInPlace (work, settings);
        return work;
    }
}
