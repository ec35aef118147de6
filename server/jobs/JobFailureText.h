#pragma once

#include <juce_core/juce_core.h>

namespace dvk::server
{
    /** Less free space than this on the audio folder's volume after a failed song means
        the disk is what stopped it. */
    inline constexpr juce::int64 diskFullBelowBytes = 4 * 1024 * 1024;

    /** The text a client shows for a song that could not be made: the real reason, with
        what the user can do. composerError is the composer's own reason (may be empty);
        audioFolder is where the song's files were being written. */
    juce::String describeSongFailure (const juce::String& composerError, const juce::File& audioFolder);
}
