#pragma once

#include "server/compose/Score.h"

#include <atomic>
#include <optional>

namespace dvk::server::compose
{
    inline constexpr double renderSampleRate = 48000.0;
    inline constexpr double targetLoudness = -14.0;       // LUFS, integrated
    inline constexpr float truePeakCeilingDb = -1.2f;     // dBTP: a little under -1 for the detector's error

    /** The files and notes of a rendered song. */
    struct RenderedSong
    {
        juce::File mixFile;
        std::array<juce::File, numStems> stemFiles;
        juce::var notes;             // object: lower-case stem name -> [[start, end, pitch, velocity], ...]
        juce::int64 numSamples = 0;
        double seconds = 0.0;
        float gainDb = 0.0f;   // the loudness gain every stem was given, before the limiter
    };

    /** A score's notes in seconds, as the stems reply carries them: overlapping notes of one
        pitch on one instrument are cut where the next begins, notes end with the song. */
    juce::var makeNotesJson (const Score& score, double sampleRate);

    /** Renders the six stems and their sum, the mix, as 24-bit stereo WAV files (mix.wav,
        drums.wav, ... vocals.wav) into the folder, streaming: memory does not grow with the
        song's length. Every stem gets the same gain: the one that brings the mix to the
        target loudness (or the fixed gain given, so a new take of one stem matches the
        others), lowered where the mix's true peak would pass the ceiling; where that leaves
        the mix short of the target, the stems are raised and limited again until it is met.
        So the mix stays the sample-exact sum of the stems. Stops early with false when abort
        becomes true. */
    bool renderSong (const Score& score, double sampleRate, std::optional<float> fixedGainDb, const juce::File& folder,
                     const std::atomic<bool>& abort, RenderedSong& result, juce::String& error);
}
