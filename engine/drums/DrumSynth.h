#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

namespace dvk::drums
{
    /** A stereo procedural one-shot of a drum category, the stand-in when no embedded sample
        can be had. The same category, variant and rate always give the same buffer; both
        channels are equal, no sample exceeds 0.9 in magnitude and the last sample is 0.
        A rate not above 0 counts as 44100. Allocates: never call it on the audio thread. */
    juce::AudioBuffer<float> synthesiseOneShot (int category, int variant, double sampleRate);
}
