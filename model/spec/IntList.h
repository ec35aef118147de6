#pragma once

#include <juce_core/juce_core.h>

#include <vector>

namespace dvk
{
    /** Reads a decimal integer the way the C library's atoi does: leading white space
        skipped, an optional sign, then digits up to the first non-digit; no digits reads
        as 0. Unlike atoi, a value beyond the int range is clamped to INT_MIN / INT_MAX. */
    int parseLeadingInt (const juce::String& text) noexcept;

    /** A saved switch: a number is on when it is not 0; text is on for "true", "yes" or a
        number other than 0; a boolean as it is. A value that is not a finite number (NaN,
        infinity, also as text) and a value of any other kind give the fallback. */
    bool readSwitch (const juce::var& value, bool fallback);

    /** The numbers in decimal joined with "," and no blanks; an empty list gives "". */
    juce::String joinInts (const std::vector<int>& values);

    /** Splits at every ",", reads each token that is not blank with parseLeadingInt,
        then sorts the values ascending and removes repeats. When nothing was read the
        result is the fallback list. */
    std::vector<int> parseIntList (const juce::String& text, const std::vector<int>& fallback);
}
