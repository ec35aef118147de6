/*
 * Reads an audio file into memory as at most two channels, refusing files that are too long and
 * ignoring length claims that the data does not back up. The header is checked first, then the
 * audio is read in pieces and joined at the end. For uncompressed files a counting stream shows
 * how much data really arrived. Failures come back as a text in the result.
 */
#include "processor/stems/BoundedAudioRead.h"
#include "platform/WatchedInputStream.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <new>
#include <vector>

namespace dvk::audio
{
namespace
{
    // A stereo piece of float samples takes 65536 * 2 * 4 bytes, which is 512 KiB.
    constexpr int pieceFrames = 1 << 16;

    BoundedRead failure (const juce::String& text)
    {
        BoundedRead r;
        r.error = text;
        return r;
    }
}

BoundedRead readAudioFileBounded (const juce::File& file, int maxMinutes, const std::function<void (float)>& progress)
{
    const juce::String unreadable ("This file could not be read as audio.");

    if (file.getFullPathName().isEmpty() || ! file.existsAsFile())
        return failure ("This file could not be found.");

    auto stream = file.createInputStream();
    if (stream == nullptr)
        return failure (unreadable);

    auto counting = std::make_unique<WatchedInputStream> (std::move (stream));
    // The stream now passes to the reader, which keeps it alive; this pointer is used just while
    // the reader exists.
    auto* counter = counting.get();

    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (std::move (counting)));
    if (reader == nullptr)
        return failure (unreadable);

    const double rate = reader->sampleRate;
    const int channels = (int) juce::jmin (2u, reader->numChannels);
    // Written as a negated comparison so that a rate that is not a number is refused too.
    if (channels < 1 || ! (rate > 0.0) || ! std::isfinite (rate))
        return failure ("This file holds no audio.");

    // Uncompressed data cannot hold more frames than the file has bytes for.
    const auto format = reader->getFormatName();
    const bool uncompressed = (format == "WAV file" || format == "AIFF file") && reader->bitsPerSample > 0;
    // All channels of the file count here, also those not read: 16-bit stereo gives 2 * 16 / 8 = 4
    // bytes. The minimum of 1 prevents a division by zero.
    const juce::int64 bytesPerFrame = juce::jmax ((juce::int64) 1, (juce::int64) reader->numChannels * reader->bitsPerSample / 8);

    juce::int64 length = reader->lengthInSamples;
    if (uncompressed)
        length = juce::jmin (length, file.getSize() / bytesPerFrame);

    // Ten minutes at 44100 Hz allow 26,460,000 frames. The test comes before any audio memory is
    // reserved.
    const auto longest = (juce::int64) std::floor ((double) maxMinutes * 60.0 * rate);
    if (length > longest)
        return failure ("This file is longer than " + juce::String (maxMinutes) + " minutes. Choose a shorter one.");
    if (length < 1)
        return failure ("This file holds no audio.");

    std::vector<juce::AudioBuffer<float>> pieces;
    juce::int64 done = 0;

    try
    {
        while (done < length)
        {
            int frames = (int) juce::jmin ((juce::int64) pieceFrames, length - done);
            juce::AudioBuffer<float> piece (channels, frames);

            const auto before = counter->delivered;
            if (! reader->read (piece.getArrayOfWritePointers(), channels, done, frames))
                break;

            // The reader fills what lies beyond the data with silence: only what the file
            // delivered counts.
            bool last = false;
            if (uncompressed)
            {
                // If 100,000 bytes arrive for a full piece of 16-bit stereo, 25,000 frames are
                // real; the piece is cut to them and reading ends.
                const auto delivered = (counter->delivered - before) / bytesPerFrame;
                if (delivered < frames)
                {
                    frames = (int) delivered;
                    last = true;
                }
            }

            if (frames > 0)
            {
                // The last argument keeps the samples while the piece is shortened.
                if (frames < piece.getNumSamples())
                    piece.setSize (channels, frames, true);
                pieces.push_back (std::move (piece));
                done += frames;
            }

            if (progress)
                progress ((float) ((double) done / (double) length));

            if (last || frames == 0)
                break;
        }

        if (done < 1)
            return failure ("This file holds no audio.");

        BoundedRead result;
        result.sampleRate = rate;
        result.audio.setSize (channels, (int) done);

        int at = 0;
        // Each piece is released once copied, so the memory held twice shrinks along the way.
        for (auto& piece : pieces)
        {
            for (int c = 0; c < channels; ++c)
                result.audio.copyFrom (c, at, piece, c, 0, piece.getNumSamples());
            at += piece.getNumSamples();
            piece = {};
        }

        return result;
    }
    catch (const std::bad_alloc&)
    {
        return failure ("There is not enough memory to read this file.");
    }
}
}
