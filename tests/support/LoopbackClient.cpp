/*
 * Sends one HTTP request over a raw socket and splits what comes back. request() chains the other
 * steps: connect from the chosen address, send the text, read until the peer closes, then parse.
 * Failures along the way come back as a Reply with status 0, not as exceptions.
 */
#include "LoopbackClient.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace dvk::test::loopback
{
double nowMs()
{
    using namespace std::chrono;
    return (double) duration_cast<microseconds> (steady_clock::now().time_since_epoch()).count() / 1000.0;
}

int connectFrom (const std::string& sourceAddress, int port)
{
    const int fd = ::socket (AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return -1;

    // The source port stays 0, so the system picks a free one for each connection.
    sockaddr_in source {};
    source.sin_family = AF_INET;
    ::inet_pton (AF_INET, sourceAddress.c_str(), &source.sin_addr);

    sockaddr_in target {};
    target.sin_family = AF_INET;
    target.sin_port = htons ((uint16_t) port);
    target.sin_addr.s_addr = htonl (INADDR_LOOPBACK);

    // Binding before connecting is what makes the peer see sourceAddress; connect alone would let
    // the system choose the address.
    if (::bind (fd, reinterpret_cast<sockaddr*> (&source), sizeof (source)) != 0
         || ::connect (fd, reinterpret_cast<sockaddr*> (&target), sizeof (target)) != 0)
    {
        ::close (fd);
        return -1;
    }
    return fd;
}

bool sendAll (int socket, const std::string& text)
{
    size_t sent = 0;
    while (sent < text.size())
    {
        // send may take only part of the text, hence the loop; MSG_NOSIGNAL turns a closed peer
        // into an error return instead of a SIGPIPE that would end the test program.
        const auto n = ::send (socket, text.data() + sent, text.size() - sent, MSG_NOSIGNAL);
        if (n <= 0)
            return false;
        sent += (size_t) n;
    }
    return true;
}

std::string readUntilClosed (int socket, int timeoutMs)
{
    std::string text;
    // One deadline covers the whole read, so a peer that trickles bytes cannot extend it.
    const auto end = nowMs() + timeoutMs;
    char buffer[65536];

    for (;;)
    {
        const auto left = end - nowMs();
        if (left <= 0)
            break;
        pollfd entry { socket, POLLIN, 0 };
        // Rounded up because 0.4 ms cut to 0 would make poll return at once and end the read
        // early.
        if (::poll (&entry, 1, (int) std::ceil (left)) <= 0)
            break;
        const auto n = ::recv (socket, buffer, sizeof (buffer), 0);
        if (n <= 0)
            break;
        text.append (buffer, (size_t) n);
    }
    return text;
}

Reply parseReply (const std::string& raw)
{
    Reply reply;
    const auto headEnd = raw.find ("\r\n\r\n");
    if (raw.compare (0, 9, "HTTP/1.1 ") != 0 || headEnd == std::string::npos)
        return reply;
    // The status starts after the nine characters of "HTTP/1.1 "; "HTTP/1.1 404 Not Found" gives
    // 404.
    reply.status = std::atoi (raw.c_str() + 9);
    // Keeps the line end of the last header, so every header line in head ends in "\r\n"; the body
    // starts after all four separator characters.
    reply.head = raw.substr (0, headEnd + 2);
    reply.body = raw.substr (headEnd + 4);
    return reply;
}

Reply request (const std::string& sourceAddress, int port, const std::string& method, const std::string& path,
               const std::string& body, const std::vector<std::string>& headers, int timeoutMs)
{
    const int fd = connectFrom (sourceAddress, port);
    if (fd < 0)
        return {};

    std::string text = method + " " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n";
    for (auto& h : headers)
        text += h + "\r\n";
    // A POST with an empty body still states Content-Length: 0, so the service knows that nothing
    // follows.
    if (! body.empty() || method == "POST")
        text += "Content-Type: application/json\r\nContent-Length: " + std::to_string (body.size()) + "\r\n";
    text += "\r\n" + body;

    Reply reply;
    if (sendAll (fd, text))
        reply = parseReply (readUntilClosed (fd, timeoutMs));
    ::close (fd);
    return reply;
}

double percentile (std::vector<double> values, double p)
{
    if (values.empty())
        return 0.0;
    std::sort (values.begin(), values.end());
    // Nearest rank, without interpolation: 10 values at p = 50 give ceil (5) - 1 = 4, the fifth
    // smallest. The clamp lifts the -1 of p = 0 to the first value.
    const auto index = (size_t) std::clamp (std::ceil (p / 100.0 * (double) values.size()) - 1.0,
                                            0.0, (double) values.size() - 1.0);
    return values[index];
}
}
