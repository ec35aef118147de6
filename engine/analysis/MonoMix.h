#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

namespace dvk::fx
{
    /** Sums every channel of the input into one channel (scaled by 1 / channel count when
        there is more than one) and, when the source rate is above the target rate,
        downsamples the mix to the target rate, low-passed first at 0.38 x the target rate
        so that nothing above the new Nyquist frequency folds back into it. A source at or below the target rate is
        returned at its own rate: nothing is ever upsampled. An input without channels or
        samples gives a one-channel buffer of the input's length (silent). */
    juce::AudioBuffer<float> mixToMonoResampled (const juce::AudioBuffer<float>& in,
                                                 double sourceRate, double targetRate);
}
