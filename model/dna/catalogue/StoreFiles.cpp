/*
 * Text file access for the catalogue: a size-limited read that tells its failures apart, a line
 * end conversion, and a write handed on to the platform layer. The conversion is a separate step
 * that callers apply to the text before writing.
 */
#include "model/dna/catalogue/StoreFiles.h"

#include "platform/FileOps.h"

namespace dvk::dna::storefiles
{
    ReadResult readTextFile (const juce::File& file, juce::int64 maxBytes, juce::String& text)
    {
        text.clear();

        if (file == juce::File() || file.isDirectory() || ! file.existsAsFile())
            return ReadResult::missing;

        if (file.getSize() > maxBytes)
            return ReadResult::tooLarge;

        juce::FileInputStream in (file);

        if (! in.openedOk())
            return ReadResult::unreadable;

        // Asks for one byte more than allowed, so a file that grew after the size check is still
        // caught. With a limit of 10, ten bytes pass and an eleventh gives tooLarge.
        juce::MemoryBlock data;
        in.readIntoMemoryBlock (data, (ssize_t) (maxBytes + 1));

        if ((juce::int64) data.getSize() > maxBytes)
            return ReadResult::tooLarge;

        if (in.getStatus().failed())
            return ReadResult::unreadable;

        text = juce::String::createStringFromData (data.getData(), (int) data.getSize());
        return ReadResult::ok;
    }

    juce::String withCrLf (const juce::String& text)
    {
        juce::MemoryOutputStream out;
        out.preallocate (text.getNumBytesAsUTF8() + 1024);

        for (auto p = text.getCharPointer(); ! p.isEmpty();)
        {
            const auto c = p.getAndAdvance();

            if (c == '\r' || c == '\n')
            {
                // A CR LF pair counts as one line end, so text that already has them comes out
                // unchanged.
                if (c == '\r' && *p == '\n')
                    ++p;

                out.write ("\r\n", 2);
            }
            else
            {
                out.appendUTF8Char (c);
            }
        }

        return out.toUTF8();
    }

    bool writeWholeText (const juce::File& target, const juce::String& text)
    {
        return platform::writeTextReplacing (target, text);
    }
}
