/*
 * Percent-encodes a job id byte by byte over its UTF-8 form, for use as one URL path segment.
 */
#include "backend/JobPath.h"

namespace dvk::backend
{
    juce::String makeJobPathSegment (const juce::String& jobId)
    {
        // Dots pass the encoding unchanged, so "." and ".." would otherwise act as path steps.
        if (jobId.isEmpty() || jobId == "." || jobId == ".." || jobId.length() > 256)
            return {};

        static const char* hex = "0123456789ABCDEF";
        juce::String result;
        const char* utf8 = jobId.toRawUTF8();

        for (size_t i = 0; utf8[i] != 0; ++i)
        {
            // Unsigned, so that bytes from 0x80 up index the hex table correctly: 0xC3 becomes
            // "%C3".
            const auto c = (unsigned char) utf8[i];
            const bool unreserved = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')
                                     || c == '-' || c == '.' || c == '_' || c == '~';
            if (unreserved)
            {
                result << (char) c;
            }
            else
            {
                result << '%' << hex[c >> 4] << hex[c & 15];
            }
        }

        return result;
    }
}
