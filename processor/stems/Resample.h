#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

namespace dvk::audio
{
    /** Converts the buffer in place from one sample rate to another (Lagrange
        interpolation). Nothing happens when either rate is not a positive number, when
        they differ by less than 1 Hz, when the buffer is empty, or when the result would
        not fit in one buffer. The channel count is kept; the new length is
        max(1, ceil(n x to / from)). */
    void resampleBuffer (juce::AudioBuffer<float>& buffer, double fromRate, double toRate);
}
