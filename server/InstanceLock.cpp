/*
 * Claims a data folder for one process through an exclusive flock. The descriptor goes into fd
 * only once the lock is held, so fd >= 0 stands for ownership, and closing it in the destructor
 * gives the claim up.
 */
#include "server/InstanceLock.h"

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace dvk::server
{
InstanceLock::~InstanceLock()
{
    if (fd >= 0)
        ::close (fd);   // ends the lock
}

juce::File InstanceLock::getLockFile (const juce::File& folder)
{
    return folder.getChildFile ("zolva-backend.lock");
}

InstanceLock::Result InstanceLock::lock (const juce::File& folder, juce::String& error)
{
    // A repeated call must not open the file again: flock would treat the second open as a rival
    // of the first.
    if (fd >= 0)
        return Result::locked;

    const auto path = getLockFile (folder).getFullPathName();
    // O_CLOEXEC keeps a program started by this process from inheriting the descriptor and holding
    // the lock on after it.
    const int file = ::open (path.toRawUTF8(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (file < 0)
    {
        error = "Couldn't open the lock file " + path + ": " + juce::String (std::strerror (errno)) + ".";
        return Result::failed;
    }

    // LOCK_NB makes a held lock fail at once with EWOULDBLOCK instead of waiting for its owner.
    if (::flock (file, LOCK_EX | LOCK_NB) != 0)
    {
        // Saved first, as close may overwrite errno.
        const int reason = errno;
        ::close (file);
        if (reason == EWOULDBLOCK)
        {
            error = "Another zolva-backend is using " + folder.getFullPathName() + ".";
            return Result::inUse;
        }
        error = "Couldn't lock " + path + ": " + juce::String (std::strerror (reason)) + ".";
        return Result::failed;
    }

    fd = file;
    return Result::locked;
}
}
