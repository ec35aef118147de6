// zolva_load_bench: requests per second and latencies of zolva-backend under many
// connections at once.
//
//   zolva_load_bench [http://127.0.0.1:PORT] [--connections N] [--seconds S] [--pause MS]
//                    [--only polls|downloads|logins] [--subnet K]
//
// Without an address it starts the zolva-backend built beside it on a free port with a
// data folder of its own. It makes an account and one song, then keeps N connections
// (default 1000, from 127.0.K.1 .. 127.0.K.25, K 2 unless given) busy for S seconds (default 10): most poll
// the song's result, some download its mix and some sign in (or all do one thing). Each connection sends its
// next request when the last one has been answered (keep-alive; a closed connection is
// opened again), at once or, with --pause, that many milliseconds later (the client's own
// polls come every 800 ms). It prints, per kind of request, the answered requests per
// second and the 50th and 99th percentiles of their times; "no answer" counts requests
// that failed (reset, closed unanswered) or were still waiting at the end.

#include "support/LocalBackend.h"
#include "support/LoopbackClient.h"
#include "support/TempHome.h"
#include "model/spec/DravikSpec.h"

#include <httplib.h>

#include <array>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <sys/epoll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace loopback = dvk::test::loopback;

namespace
{
    // The values index kindNames, Target::requests, each thread's Results array and firstThread in
    // main, so a new kind needs an entry in each, and numKinds has to stay last because it sizes
    // them.
    enum Kind { pollKind, downloadKind, loginKind, numKinds };
    const char* const kindNames[] = { "polls", "downloads", "logins" };

    // Each thread fills one of these per kind without a lock; main merges them once the threads
    // have been joined.
    struct Results
    {
        std::vector<double> times;
        // Counts by HTTP status. An error status is still an answer, so it lands here and in
        // times, not in failures.
        std::map<int, int> statuses;
        int failures = 0;       // no answer: reset, closed or timed out
    };

    // Built once in main before the threads start and then only read, so the threads share it
    // without a lock.
    struct Target
    {
        int port = 0;
        std::string requests[numKinds];
    };

    // Carries one request at a time: out and sent track what is still to be written, in gathers
    // the answer until it is complete. No second request is sent before that, so start belongs to
    // the one in flight.
    struct Connection
    {
        Kind kind = pollKind;
        std::string source;
        // Negative while there is no open socket; the loops in drive skip such a connection.
        int fd = -1;
        std::string out, in;
        size_t sent = 0;
        double start = 0;
        double nextAt = -1;   // when paused: the time of the next request
    };

