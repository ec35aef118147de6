/*
 * Drives the processor's generation jobs against a test server and checks the status texts they
 * show. A job is started under a recorder, the worker and then the take jobs are waited for, and
 * the recording is reduced to one entry for each change of text. The first test runs its jobs one
 * after another on a single processor, so the later ones start from the state the earlier ones
 * left. The second cancels a job held at a pending answer, then tries to start others beside a
 * running worker.
 */
#include "support/GenerationServer.h"
#include "GenerationTestSupport.h"

using namespace dvk::test;

namespace
{
    using Entry = StatusRecorder::Entry;

    /** The texts in the order they were shown, each with the stage and stem index it was
        first seen with (the stage is always stored before its text). */
    std::vector<Entry> collapse (const std::vector<Entry>& recorded, const juce::String& firstText)
    {
        std::vector<Entry> result;
        // Only neighbours with the same text are merged, and the first of them is kept. A later
        // change of stage or stem under an unchanged text is dropped, while a text that returns
        // after another one is listed again.
        for (auto& e : recorded)
            if (result.empty() || result.back().text != e.text)
                result.push_back (e);

        // Cuts what an earlier job left showing, such as "Generation complete." before a remix. If
        // firstText never appeared, the result is empty and the comparison fails.
        while (! result.empty() && result.front().text != firstText)
            result.erase (result.begin());
        return result;
    }

    /** Runs one job with every answer delayed, holding the worker back for a moment after
        the start so that the text the processor writes before the worker is seen too. */
    std::vector<Entry> record (DravikAudioProcessor& p, const std::function<void()>& start, const juce::String& firstText)
    {
        StatusRecorder recorder (p);
        {
            const juce::ScopedLock hold (p.generationFenceLock);
            start();
            juce::Thread::sleep (60);
        }
        // EXPECT rather than ASSERT, because ASSERT returns without a value and this function has
        // one to return.
        EXPECT_TRUE (waitForWorker (p));
        EXPECT_TRUE (waitForTakeJobs (p));
        juce::Thread::sleep (20);
        recorder.stop();
        return collapse (recorder.getEntries(), firstText);
    }
}

TEST (GenerationStatusTexts, EveryJobShowsItsTextsInOrderWordForWord)
{
    TempHome home;
    GenerationServer server;
    pointAt (home, server.getBaseAddress());

    DravikAudioProcessor p;
    useShortPolls (p);
    server.setDelay (150);

    struct Job
    {
        const char* name;
        std::function<void()> start;
        std::vector<Entry> texts;
    };

    // Stages need not rise: a regeneration opens at 2 and drops to 1 for the upload. Its closing
    // text carries stem -1 again.
    const Job jobs[] = {
        { "compose", [&] { p.compose(); },
          { { 1, "Preparing your blueprint...", -1 },
            { 1, "Uploading blueprint...", -1 },
            { 2, "Composing your song...", -1 },
            { 2, "Downloading the instrumental...", -1 },
            { 4, "Instrumental ready - separating stems...", -1 },
            { 4, "Generation complete.", -1 } } },
        { "remix", [&] { p.startRemix ("brighter, with more bass"); },
          { { 1, "Preparing your remix...", -1 },
            { 1, "Sending your remix direction...", -1 },
            { 2, "Composing your song...", -1 },
            { 2, "Downloading the instrumental...", -1 },
            { 4, "Instrumental ready - separating stems...", -1 },
            { 4, "Generation complete.", -1 } } },
        { "regenerate the bass", [&] { p.regenerateStem (1); },
          { { 2, "Regenerating Bass...", 1 },
            { 1, "Uploading blueprint...", 1 },
            { 2, "Composing your song...", 1 },
            { 2, "Downloading the instrumental...", 1 },
            { 3, "Separating stems...", 1 },
            { 4, "Stem regenerated.", -1 } } },
        { "regenerate the vocals", [&] { p.regenerateStem (5); },
          { { 2, "Regenerating Vocals...", 5 },
            { 1, "Uploading blueprint...", 5 },
            { 2, "Composing your song...", 5 },
            { 2, "Downloading the instrumental...", 5 },
            { 3, "Separating stems...", 5 },
            { 4, "Stem regenerated.", -1 } } },
    };

    for (auto& job : jobs)
    {
        SCOPED_TRACE (job.name);
        auto seen = record (p, job.start, job.texts.front().text);
        EXPECT_EQ (seen, job.texts);
    }
}

TEST (GenerationStatusTexts, CancelShowsItsTextAndARunningWorkerTakesNoStart)
{
    TempHome home;
    GenerationServer server;
    pointAt (home, server.getBaseAddress());
    std::atomic<bool> reached { false };
    // The result stays pending, so the job cannot complete before it is cancelled.
    server.setRoute ("GET /api/result/", [&reached] (const ScriptedServer::Request&, int)
    {
        reached = true;
        return ScriptedServer::makeReply (200, R"({"status": "pending"})");
    });

    DravikAudioProcessor p;
    useShortPolls (p, 60000);
    p.compose();
    ASSERT_TRUE (waitUntil ([&] { return reached.load(); }));
    p.cancelGeneration();
    // Read without waiting for the worker: text and stage must be in place when cancelGeneration
    // returns.
    EXPECT_EQ (p.getStatusText(), "Generation cancelled.");
    EXPECT_EQ (p.generationStage.load(), 0);

    // While a job runs, the worker takes no other start.
    ASSERT_TRUE (waitForWorker (p));
    {
        const juce::ScopedLock hold (p.generationFenceLock);   // the new job waits at its first report
        p.compose();
        EXPECT_TRUE (p.backend->isThreadRunning());
        EXPECT_FALSE (p.backend->startCompose (p.spec.toRequestJson()));
        EXPECT_FALSE (p.backend->startRemix ("x", {}));
        EXPECT_FALSE (p.backend->startStemRegeneration (p.spec.toRequestJson(), 1));
    }
    // The lock is released before this, since a worker still held at its report could not finish
    // within the wait.
    p.cancelGeneration();
    EXPECT_TRUE (waitForWorker (p, 2000));
    EXPECT_EQ (p.getStatusText(), "Generation cancelled.");
}
