#pragma once

#include "server/compose/Score.h"

#include <atomic>

namespace dvk::server::compose
{
    inline constexpr double renderSampleRate = 48000.0;

    /** The files and notes of a rendered song. */
    struct RenderedSong
    {
        juce::File mixFile;
        std::array<juce::File, numStems> stemFiles;
        juce::var notes;             // object: lower-case stem name -> [[start, end, pitch, velocity], ...]
        juce::int64 numSamples = 0;
        double seconds = 0.0;
    };

    /** A score's notes in seconds, as the stems reply carries them: overlapping notes of one
        pitch on one instrument are cut where the next begins, notes end with the song. */
    juce::var makeNotesJson (const Score& score, double sampleRate);

    /** Renders the six stems and their sum, the mix, as 24-bit stereo WAV files (mix.wav,
        drums.wav, ... vocals.wav) into the folder, streaming: memory does not grow with the
        song's length. The stems share one gain that only ever falls below 1 where their sum
        would clip, so the mix stays the sample-exact sum of the stems. Stops early with
        false when abort becomes true. */
    bool renderSong (const Score& score, double sampleRate, const juce::File& folder,
                     const std::atomic<bool>& abort, RenderedSong& result, juce::String& error);
}
