#include "support/GenerationServer.h"
#include "GenerationTestSupport.h"

#include "processor/takes/TakeStore.h"

using namespace dvk::test;

namespace
{
    /** A route that never answers, telling when it was reached. */
    GenerationServer::Route hang (std::atomic<bool>& reached)
    {
        return [&reached] (const ScriptedServer::Request&, int)
        {
            reached = true;
            return std::string();
        };
    }

    juce::uint32 millisecondsOf (const std::function<void()>& f)
    {
        const auto start = juce::Time::getMillisecondCounter();
        f();
        return juce::Time::getMillisecondCounter() - start;
    }

    /** A processor whose first job has delivered its whole take. */
    void composeFirstTake (DravikAudioProcessor& p)
    {
        p.compose();
        ASSERT_TRUE (waitForWorker (p));
        ASSERT_TRUE (waitForTakeJobs (p));
        ASSERT_EQ (p.getStatusText(), "Generation complete.");
    }
}

TEST (GenerationCancel, CancelAtEveryStageOfAComposeLeavesNothingBehind)
{
    struct Stage
    {
        const char* route;
        int stage;
        const char* status;
    };

    const Stage stages[] = {
        { "POST /api/compose", 1, "Uploading blueprint..." },
        { "GET /api/result/",  2, "Composing your song..." },
        { "GET /audio/",       2, "Downloading the instrumental..." },
    };

    for (auto& s : stages)
    {
        SCOPED_TRACE (s.status);
        TempHome home;
        GenerationServer server;
        pointAt (home, server.getBaseAddress());
        std::atomic<bool> reached { false };
        server.setRoute (s.route, hang (reached));

        DravikAudioProcessor p;
        useShortPolls (p);
        p.compose();
        ASSERT_TRUE (waitUntil ([&] { return reached.load(); }));
        EXPECT_EQ (p.generationStage.load(), s.stage);
        EXPECT_EQ (p.getStatusText(), s.status);

        p.cancelGeneration();
        EXPECT_EQ (p.generationStage.load(), 0);
        EXPECT_EQ (p.getStatusText(), "Generation cancelled.");

        // The request in flight is given up at once.
        EXPECT_TRUE (waitForWorker (p, 2000));
        ASSERT_TRUE (waitForTakeJobs (p));
        EXPECT_EQ (p.generationStage.load(), 0);
        EXPECT_EQ (p.getStatusText(), "Generation cancelled.");
        EXPECT_FALSE (p.hasTake.load());
        EXPECT_FALSE (p.isRemix.load());
        EXPECT_EQ (p.fullMix.getNumSamples(), 0);
        EXPECT_TRUE (p.getTakeId().isEmpty());
        EXPECT_FALSE (dvk::takes::getTakesFolder().exists());
    }
}

TEST (GenerationCancel, CancellingAOneStemRegenerationKeepsTheTakePlayable)
{
    const char* routes[] = { "POST /api/compose", "GET /api/result/", "POST /api/stems" };

    for (auto* route : routes)
    {
        SCOPED_TRACE (route);
        TempHome home;
        GenerationServer server;
        pointAt (home, server.getBaseAddress());

        DravikAudioProcessor p;
        useShortPolls (p);
        composeFirstTake (p);

        juce::AudioBuffer<float> bass;
        bass.makeCopyOf (p.stems[1].source.get());

        std::atomic<bool> reached { false };
        server.setRoute (route, hang (reached));
        p.regenerateStem (1);
        ASSERT_TRUE (waitUntil ([&] { return reached.load(); }));

        p.cancelGeneration();
        EXPECT_TRUE (waitForWorker (p, 2000));

        EXPECT_EQ (p.generationStage.load(), 0);
        EXPECT_EQ (p.getStatusText(), "Generation cancelled.");
        EXPECT_EQ (p.regeneratingStem.load(), -1);
        EXPECT_TRUE (p.hasTake.load());
        EXPECT_TRUE (p.stemsReady.load());
        EXPECT_EQ (maxDifference (bass, p.stems[1].source), 0.0f);

        p.setTakePlaying (true);
        EXPECT_TRUE (p.takePlaying.load());
    }
}

TEST (GenerationCancel, ANewProjectDuringTheSeparationStopsTheJobAndNoOldStemLands)
{
    TempHome home;
    GenerationServer server;
    pointAt (home, server.getBaseAddress());
    std::atomic<bool> reached { false };
    server.setRoute ("GET /api/stems/", hang (reached));

    DravikAudioProcessor p;
    useShortPolls (p);
    p.compose();
    ASSERT_TRUE (waitUntil ([&] { return reached.load(); }));
    EXPECT_EQ (p.generationStage.load(), 4);
    EXPECT_EQ (p.getStatusText(), "Instrumental ready - separating stems...");
    EXPECT_TRUE (p.separating.load());

    EXPECT_LT (millisecondsOf ([&] { p.resetProject(); }), 2000u);
    EXPECT_FALSE (p.backend->isThreadRunning());
    EXPECT_EQ (p.generationStage.load(), 0);
    EXPECT_EQ (p.getStatusText(), "Build your song, then press Compose.");
    EXPECT_FALSE (p.separating.load());
    EXPECT_FALSE (p.hasTake.load());
    for (auto& stem : p.stems)
        EXPECT_EQ (stem.source.getNumSamples(), 0);
}

