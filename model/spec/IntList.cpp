#include "model/spec/IntList.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>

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

namespace dvk
{
bool readSwitch (const juce::var& value, bool fallback)
{
    if (value.isString())
    {
        const auto text = value.toString().trim();
        const auto* utf8 = text.toRawUTF8();
        char* end = nullptr;
        const double number = std::strtod (utf8, &end);

        if (end != utf8 && ! std::isfinite (number))
            return fallback;

        return parseLeadingInt (text) != 0 || text.equalsIgnoreCase ("true") || text.equalsIgnoreCase ("yes");
    }

    if (value.isDouble())
        return std::isfinite ((double) value) ? (double) value != 0.0 : fallback;

    if (value.isInt() || value.isInt64() || value.isBool())
        return (bool) value;

    return fallback;
}
}
