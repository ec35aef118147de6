#include "model/spec/IntList.h"

#include <algorithm>
#include <climits>

namespace dvk
{
namespace
{
    bool isCSpace (juce::juce_wchar c) noexcept
    {
        return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
    }
}

int parseLeadingInt (const juce::String& text) noexcept
{
    auto p = text.getCharPointer();

    while (isCSpace (*p))
        ++p;

    bool negative = false;
    if (*p == '-' || *p == '+')
    {
        negative = (*p == '-');
        ++p;
    }

    // Accumulate as a magnitude that stops growing once it passes the int range.
    constexpr long long limit = (long long) INT_MAX + 1;
    long long magnitude = 0;

    for (;;)
    {
        auto c = *p;
        if (c < '0' || c > '9')
            break;
        if (magnitude <= limit)
            magnitude = magnitude * 10 + (long long) (c - '0');
        ++p;
    }

    if (negative)
        return magnitude >= limit ? INT_MIN : (int) -magnitude;

    return magnitude > INT_MAX ? INT_MAX : (int) magnitude;
}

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
            values.push_back (parseLeadingInt (token));

    if (values.empty())
        return fallback;

    std::sort (values.begin(), values.end());
    values.erase (std::unique (values.begin(), values.end()), values.end());
    return values;
}
}
