#pragma once

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_dsp/juce_dsp.h>

#include <array>
#include <vector>

namespace dvk::fx
{
    //==============================================================================
    // Buffer filters, also used to condition stems as they arrive.

    /** High-pass at 90..150 Hz plus a corrective curve (cuts at 300 and 520 Hz, a lift
        above 4.5 kHz), all scaled by the amount (clamped to 0..1.6; 0 does nothing). */
    void applyLowCut (juce::AudioBuffer<float>& buffer, double sampleRate, float amount);

    /** One high-pass pass at the cutoff. */
    void applyFilter (juce::AudioBuffer<float>& buffer, double sampleRate, float cutoffHz);

    using CoefficientsPtr = juce::dsp::IIR::Coefficients<float>::Ptr;

    /** Every channel through all the filters of the list, in list order, from a cleared state. */
    void applyIirChain (juce::AudioBuffer<float>& buffer, std::vector<CoefficientsPtr> chain);

    //==============================================================================
    // The stages of a stem render. Each works in place on the whole buffer; amounts are
    // clamped to 0..1. Stages that depend on the sample rate do nothing when it is not
    // positive. Stages marked "lengthens" make the buffer longer.

    /** Plays the first half of the material at half speed, unchanged pitch and length. */
    void applyHalfTime (juce::AudioBuffer<float>& buffer);

    /** Moves the pitch by the semitones at unchanged length and tempo. */
    void applyPitchShift (juce::AudioBuffer<float>& buffer, int semitones);

    /** Band cleaning and a downward expander tuned per stem (index 0..5). */
    void applyRemoveBleed (juce::AudioBuffer<float>& buffer, double sampleRate, float amount, int stemIndex);

    /** One EQ band: frequency in Hz and gain in dB. Band 0 low shelf, 1 and 2 peak, 3 high shelf. */
    struct EqBandSetting
    {
        float frequency = 1000.0f;
        float gainDb = 0.0f;
    };

    void applyEq (juce::AudioBuffer<float>& buffer, double sampleRate, const std::array<EqBandSetting, 4>& bands);

    void applyReverse (juce::AudioBuffer<float>& buffer);
    void applyDeEsser (juce::AudioBuffer<float>& buffer, double sampleRate, float amount);
    void applyCompression (juce::AudioBuffer<float>& buffer, double sampleRate, float amount);

    /** Below 0.5 a low-pass sweeping down, above 0.5 a high-pass sweeping up; near 0.5 nothing. */
    void applySweepFilter (juce::AudioBuffer<float>& buffer, double sampleRate, float amount);

    void applyPhaser (juce::AudioBuffer<float>& buffer, double sampleRate, float amount);
    void applyChorus (juce::AudioBuffer<float>& buffer, double sampleRate, float amount);
    void applyFlanger (juce::AudioBuffer<float>& buffer, double sampleRate, float amount);

    /** Changes channels 0 and 1 only; nothing on a mono buffer. */
    void applyAutopan (juce::AudioBuffer<float>& buffer, double sampleRate, float amount);

    void applyLoFi (juce::AudioBuffer<float>& buffer, double sampleRate, float amount);

    /** Band limiting, wow and flutter, crackle and hiss (the same noise on every render), saturation. */
    void applyVinyl (juce::AudioBuffer<float>& buffer, double sampleRate, float amount);

    /** Echoes 375 ms apart; lengthens by four echo times. */
    void applyDelay (juce::AudioBuffer<float>& buffer, double sampleRate, float amount);

    /** Softened echoes three sixteenth notes apart at the tempo (clamped to 40..220 bpm);
        lengthens by four echo times. */
    void applyTempoDelay (juce::AudioBuffer<float>& buffer, double sampleRate, float amount, double bpm);

    /** Early reflections and a late tail; lengthens by (1.2 + 2.3 x amount) seconds. */
    void applyReverb (juce::AudioBuffer<float>& buffer, double sampleRate, float amount);
}
