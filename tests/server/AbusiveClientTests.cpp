#include <gtest/gtest.h>

#include "BackendProgram.h"
#include "server/LoginThrottle.h"
#include "support/LoopbackClient.h"
#include "support/TempHome.h"

#include <atomic>
#include <thread>

#include <unistd.h>

using dvk::test::BackendProgram;
namespace loopback = dvk::test::loopback;

namespace
{
    /** The request deadline of the service, and what the tests allow beyond it. */
    constexpr int requestDeadlineMs = 5000;
    constexpr int slackMs = 4000;

    /** Polls are fast when their p99 stays under this. The service answers them in a few
        milliseconds on a quiet machine (see the load benchmark, zolva_load_bench); the
        margin keeps a shared, loaded machine from failing the test, while a service whose
        polls wait behind slow clients or password checks (seconds) still does. */
    constexpr double fastPollMs = 1000.0;

    /** Polls beside an attack may also be this many times slower than the same polls
        just before it, when the machine itself is so loaded that those are slow. */
    constexpr double slowdownAllowed = 4.0;

    /** A real service with one account and one finished song to poll. */
    class BusyBackend : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            backend = std::make_unique<BackendProgram> (folder.getChildFile ("data"));
            ASSERT_TRUE (backend->isRunning()) << backend->getOutput();
            token = backend->registerAccount ("owner@example.com");
            ASSERT_FALSE (token.empty());
            song = backend->composeSong (token);
            ASSERT_FALSE (song.mixPath.empty()) << juce::JSON::toString (song.reply);
        }

        /** Polls the song's result from 127.0.0.1 (a new connection each time) while
            the condition holds; the time of each poll, and the count of failed ones. */
        std::vector<double> pollWhile (const std::function<bool()>& keepGoing, int& failures)
        {
            std::vector<double> times;
            failures = 0;
            const auto path = "/api/result/" + song.jobId;
            const auto auth = "Authorization: Bearer " + token;
            while (keepGoing())
            {
                const auto start = loopback::nowMs();
                auto reply = loopback::request ("127.0.0.1", backend->getPort(), "GET", path, {}, { auth }, 10000);
                times.push_back (loopback::nowMs() - start);
                if (reply.status != 200 || reply.body.find ("\"done\"") == std::string::npos)
                    ++failures;
                std::this_thread::sleep_for (std::chrono::milliseconds (10));
            }
            return times;
        }

        static std::string credentials (const std::string& email, const std::string& password)
        {
            return "{\"email\": \"" + email + "\", \"password\": \"" + password + "\"}";
        }

        dvk::test::TempHome home;
        dvk::test::TempFolder folder;
        std::unique_ptr<BackendProgram> backend;
        std::string token;
        BackendProgram::FinishedSong song;
    };

    std::string peerAddress (int group)   { return "127.0.0." + std::to_string (2 + group); }
}

TEST_F (BusyBackend, SlowAndIdleClientsAreCutOffWhilePollsStayFast)
{
    // 100 clients that send one header line a second (25 from each of four addresses),
    // and 50 that send nothing at all.
    std::vector<int> slow, idle;
    for (int i = 0; i < 100; ++i)
        if (auto fd = loopback::connectFrom (peerAddress (i % 4), backend->getPort()); fd >= 0)
        {
            loopback::sendAll (fd, "GET /api/app/latest HTTP/1.1\r\n");
            slow.push_back (fd);
        }
    for (int i = 0; i < 50; ++i)
        if (auto fd = loopback::connectFrom (peerAddress (4 + i % 2), backend->getPort()); fd >= 0)
            idle.push_back (fd);
    ASSERT_EQ (slow.size(), 100u);
    ASSERT_EQ (idle.size(), 50u);

    const auto start = loopback::nowMs();
    std::atomic<bool> dripping { true };
    std::thread drip ([&]
    {
        for (int line = 0; dripping.load() && line < 30; ++line)
        {
            for (auto fd : slow)
                loopback::sendAll (fd, "X-Line-" + std::to_string (line) + ": slowly\r\n");
            for (int i = 0; i < 10 && dripping.load(); ++i)
                std::this_thread::sleep_for (std::chrono::milliseconds (100));
        }
    });

    int failures = 0;
    auto times = pollWhile ([&] { return loopback::nowMs() - start < 3000; }, failures);
    EXPECT_EQ (failures, 0);
    EXPECT_LT (loopback::percentile (times, 99), fastPollMs) << "polls: " << times.size();
    std::cout << "[ polls ] " << times.size() << " polls beside 150 slow clients, p99 "
              << loopback::percentile (times, 99) << " ms\n";

    // Every slow client is told its request took too long; the idle ones are closed.
    for (auto fd : slow)
    {
        auto reply = loopback::parseReply (loopback::readUntilClosed (fd, (int) (start + requestDeadlineMs + slackMs - loopback::nowMs())));
        EXPECT_EQ (reply.status, 408);
        EXPECT_NE (reply.body.find ("took too long"), std::string::npos) << reply.body;
    }
    for (auto fd : idle)
        EXPECT_TRUE (loopback::readUntilClosed (fd, (int) (start + requestDeadlineMs + slackMs - loopback::nowMs())).empty());
    EXPECT_LT (loopback::nowMs() - start, requestDeadlineMs + slackMs);

    dripping.store (false);
    drip.join();
    for (auto fd : slow) ::close (fd);
    for (auto fd : idle) ::close (fd);
}

