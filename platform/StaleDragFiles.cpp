/*
 * Clears old drag files out of a folder by name and modification time, with a wrapper that does so
 * once per process for the drag-out folder.
 */
#include "platform/StaleDragFiles.h"

#include "platform/Paths.h"

#include <atomic>

namespace dvk::platform
{
int removeStaleDragFiles (const juce::File& folder, juce::Time cutoff, const juce::File& keep)
{
    if (folder == juce::File() || ! folder.isDirectory())
        return 0;

    int removed = 0;

    for (const auto& entry : juce::RangedDirectoryIterator (folder, false, "*", juce::File::findFiles))
    {
        const auto file = entry.getFile();

        // The framework's wildcards ignore letter case; our names are exact.
        if (! file.getFileName().startsWith ("ZOLVA-") || file == keep || entry.getModificationTime() >= cutoff)
            continue;

        if (file.deleteFile())
            ++removed;
    }

    return removed;
}

void removeStaleDragFilesOnce (const juce::File& keep)
{
    static std::atomic<bool> done { false };

    // exchange returns the old value, so of several threads calling together just one goes on. The
    // flag is set before the work, so a failed clearing is not retried.
    if (done.exchange (true))
        return;

    removeStaleDragFiles (getDragOutFolder(), juce::Time::getCurrentTime() - juce::RelativeTime::days (1.0), keep);
}
}
