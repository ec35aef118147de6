/*
 * Takes an audio link to playable samples in three independent steps: download over HTTP, decode
 * from memory, convert to the host's rate. The functions share no state, so the caller carries the
 * bytes and then the buffer from one step to the next. Download and decoding build their result in
 * a local object and swap it into the caller's only on success, and the rate conversion leaves its
 * buffer as it was when it cannot convert.
 */
#include "backend/AudioDownload.h"
#include "backend/BackendRequests.h"
#include "platform/WatchedInputStream.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <cmath>
#include <limits>
#include <new>

namespace dvk::backend
{
namespace
{
    // Looks for part of the name, because JUCE calls these formats "WAV file" and "AIFF file".
    bool isUncompressedFormat (const juce::String& formatName)
    {
        return formatName.containsIgnoreCase ("WAV") || formatName.containsIgnoreCase ("AIFF");
    }
}

bool isAllowedAudioLink (const juce::String& url)
{
    return parseOrigin (url).valid;
}

bool fetchAudioFile (const juce::String& url, juce::Thread* cancelWith, int timeoutMs, juce::MemoryBlock& data)
{
    // Emptied before anything can fail, so a false return leaves no bytes of an earlier download.
    data.reset();
    auto address = url.trim();

    // Hop 0 is the link itself and hops 1 to 5 are redirect targets; a sixth redirect ends the
    // loop and fails.
    for (int hop = 0; hop <= 5; ++hop)
    {
        if (! isAllowedAudioLink (address))
            return false;

        juce::WebInputStream stream (juce::URL (address), false);
        stream.withConnectionTimeout (timeoutMs);
        stream.withNumRedirectsToFollow (0);   // followed below, each target checked

        // Declared after the stream, so it is destroyed before the stream it refers to.
        CancelOnStop guard (cancelWith, stream);
        if (guard.stopRequested())
            return false;

        const bool connected = stream.connect (nullptr);
        if (guard.stopRequested() || ! connected || stream.isError())
            return false;

        const int status = stream.getStatusCode();

        if (isRedirectStatus (status))
        {
            auto location = stream.getResponseHeaders()["Location"].trim();
            if (location.isEmpty())
                return false;
            address = resolveLocation (address, location);
            continue;
        }

        if (status < 200 || status > 299)
            return false;

        // Negative when the server gives no length; the limit is then enforced only while reading.
        const auto expected = stream.getTotalLength();
        if (expected > maxAudioFileBytes)
            return false;

        juce::MemoryBlock body (expected > 0 ? (size_t) expected : (size_t) 65536, false);
        size_t used = 0;
        juce::HeapBlock<char> chunk (65536);

        for (;;)
        {
            if (guard.stopRequested())
                return false;

            const int got = stream.read (chunk.get(), 65536);
            if (got <= 0)
                break;

            // Checked before the copy, so a missing or wrong Content-Length cannot take the body
            // past the limit; a body of exactly the limit passes.
            if ((juce::int64) used + got > maxAudioFileBytes)
                return false;

            // Doubling keeps reallocations few: a full 65536-byte block that needs 1000 more grows
            // to 131072. It must grow first, as copyFrom clips to the block's size.
            if (used + (size_t) got > body.getSize())
                body.setSize (juce::jmax (body.getSize() * 2, used + (size_t) got), false);

            body.copyFrom (chunk.get(), (int) used, (size_t) got);
            used += (size_t) got;
        }

        // The read loop ends the same way for a finished, failed or cancelled transfer, so they
        // are told apart here.
        if (guard.stopRequested() || stream.isError() || used == 0
             || (expected >= 0 && (juce::int64) used < expected))
            return false;

        body.setSize (used, false);
        data.swapWith (body);
        return true;
    }

    return false;
}

bool decodeAudio (const juce::MemoryBlock& data, juce::AudioBuffer<float>& out, double& fileRate)
{
    if (data.getSize() == 0)
        return false;

    juce::AudioFormatManager formats;
    formats.registerBasicFormats();

    // The memory stream reads data in place without a copy. The reader takes over the stream, so
    // watch is valid only while the reader lives.
    auto watchOwner = std::make_unique<WatchedInputStream> (
        std::make_unique<juce::MemoryInputStream> (data.getData(), data.getSize(), false));
    auto* watch = watchOwner.get();

    std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (std::move (watchOwner)));
    if (reader == nullptr)
        return false;