TEST_F (BusyBackend, OneAddressMayHoldOnlySoManyConnections)
{
    std::vector<int> held;
    for (int i = 0; i < 64; ++i)
        if (auto fd = loopback::connectFrom ("127.0.0.9", backend->getPort()); fd >= 0)
            held.push_back (fd);
    ASSERT_EQ (held.size(), 64u);

    auto over = loopback::request ("127.0.0.9", backend->getPort(), "GET", "/api/app/latest");
    EXPECT_EQ (over.status, 429);
    EXPECT_NE (over.body.find ("Too many connections from your address"), std::string::npos) << over.body;

    // Other addresses are served as ever; once the connections go, so is this one.
    EXPECT_EQ (loopback::request ("127.0.0.1", backend->getPort(), "GET", "/api/app/latest").status, 200);
    for (auto fd : held)
        ::close (fd);
    EXPECT_TRUE (dvk::test::waitUntil ([&]
    {
        return loopback::request ("127.0.0.9", backend->getPort(), "GET", "/api/app/latest").status == 200;
    }, 5000));
}

TEST_F (BusyBackend, ALoginFloodIsSlowedDownWhilePollsStayFast)
{
    // The polls' times on this machine as it is, without the flood.
    int baselineFailures = 0;
    const auto baselineStart = loopback::nowMs();
    const auto baseline = loopback::percentile (pollWhile ([&] { return loopback::nowMs() - baselineStart < 1500; },
                                                           baselineFailures), 99);

    // 100 clients from 20 addresses guess passwords of the owner's account and of
    // accounts that do not exist, as fast as they are answered.
    std::atomic<bool> flooding { true };
    std::atomic<int> wrong { 0 }, ownerWrong { 0 }, throttled { 0 }, busy { 0 }, other { 0 }, capped { 0 };
    std::vector<std::thread> flood;
    for (int i = 0; i < 100; ++i)
        flood.emplace_back ([&, i]
        {
            const auto address = "127.0.1." + std::to_string (1 + i % 20);
            for (int n = 0; flooding.load(); ++n)
            {
                const bool owner = i % 2 == 0;
                const auto email = owner ? std::string ("owner@example.com") : "guess" + std::to_string (i) + "@example.com";
                auto reply = loopback::request (address, backend->getPort(), "POST", "/api/auth/login",
                                                credentials (email, "guess " + std::to_string (n)));
                if (reply.status == 401)                 { ++wrong; if (owner) ++ownerWrong; }
                else if (reply.status == 429 && reply.body.find ("Too many failed sign-ins. Please wait") != std::string::npos)
                    ++throttled;
                else if (reply.status == 503 && reply.body.find ("Too many sign-ins at once") != std::string::npos)
                    ++busy;
                else if (reply.status == 429 && reply.body.find ("Too many connections from your address") != std::string::npos)
                    ++capped;        // a fast flooder's refused connections still drain: the cap answers too
                else
                    ++other;
            }
        });

    const auto floodStart = loopback::nowMs();
    std::this_thread::sleep_for (std::chrono::milliseconds (500));
    const auto start = loopback::nowMs();
    int failures = 0;
    auto times = pollWhile ([&] { return loopback::nowMs() - start < 4000; }, failures);
    // Asked after the flood has stopped, the answer would depend on how long the flooders
    // take to finish: on a busy machine the account's next window may already be open.
    // While every sign-in slot is taken the owner may first be turned away as busy; a
    // client then asks again, as the owner does here.
    auto owner = loopback::request ("127.0.0.1", backend->getPort(), "POST", "/api/auth/login",
                                    credentials ("owner@example.com", "a long password"));
    for (int retry = 0; retry < 50 && owner.status == 503; ++retry)
    {
        std::this_thread::sleep_for (std::chrono::milliseconds (20));
        owner = loopback::request ("127.0.0.1", backend->getPort(), "POST", "/api/auth/login",
                                   credentials ("owner@example.com", "a long password"));
    }
    flooding.store (false);
    for (auto& t : flood)
        t.join();
    const auto floodSeconds = (loopback::nowMs() - floodStart) / 1000.0;

    EXPECT_EQ (failures, 0);
    EXPECT_LT (loopback::percentile (times, 99), std::max (fastPollMs, slowdownAllowed * baseline));
    std::cout << "[ polls ] " << times.size() << " polls beside a login flood, p99 "
              << loopback::percentile (times, 99) << " ms (" << baseline << " ms without it); flood: " << wrong.load() << " checked, "
              << throttled.load() << " throttled, " << busy.load() << " turned away, "
              << capped.load() << " over the connection cap\n";

    // Only a handful of guesses at the owner's password were checked at all: after the
    // first few failures each one doubles the wait (1 s, 2 s, 4 s ...), so that the next
    // checks come 1, 3, 7, 15 ... seconds after the flood began.
    int windows = 0;
    for (double opensAt = 1.0; opensAt <= floodSeconds + 1.0; opensAt = opensAt * 2.0 + 1.0)
        ++windows;
    EXPECT_EQ (other.load(), 0);
    EXPECT_GT (throttled.load(), 0);
    EXPECT_LE (ownerWrong.load(), dvk::server::LoginThrottle::freeFailures + 1 + windows) << floodSeconds << " s";

    // The owner, signing in while the flood still runs, is told to wait, not that the
    // password is wrong.
    EXPECT_EQ (owner.status, 429);
    EXPECT_NE (owner.head.find ("Retry-After: "), std::string::npos) << owner.head;
}

