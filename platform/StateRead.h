#pragma once

#include <juce_core/juce_core.h>
#include <juce_data_structures/juce_data_structures.h>

#include <limits>
#include <optional>

namespace dvk::state
{
    /** The reading of every saved value the program stores: the plug-in state, take.xml,
        project files and study files. A value read back is never trusted to be of the kind
        that was written: a missing value, one that is not a finite number (NaN, infinity,
        also as text) and a value of a kind that holds no number (an object, an array, binary
        data) read as the fallback; a number is then limited to the range given.

        Text holding a number reads as the number: a decimal for readDouble, the leading
        integer (parseLeadingInt) for readInt. */

    /** Reads a decimal integer the way the C library's atoi does: leading white space
        skipped, an optional sign, then digits up to the first non-digit; no digits reads
        as 0. Unlike atoi, a value beyond the int range is clamped to INT_MIN / INT_MAX. */
    int parseLeadingInt (const juce::String& text) noexcept;

    /** The finite number a value holds (a boolean as 0 or 1, text as a decimal), or nothing. */
    std::optional<double> readNumber (const juce::var& value);

    double readDouble (const juce::var& value, double fallback,
                       double lowest = std::numeric_limits<double>::lowest(),
                       double highest = std::numeric_limits<double>::max());

    float readFloat (const juce::var& value, float fallback, float lowest, float highest);

    /** A fraction is cut off after the number is limited to the range. */
    int readInt (const juce::var& value, int fallback,
                 int lowest = std::numeric_limits<int>::min(),
                 int highest = std::numeric_limits<int>::max());

    /** A saved switch: a number is on when it is not 0; text is on for "true", "yes" or a
        number other than 0; a boolean as it is. Anything else gives the fallback. */
    bool readSwitch (const juce::var& value, bool fallback);

    /** Text as it stands, a number or a boolean as its text; anything else (missing, an
        object, an array, binary data) reads as the empty text. */
    juce::String readText (const juce::var& value);

    //==============================================================================
    // The same for a property of a tree; a property the tree does not have is missing.

    double readDouble (const juce::ValueTree& tree, const juce::Identifier& key, double fallback,
                       double lowest = std::numeric_limits<double>::lowest(),
                       double highest = std::numeric_limits<double>::max());
    float readFloat (const juce::ValueTree& tree, const juce::Identifier& key, float fallback,
                     float lowest, float highest);
    int readInt (const juce::ValueTree& tree, const juce::Identifier& key, int fallback,
                 int lowest = std::numeric_limits<int>::min(),
                 int highest = std::numeric_limits<int>::max());
    bool readSwitch (const juce::ValueTree& tree, const juce::Identifier& key, bool fallback);
    juce::String readText (const juce::ValueTree& tree, const juce::Identifier& key);
}
