/*
 * Replaces files by building the new content in a hidden temporary file beside the target and
 * renaming it over the target as the last step; it also splits and joins lines of text. Text
 * writing and the drag-out copy go through the two replacing functions. A temporary file that was
 * not renamed is deleted when its TemporaryFile object goes out of scope.
 */
#include "platform/FileOps.h"
#include "platform/Paths.h"

namespace dvk::platform
{
bool writeFileReplacing (const juce::File& target, const void* data, size_t numBytes)
{
    if (target == juce::File() || target.isDirectory())
        return false;

    auto parent = target.getParentDirectory();
    if (! parent.isDirectory() && ! createPrivateFolder (parent))
        return false;

    const bool isPrivate = isPrivateLocation (target);
    if (isPrivate)
        tightenPrivateFolders (parent);

    juce::TemporaryFile temp (target, juce::TemporaryFile::useHiddenFile);
    {
        // The inner scope closes the stream before the size check and the rename, as Windows does
        // not replace a file that is still open.
        juce::FileOutputStream out (temp.getFile());
        if (! out.openedOk())
            return false;
        if (isPrivate && ! makeFilePrivate (temp.getFile()))
            return false;
        if (numBytes > 0 && ! out.write (data, numBytes))
            return false;
        // The stream buffers its writes, so a full disk may show only after the flush.
        out.flush();
        if (out.getStatus().failed())
            return false;
    }

    // Closing reports nothing: the closed file must hold every byte before it counts.
    if (temp.getFile().getSize() != (juce::int64) numBytes)
        return false;

    return temp.overwriteTargetFileWithTemporary();
}

bool writeTextReplacing (const juce::File& target, const juce::String& utf8Text)
{
    // The pointer reaches into the string's own storage, and strlen keeps the terminator out of
    // the file.
    auto bytes = utf8Text.toRawUTF8();
    return writeFileReplacing (target, bytes, std::strlen (bytes));
}

bool copyFileReplacing (const juce::File& source, const juce::File& target)
{
    if (! source.existsAsFile() || target == juce::File() || target.isDirectory())
        return false;
    if (source == target)
        return true;

    juce::TemporaryFile temp (target, juce::TemporaryFile::useHiddenFile);
    if (! source.copyFileTo (temp.getFile()))
        return false;
    if (isPrivateLocation (target) && ! makeFilePrivate (temp.getFile()))
        return false;
    return temp.overwriteTargetFileWithTemporary();
}

bool copyOutAndRemove (const juce::File& produced, const juce::File& destination)
{
    if (produced == juce::File() || ! produced.existsAsFile() || destination == juce::File())
        return false;
    // Must come before the deletion below, which would otherwise remove the very file the user
    // asked for.
    if (produced == destination)
        return true;

    const bool copied = copyFileReplacing (produced, destination);
    produced.deleteFile();
    return copied;
}

juce::String joinLinesCrLf (const juce::StringArray& lines)
{
    return lines.joinIntoString ("\r\n");
}

juce::StringArray splitLines (const juce::String& text)
{
    juce::StringArray lines;
    auto p = text.getCharPointer();
    auto lineStart = p;

    for (;;)
    {
        auto here = p;
        auto c = p.getAndAdvance();

        if (c == 0)
        {
            // Adds only text after the last line end: "a\r\nb\n" gives a and b, while "a\n\nb"
            // gives a, an empty line and b.
            if (here != lineStart)
                lines.add (juce::String (lineStart, here));
            break;
        }

        if (c == '\r' || c == '\n')
        {
            lines.add (juce::String (lineStart, here));
            // Takes CR LF as one line end; the LF would otherwise add an empty line.
            if (c == '\r' && *p == '\n')
                ++p;
            lineStart = p;
        }
    }
    return lines;
}

void yieldTimeSlice() noexcept
{
    juce::Thread::yield();
}
}
