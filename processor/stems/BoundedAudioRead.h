#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <functional>

namespace dvk::audio
{
    /** What reading an audio file for a stem gave: the audio at the file's rate, or the
        text that tells the user why nothing was read. */
    struct BoundedRead
    {
        juce::AudioBuffer<float> audio;
        double sampleRate = 0.0;
        juce::String error;

        bool succeeded() const noexcept   { return error.isEmpty(); }
    };

    /** Reads an audio file in pieces, never trusting the length its header claims: an
        uncompressed file gives at most what its bytes hold (a header that claims more
        is read as its real length), and no file gives more than maxMinutes at its own
        rate (a longer one is refused). The audio grows piece by piece, so a file that
        lies costs no more memory than what it holds. progress (when given) is told the
        share read, 0..1. Any thread but the audio thread. */
    BoundedRead readAudioFileBounded (const juce::File& file, int maxMinutes,
                                      const std::function<void (float)>& progress = {});
}
