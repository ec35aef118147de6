/*
 * Reads and writes one request over a non-blocking socket, waiting with poll where the socket is
 * not ready. Reads drain the buffered bytes first and only then touch the socket, where the
 * deadline and the budget apply. A failed socket read or a failed write sets a flag that is never
 * cleared, so later attempts fail at once instead of waiting again. Both directions wait through
 * waitFor, which also watches the shared stop flag.
 */
#include "server/ConnectionStream.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>

namespace dvk::server
{
namespace
{
    /** Waits are cut into slices so that a stop of the service is seen soon. */
    constexpr long long waitSliceMs = 100;
}

long long ConnectionStream::nowMs()
{
    using namespace std::chrono;
    return duration_cast<milliseconds> (steady_clock::now().time_since_epoch()).count();
}

ConnectionStream::ConnectionStream (int socket, std::string bufferedBytes, const Peer& p,
                                    long long readDeadlineMs, size_t readBudget, int writeTimeout,
                                    const std::atomic<bool>& stop)
    : fd (socket), buffer (std::move (bufferedBytes)), peer (p), readDeadline (readDeadlineMs),
      budget (readBudget), writeTimeoutMs (writeTimeout), stopping (stop)
{
}

// Polls in short slices and looks at the stop flag before each one: with 250 ms left it waits
// about 100, 100 and 50 ms. A signal that interrupts poll just starts another round.
bool ConnectionStream::waitFor (short events, long long deadlineMs) const
{
    for (;;)
    {
        if (stopping.load())
            return false;
        const auto left = deadlineMs - nowMs();
        if (left <= 0)
            return false;

        pollfd entry { fd, events, 0 };
        const int ready = ::poll (&entry, 1, (int) std::min (left, waitSliceMs));
        // A hang-up or error also counts as ready, so that the following recv or send meets it and
        // reports the failure.
        if (ready > 0)
            return (entry.revents & (events | POLLHUP | POLLERR)) != 0;
        if (ready < 0 && errno != EINTR)
            return false;
    }
}

bool ConnectionStream::is_readable() const
{
    return position < buffer.size() || waitFor (POLLIN, readDeadline);
}

bool ConnectionStream::is_writable() const
{
    return waitFor (POLLOUT, nowMs() + writeTimeoutMs);
}

ssize_t ConnectionStream::read (char* destination, size_t size)
{
    // Buffered bytes cost no budget and need no wait, so they are still delivered after the
    // deadline has passed.
    if (position < buffer.size())
    {
        const auto n = std::min (size, buffer.size() - position);
        std::memcpy (destination, buffer.data() + position, n);
        position += n;
        return (ssize_t) n;
    }

    if (readFailed || budget == 0)
    {
        readFailed = true;
        return -1;
    }

    while (waitFor (POLLIN, readDeadline))
    {
        // Never asks for more than the budget: with 10 bytes left, a 4096-byte read takes at most
        // 10, and the next socket read fails.
        const auto n = ::recv (fd, destination, std::min (size, budget), 0);
        if (n > 0)
        {
            budget -= (size_t) n;
            return n;
        }
        if (n == 0)
            break;   // the client closed its side
        // Readiness can vanish between poll and recv; these errors mean try again, still under the
        // same deadline.
        if (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)
            break;
    }

    readFailed = true;
    return -1;
}

ssize_t ConnectionStream::write (const char* source, size_t size)
{
    // The time limit starts anew with each wait, so it bounds a stall and not the whole reply. A
    // send may take only part of the data; the caller must pass the rest in another call.
    while (! writeFailed && waitFor (POLLOUT, nowMs() + writeTimeoutMs))
    {
        // Without MSG_NOSIGNAL, writing to a connection the client has closed would raise SIGPIPE,
        // which by default ends the process.
        const auto n = ::send (fd, source, size, MSG_NOSIGNAL);
        if (n >= 0)
            return n;
        if (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)
            break;
    }

    writeFailed = true;
    return -1;
}

void ConnectionStream::get_remote_ip_and_port (std::string& ip, int& port) const
{
    ip = peer.address;
    port = peer.port;
}

void ConnectionStream::get_local_ip_and_port (std::string& ip, int& port) const
{
    auto local = getSocketAddress (fd, false);
    ip = local.address;
    port = local.port;
}

ConnectionStream::Peer ConnectionStream::getSocketAddress (int socket, bool remote)
{
    // Large enough for both IPv4 and IPv6; another family leaves the text empty and the port 0.
    sockaddr_storage address {};
    socklen_t length = sizeof (address);
    auto* generic = reinterpret_cast<sockaddr*> (&address);
    if ((remote ? ::getpeername (socket, generic, &length) : ::getsockname (socket, generic, &length)) != 0)
        return {};

    char text[INET6_ADDRSTRLEN] {};
    Peer result;
    if (address.ss_family == AF_INET)
    {
        auto* v4 = reinterpret_cast<sockaddr_in*> (&address);
        ::inet_ntop (AF_INET, &v4->sin_addr, text, sizeof (text));
        result.port = ntohs (v4->sin_port);
    }
    else if (address.ss_family == AF_INET6)
    {
        auto* v6 = reinterpret_cast<sockaddr_in6*> (&address);
        ::inet_ntop (AF_INET6, &v6->sin6_addr, text, sizeof (text));
        result.port = ntohs (v6->sin6_port);
    }
    result.address = text;
    return result;
}

std::string ConnectionStream::takeUnreadBytes()
{
    buffer.erase (0, position);
    // Reset because the old offset would no longer fit the buffer once its content is moved out.
    position = 0;
    return std::move (buffer);
}
}
