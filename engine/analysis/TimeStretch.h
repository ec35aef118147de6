#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

namespace dvk::analysis
{
    /** Stretches the input in time by factor (output length / input length) at unchanged
        pitch, by waveform-similarity overlap-add. The result has max(1, channel count)
        channels and ceil(numSamples x factor) samples. An input of fewer than 4 samples or
        a factor that is not positive (or not finite) gives a copy of the input. Samples
        outside the input count as silence, so short inputs are safe. */
    juce::AudioBuffer<float> timeStretch (const juce::AudioBuffer<float>& in, double factor);
}
