#pragma once

#include <juce_core/juce_core.h>

/** Files that hold secrets: created readable by their owner only (mode 0600) in folders
    that only their owner may enter (mode 0700), and replaced whole so that a reader sees
    either the old or the new content. */
namespace dvk::backend
{
    /** Creates the folder and any missing parents (new ones 0700) and sets the folder
        itself to 0700. */
    bool makePrivateFolder (const juce::File& folder);

    /** Writes the whole file through a temporary file beside it, created with mode 0600,
        flushed to disk and then renamed over the target. The parent folder is made
        private first. Returns false, leaving the target as it was, when anything fails. */
    bool writePrivateFile (const juce::File& target, const void* data, size_t numBytes);

    /** Creates the file with the data (mode 0600) only when no file of that name exists
        yet; the content appears complete or not at all. Returns false when the file
        already existed or could not be made. */
    bool createPrivateFileOnce (const juce::File& target, const void* data, size_t numBytes);
}
