/*
 * Turns saved values of uncertain kind into numbers, switches and text. The tree overloads fetch a
 * property through valueOf and hand it to the var overloads, so both follow the same rules.
 * readNumber filters out kinds without a number and non-finite results; readDouble and readFloat
 * build on it, while readInt and readSwitch handle text themselves through parseLeadingInt. A
 * fallback is returned as given, without being limited to the range.
 */
#include "platform/StateRead.h"

#include <climits>
#include <cmath>

namespace dvk::state
{
namespace
{
    bool isCSpace (juce::juce_wchar c) noexcept
    {
        return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
    }

    bool holdsNumber (const juce::var& value) noexcept
    {
        return value.isInt() || value.isInt64() || value.isDouble() || value.isBool();
    }

    /** Text naming a number that is not finite ("nan", "-inf", "1e999"). */
    bool isNonFiniteText (const juce::String& text)
    {
        return ! std::isfinite (text.getDoubleValue());
    }

    // One shared void value, so that valueOf can return a reference that outlives the call. A void
    // var is neither a number nor text, so the number and switch readers give their fallback for
    // it.
    const juce::var& missing()
    {
        static const juce::var none;
        return none;
    }

    const juce::var& valueOf (const juce::ValueTree& tree, const juce::Identifier& key)
    {
        const auto* value = tree.getPropertyPointer (key);
        return value != nullptr ? *value : missing();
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
        // Digits past the limit are still consumed but no longer added, so long text cannot
        // overflow: for 99999999999 the magnitude stops at 9999999999 and the result is INT_MAX.
        if (magnitude <= limit)
            magnitude = magnitude * 10 + (long long) (c - '0');
        ++p;
    }

    // The limit is 2147483648, one more than INT_MAX, because that is the magnitude of INT_MIN.
    if (negative)
        return magnitude >= limit ? INT_MIN : (int) -magnitude;

    return magnitude > INT_MAX ? INT_MAX : (int) magnitude;
}

std::optional<double> readNumber (const juce::var& value)
{
    if (! holdsNumber (value) && ! value.isString())
        return {};

    const auto number = (double) value;
    if (! std::isfinite (number))
        return {};

    return number;
}

double readDouble (const juce::var& value, double fallback, double lowest, double highest)
{
    const auto number = readNumber (value);
    return number.has_value() ? juce::jlimit (lowest, highest, *number) : fallback;
}

float readFloat (const juce::var& value, float fallback, float lowest, float highest)
{
    // Both bounds are exact floats, so rounding the limited double to float cannot leave the
    // range.
    return (float) readDouble (value, (double) fallback, (double) lowest, (double) highest);
}

int readInt (const juce::var& value, int fallback, int lowest, int highest)
{
    if (value.isString())
    {
        const auto text = value.toString();
        // Tested first because parseLeadingInt would read 1e999 as 1 and nan as 0.
        if (isNonFiniteText (text))
            return fallback;
        return juce::jlimit (lowest, highest, parseLeadingInt (text));
    }

    const auto number = readNumber (value);
    // Limited as a double before the cast, since casting an out-of-range double to int is
    // undefined. With highest 10, 12.7 gives 10 and 7.9 gives 7.
    return number.has_value() ? (int) juce::jlimit ((double) lowest, (double) highest, *number) : fallback;
}

bool readSwitch (const juce::var& value, bool fallback)
{
    if (value.isString())
    {
        const auto text = value.toString().trim();
        if (isNonFiniteText (text))
            return fallback;

        return parseLeadingInt (text) != 0 || text.equalsIgnoreCase ("true") || text.equalsIgnoreCase ("yes");
    }

    // NaN compares unequal to 0 and would read as on, so it is sorted out here.
    if (value.isDouble())
        return std::isfinite ((double) value) ? (double) value != 0.0 : fallback;

    if (value.isInt() || value.isInt64() || value.isBool())
        return (bool) value;

    return fallback;
}

juce::String readText (const juce::var& value)
{
    return value.isString() || holdsNumber (value) ? value.toString() : juce::String();
}

//==============================================================================
double readDouble (const juce::ValueTree& tree, const juce::Identifier& key, double fallback, double lowest, double highest)
{
    return readDouble (valueOf (tree, key), fallback, lowest, highest);
}

float readFloat (const juce::ValueTree& tree, const juce::Identifier& key, float fallback, float lowest, float highest)
{
    return readFloat (valueOf (tree, key), fallback, lowest, highest);
}

int readInt (const juce::ValueTree& tree, const juce::Identifier& key, int fallback, int lowest, int highest)
{
    return readInt (valueOf (tree, key), fallback, lowest, highest);
}

bool readSwitch (const juce::ValueTree& tree, const juce::Identifier& key, bool fallback)
{
    return readSwitch (valueOf (tree, key), fallback);
}

juce::String readText (const juce::ValueTree& tree, const juce::Identifier& key)
{
    return readText (valueOf (tree, key));
}
}
