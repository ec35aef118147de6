#pragma once

#include "server/compose/SongRequest.h"

namespace dvk::server::compose
{
    /** What a remix instruction did to a song. */
    struct RemixResult
    {
        juce::StringArray changes;     // e.g. "8 BPM faster", "darker", "no drums"
        juce::StringArray unknown;     // words that changed nothing
    };

    /** Applies the words of a remix instruction to a song: tempo ("faster", "slower",
        "half time", "double time", "100 bpm"), moods ("darker", "brighter", "sad", "chill"
        ...), stems ("no drums", "without vocals", "more bass", "less piano"), instruments
        ("add guitar", "with strings"), the key ("in D minor", "major", "minor"). */
    RemixResult applyRemix (SongRequest& song, const juce::String& instruction);

    /** One sentence on a remix for the stems note. */
    juce::String describeRemix (const RemixResult& remix);
}
