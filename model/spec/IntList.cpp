/*
 * Turns lists of whole numbers into comma-separated text and back. joinInts keeps order and
 * repeats, but parseIntList does not, so a list whose order matters will not survive the round
 * trip.
 */
#include "model/spec/IntList.h"
#include "platform/StateRead.h"

#include <algorithm>

namespace dvk
{
juce::String joinInts (const std::vector<int>& values)
{
    juce::String result;
    for (size_t i = 0; i < values.size(); ++i)
    {
        if (i > 0)
            result << ",";
        result << values[i];
    }
    return result;
}

std::vector<int> parseIntList (const juce::String& text, const std::vector<int>& fallback)
{
    std::vector<int> values;

    juce::StringArray tokens;
    tokens.addTokens (text, ",", {});

    for (auto& token : tokens)
        if (token.trim().isNotEmpty())
            values.push_back (state::parseLeadingInt (token));

    if (values.empty())
        return fallback;

    // std::unique drops only neighbouring repeats, so the sort must come first: "3,1,3" gives 1,
    // 3.
    std::sort (values.begin(), values.end());
    values.erase (std::unique (values.begin(), values.end()), values.end());
    return values;
}
}
