#include <gtest/gtest.h>

#include "backend/BackendClient.h"
#include "backend/SessionFile.h"
#include "support/TempHome.h"
#include "support/ScriptedServer.h"
#include "support/LocalBackend.h"
#include "RecordingOwner.h"

using dvk::test::RecordingOwner;
using dvk::test::ScriptedServer;
using dvk::test::TempHome;

namespace
{
    /** A job that answers the given replies in turn, the last one again and again. */
    struct JobServer
    {
        explicit JobServer (std::vector<std::string> bodies)
            : replies (std::move (bodies)),
              server ([this] (const ScriptedServer::Request&)
              {
                  auto index = (size_t) juce::jmin ((int) replies.size() - 1, served++);
                  return ScriptedServer::makeReply (200, replies[index]);
              })
        {}

        std::vector<std::string> replies;
        std::atomic<int> served { 0 };
        ScriptedServer server;
    };
}

TEST (PollJob, EndsOnDoneOrErrorAndReportsTheTexts)
{
    struct Case
    {
        std::vector<std::string> replies;
        bool reportErrors;
        int requests;
        bool failed;
        std::vector<std::string> reported;   // the failures the owner is told of
    };

    const Case cases[] = {
        { { R"({"status": "done", "audioUrl": "x"})" },                      true,  1, false, {} },
        { { R"({"status": "error"})" },                                      true,  1, true,  { "Generation failed." } },
        { { R"({"status": "error", "error": "The model is busy."})" },       true,  1, true,  { "The model is busy." } },
        { { R"({"status": "error", "error": "The model is busy."})" },       false, 1, true,  {} },
        // Letter case matters, and a reply that is not JSON is one more pending poll.
        { { R"({"status": "Done"})", "<html>", R"({"status": "done"})" },    true,  3, false, {} },
    };

    for (auto& c : cases)
    {
        TempHome home;
        RecordingOwner owner;
        BackendClient client (owner);
        JobServer job (c.replies);

        bool failed = ! c.failed;
        auto result = client.pollJob (job.server.getBaseAddress() + "/api/result/", "job-7", failed, c.reportErrors);

        EXPECT_EQ (job.server.getNumRequests(), c.requests) << c.replies[0];
        EXPECT_EQ (failed, c.failed) << c.replies[0];
        EXPECT_EQ (owner.getFailures(), c.reported) << c.replies[0];
        EXPECT_EQ (owner.getCalls().size(), c.reported.size()) << c.replies[0];   // and nothing else
        EXPECT_EQ (job.server.getRequests()[0].target, "/api/result/job-7");
        if (! c.failed)
        {
            EXPECT_EQ (result.getProperty ("status", {}).toString(), "done");
        }
        else
        {
            EXPECT_TRUE (result.isVoid());
        }
    }
}

TEST (PollJob, AStopDuringTheWaitSendsNoFurtherRequest)
{
    TempHome home;
    RecordingOwner owner;
    BackendClient client (owner);
    JobServer job ({ R"({"status": "pending"})" });

    std::thread stopper ([&]
    {
        dvk::test::waitUntil ([&] { return job.server.getNumRequests() >= 1; }, 10000);
        juce::Thread::sleep (100);
        client.signalStop();
    });

    bool failed = false;
    auto start = juce::Time::getMillisecondCounter();
    auto result = client.pollJob (job.server.getBaseAddress() + "/api/stems/", "9", failed, true);
    stopper.join();

    EXPECT_TRUE (failed);
    EXPECT_TRUE (result.isVoid());
    EXPECT_EQ (job.server.getNumRequests(), 1);
    EXPECT_LT (juce::Time::getMillisecondCounter() - start, 2000u);
    EXPECT_TRUE (owner.getCalls().empty());   // a stop is silent
}

TEST (PollJob, SendsOnlyTheAuthorizationLine)
{
    TempHome home;
    RecordingOwner owner;
    BackendClient client (owner);
    JobServer job ({ R"({"status": "done"})" });

    bool failed = false;
    client.pollJob (job.server.getBaseAddress() + "/api/result/", "a", failed, true);

    dvk::session::Session s;
    s.token = "poll-secret";
    ASSERT_TRUE (dvk::session::saveSession (s));
    client.pollJob (job.server.getBaseAddress() + "/api/result/", "b", failed, true);

    auto requests = job.server.getRequests();
    ASSERT_EQ (requests.size(), 2u);
    for (auto& r : requests)
    {
        EXPECT_EQ (r.method, "GET");
        EXPECT_FALSE (r.hasHeader ("Content-Type"));
        EXPECT_FALSE (r.hasHeader ("X-Plugin-Version"));
    }
    EXPECT_FALSE (requests[0].hasHeader ("Authorization"));
    EXPECT_EQ (requests[1].getHeader ("Authorization"), "Bearer poll-secret");
}
