#include "platform/TextFile.h"

#include <climits>
#include <cstring>
#include <filesystem>
#include <string>

namespace dvk::platform
{
namespace
{
    // Length of the well-formed UTF-8 sequence starting at s (at most n bytes), or 0.
    size_t validSequenceLength (const unsigned char* s, size_t n) noexcept
    {
        auto b0 = s[0];

        if (b0 == 0)
            return 0;
        if (b0 < 0x80)
            return 1;

        auto isCont = [] (unsigned char b) { return (b & 0xc0) == 0x80; };

        if (b0 >= 0xc2 && b0 <= 0xdf)
            return (n >= 2 && isCont (s[1])) ? 2 : 0;

        if (b0 >= 0xe0 && b0 <= 0xef)
        {
            if (n < 3 || ! isCont (s[1]) || ! isCont (s[2]))
                return 0;
            if (b0 == 0xe0 && s[1] < 0xa0) return 0;    // overlong
            if (b0 == 0xed && s[1] > 0x9f) return 0;    // surrogate
            return 3;
        }

        if (b0 >= 0xf0 && b0 <= 0xf4)
        {
            if (n < 4 || ! isCont (s[1]) || ! isCont (s[2]) || ! isCont (s[3]))
                return 0;
            if (b0 == 0xf0 && s[1] < 0x90) return 0;    // overlong
            if (b0 == 0xf4 && s[1] > 0x8f) return 0;    // beyond U+10FFFF
            return 4;
        }

        return 0;
    }
}

juce::String decodeTextLeniently (const void* data, size_t numBytes)
{
    auto* bytes = static_cast<const unsigned char*> (data);

    if (bytes == nullptr || numBytes == 0)
        return {};

    if (numBytes >= 2 && ((bytes[0] == 0xff && bytes[1] == 0xfe) || (bytes[0] == 0xfe && bytes[1] == 0xff)))
    {
        // The framework reads UTF-16 with a byte-order mark; its result may still hold
        // unpaired surrogates, so run it through the UTF-8 check below as well.
        auto utf16 = juce::String::createStringFromData (data, (int) juce::jmin (numBytes, (size_t) INT_MAX));
        auto* utf8 = utf16.toRawUTF8();
        return decodeTextLeniently (utf8, std::strlen (utf8));
    }

    if (numBytes >= 3 && bytes[0] == 0xef && bytes[1] == 0xbb && bytes[2] == 0xbf)
    {
        bytes += 3;
        numBytes -= 3;
    }

    std::string clean;
    clean.reserve (numBytes);

    for (size_t i = 0; i < numBytes;)
    {
        auto len = validSequenceLength (bytes + i, numBytes - i);

        if (len == 0)
        {
            clean += "\xef\xbf\xbd";
            ++i;
            continue;
        }

        clean.append (reinterpret_cast<const char*> (bytes + i), len);
        i += len;
    }

    return juce::String::fromUTF8 (clean.data(), (int) juce::jmin (clean.size(), (size_t) INT_MAX));
}

bool readTextFile (const juce::File& file, juce::String& text)
{
    text.clear();

    if (file == juce::File() || ! file.existsAsFile())
        return false;

    // Only a regular file: a pipe or device in its place would block or never end.
    std::error_code error;
    if (! std::filesystem::is_regular_file (file.getFullPathName().toStdString(), error))
        return false;

    juce::MemoryBlock data;
    if (! file.loadFileAsData (data))
        return false;

    text = decodeTextLeniently (data.getData(), data.getSize());
    return true;
}
}
