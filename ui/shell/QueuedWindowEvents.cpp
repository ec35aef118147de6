#include "ui/shell/QueuedWindowEvents.h"

#include <juce_events/juce_events.h>

#if JUCE_LINUX
 #include <juce_events/native/juce_linux_EventLoopInternal.h>

 #include <algorithm>
 #include <cstring>
 #include <netinet/in.h>
 #include <sys/socket.h>
 #include <sys/un.h>
#endif

namespace dvk
{
#if JUCE_LINUX
namespace
{
    /** True when the descriptor is a socket connected to an X server: a local socket below
        .X11-unix (named or abstract), or TCP port 6000 + display. */
    bool isDisplayConnection (int fd)
    {
        sockaddr_storage address {};
        socklen_t length = sizeof (address);
        if (::getpeername (fd, reinterpret_cast<sockaddr*> (&address), &length) != 0)
            return false;

        if (address.ss_family == AF_UNIX)
        {
            const auto& local = reinterpret_cast<const sockaddr_un&> (address);
            const auto pathLength = (size_t) length > offsetof (sockaddr_un, sun_path)
                                        ? (size_t) length - offsetof (sockaddr_un, sun_path) : 0;
            const std::string path (local.sun_path, std::min (pathLength, sizeof (local.sun_path)));
            return path.find (".X11-unix/X") != std::string::npos;
        }

        if (address.ss_family == AF_INET || address.ss_family == AF_INET6)
        {
            const auto port = address.ss_family == AF_INET
                                ? ntohs (reinterpret_cast<const sockaddr_in&> (address).sin_port)
                                : ntohs (reinterpret_cast<const sockaddr_in6&> (address).sin6_port);
            return port >= 6000 && port < 6064;
        }

        return false;
    }
}

void deliverQueuedWindowEvents()
{
    // The descriptor is looked for again only when the framework no longer watches it.
    static int displayFd = -1;

    const auto watched = juce::LinuxEventLoopInternal::getRegisteredFds();

    if (displayFd < 0 || std::find (watched.begin(), watched.end(), displayFd) == watched.end())
    {
        displayFd = -1;
        for (int fd : watched)
            if (isDisplayConnection (fd))
                displayFd = fd;
    }

    // The framework's handler takes events only while some are pending, so this costs a
    // non-blocking check when the queue is empty.
    if (displayFd >= 0)
        juce::LinuxEventLoopInternal::invokeEventLoopCallbackForFd (displayFd);
}
#else
void deliverQueuedWindowEvents() {}
#endif
}
