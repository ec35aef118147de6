#pragma once

#include <juce_core/juce_core.h>
#include <juce_audio_basics/juce_audio_basics.h>

/** The audio files of a job: fetched from the links the backend returns, decoded from
    memory and brought to the processor's rate. */
namespace dvk::backend
{
    /** An audio link the client follows: http or https with a host (a file:, data: or any
        other kind of address is never opened). */
    bool isAllowedAudioLink (const juce::String& url);

    /** Largest audio file accepted, in bytes. */
    constexpr juce::int64 maxAudioFileBytes = (juce::int64) 1 << 30;

    /** GETs an audio link without header lines and reads the whole body into data.
        Redirects (at most 5) are followed hop by hop, each target passing
        isAllowedAudioLink. False for a refused link, no answer, a status other than 2xx,
        an empty body, a body shorter than its Content-Length or larger than
        maxAudioFileBytes, and at once (with data emptied) when cancelWith is told to
        stop: the stop cancels the transfer in flight. */
    bool fetchAudioFile (const juce::String& url, juce::Thread* cancelWith, int timeoutMs, juce::MemoryBlock& data);

    /** Decodes a whole audio file (any of the basic formats) from memory into out, at
        most two channels, and tells its sample rate. False, leaving out as it was, for
        data no format reads, a file without samples, or a WAV or AIFF file whose data
        ends before the length its header gives. */
    bool decodeAudio (const juce::MemoryBlock& data, juce::AudioBuffer<float>& out, double& fileRate);

    /** Resamples in place from the file rate to the host rate when both are positive, they
        differ by 1 Hz or more and the buffer holds samples: n samples become
        max(1, ceil(n / (file / host))), each channel through a fresh Lagrange interpolator
        over the samples padded with ceil(ratio) + 4 zeros. */
    void resampleToHostRate (juce::AudioBuffer<float>& buffer, double fileRate, double hostRate);
}
