#pragma once

#include "server/compose/Score.h"

#include <map>
#include <mutex>
#include <optional>

namespace dvk::server
{
    /** What it takes to compose a finished song again: its request, its seeds and the level
        it was rendered at. One-stem regenerations and remixes start from it. */
    struct SongRecipe
    {
        juce::int64 account = 0;
        compose::SongRequest request;
        juce::uint32 seed = 0;
        compose::StemSeeds stemSeeds {};
        float gainDb = 0.0f;              // the loudness gain the stems were rendered with
        juce::int64 madeAt = 0;           // milliseconds since 1970

        juce::var toJson() const;
        static std::optional<SongRecipe> fromJson (const juce::var& json);
    };

    /** The recipes of finished songs, one small JSON file per song in a private folder, so
        that they outlive the audio and a restart of the service. At most maxSongs are kept;
        the oldest go first. Safe to call from any thread; only add() touches the disk. */
    class SongStore
    {
    public:
        SongStore (juce::File folder, int maxSongs);

        /** Keeps a recipe under the song's id (written to disk, then the oldest beyond the
            bound are removed). False when the id is not of the form ids have or the file
            could not be written. */
        bool add (const juce::String& songId, const SongRecipe& recipe);

        /** The song's recipe when it is kept and belongs to the account. */
        std::optional<SongRecipe> find (const juce::String& songId, juce::int64 account) const;

        int size() const;

    private:
        juce::File fileFor (const juce::String& songId) const;

        juce::File folder;
        int maxSongs;
        mutable std::mutex lock;
        std::map<juce::String, SongRecipe> recipes;

        JUCE_DECLARE_NON_COPYABLE (SongStore)
    };
}
