#pragma once

#include "server/compose/SongRequest.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>
#include <memory>

namespace dvk::server::compose
{
    /** The sampled sounds a score plays: one-shots by drum note, and the tuned 808. */
    struct SoundBank
    {
        std::shared_ptr<const std::array<juce::AudioBuffer<float>, 128>> drums;
        std::shared_ptr<const juce::AudioBuffer<float>> tuned808;   // null when no 808 is chosen
        float base808 = 36.0f;                                      // its pitch as a MIDI note
    };

    /** Loads the embedded one-shots the request chose, at the rate (kept in memory after
        the first use of each). */
    SoundBank loadSoundBank (const SongRequest& request, double sampleRate);
}
