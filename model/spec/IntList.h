#pragma once

#include <juce_core/juce_core.h>

#include <vector>

namespace dvk
{
    /** The numbers in decimal joined with "," and no blanks; an empty list gives "". */
    juce::String joinInts (const std::vector<int>& values);

    /** Splits at every ",", reads each token that is not blank with state::parseLeadingInt,
        then sorts the values ascending and removes repeats. When nothing was read the
        result is the fallback list. */
    std::vector<int> parseIntList (const juce::String& text, const std::vector<int>& fallback);
}
