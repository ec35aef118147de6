/*
 * Accepts loopback connections on one thread and serves each on a thread of its own: read one
 * request, record it, ask the handler for the raw reply, send it and close. The mutex guards the
 * recorded requests and the list of connection threads. Shutdown relies on the stopping flag
 * together with a pipe that every blocking poll also watches, so waiting threads wake at once.
 */
#include "ScriptedServer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace dvk::test
{
namespace
{
    bool sendAll (int fd, const std::string& data)
    {
        size_t sent = 0;
        while (sent < data.size())
        {
            // MSG_NOSIGNAL makes a client that has left show up as a failed send rather than a
            // SIGPIPE that would end the whole test program.
            auto n = ::send (fd, data.data() + sent, data.size() - sent, MSG_NOSIGNAL);
            if (n <= 0)
                return false;
            sent += (size_t) n;
        }
        return true;
    }

    const char* reasonFor (int status)
    {
        switch (status)
        {
            case 200: return "OK";
            case 301: return "Moved Permanently";
            case 302: return "Found";
            case 303: return "See Other";
            case 307: return "Temporary Redirect";
            case 308: return "Permanent Redirect";
            case 400: return "Bad Request";
            case 401: return "Unauthorized";
            case 404: return "Not Found";
            case 500: return "Internal Server Error";
            default:  return "Status";
        }
    }
}

juce::String ScriptedServer::Request::getHeader (const juce::String& name) const
{
    // Names match without regard to case and the first matching line wins. An absent header and
    // one with an empty value both give an empty string; hasHeader() tells them apart.
    for (auto& line : headerLines)
        if (line.upToFirstOccurrenceOf (":", false, false).trim().equalsIgnoreCase (name))
            return line.fromFirstOccurrenceOf (":", false, false).trim();
    return {};
}

bool ScriptedServer::Request::hasHeader (const juce::String& name) const
{
    for (auto& line : headerLines)
        if (line.upToFirstOccurrenceOf (":", false, false).trim().equalsIgnoreCase (name))
            return true;
    return false;
}

ScriptedServer::ScriptedServer (Handler h) : handler (std::move (h))
{
    listener = ::socket (AF_INET, SOCK_STREAM, 0);
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl (INADDR_LOOPBACK);
    // Port 0 asks the system for a free port; getsockname below reads back which one it chose.
    address.sin_port = 0;

    if (listener >= 0 && ::bind (listener, (sockaddr*) &address, sizeof (address)) == 0 && ::listen (listener, 64) == 0)
    {
        socklen_t size = sizeof (address);
        ::getsockname (listener, (sockaddr*) &address, &size);
        port = ntohs (address.sin_port);
    }

    if (::pipe (wakePipe) != 0)
        wakePipe[0] = wakePipe[1] = -1;

    // Started last, because the loop uses the listener and the pipe as soon as it runs.
    acceptThread = std::thread ([this] { acceptLoop(); });
}

ScriptedServer::~ScriptedServer()
{
    stopping = true;
    // No thread reads this byte, so the pipe stays readable and a single write wakes the accept
    // loop and every connection.
    if (wakePipe[1] >= 0)
        (void) ::write (wakePipe[1], "x", 1);

    // The accept thread must end first; after that no new connection thread can be added to the
    // list taken below.
    acceptThread.join();

    std::vector<std::thread> running;
    {
        std::lock_guard<std::mutex> lock (mutex);
        // The threads are moved out under the lock but joined without it: serve() takes the same
        // mutex to record its request, so joining while holding it could deadlock.
        running.swap (connections);
    }
    for (auto& t : running)
        t.join();

    ::close (listener);
    ::close (wakePipe[0]);
    ::close (wakePipe[1]);
}

std::vector<ScriptedServer::Request> ScriptedServer::getRequests() const
{
    std::lock_guard<std::mutex> lock (mutex);
    // Returns a copy made under the lock, so the caller can go through it while connections keep
    // adding requests.
    return requests;
}

int ScriptedServer::getNumRequests() const
{
    std::lock_guard<std::mutex> lock (mutex);
    return (int) requests.size();
}

std::string ScriptedServer::makeReply (int status, const std::string& body, const std::string& contentType,
                                       const std::vector<std::string>& extraHeaders)
{
    std::string reply = "HTTP/1.1 " + std::to_string (status) + " " + reasonFor (status) + "\r\n";
    // The framework drops the first header line of a reply, so a harmless one goes first.
    reply += "Server: scripted\r\n";
    for (auto& header : extraHeaders)
        reply += header + "\r\n";
    reply += "Content-Type: " + contentType + "\r\n";
    // Counted in bytes of the std::string, not in characters, as HTTP requires.
    reply += "Content-Length: " + std::to_string (body.size()) + "\r\n";
    reply += "Connection: close\r\n\r\n";
    return reply + body;
}

void ScriptedServer::acceptLoop()
{
    while (! stopping)
    {
        pollfd fds[2] { { listener, POLLIN, 0 }, { wakePipe[0], POLLIN, 0 } };
        // The time-out only makes the loop look at stopping again at least once a second; the pipe
        // normally wakes it sooner.
        if (::poll (fds, 2, 1000) <= 0)
            continue;
        if ((fds[1].revents & POLLIN) != 0 || stopping)
            break;
        if ((fds[0].revents & POLLIN) == 0)
            continue;

        int client = ::accept (listener, nullptr, nullptr);
        if (client < 0)
            continue;

        std::lock_guard<std::mutex> lock (mutex);
        // Finished threads stay in the list too and are joined in the destructor.
        connections.emplace_back ([this, client] { serve (client); });
    }
}

void ScriptedServer::serve (int client)
{
    std::string data;
    char buffer[4096];
    size_t headerEnd = std::string::npos;
    Request request;
    size_t contentLength = 0;
    bool sentContinue = false;

    // False on a time-out, a poll error or shutdown; each of these makes the caller close the
    // connection without recording a request.
    auto waitReadable = [&] (int timeoutMs)
    {
        pollfd fds[2] { { client, POLLIN, 0 }, { wakePipe[0], POLLIN, 0 } };
        return ::poll (fds, 2, timeoutMs) > 0 && (fds[1].revents & POLLIN) == 0 && ! stopping;
    };

    for (;;)
    {
        if (headerEnd == std::string::npos)
        {
            headerEnd = data.find ("\r\n\r\n");
            if (headerEnd != std::string::npos)
            {
                auto lines = juce::StringArray::fromLines (juce::String (data.substr (0, headerEnd)));
                auto first = juce::StringArray::fromTokens (lines[0], " ", {});
                request.method = first[0];
                request.target = first[1];
                for (int i = 1; i < lines.size(); ++i)
                    if (lines[i].isNotEmpty())
                        request.headerLines.add (lines[i]);
                // Without the header the text is empty and the length 0, so such a request is
                // complete at its blank line.
                contentLength = (size_t) request.getHeader ("Content-Length").getLargeIntValue();

                if (! sentContinue && request.getHeader ("Expect").equalsIgnoreCase ("100-continue"))
                {
                    // A client that sends this Expect header may hold back its body until it gets
                    // the interim reply, so it must go out before the body is awaited.
                    sendAll (client, "HTTP/1.1 100 Continue\r\n\r\n");
                    sentContinue = true;
                }
            }
        }

        // The 4 is the blank-line separator: headers ending at 100 with a length of 20 need 124
        // bytes.
        if (headerEnd != std::string::npos && data.size() >= headerEnd + 4 + contentLength)
            break;

        // The ten seconds apply to each wait for more bytes, not to the request as a whole.
        if (! waitReadable (10000))
        {
            ::close (client);
            return;
        }
        auto n = ::recv (client, buffer, sizeof (buffer), 0);
        if (n <= 0)
        {
            ::close (client);
            return;
        }
        data.append (buffer, (size_t) n);
    }

    request.body = data.substr (headerEnd + 4, contentLength);
    {
        std::lock_guard<std::mutex> lock (mutex);
        // Recorded before the handler runs, so a test can see a request that is never answered.
        // The lock is released first, which lets the handler call getRequests() itself; handlers
        // of several connections may run at the same time.
        requests.push_back (request);
    }

    auto reply = handler (request);
    if (reply.empty())
    {
        // Never answers: holds the connection until the server goes or the client leaves.
        while (! stopping)
        {
            pollfd fds[2] { { client, POLLIN, 0 }, { wakePipe[0], POLLIN, 0 } };
            if (::poll (fds, 2, 1000) > 0)
            {
                if ((fds[1].revents & POLLIN) != 0)
                    break;
                // Further bytes from the client are read and dropped; a result of 0 or less means
                // it closed or failed, which ends the hold.
                if ((fds[0].revents & (POLLIN | POLLHUP | POLLERR)) != 0
                     && ::recv (client, buffer, sizeof (buffer), 0) <= 0)
                    break;
            }
        }
    }
    else
    {
        sendAll (client, reply);
    }
    ::close (client);
}
}
