/*
 * Moves each connection between threads by handing over its unique_ptr, so one thread at a time
 * owns it. The accept thread counts a new connection and puts it in the handed list; the reader
 * takes it into its watched map, collects bytes until a request can be served, and queues it in a
 * lane; a worker serves it and hands it back for the next request or for a gentle close. countLock
 * guards the counters, handLock the handed list and laneLock the lanes, while the watched map has
 * no lock because it belongs to the reader until that thread has been joined.
 */
#include "server/GuardedHttpServer.h"

#include <juce_core/juce_core.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

namespace dvk::server
{
namespace
{
    /** How often the reader looks for deadlines that have passed. */
    constexpr int tickMs = 50;

    /** The scheduling priority of the sign-in workers (nice: higher is lower). */
    constexpr int signInNiceness = 5;

    /** A sign-in turned away because too many wait is answered after this long. */
    constexpr long long signInRetryMs = 1000;

    /** A refused connection is given this long to take its answer before it is closed. */
    constexpr long long drainMs = 1000;

    const std::string headEnd = "\r\n\r\n";

    bool startsWithIgnoringCase (const std::string& text, size_t from, const char* prefix)
    {
        const auto length = std::strlen (prefix);
        return text.size() >= from + length && ::strncasecmp (text.data() + from, prefix, length) == 0;
    }

    /** The value of a header in a request head, or empty. */
    std::string findHeader (const std::string& head, const char* name)
    {
        // Starting at the first line end skips the request line; the line end that closes the head
        // stops the loop, as nothing follows it.
        for (size_t line = head.find ("\r\n"); line != std::string::npos && line + 2 < head.size();
             line = head.find ("\r\n", line + 2))
        {
            const auto start = line + 2;
            // The colon must come right after the name, so a search for "Expect" does not stop at
            // "Expected: x".
            if (! startsWithIgnoringCase (head, start, name) || head.size() <= start + std::strlen (name)
                 || head[start + std::strlen (name)] != ':')
                continue;
            auto valueStart = start + std::strlen (name) + 1;
            auto valueEnd = head.find ("\r\n", valueStart);
            auto value = head.substr (valueStart, valueEnd == std::string::npos ? std::string::npos : valueEnd - valueStart);
            // A value of blanks only becomes empty here, since npos as a count erases everything;
            // npos + 1 below is 0, which is harmless on an empty string.
            value.erase (0, value.find_first_not_of (" \t"));
            value.erase (value.find_last_not_of (" \t") + 1);
            return value;
        }
        return {};
    }

    /** Gives the "Range" header of the request head at the start of the buffer the name
        GuardedHttpServer::rangeHeader. */
    void renameRangeHeader (std::string& buffer)
    {
        const auto end = buffer.find (headEnd);
        for (size_t line = buffer.find ("\r\n"); line != std::string::npos && line < end;
             line = buffer.find ("\r\n", line + 2))
            if (startsWithIgnoringCase (buffer, line + 2, "Range:"))
            {
                // Five characters are the name without its colon: "range: bytes=0-99" becomes
                // "Zolva-Range: bytes=0-99".
                buffer.replace (line + 2, 5, GuardedHttpServer::rangeHeader);
                return;
            }
    }

