#pragma once

#include <httplib.h>

#include <atomic>
#include <string>

namespace dvk::server
{
    /** One request's view of a client connection for cpp-httplib: first the bytes the
        connection's reader has already taken in (the request head, often the whole body),
        then the socket itself. Reading ends at a deadline and after a budget of bytes,
        writing when the client takes nothing for a while or the service stops, so that a
        worker is never held by a slow or stalled client. The socket is non-blocking and
        stays open: its owner closes it. */
    class ConnectionStream : public httplib::Stream
    {
    public:
        struct Peer
        {
            std::string address;
            int port = 0;
        };

        ConnectionStream (int socket, std::string bufferedBytes, const Peer& peer,
                          long long readDeadlineMs, size_t readBudget, int writeTimeoutMs,
                          const std::atomic<bool>& stopping);

        bool is_readable() const override;
        bool is_writable() const override;
        ssize_t read (char* destination, size_t size) override;
        ssize_t write (const char* source, size_t size) override;
        void get_remote_ip_and_port (std::string& ip, int& port) const override;
        void get_local_ip_and_port (std::string& ip, int& port) const override;
        socket_t socket() const override   { return fd; }

        /** True once a read or write failed, ran out of time or budget, or met the end of
            the connection: the connection cannot carry another request. */
        bool hasFailed() const noexcept         { return readFailed || writeFailed; }

        /** True once the client stopped taking the reply. */
        bool hasWriteFailed() const noexcept    { return writeFailed; }

        /** The bytes taken in but not read: the start of the next request. */
        std::string takeUnreadBytes();

        /** The peer's (remote) or the socket's own address; empty when it has none. */
        static Peer getSocketAddress (int socket, bool remote);

        /** Milliseconds of a steady clock, the clock of the deadlines. */
        static long long nowMs();

    private:
        /** Waits until the socket is ready for events (POLLIN or POLLOUT); false at the
            deadline or when the service stops. */
        bool waitFor (short events, long long deadlineMs) const;

        int fd;
        std::string buffer;
        size_t position = 0;
        Peer peer;
        long long readDeadline;
        size_t budget;
        int writeTimeoutMs;
        const std::atomic<bool>& stopping;
        bool readFailed = false, writeFailed = false;
    };
}