    /** One thread's share of the connections, driven with epoll until the end time. */
    void drive (const Target& target, std::vector<Connection>& connections, double endMs, double pauseMs,
                std::array<Results, numKinds>& results)
    {
        const int ep = ::epoll_create1 (0);

        // Connects, loads the full request and registers the socket with epoll. The clock starts
        // after connectFrom returns, so time spent in that call is not part of the latency. On
        // failure fd stays negative and the caller counts it.
        auto open = [&] (size_t index)
        {
            auto& c = connections[index];
            c.fd = loopback::connectFrom (c.source, target.port);
            c.in.clear();
            c.out = target.requests[c.kind];
            c.sent = 0;
            c.start = loopback::nowMs();
            if (c.fd < 0)
                return false;
            ::fcntl (c.fd, F_SETFL, ::fcntl (c.fd, F_GETFL) | O_NONBLOCK);
            epoll_event e {};
            e.events = EPOLLIN | EPOLLOUT;
            // The event carries the index into connections, which is how the loop below finds its
            // state again; the vector must not be reordered while this thread runs.
            e.data.u64 = index;
            ::epoll_ctl (ep, EPOLL_CTL_ADD, c.fd, &e);
            return true;
        };

        // Replaces a socket that has ended. Past the end time it only closes, which leaves fd at
        // -1 so the final loop neither counts nor closes it again.
        auto reopen = [&] (size_t index)
        {
            auto& c = connections[index];
            if (c.fd >= 0)
            {
                ::epoll_ctl (ep, EPOLL_CTL_DEL, c.fd, nullptr);
                ::close (c.fd);
                c.fd = -1;
            }
            if (loopback::nowMs() < endMs && ! open (index))
                ++results[c.kind].failures;
        };

        for (size_t i = 0; i < connections.size(); ++i)
            if (! open (i))
                ++results[connections[i].kind].failures;

        // Sends the next request over the same kept-alive socket. The descriptor is already
        // registered, hence EPOLL_CTL_MOD where open uses ADD. Setting nextAt back to -1 marks the
        // request as in flight, which the pause scan and the count at the end both rely on.
        auto arm = [&] (size_t index)
        {
            auto& c = connections[index];
            c.out = target.requests[c.kind];
            c.sent = 0;
            c.start = loopback::nowMs();
            c.nextAt = -1;
            epoll_event e {};
            e.events = EPOLLIN | EPOLLOUT;
            e.data.u64 = index;
            ::epoll_ctl (ep, EPOLL_CTL_MOD, c.fd, &e);
        };

        std::vector<epoll_event> events (256);
        char buffer[65536];
        while (loopback::nowMs() < endMs)
        {
            if (pauseMs > 0)
            {
                const auto now = loopback::nowMs();
                for (size_t i = 0; i < connections.size(); ++i)
                    if (connections[i].fd >= 0 && connections[i].nextAt >= 0 && connections[i].nextAt <= now)
                        arm (i);
            }
            // The timeout bounds how late the loop notices the time. With a pause, a request due
            // at 800 ms is picked up within about 5 ms even if no socket stirs; without one, only
            // the end time matters and 50 ms will do.
            const int n = ::epoll_wait (ep, events.data(), (int) events.size(), pauseMs > 0 ? 5 : 50);
            for (int k = 0; k < n; ++k)
            {
                const auto index = (size_t) events[(size_t) k].data.u64;
                auto& c = connections[index];
                if (c.fd < 0)
                    continue;

                // A send may take only part of the request; sent remembers how far it got and the
                // next EPOLLOUT continues from there. MSG_NOSIGNAL keeps a connection closed by
                // the server from ending the process with SIGPIPE.
                if (c.sent < c.out.size() && (events[(size_t) k].events & EPOLLOUT) != 0)
                {
                    const auto s = ::send (c.fd, c.out.data() + c.sent, c.out.size() - c.sent, MSG_NOSIGNAL);
                    if (s > 0)
                        c.sent += (size_t) s;
                    if (c.sent == c.out.size())
                    {
                        // Once everything is written, EPOLLOUT has to go: epoll is level-triggered
                        // here, and a socket that is nearly always writable would wake the loop
                        // without end.
                        epoll_event e {};
                        e.events = EPOLLIN;
                        e.data.u64 = index;
                        ::epoll_ctl (ep, EPOLL_CTL_MOD, c.fd, &e);
                    }
                }
                // Hang-ups and errors go on to recv as well, which reports them as 0 or a negative
                // result, so that a lost connection is handled in one place.
                if ((events[(size_t) k].events & (EPOLLIN | EPOLLHUP | EPOLLERR)) == 0)
                    continue;

                const auto got = ::recv (c.fd, buffer, sizeof (buffer), 0);
                if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
                    continue;
                // Zero means the server closed the connection, a negative value that it was reset
                // or failed.
                if (got <= 0)
                {
                    ++results[c.kind].failures;
                    reopen (index);
                    continue;
                }
                c.in.append (buffer, (size_t) got);

                // An answer can arrive in several pieces, so the text gathered so far is examined
                // again after each read until head and body are both complete.
                const auto headEnd = c.in.find ("\r\n\r\n");
                if (headEnd == std::string::npos)
                    continue;
                const auto head = c.in.substr (0, headEnd);
                size_t length = 0;
                // The leading line break makes the match start at a header's name. With a length
                // of 12, the answer is complete at headEnd + 4 + 12 bytes, the 4 being the blank
                // line's "\r\n\r\n"; with no such header the length stays 0 and the head alone
                // completes it.
                for (auto* name : { "\r\nContent-Length: ", "\r\ncontent-length: " })
                    if (auto at = head.find (name); at != std::string::npos)
                        length = (size_t) std::strtoull (head.c_str() + at + std::strlen (name), nullptr, 10);
                if (c.in.size() < headEnd + 4 + length)
                    continue;

                auto& r = results[c.kind];
                // Taken when the last byte of the body has been read, so a download's time covers
                // the whole transfer.
                r.times.push_back (loopback::nowMs() - c.start);
                // "HTTP/1.1 " is nine characters long, so the status starts at offset 9: "HTTP/1.1
                // 200 OK" gives 200.
                ++r.statuses[std::atoi (c.in.c_str() + 9)];

                // The answer has been counted by now, so a close the server announces is followed
                // by a new connection and is not a failure.
                const bool closing = head.find ("Connection: close") != std::string::npos;
                c.in.erase (0, headEnd + 4 + length);
                if (closing)
                {
                    reopen (index);
                    continue;
                }
                if (pauseMs > 0)
                {
                    // An empty out leaves nothing to send while the connection rests. EPOLLIN
                    // stays on, so a close by the server is still noticed, and the scan at the top
                    // of the loop calls arm once nextAt has passed.
                    c.out.clear();
                    c.sent = 0;
                    c.nextAt = loopback::nowMs() + pauseMs;
                    epoll_event e {};
                    e.events = EPOLLIN;
                    e.data.u64 = index;
                    ::epoll_ctl (ep, EPOLL_CTL_MOD, c.fd, &e);
                }
                else
                {
                    arm (index);
                }
            }
        }

        for (auto& c : connections)
        {
            if (c.fd >= 0)
            {
                // A resting connection has nextAt set and owes no answer, so it is left out.
                if (c.nextAt < 0 && (c.sent > 0 || ! c.in.empty()))
                    ++results[c.kind].failures;   // still waiting at the end
                ::close (c.fd);
            }
        }
        ::close (ep);
    }

