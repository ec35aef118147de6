#pragma once

#include <juce_core/juce_core.h>

#include <string>

namespace dvk::server
{
    /** The part of a file a "Range" request header asks for. One range of bytes is served
        as asked (206), a range that starts past the end cannot be (416); anything else
        (no header, other units, several ranges, malformed text) is answered with the whole
        file (200), as if no range had been asked for. */
    struct ByteRange
    {
        enum class Kind { whole, part, unsatisfiable };

        Kind kind = Kind::whole;
        juce::int64 first = 0, last = -1;   // inclusive; the whole file for whole

        juce::int64 getLength() const noexcept   { return last - first + 1; }

        /** "bytes first-last/total" for a part, "bytes * /total" (without the space) for
            an unsatisfiable range. */
        std::string getContentRange (juce::int64 total) const;

        static ByteRange parse (const std::string& header, juce::int64 total);
    };
}
