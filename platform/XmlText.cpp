/*
 * Checks XML text in one pass before JUCE's parser gets it, refusing text that is empty, too
 * large, too deeply nested or cut off partway. The scan jumps from one piece of markup to the next
 * and tracks the nesting depth and whether the last piece ended an element. Tag names are not
 * compared, so the parser can still return null for text that passes. The file version limits the
 * size, decodes leniently, then takes the same path.
 */
#include "platform/XmlText.h"
#include "platform/TextFile.h"

#include <cstring>

namespace dvk::platform
{
namespace
{
    /** Index just past the first occurrence of the terminator at or after from; 0 when
        there is none (no terminator can end at index 0). */
    size_t skipPast (const char* s, size_t n, size_t from, const char* terminator) noexcept
    {
        const auto length = std::strlen (terminator);
        for (size_t i = from; i + length <= n; ++i)
            if (std::memcmp (s + i, terminator, length) == 0)
                return i + length;
        return 0;
    }

    bool startsWithAt (const char* s, size_t n, size_t at, const char* prefix) noexcept
    {
        const auto length = std::strlen (prefix);
        return at + length <= n && std::memcmp (s + at, prefix, length) == 0;
    }

    bool isBlank (char c) noexcept   { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }
}

bool isXmlTextAcceptable (const juce::String& text)
{
    const auto n = text.getNumBytesAsUTF8();
    if (n == 0 || (juce::int64) n > maxXmlBytes)
        return false;

    const char* s = text.toRawUTF8();
    int depth = 0;
    bool endsWithElementEnd = false;   // the last markup seen was "/>" or a closing tag

    for (size_t i = 0; i < n;)
    {
        if (s[i] != '<')
        {
            if (! isBlank (s[i]))
                endsWithElementEnd = false;
            ++i;
            continue;
        }

        size_t next = 0;
        bool closesElement = false;

        // Comments and CDATA sections also begin with "<!", so they must be tried before the
        // declaration case.
        if (startsWithAt (s, n, i, "<!--"))
        {
            // The search starts after the opener, so the opener's dashes cannot double as the
            // closing ones.
            next = skipPast (s, n, i + 4, "-->");
        }
        else if (startsWithAt (s, n, i, "<![CDATA["))
        {
            next = skipPast (s, n, i + 9, "]]>");
        }
        else if (startsWithAt (s, n, i, "<?"))
        {
            next = skipPast (s, n, i + 2, "?>");
        }
        else if (startsWithAt (s, n, i, "<!"))
        {
            // A declaration such as DOCTYPE, possibly with an internal subset in brackets.
            int brackets = 0;
            // A '>' inside the brackets ends an inner declaration, not this one, so it counts only
            // outside them.
            for (size_t j = i + 2; j < n; ++j)
            {
                if (s[j] == '[')            ++brackets;
                else if (s[j] == ']')       --brackets;
                else if (s[j] == '>' && brackets <= 0) { next = j + 1; break; }
            }
        }
        else if (startsWithAt (s, n, i, "</"))
        {
            next = skipPast (s, n, i + 2, ">");
            if (--depth < 0)
                return false;
            closesElement = true;
        }
        else
        {
            // A start tag: attribute values may hold '>' and "/>", so quotes are followed.
            char quote = 0;
            for (size_t j = i + 1; j < n; ++j)
            {
                const char c = s[j];
                if (quote != 0)
                {
                    if (c == quote)
                        quote = 0;
                }
                else if (c == '"' || c == '\'')
                {
                    quote = c;
                }
                else if (c == '>')
                {
                    // Reached only outside quotes, so a slash right before the '>' marks an empty
                    // element; a slash that ends a quoted value has the quote after it.
                    next = j + 1;
                    closesElement = s[j - 1] == '/';
                    break;
                }
                else if (c == '<')
                {
                    return false;   // a tag cut off by the next one
                }
            }

            // Only a tag that stays open adds a level, so an empty element inside maxXmlDepth open
            // ones still passes.
            if (next != 0 && ! closesElement && ++depth > maxXmlDepth)
                return false;
        }

        if (next == 0)
            return false;   // cut off inside the markup

        endsWithElementEnd = closesElement;
        i = next;
    }

    // Blanks may follow the last element, but other text or a comment there clears the flag and
    // the text is refused. Text without an element fails too, as the flag starts false.
    return depth == 0 && endsWithElementEnd;
}

std::unique_ptr<juce::XmlElement> parseCheckedXml (const juce::String& text)
{
    if (! isXmlTextAcceptable (text))
        return {};
    return juce::parseXML (text);
}

std::unique_ptr<juce::XmlElement> parseCheckedXmlFile (const juce::File& file)
{
    // The size is tested before the file is loaded into memory. parseCheckedXml tests it again on
    // the decoded text, which can be longer, as a malformed byte becomes three.
    if (file == juce::File() || ! file.existsAsFile() || file.getSize() > maxXmlBytes)
        return {};

    juce::String text;
    if (! readTextFile (file, text))
        return {};
    return parseCheckedXml (text);
}
}
