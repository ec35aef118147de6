/*
 * Stores secrets by writing a complete temporary file beside the target and then giving it the
 * target's name. Both public writers share writeTemporary and differ in the last step: rename
 * replaces an existing file, link refuses to.
 */
#include "backend/PrivateFile.h"
#include "platform/Paths.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace dvk::backend
{
namespace
{
    /** Writes the data into a new temporary file (mode 0600) in the target's folder and
        returns its path, or an empty string. */
    std::string writeTemporary (const juce::File& target, const void* data, size_t numBytes)
    {
        auto folder = target.getParentDirectory();
        if (! makePrivateFolder (folder))
            return {};

        std::string pattern = folder.getChildFile ("." + target.getFileName() + ".XXXXXX")
                                    .getFullPathName().toStdString();
        // mkstemp fills in the X characters in place, so pattern holds the real path from here on.
        int fd = ::mkstemp (pattern.data());   // creates the file with mode 0600
        if (fd < 0)
            return {};

        bool ok = ::fchmod (fd, 0600) == 0;
        auto* bytes = static_cast<const char*> (data);
        size_t written = 0;

        while (ok && written < numBytes)
        {
            auto n = ::write (fd, bytes + written, numBytes - written);
            // A signal may interrupt a write before any byte is taken; that is a retry, not a
            // failure.
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                ok = false;
            else
                written += (size_t) n;
        }

        // Flushed before the caller renames it, so that a crash does not leave the target's name
        // on unwritten content.
        ok = ok && ::fsync (fd) == 0;
        // close stands on the left so that the descriptor is released even after an earlier
        // failure.
        ok = (::close (fd) == 0) && ok;

        if (! ok)
        {
            ::unlink (pattern.c_str());
            return {};
        }
        return pattern;
    }
}

bool makePrivateFolder (const juce::File& folder)
{
    if (! dvk::platform::createPrivateFolder (folder))
        return false;
    // A folder that already existed may have wider permissions, so the mode is set every time.
    return ::chmod (folder.getFullPathName().toRawUTF8(), 0700) == 0;
}

bool writePrivateFile (const juce::File& target, const void* data, size_t numBytes)
{
    if (target == juce::File() || target.isDirectory())
        return false;

    auto temp = writeTemporary (target, data, numBytes);
    if (temp.empty())
        return false;

    // Both names lie in one folder, hence on one file system, where rename replaces the target
    // atomically.
    if (::rename (temp.c_str(), target.getFullPathName().toRawUTF8()) != 0)
    {
        ::unlink (temp.c_str());
        return false;
    }
    return true;
}

bool createPrivateFileOnce (const juce::File& target, const void* data, size_t numBytes)
{
    // Only a shortcut: the link below decides when another writer gets in between.
    if (target == juce::File() || target.exists())
        return false;

    auto temp = writeTemporary (target, data, numBytes);
    if (temp.empty())
        return false;

    // link() fails when the name exists, so two writers racing cannot replace each other.
    bool created = ::link (temp.c_str(), target.getFullPathName().toRawUTF8()) == 0;
    ::unlink (temp.c_str());
    return created;
}
}
