#pragma once

#include <juce_core/juce_core.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/mount.h>
#include <unistd.h>

namespace dvk::test
{
    /** A small filesystem of its own (16 MB of tmpfs) on a folder, unmounted when it goes.
        Mounting needs root: when it fails, mounted is false and reason says why. */
    class SmallDisk
    {
    public:
        explicit SmallDisk (const juce::File& folder) : where (folder)
        {
            where.createDirectory();
            if (::mount ("tmpfs", where.getFullPathName().toRawUTF8(), "tmpfs", MS_NOSUID | MS_NODEV, "size=16m,mode=0700") == 0)
                mounted = true;
            else
                reason = std::strerror (errno);
        }

        ~SmallDisk()
        {
            if (mounted)
                ::umount2 (where.getFullPathName().toRawUTF8(), MNT_DETACH);
        }

        /** Writes a file until the disk has no room left. */
        void fill() const
        {
            const auto path = filler().getFullPathName();
            const int fd = ::open (path.toRawUTF8(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            std::vector<char> block (65536, 'x');
            for (size_t size = block.size(); fd >= 0 && size > 0; size /= 2)
                while (::write (fd, block.data(), size) == (ssize_t) size) {}
            if (fd >= 0)
                ::close (fd);
        }

        /** After fill: gives back about this many bytes (whole pages of the filler). */
        void leaveRoom (juce::int64 bytes) const
        {
            const auto size = filler().getSize();
            ::truncate (filler().getFullPathName().toRawUTF8(), (off_t) juce::jmax ((juce::int64) 0, size - bytes));
        }

        void empty() const   { filler().deleteFile(); }

        juce::File where;
        bool mounted = false;
        std::string reason;

    private:
        juce::File filler() const   { return where.getChildFile ("filler"); }
    };
}