    std::string makeErrorReply (int status, const char* reason, const std::string& text)
    {
        auto* object = new juce::DynamicObject();
        // The var shares ownership of the object by reference count and frees it on return.
        juce::var json (object);
        object->setProperty ("error", juce::String::fromUTF8 (text.c_str()));
        // Converted to UTF-8 before it is measured, because Content-Length counts bytes, not
        // characters.
        const auto body = juce::JSON::toString (json, true).toStdString();
        return "HTTP/1.1 " + std::to_string (status) + " " + reason + "\r\n"
               "Content-Type: application/json\r\n"
               "Content-Length: " + std::to_string (body.size()) + "\r\n"
               "Connection: close\r\n\r\n" + body;
    }
}

/** The library's task queue, run on its accept thread: a new connection is handed to the
    reader at once; the end of the accept loop ends the threads of this server. */
class GuardedHttpServer::ConnectionQueue : public httplib::TaskQueue
{
public:
    explicit ConnectionQueue (GuardedHttpServer& s) : server (s)   { server.startThreads(); }
    // Runs the task on the accept thread itself, so process_and_close_socket must not wait for a
    // client, or no one else could connect.
    void enqueue (std::function<void()> task) override               { task(); }
    void shutdown() override                                         { server.stopThreads(); }

private:
    GuardedHttpServer& server;
};

GuardedHttpServer::GuardedHttpServer() : GuardedHttpServer (Limits {}) {}

GuardedHttpServer::GuardedHttpServer (Limits l) : limits (l)
{
    // The library calls this each time it starts listening and owns the queue it gets, so the
    // threads start and end with the accept loop.
    new_task_queue = [this] { return new ConnectionQueue (*this); };
}

GuardedHttpServer::~GuardedHttpServer()
{
    stop();
    // Joins whatever still runs before the members it uses are destroyed; after an earlier
    // shutdown this finds nothing to do.
    stopThreads();
}

int GuardedHttpServer::getNumOpenConnections() const
{
    const std::lock_guard<std::mutex> guard (countLock);
    return openConnections;
}

void GuardedHttpServer::startThreads()
{
    // Must come before the flag is cleared, because stopThreads sets it; with the flag left on,
    // the new threads would end at once.
    stopThreads();
    stopping.store (false);

    epollFd = ::epoll_create1 (EPOLL_CLOEXEC);
    // Watched by epoll like a socket, so that another thread can end the reader's wait by writing
    // to it.
    wakeFd = ::eventfd (0, EFD_NONBLOCK | EFD_CLOEXEC);
    epoll_event event {};
    event.events = EPOLLIN;
    event.data.fd = wakeFd;
    ::epoll_ctl (epollFd, EPOLL_CTL_ADD, wakeFd, &event);

    // Both descriptors are ready before any thread starts, since the threads read them without a
    // lock.
    reader = std::thread ([this] { readerLoop(); });
    for (int i = 0; i < std::max (1, limits.workers); ++i)
        mainLane.threads.emplace_back ([this] { workerLoop (mainLane); });
    // On Linux setpriority with a thread id changes that thread alone, so the other lanes keep
    // their priority.
    for (int i = 0; i < std::max (1, limits.signInWorkers); ++i)
        signInLane.threads.emplace_back ([this]
        {
            // Password hashing takes whole cores on purpose: on a busy machine it gives way
            // to polls and downloads.
            ::setpriority (PRIO_PROCESS, (id_t) ::gettid(), signInNiceness);
            workerLoop (signInLane);
        });
    for (int i = 0; i < std::max (1, limits.downloadWorkers); ++i)
        downloadLane.threads.emplace_back ([this] { workerLoop (downloadLane); });
}

// The reader is joined first, so that nothing enters the lanes any more, then the workers; only
// then are the remaining connections collected and closed. Calling it again, or before any start,
// does no harm.
void GuardedHttpServer::stopThreads()
{
    stopping.store (true);
    wakeReader();
    if (reader.joinable())
        reader.join();

    {
        // The lock closes a gap: a worker that has just seen the flag unset holds it until it
        // really waits. Without it the notification could fall in between and the join would wait
        // for ever.
        const std::lock_guard<std::mutex> guard (laneLock);
        for (auto* lane : { &mainLane, &signInLane, &downloadLane })
            lane->wake.notify_all();
    }
    for (auto* lane : { &mainLane, &signInLane, &downloadLane })
    {
        for (auto& t : lane->threads)
            t.join();
        lane->threads.clear();
    }

    // What is left was never served: its clients see the connection close.
    std::vector<ConnectionPtr> left;
    {
        const std::lock_guard<std::mutex> guard (laneLock);
        for (auto* lane : { &mainLane, &signInLane, &downloadLane })
        {
            for (auto& c : lane->waiting)
                left.push_back (std::move (c));
            lane->waiting.clear();
        }
    }
    {
        const std::lock_guard<std::mutex> guard (handLock);
        for (auto& c : handed)
            left.push_back (std::move (c));
        handed.clear();
    }
    for (auto& [fd, c] : watched)
        left.push_back (std::move (c));
    watched.clear();
    // Goes through close() so that the totals and the counts per peer come down as well.
    for (auto& c : left)
        close (std::move (c));

    if (epollFd >= 0) ::close (epollFd);
    if (wakeFd >= 0)  ::close (wakeFd);
    // With -1, wakeReader does nothing and a second call does not close numbers that may belong to
    // someone else by then.
    epollFd = wakeFd = -1;
}

// Serves nothing here: it makes the socket non-blocking, counts it and passes it on. It returns
// true in every case.
bool GuardedHttpServer::process_and_close_socket (socket_t sock)
{
    ::fcntl (sock, F_SETFL, ::fcntl (sock, F_GETFL) | O_NONBLOCK);

    auto connection = std::make_unique<Connection>();
    connection->fd = sock;
    connection->peer = ConnectionStream::getSocketAddress (sock, true);
    connection->deadline = ConnectionStream::nowMs() + limits.requestDeadlineMs;

    int fromPeer = 0;
    {
        const std::lock_guard<std::mutex> guard (countLock);
        // Over the total limit the socket is closed without an answer. It has not been counted
        // yet, so the plain system call is used and not close(), which would lower the counters.
        if (openConnections >= limits.maxConnections || stopping.load())
        {
            ::close (sock);
            return true;
        }
        ++openConnections;
        // Gives the number before this connection: with a limit of 64, the 64th sees 63 and is
        // accepted, the 65th sees 64 and is refused. A refused one still counts until it is
        // closed.
        fromPeer = perPeer[connection->peer.address]++;
    }

    if (fromPeer >= limits.maxConnectionsPerPeer)
        refuse (std::move (connection), 429, "Too Many Requests",
                "Too many connections from your address. Please close some and try again.");
    else
        hand (std::move (connection));
    return true;
}

void GuardedHttpServer::hand (ConnectionPtr connection)
{
    {
        const std::lock_guard<std::mutex> guard (handLock);
        handed.push_back (std::move (connection));
    }
    // Woken after the push, so the reader finds the connection when it looks.
    wakeReader();
}

void GuardedHttpServer::wakeReader()
{
    if (wakeFd >= 0)
    {
        // Wakes that come before the reader looks add up to one event, which is enough because the
        // reader takes the whole list. If the write fails, the reader still looks after at most
        // one tick.
        const uint64_t one = 1;
        [[maybe_unused]] auto written = ::write (wakeFd, &one, sizeof (one));
    }
}

void GuardedHttpServer::close (ConnectionPtr connection)
{
    if (connection == nullptr || connection->fd < 0)
        return;
    ::close (connection->fd);

    const std::lock_guard<std::mutex> guard (countLock);
    --openConnections;
    // The entry goes when its count reaches 0, so the map holds only addresses with open
    // connections.
    if (auto found = perPeer.find (connection->peer.address); found != perPeer.end() && --found->second <= 0)
        perPeer.erase (found);
}

// Called on the accept thread and on the reader, so it sends without waiting, and without a signal
// if the client has gone. The connection must already be out of the watched map, as it comes back
// through the handed list to drain.
void GuardedHttpServer::refuse (ConnectionPtr connection, int status, const char* reason, const std::string& text)
{
    const auto reply = makeErrorReply (status, reason, text);
    [[maybe_unused]] auto sent = ::send (connection->fd, reply.data(), reply.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
    closeGently (std::move (connection));
}

void GuardedHttpServer::closeGently (ConnectionPtr connection)
{
    ::shutdown (connection->fd, SHUT_WR);

    // What the client still sends (the rest of a refused body, say) is read and dropped
    // for a moment, so that closing does not reset the connection before the client has
    // read the answer.
    connection->draining = true;
    connection->buffer.clear();
    // Replaces the earlier deadline, which may have passed already; at this one the reader closes
    // the connection.
    connection->deadline = ConnectionStream::nowMs() + drainMs;
    hand (std::move (connection));
}

// Each pass reads the sockets that have data, then takes in handed connections, then, at most once
// a tick, deals with those past their deadline.
void GuardedHttpServer::readerLoop()
{
    std::vector<epoll_event> events (256);
    long long lastDeadlineCheck = 0;

    while (! stopping.load())
    {
        // Returns after a tick even when nothing happens, so that stopping and deadlines are
        // noticed. An interrupted wait gives -1 and the loop below is skipped.
        const int n = ::epoll_wait (epollFd, events.data(), (int) events.size(), tickMs);

        for (int i = 0; i < n; ++i)
        {
            const int fd = events[(size_t) i].data.fd;
            if (fd == wakeFd)
            {
                // Reading sets the counter back to 0; otherwise epoll would report it again on
                // every pass.
                uint64_t count = 0;
                [[maybe_unused]] auto got = ::read (wakeFd, &count, sizeof (count));
                continue;
            }
            if (auto found = watched.find (fd); found != watched.end())
            {
                readFrom (*found->second);
                checkRequest (fd);
            }
        }

        std::vector<ConnectionPtr> arrived;
        {
            const std::lock_guard<std::mutex> guard (handLock);
            // The list is swapped out and handled without the lock: checkRequest may refuse a
            // connection, which ends in hand() and takes handLock again on this same thread.
            arrived.swap (handed);
        }
        for (auto& c : arrived)
        {
            const int fd = c->fd;
            // If watching fails the connection is closed here, and checkRequest then finds no
            // entry and returns.
            watch (std::move (c));
            checkRequest (fd);   // a kept-alive connection may hold its next request already
        }

        // Deadlines are looked at once a tick, not after every event.
        const auto now = ConnectionStream::nowMs();
        if (now - lastDeadlineCheck < tickMs)
            continue;
        lastDeadlineCheck = now;

        // Collected first, because erasing from the map inside the loop would invalidate its
        // iterator.
        std::vector<int> late;
        for (auto& [fd, c] : watched)
            if (c->deadline <= now)
                late.push_back (fd);

        for (auto fd : late)
        {
            auto found = watched.find (fd);
            auto c = std::move (found->second);
            // The entry goes before the descriptor is closed, since the system may give the same
            // number to the next connection.
            watched.erase (found);
            ::epoll_ctl (epollFd, EPOLL_CTL_DEL, fd, nullptr);

            // Tested before draining, because a turned-away sign-in has both set and its answer is
            // still to be sent.
            if (! c->deferredReply.empty())
            {
                [[maybe_unused]] auto sent = ::send (c->fd, c->deferredReply.data(), c->deferredReply.size(),
                                                     MSG_NOSIGNAL | MSG_DONTWAIT);
                // Emptied so that the next deadline, after the drain, closes the connection and
                // does not send the answer twice.
                c->deferredReply.clear();
                closeGently (std::move (c));
            }
            else if (c->draining || c->clientDone || c->buffer.find_first_not_of ("\r\n") == std::string::npos)
                close (std::move (c));   // idle, or answered already
            else
                refuse (std::move (c), 408, "Request Timeout",
                        "The request took too long to arrive. Please try again.");
        }
    }
}

void GuardedHttpServer::watch (ConnectionPtr connection)
{
    epoll_event event {};
    // Without EPOLLET the events are level triggered: bytes left in the socket are reported again
    // on the next wait, so readFrom may stop early.
    event.events = EPOLLIN | EPOLLRDHUP;
    event.data.fd = connection->fd;
    if (::epoll_ctl (epollFd, EPOLL_CTL_ADD, connection->fd, &event) != 0)
        return close (std::move (connection));
    const int fd = connection->fd;
    watched[fd] = std::move (connection);
}

void GuardedHttpServer::readFrom (Connection& connection)
{
    char chunk[16384];
    for (;;)
    {
        const auto n = ::recv (connection.fd, chunk, sizeof (chunk), 0);
        if (n > 0)
        {
            // A draining connection is still read, but its bytes are dropped and the buffer stays
            // empty.
            if (! connection.draining)
                connection.buffer.append (chunk, (size_t) n);
            // A short read suggests that the socket is empty for now. The size limit ends the loop
            // for a client that sends faster than it is read; the next event carries on.
            if (connection.buffer.size() > limits.maxHeadBytes + 2 * payload_max_length_ || (size_t) n < sizeof (chunk))
                return;
            continue;
        }
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
            return;
        if (n < 0 && errno == EINTR)
            continue;
        // Closed by the client, or failed: a whole request that came before is still
        // answered; anything else goes at the next look at the deadlines.
        connection.clientDone = true;
        // Zero counts as passed at the next look. The descriptor leaves epoll because a closed
        // peer stays readable and would wake the loop without pause.
        connection.deadline = 0;
        ::epoll_ctl (epollFd, EPOLL_CTL_DEL, connection.fd, nullptr);
        return;
    }
}

// Takes the descriptor and not the connection, because the connection may leave the map here. It
// either waits for more bytes, refuses an oversized head or dispatches the request.
void GuardedHttpServer::checkRequest (int fd)
{
    auto found = watched.find (fd);
    if (found == watched.end())
        return;
    auto& c = *found->second;
    if (c.draining || (c.clientDone && c.buffer.find (headEnd) == std::string::npos))
        return;

    // Blank lines before a request are allowed.
    const auto start = c.buffer.find_first_not_of ("\r\n");
    if (start == std::string::npos)
        return;
    const auto end = c.buffer.find (headEnd, start);

    if (end == std::string::npos)
    {
        // With the default limit, 16384 bytes without an empty line still wait and 16385 are
        // refused; leading blank lines are not counted.
        if (c.buffer.size() - start > limits.maxHeadBytes)
        {
            auto connection = std::move (found->second);
            watched.erase (found);
            ::epoll_ctl (epollFd, EPOLL_CTL_DEL, fd, nullptr);
            refuse (std::move (connection), 431, "Request Header Fields Too Large",
                    "The request's headers are too large.");
        }
        return;
    }

    // The 2 keeps the line end of the last header and leaves out the empty line.
    const auto head = c.buffer.substr (start, end - start + 2);
    const auto bodyStart = end + headEnd.size();

    // A body of known length is waited for here too, unless the client waits for
    // "100 Continue" or the body is too large anyway (the workers answer both).
    const auto lengthText = findHeader (head, "Content-Length");
    const auto length = lengthText.empty() ? 0ull : std::strtoull (lengthText.c_str(), nullptr, 10);
    // If the body starts at byte 104 and its length is 50, the request goes on once 154 bytes are
    // here. Bytes beyond that may be the next request and stay in the buffer.
    const bool handsOver = ! findHeader (head, "Expect").empty() || ! findHeader (head, "Transfer-Encoding").empty()
                        || length > payload_max_length_ || c.buffer.size() >= bodyStart + length;

    if (! handsOver)
    {
        if (! c.headComplete)
        {
            c.headComplete = true;
            // Extended once per request, or every arriving piece would push the deadline on. A
            // head completed at 3000 ms with 5000 as deadline gets 13000 by default.
            c.deadline = std::max (c.deadline, ConnectionStream::nowMs() + limits.bodyDeadlineMs);
        }
        return;
    }

    auto connection = std::move (found->second);
    watched.erase (found);
    ::epoll_ctl (epollFd, EPOLL_CTL_DEL, fd, nullptr);
    dispatch (std::move (connection));
}

// Expects a complete head in the buffer, as checkRequest has made sure, so the searches for the
// request line succeed.
void GuardedHttpServer::dispatch (ConnectionPtr connection)
{
    renameRangeHeader (connection->buffer);

    const auto start = connection->buffer.find_first_not_of ("\r\n");
    const auto line = connection->buffer.substr (start, connection->buffer.find ("\r\n", start) - start);
    // The callback runs on the reader thread, so a slow one would hold up all connections.
    const auto kind = chooseLane != nullptr ? chooseLane (line) : LaneKind::general;
    const bool signIn = kind == LaneKind::signIn;

    {
        const std::lock_guard<std::mutex> guard (laneLock);
        auto& lane = signIn ? signInLane : (kind == LaneKind::download ? downloadLane : mainLane);
        // Only the sign-in lane is bounded: with 32 waiting, the next is turned away. Those being
        // served do not count. The connection is moved only inside this branch, so it is still
        // owned below.
        if (! signIn || (int) lane.waiting.size() < limits.maxSignInsWaiting)
        {
            lane.waiting.push_back (std::move (connection));
            lane.wake.notify_one();
            return;
        }
    }

    // Answered only after a moment, so that a client that tries again at once cannot
    // keep the service busy with refusals.
    connection->deferredReply = makeErrorReply (503, "Service Unavailable",
                                                "Too many sign-ins at once. Please try again in a moment.");
    // What the client sends meanwhile is dropped and checkRequest leaves the connection alone
    // until its deadline. It can be watched directly, as this is the reader thread.
    connection->draining = true;
    connection->deadline = ConnectionStream::nowMs() + signInRetryMs;
    watch (std::move (connection));
}

void GuardedHttpServer::workerLoop (Lane& lane)
{
    for (;;)
    {
        ConnectionPtr connection;
        {
            std::unique_lock<std::mutex> guard (laneLock);
            lane.wake.wait (guard, [&] { return stopping.load() || ! lane.waiting.empty(); });
            // Stopping goes before waiting work; what remains in the lane is closed by
            // stopThreads.
            if (stopping.load())
                return;
            connection = std::move (lane.waiting.front());
            lane.waiting.pop_front();
        }
        // Runs after the lock is released, so the other workers can take requests meanwhile.
        serve (std::move (connection));
    }
}

void GuardedHttpServer::serve (ConnectionPtr connection)
{
    // Measured before the buffer is moved into the stream on the next line.
    const auto buffered = connection->buffer.size();
    ConnectionStream stream (connection->fd, std::move (connection->buffer), connection->peer,
                             ConnectionStream::nowMs() + limits.bodyDeadlineMs,
                             payload_max_length_ + 65536 - std::min (buffered, payload_max_length_),
                             limits.writeTimeoutMs, stopping);

    // Counts this request first: with a limit of 100, the 100th is the last on its connection.
    const bool last = ++connection->served >= limits.maxRequestsPerConnection;
    bool closedByClient = false;

    // Ranges are answered by the handlers themselves, exactly as asked or not at all.
    const bool written = process_request (stream, last, closedByClient,
                                          [] (httplib::Request& request) { request.ranges.clear(); });

    // No gentle close here: the client takes no more bytes, has closed its side, or the reader is
    // ending and would not finish the drain.
    if (stream.hasWriteFailed() || connection->clientDone || stopping.load())
        return close (std::move (connection));

    if (! written || last || closedByClient || stream.hasFailed())
        return closeGently (std::move (connection));

    // Bytes after this request go back to the connection. They cause no new socket event, which is
    // why the reader checks a connection as soon as it arrives.
    connection->buffer = stream.takeUnreadBytes();
    // Lets the next request extend its deadline for a body of its own.
    connection->headComplete = false;
    // This covers the wait and the whole next head, since only a complete head extends it.
    connection->deadline = ConnectionStream::nowMs() + limits.idleMs;
    hand (std::move (connection));
}
}
