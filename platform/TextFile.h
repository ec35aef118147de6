#pragma once

#include <juce_core/juce_core.h>

namespace dvk::platform
{
    /** Turns bytes into text as UTF-8, never failing: a UTF-8 byte-order mark is
        dropped, text that starts with a UTF-16 byte-order mark is read as UTF-16, and
        every byte that does not begin a well-formed UTF-8 sequence (or is a NUL) becomes
        U+FFFD, so later code never sees malformed text. */
    juce::String decodeTextLeniently (const void* data, size_t numBytes);

    /** Reads a whole text file with decodeTextLeniently. Returns false, leaving the
        text empty, when the file is missing, is a folder or cannot be read. */
    bool readTextFile (const juce::File& file, juce::String& text);
}
