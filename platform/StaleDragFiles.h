#pragma once

#include <juce_core/juce_core.h>

namespace dvk::platform
{
    /** Deletes the files named "ZOLVA-*" directly in folder that were last modified before
        cutoff, never the file keep (the file of a drag under way). Folders and other names
        are left alone. Returns how many files went. */
    int removeStaleDragFiles (const juce::File& folder, juce::Time cutoff, const juce::File& keep = {});

    /** The first call in a process clears the drag-out folder of "ZOLVA-*" files older than
        a day (never keep); later calls do nothing. Each drag writes a full-length file there
        and nothing else removes them. */
    void removeStaleDragFilesOnce (const juce::File& keep = {});
}
