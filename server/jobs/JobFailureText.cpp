#include "server/jobs/JobFailureText.h"

#include <sys/statvfs.h>

namespace dvk::server
{
namespace
{
    /** Bytes an unprivileged writer may still use on the folder's volume, or -1. */
    juce::int64 getFreeBytes (const juce::File& folder)
    {
        auto existing = folder;
        while (! existing.isDirectory() && existing.getParentDirectory() != existing)
            existing = existing.getParentDirectory();

        struct statvfs info {};
        if (::statvfs (existing.getFullPathName().toRawUTF8(), &info) != 0)
            return -1;
        return (juce::int64) info.f_bavail * (juce::int64) info.f_frsize;
    }
}

juce::String describeSongFailure (const juce::String& composerError, const juce::File& audioFolder)
{
    const auto freeBytes = getFreeBytes (audioFolder);
    if (freeBytes >= 0 && freeBytes < diskFullBelowBytes)
        return "The server's disk is full, so the song could not be made. Please free some space on the server and try again.";

    if (composerError.isNotEmpty())
        return composerError.trim() + " Please try again.";
    return "The song could not be made on the server. Please try again.";
}
}
