#pragma once

#include "server/ConnectionStream.h"

#include <juce_core/juce_core.h>
#include <httplib.h>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace dvk::server
{
    /** cpp-httplib's server (routes, handlers, replies) with the connections kept here.

        The library's accept loop hands every new connection to one reader thread that
        waits on all open connections at once (epoll) until a whole request head, and a
        body of known length, has arrived. A request that does not arrive by its deadline
        is answered 408, an idle kept-alive connection is closed, so slow or idle clients
        hold no worker. A complete request goes to one of three lanes of workers: sign-ins
        and account creations (slow on purpose, Argon2id) wait in a small bounded lane of
        their own, downloads (long) in another, and everything else (polls, job starts) in
        the general lane, so that polls stay fast however many sign-ins and downloads
        there are. Each peer address may hold a limited number of connections. */
    class GuardedHttpServer : public httplib::Server
    {
    public:
        struct Limits
        {
            int requestDeadlineMs = 5000;         // a request head must arrive within this
            int bodyDeadlineMs = 10000;           // then its body within this
            int idleMs = 5000;                    // a kept-alive connection waits this long for more
            int writeTimeoutMs = 15000;           // a client that takes no reply bytes this long is dropped
            int maxConnectionsPerPeer = 64;
            int maxConnections = 8192;
            int workers = 32;
            int signInWorkers = 4;
            int downloadWorkers = 32;
            int maxSignInsWaiting = 32;
            int maxRequestsPerConnection = 100;
            size_t maxHeadBytes = 16384;
        };

        GuardedHttpServer();
        explicit GuardedHttpServer (Limits limits);
        ~GuardedHttpServer() override;

        /** The name under which handlers find a request's "Range" header. The library's
            own range handling is kept out: it answers a malformed range 416 and gets some
            lengths wrong, so handlers serve ranges themselves (see ByteRange). */
        static constexpr const char* rangeHeader = "Zolva-Range";

        enum class LaneKind { general, signIn, download };

        /** The lane of a request, from its request line ("POST /api/auth/login HTTP/1.1");
            general when not set. */
        std::function<LaneKind (const std::string& requestLine)> chooseLane;

        const Limits& getLimits() const noexcept   { return limits; }

        /** Connections open now, of all states. */
        int getNumOpenConnections() const;

    private:
        struct Connection
        {
            int fd = -1;
            ConnectionStream::Peer peer;
            std::string buffer;
            long long deadline = 0;
            bool headComplete = false;
            bool draining = false;          // answered and closing: what comes is dropped
            bool clientDone = false;        // the client has closed its side
            std::string deferredReply;      // sent at the deadline, then the connection closes
            int served = 0;
        };
        using ConnectionPtr = std::unique_ptr<Connection>;

        struct Lane
        {
            std::deque<ConnectionPtr> waiting;
            std::condition_variable wake;
            std::vector<std::thread> threads;
        };

        class ConnectionQueue;

        bool process_and_close_socket (socket_t sock) override;

        void startThreads();
        void stopThreads();
        void readerLoop();
        void workerLoop (Lane& lane);
        void serve (ConnectionPtr connection);

        void hand (ConnectionPtr connection);                  // any thread -> the reader
        void watch (ConnectionPtr connection);                 // reader thread
        void readFrom (Connection& connection);                // reader thread
        void checkRequest (int fd);                            // reader thread
        void dispatch (ConnectionPtr connection);              // reader thread
        void refuse (ConnectionPtr connection, int status, const char* reason, const std::string& text);
        void closeGently (ConnectionPtr connection);           // ends sending, drains, then closes
        void close (ConnectionPtr connection);
        void wakeReader();

        Limits limits;
        std::atomic<bool> stopping { false };

        mutable std::mutex countLock;
        std::map<std::string, int> perPeer;
        int openConnections = 0;

        int epollFd = -1, wakeFd = -1;
        std::thread reader;
        std::mutex handLock;
        std::vector<ConnectionPtr> handed;                     // waiting for the reader to take them
        std::map<int, ConnectionPtr> watched;                  // reader thread only

        std::mutex laneLock;
        Lane mainLane, signInLane, downloadLane;

        JUCE_DECLARE_NON_COPYABLE (GuardedHttpServer)
    };
}
