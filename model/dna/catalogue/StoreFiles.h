#pragma once

#include <juce_core/juce_core.h>

namespace dvk::dna::storefiles
{
    enum class ReadResult
    {
        ok,
        missing,      // no such file, or a folder
        tooLarge,     // above the size limit; not read
        unreadable    // exists but could not be opened or read
    };

    /** Reads a whole text file of at most `maxBytes` bytes (UTF-8, or UTF-16 with a byte-order
        mark; a UTF-8 byte-order mark is skipped). */
    ReadResult readTextFile (const juce::File& file, juce::int64 maxBytes, juce::String& text);

    /** The text with every line end made CR LF. JSON written by the framework escapes line
        breaks inside strings, so only the layout's own line ends change. */
    juce::String withCrLf (const juce::String& text);

    /** Writes the whole text as UTF-8 without a byte-order mark through a temporary file that
        replaces the target; the parent folders are created first. */
    bool writeWholeText (const juce::File& target, const juce::String& text);
}