    // AudioBuffer counts samples in int, so a longer file is refused before the casts below.
    const auto length = reader->lengthInSamples;
    const int fileChannels = (int) reader->numChannels;
    if (length < 1 || fileChannels < 1 || length > (juce::int64) std::numeric_limits<int>::max())
        return false;

    if (isUncompressedFormat (reader->getFormatName()))
    {
        // The header's length must fit in the data that came: a cut-off file is refused
        // rather than padded with silence, and no buffer is made for a length that was
        // never sent.
        const auto bytesPerFrame = (juce::int64) fileChannels * (juce::int64) juce::jmax (1, (int) reader->bitsPerSample / 8);
        // Stereo at 16 bits takes 2 * 2 = 4 bytes a frame, so a header giving 1000 frames needs at
        // least 4000 bytes.
        if (length * bytesPerFrame > (juce::int64) data.getSize())
            return false;
    }

    const int channels = juce::jmin (2, fileChannels);
    juce::AudioBuffer<float> decoded;

    try
    {
        decoded.setSize (channels, (int) length);
        decoded.clear();

        watch->watching = isUncompressedFormat (reader->getFormatName());
        if (! reader->read (decoded.getArrayOfWritePointers(), channels, 0, (int) length))
            return false;
        watch->watching = false;
    }
    catch (const std::bad_alloc&)
    {
        return false;
    }

    if (watch->cameUpShort)
        return false;

    fileRate = reader->sampleRate;
    std::swap (out, decoded);
    return true;
}

void resampleToHostRate (juce::AudioBuffer<float>& buffer, double fileRate, double hostRate)
{
    const int n = buffer.getNumSamples();
    const int channels = buffer.getNumChannels();

    // The negated comparisons also catch NaN, which fails every ordered comparison.
    if (! (fileRate > 0.0) || ! (hostRate > 0.0) || ! std::isfinite (fileRate) || ! std::isfinite (hostRate)
         || std::abs (fileRate - hostRate) < 1.0 || n < 1 || channels < 1)
        return;

    // Input samples per output sample. From 88200 to 44100 Hz the ratio is 2, so 1000 samples
    // become 500 and the padded input holds 2 + 1000 + 4 = 1006. Both lengths stay double until
    // checked against the int range.
    const double ratio = fileRate / hostRate;
    const double outLength = std::ceil ((double) n / ratio);
    const double padLength = std::ceil (ratio) + (double) n + 4.0;
    if (outLength > (double) std::numeric_limits<int>::max() || padLength > (double) std::numeric_limits<int>::max())
        return;

    const int outSamples = juce::jmax (1, (int) outLength);
    const int padded = (int) padLength;

    try
    {
        juce::AudioBuffer<float> input (channels, padded);
        input.clear();
        juce::AudioBuffer<float> output (channels, outSamples);
        output.clear();

        for (int c = 0; c < channels; ++c)
        {
            input.copyFrom (c, 0, buffer, c, 0, n);

            // The interpolator remembers past samples, so sharing one would carry the end of a
            // channel into the next.
            juce::LagrangeInterpolator interpolator;
            interpolator.reset();
            interpolator.process (ratio, input.getReadPointer (c), output.getWritePointer (c), outSamples);
        }

        // Swapped only once every channel is done, so a failed allocation leaves the buffer whole.
        std::swap (buffer, output);
    }
    catch (const std::bad_alloc&)
    {
        // Too large to convert: the audio stays as it came.
    }
}
}
