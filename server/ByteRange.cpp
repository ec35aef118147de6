/*
 * Turns the text of a range request into byte positions within a file of known size, and those
 * positions back into the reply's header text. Parsing moves one position through the header with
 * two small helpers, and anything left over at the end makes it fall back to the whole file.
 * Positions are inclusive, so an empty file has last = -1 and length 0.
 */
#include "server/ByteRange.h"

#include <limits>

namespace dvk::server
{
namespace
{
    constexpr auto huge = std::numeric_limits<juce::int64>::max();

    /** Decimal digits from text[position]; saturates instead of overflowing. False when
        there are none. */
    bool readNumber (const std::string& text, size_t& position, juce::int64& value)
    {
        const auto start = position;
        value = 0;
        while (position < text.size() && text[position] >= '0' && text[position] <= '9')
        {
            const auto digit = (juce::int64) (text[position] - '0');
            // Tests before multiplying, so the product cannot overflow; once at huge, the value
            // stays there however many digits follow.
            value = value > (huge - digit) / 10 ? huge : value * 10 + digit;
            ++position;
        }
        return position > start;
    }

    void skipSpaces (const std::string& text, size_t& position)
    {
        while (position < text.size() && (text[position] == ' ' || text[position] == '\t'))
            ++position;
    }
}

std::string ByteRange::getContentRange (juce::int64 total) const
{
    if (kind == Kind::unsatisfiable)
        return "bytes */" + std::to_string (total);
    return "bytes " + std::to_string (first) + "-" + std::to_string (last) + "/" + std::to_string (total);
}

ByteRange ByteRange::parse (const std::string& header, juce::int64 total)
{
    ByteRange whole;
    whole.last = total - 1;

    size_t position = 0;
    skipSpaces (header, position);
    if (header.compare (position, 6, "bytes=") != 0)
        return whole;
    position += 6;
    skipSpaces (header, position);

    juce::int64 first = -1, last = -1;
    // The flag tells a missing number from a real 0, since readNumber sets the value to 0 in both
    // cases.
    const bool hasFirst = readNumber (header, position, first);
    if (position >= header.size() || header[position] != '-')
        return whole;
    ++position;
    const bool hasLast = readNumber (header, position, last);
    skipSpaces (header, position);

    if (position != header.size() || (! hasFirst && ! hasLast) || (hasFirst && hasLast && last < first))
        return whole;   // several ranges, or not a range at all

    ByteRange range;
    range.kind = Kind::part;
    if (! hasFirst)
    {
        // The last `last` bytes.
        if (last == 0 || total <= 0)
            range.kind = Kind::unsatisfiable;
        // With a total of 2000, "bytes=-500" gives 1500 to 1999; a suffix longer than the file
        // starts at 0.
        range.first = std::max<juce::int64> (0, total - last);
        range.last = total - 1;
        return range;
    }

    if (first >= total)
    {
        range.kind = Kind::unsatisfiable;
        return range;
    }

    range.first = first;
    // An end past the file is cut: "bytes=1500-9999" of 2000 gives 1500 to 1999.
    range.last = hasLast ? std::min (last, total - 1) : total - 1;
    return range;
}
}
