#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

namespace dvk::drums
{
    /** Number of drum categories (0 Kick .. 8 Rim). */
    constexpr int numCategories = 9;

    /** The file-name prefix of a category's embedded samples ("kick", "snare", "hihat",
        "openhat", "808", "clap", "perc", "crash", "rim"); empty for any other index. */
    juce::String getSamplePrefix (int category);

    /** The variant-th embedded one-shot of a category (variant 0 is the file numbered 01),
        decoded with the file's own channel count and resampled to sampleRate when the file's
        rate differs from it by 1 Hz or more. An empty buffer when there is no such sample or
        it cannot be decoded. Allocates and decodes: never call it on the audio thread. */
    juce::AudioBuffer<float> loadBuiltInSample (int category, int variant, double sampleRate);
}