    // HTTP/1.1 keeps the connection open by default, so no Connection header is needed. An empty
    // token leaves out the Authorization header, and only a POST announces a body length.
    std::string makeRequest (const std::string& method, const std::string& path, const std::string& token,
                             const std::string& body = {})
    {
        std::string text = method + " " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\n";
        if (! token.empty())
            text += "Authorization: Bearer " + token + "\r\n";
        if (method == "POST")
            text += "Content-Type: application/json\r\nContent-Length: " + std::to_string (body.size()) + "\r\n";
        return text + "\r\n" + body;
    }
}

int main (int argc, char** argv)
{
    std::string address;
    int connections = 1000, seconds = 10;
    double pauseMs = 0;
    // -1 stands for the mix of all kinds; otherwise this is the Kind that every connection uses.
    int only = -1;
    int subnet = 2;
    for (int i = 1; i < argc; ++i)
    {
        const std::string arg = argv[i];
        // atoi gives 0 for text that is not a number, which the lower limit raises to 1. The i + 1
        // < argc test keeps the read of the value inside argv.
        if (arg == "--connections" && i + 1 < argc)  connections = std::max (1, std::atoi (argv[++i]));
        else if (arg == "--seconds" && i + 1 < argc) seconds = std::max (1, std::atoi (argv[++i]));
        else if (arg == "--pause" && i + 1 < argc)   pauseMs = std::max (0, std::atoi (argv[++i]));
        else if (arg == "--subnet" && i + 1 < argc)  subnet = std::clamp (std::atoi (argv[++i]), 1, 254);
        else if (arg == "--only" && i + 1 < argc)
        {
            const std::string kind = argv[++i];
            for (int k = 0; k < numKinds; ++k)
                if (kind == kindNames[k])
                    only = k;
        }
        else address = arg;
    }

    // Declared before own on purpose: locals are destroyed in reverse order, so the backend object
    // goes before the folder that holds its data.
    dvk::test::TempFolder folder;
    std::unique_ptr<dvk::test::LocalBackend> own;
    if (address.empty())
    {
        own = std::make_unique<dvk::test::LocalBackend> (folder.getChildFile ("data"));
        if (! own->isRunning())
        {
            std::fprintf (stderr, "zolva-backend did not start: %s\n", own->getOutput().toRawUTF8());
            return 1;
        }
        address = own->getBaseAddress().toStdString();
    }

    Target target;
    target.port = std::atoi (address.substr (address.rfind (':') + 1).c_str());
    httplib::Client client ("127.0.0.1", target.port);
    client.set_read_timeout (120);

    // The time in milliseconds gives each run a new address, so repeated runs against the same
    // server do not ask for an account that already exists.
    const std::string email = "load" + std::to_string (juce::Time::currentTimeMillis()) + "@example.com";
    const std::string credentials = "{\"email\": \"" + email + "\", \"password\": \"a long password\"}";
    auto registered = client.Post ("/api/auth/register", credentials, "application/json");
    // A failed request and an answer without a token both end as an empty string, so one test
    // covers them.
    auto token = registered ? juce::JSON::parse (juce::String (registered->body))["token"].toString().toStdString() : std::string();
    if (token.empty())
    {
        std::fprintf (stderr, "could not register an account at %s\n", address.c_str());
        return 1;
    }

    DravikSpec spec;
    spec.arrangement = { 4 };
    auto started = client.Post ("/api/compose", { { "Authorization", "Bearer " + token } },
                                juce::JSON::toString (spec.toRequestJson(), true).toStdString(), "application/json");
    const auto jobId = started ? juce::JSON::parse (juce::String (started->body))["jobId"].toString().toStdString() : std::string();
    std::string mixPath;
    // 2400 rounds with 50 ms of sleep wait at least two minutes for the song; without a job id the
    // loop is skipped and the error below is reported.
    for (int i = 0; i < 2400 && ! jobId.empty() && mixPath.empty(); ++i)
    {
        auto polled = client.Get (("/api/result/" + jobId).c_str(), { { "Authorization", "Bearer " + token } });
        auto link = polled ? juce::JSON::parse (juce::String (polled->body))["audioUrl"].toString() : juce::String();
        mixPath = link.fromFirstOccurrenceOf (":" + juce::String (target.port), false, false).toStdString();
        std::this_thread::sleep_for (std::chrono::milliseconds (50));
    }
    if (mixPath.empty())
    {
        std::fprintf (stderr, "could not compose a song at %s\n", address.c_str());
        return 1;
    }
    // Fetched once only to print its size; if this fails the size shows as 0 and the run goes on.
    auto mix = client.Get (mixPath.c_str());
    const auto mixBytes = mix ? mix->body.size() : 0;

    target.requests[pollKind] = makeRequest ("GET", "/api/result/" + jobId, token);
    target.requests[downloadKind] = makeRequest ("GET", mixPath, {});
    target.requests[loginKind] = makeRequest ("POST", "/api/auth/login", {}, credentials);

    // 80 % polls, 15 % downloads, 5 % sign-ins; 40 connections per loopback address.
    constexpr int numThreads = 8;
    std::vector<std::vector<Connection>> shares (numThreads);
    for (int i = 0; i < connections; ++i)
    {
        Connection c;
        // Slots 0 to 15 poll, 16 to 18 download and 19 signs in, so 1000 connections make 800, 150
        // and 50.
        const int slot = i % 20;
        c.kind = only >= 0 ? (Kind) only : (slot < 16 ? pollKind : (slot < 19 ? downloadKind : loginKind));
        // Connections 0 to 39 come from address 1 and 960 to 999 from address 25.
        c.source = "127.0." + std::to_string (subnet) + "." + std::to_string (1 + i / 40);
        // Each kind has client threads of its own, so that reading a download never
        // delays the reading of a poll's answer.
        static constexpr int firstThread[numKinds + 1] = { 0, 5, 7, 8 };
        const int group = only >= 0 ? 0 : (int) c.kind;
        // Polls get threads 0 to 4, downloads 5 and 6, sign-ins 7; with a single kind all eight
        // share the work.
        const int from = only >= 0 ? 0 : firstThread[group];
        const int count = only >= 0 ? numThreads : firstThread[group + 1] - firstThread[group];
        // Blocks of 20 go round the kind's threads in turn. Connection 57 has slot 17, a download,
        // and is in block 2, so it goes to thread 5 + 2 % 2 = 5.
        shares[(size_t) (from + (i / 20) % count)].push_back (c);
    }

    std::printf ("zolva-backend at %s: %d connections for %d s, %.0f ms between requests (mix %zu bytes)\n",
                 address.c_str(), connections, seconds, pauseMs, mixBytes);
    // Sized before the threads start and not resized afterwards, since each thread holds a
    // reference to its own element.
    std::vector<std::array<Results, numKinds>> results (numThreads);
    const auto start = loopback::nowMs();
    const auto end = start + seconds * 1000.0;
    std::vector<std::thread> threads;
    for (int t = 0; t < numThreads; ++t)
        threads.emplace_back ([&, t]
        {
            drive (target, shares[(size_t) t], end, pauseMs, results[(size_t) t]);
        });
    for (auto& t : threads)
        t.join();
    // The measured time, not the requested seconds, divides the counts: it includes opening the
    // connections and whatever ran past the end time.
    const auto elapsed = (loopback::nowMs() - start) / 1000.0;

    std::printf ("%-10s %12s %10s %10s %10s  statuses\n", "kind", "answered/s", "p50 ms", "p99 ms", "no answer");
    for (int k = 0; k < numKinds; ++k)
    {
        // The times are pooled before the percentiles are taken, because percentiles of separate
        // threads cannot be combined into one for the whole.
        Results all;
        for (auto& r : results)
        {
            all.times.insert (all.times.end(), r[(size_t) k].times.begin(), r[(size_t) k].times.end());
            all.failures += r[(size_t) k].failures;
            for (auto& [status, count] : r[(size_t) k].statuses)
                all.statuses[status] += count;
        }
        std::string statuses;
        for (auto& [status, count] : all.statuses)
            statuses += std::to_string (status) + ": " + std::to_string (count) + "  ";
        std::printf ("%-10s %12.1f %10.1f %10.1f %10d  %s\n", kindNames[k], (double) all.times.size() / elapsed,
                     loopback::percentile (all.times, 50), loopback::percentile (all.times, 99), all.failures,
                     statuses.c_str());
    }
    return 0;
}