TEST (LoginThrottle, WaitsDoubleAfterAFewFailuresPerAccountAndPerAddress)
{
    using dvk::server::LoginThrottle;
    LoginThrottle throttle;
    const juce::int64 t0 = 1000000;

    // Attempts of one account from one address, at a time, and the wait each is told
    // (0: it is checked, and counts as failed).
    struct Attempt { juce::int64 at; juce::int64 waitMs; };
    const Attempt attempts[] = {
        { 0, 0 }, { 0, 0 }, { 0, 0 }, { 0, 0 }, { 0, 0 },      // the free ones
        { 0, 0 },                                              // the sixth: 1 s from now on
        { 0, 1000 }, { 400, 600 }, { 1000, 0 },                // then 2 s
        { 1000, 2000 }, { 3000, 0 }, { 3000, 4000 },           // then 4 s
    };
    for (auto& a : attempts)
        EXPECT_EQ (throttle.beginAttempt ("ann@example.com", "10.0.0.1", t0 + a.at), a.waitMs) << "at " << a.at;

    // The address is held back for other accounts too; other addresses are not, for
    // other accounts, but are for this account.
    EXPECT_EQ (throttle.beginAttempt ("bob@example.com", "10.0.0.1", t0 + 3000), 4000);
    EXPECT_EQ (throttle.beginAttempt ("ann@example.com", "10.0.0.9", t0 + 3000), 4000);
    EXPECT_EQ (throttle.beginAttempt ("bob@example.com", "10.0.0.9", t0 + 3000), 0);

    // The wait stops doubling at a quarter of an hour.
    for (int i = 0; i < 30; ++i)
        throttle.beginAttempt ("eve@example.com", "10.0.0.7", t0 + i * LoginThrottle::longestWaitMs);
    EXPECT_EQ (throttle.beginAttempt ("eve@example.com", "10.0.0.8", t0 + 29 * LoginThrottle::longestWaitMs), LoginThrottle::longestWaitMs);

    // A success ends the account's wait.
    throttle.recordSuccess ("bob@example.com", "10.0.0.9");
    EXPECT_EQ (throttle.beginAttempt ("bob@example.com", "10.0.0.9", t0 + 3000), 0);

    EXPECT_EQ (LoginThrottle::getWaitText (1), "Too many failed sign-ins. Please wait 1 second and try again.");
    EXPECT_EQ (LoginThrottle::getWaitText (4500), "Too many failed sign-ins. Please wait 5 seconds and try again.");
}
