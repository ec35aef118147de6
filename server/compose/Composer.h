#pragma once

#include "server/compose/SongRenderer.h"

#include <optional>

namespace dvk::server::compose
{
    /** A composed and rendered song with what the replies say about it. */
    struct ComposedSong
    {
        RenderedSong audio;
        juce::var analysis;     // {"swing", "energy", "bpm", "key", "scale", "bars", "seconds", "sections", "chords"}
        juce::String summary;   // one sentence on what was made
    };

    /** Composes the request with the seeds and renders it into the folder, at the given
        loudness gain or (none given) normalised to the common loudness. */
    bool composeSong (const SongRequest& request, juce::uint32 seed, const StemSeeds& stemSeeds,
                      std::optional<float> gainDb, const juce::File& folder, const std::atomic<bool>& abort,
                      ComposedSong& song, juce::String& error);

    /** One sentence on the song: its form, genre, key and tempo, and which stems hold parts. */
    juce::String describeSong (const SongRequest& request, const Score& score);
}
