#pragma once

#include <juce_core/juce_core.h>

namespace dvk::platform
{
    /** Copies a file over a target: the data goes to a temporary file beside the target,
        which then replaces it by a rename, so the user's file is never deleted first.
        A target below a private root gets mode 0600.
        Returns false (and leaves the target as it was) when anything fails. */
    bool copyFileReplacing (const juce::File& source, const juce::File& target);

    /** Hands a file produced in the drag-out folder to the place the user chose: copied
        over the destination with copyFileReplacing, then the drag-out file is removed.
        When the user chose the drag-out file itself, it already is the result. */
    bool copyOutAndRemove (const juce::File& produced, const juce::File& destination);

    /** Writes the whole file through a temporary file beside it that then replaces the
        target; the parent folders are created first. Below a private root (see
        isPrivateLocation) the file is 0600 before it gets its data, and its folders are
        tightened to 0700. Returns false on failure. */
    bool writeFileReplacing (const juce::File& target, const void* data, size_t numBytes);
    bool writeTextReplacing (const juce::File& target, const juce::String& utf8Text);

    /** Joins lines with CR LF and no line end after the last, as the user lists are kept. */
    juce::String joinLinesCrLf (const juce::StringArray& lines);

    /** Splits text into lines at LF, CR LF or CR. A final empty line is not returned. */
    juce::StringArray splitLines (const juce::String& text);

    /** Gives up the rest of this thread's time slice (the spin locks' back-off). */
    void yieldTimeSlice() noexcept;
}