TEST (GenerationCancel, AComposeDuringTheSeparationReplacesTheOldJob)
{
    TempHome home;
    GenerationServer server;
    pointAt (home, server.getBaseAddress());
    std::atomic<bool> reached { false };
    server.setRoute ("GET /api/stems/", [&reached, &server] (const ScriptedServer::Request&, int call)
    {
        if (call == 0)
        {
            reached = true;
            return std::string();   // the first separation never ends
        }
        return ScriptedServer::makeReply (200, server.makeStemsDone ({ "drums" }, ""));
    });

    DravikAudioProcessor p;
    useShortPolls (p);
    p.compose();
    ASSERT_TRUE (waitUntil ([&] { return reached.load(); }));
    const auto firstTake = p.getTakeId();

    EXPECT_LT (millisecondsOf ([&] { p.compose(); }), 2000u);
    ASSERT_TRUE (waitForWorker (p));
    ASSERT_TRUE (waitForTakeJobs (p));

    EXPECT_EQ (p.getStatusText(), "Generation complete.");
    EXPECT_NE (p.getTakeId(), firstTake);
    EXPECT_TRUE (p.stems[0].hasContent.load());
    EXPECT_FALSE (p.stems[1].hasContent.load());
    EXPECT_EQ (server.count ("POST /api/compose"), 2);
}

TEST (GenerationCancel, ANewJobStopsTheNotePollerOfTheLastOne)
{
    TempHome home;
    GenerationServer server;
    pointAt (home, server.getBaseAddress());

    // No notes ever: the poller keeps polling.
    std::atomic<bool> polling { false };
    server.setRoute ("GET /api/stems/", [&] (const ScriptedServer::Request&, int call)
    {
        if (call >= 1)
            polling = true;
        return ScriptedServer::makeReply (200, server.makeStemsDone ({ "drums" }, ""));
    });

    DravikAudioProcessor p;
    useShortPolls (p, 60000);
    p.compose();
    ASSERT_TRUE (waitUntil ([&] { return polling.load(); }));
    auto firstPoller = p.backend->notePoll;
    ASSERT_NE (firstPoller, nullptr);
    EXPECT_TRUE (firstPoller->isThreadRunning());

    server.setRoute ("POST /api/compose", [] (const ScriptedServer::Request&, int)
    {
        return ScriptedServer::makeReply (400, R"({"error": "stop here"})");
    });
    p.compose();
    EXPECT_TRUE (waitUntil ([&] { return ! firstPoller->isThreadRunning(); }, 2000));
    ASSERT_TRUE (waitForWorker (p));
    EXPECT_EQ (p.getStatusText(), "stop here");
}

TEST (GenerationCancel, DestroyingTheProcessorWhileItsThreadsWaitEndsQuickly)
{
    const char* routes[] = { "POST /api/compose", "GET /api/result/", "GET /audio/", "POST /api/stems", "GET /api/stems/" };

    for (auto* route : routes)
    {
        SCOPED_TRACE (route);
        TempHome home;
        GenerationServer server;
        pointAt (home, server.getBaseAddress());
        std::atomic<bool> reached { false };

        if (juce::String (route) == "GET /audio/")
        {
            // The instrumental comes; one stem download never ends.
            server.setRoute (route, [&] (const ScriptedServer::Request& r, int)
            {
                if (r.target.contains ("guitar"))
                {
                    reached = true;
                    return std::string();
                }
                return ScriptedServer::makeReply (200, r.target.contains ("mix") ? makeWavBytes (server.mix, 48000.0)
                                                                                 : makeWavBytes (server.stems[0], 48000.0),
                                                  "audio/wav");
            });
        }
        else
        {
            server.setRoute (route, hang (reached));
        }

        auto p = std::make_unique<DravikAudioProcessor>();
        useShortPolls (*p);
        p->compose();
        ASSERT_TRUE (waitUntil ([&] { return reached.load(); }));

        EXPECT_LT (millisecondsOf ([&] { p.reset(); }), 3000u);
    }
}

TEST (GenerationCancel, DestroyingTheProcessorWhileTheNotePollerWaitsEndsQuickly)
{
    TempHome home;
    GenerationServer server;
    pointAt (home, server.getBaseAddress());
    std::atomic<bool> polling { false };
    server.setRoute ("GET /api/stems/", [&] (const ScriptedServer::Request&, int call)
    {
        if (call == 0)
            return ScriptedServer::makeReply (200, server.makeStemsDone ({ "drums" }, ""));
        polling = true;
        return std::string();   // the poller's request never gets an answer
    });

    auto p = std::make_unique<DravikAudioProcessor>();
    useShortPolls (*p, 60000);
    p->compose();
    ASSERT_TRUE (waitUntil ([&] { return polling.load(); }));
    EXPECT_LT (millisecondsOf ([&] { p.reset(); }), 3000u);
}

TEST (GenerationCancel, APollThatFailsAfterACancelShowsNoFailureText)
{
    TempHome home;
    DravikAudioProcessor processor;
    processor.cancelRequested = true;
    processor.setStatusText ("Generation cancelled.");
    ScriptedServer server ([] (const ScriptedServer::Request&)
    {
        return ScriptedServer::makeReply (200, R"({"status": "error", "error": "late"})");
    });

    bool failed = false;
    processor.backend->pollJob (server.getBaseAddress() + "/api/result/", "1", failed, true);
    EXPECT_TRUE (failed);
    EXPECT_EQ (processor.generationStage.load(), 0);
    EXPECT_EQ (processor.getStatusText(), "Generation cancelled.");
}
