/*
 * Runs whole compose jobs against a scripted local server that misbehaves in one chosen way, and
 * checks the stage, status text and take the processor is left with. A table row changes a route
 * or an audio file, then runCase composes and waits for the worker, the note poller and the take
 * jobs before it reads any result. Stage 5 goes here with a job that ends without a take, stage 4
 * with one that keeps at least its instrumental. Separate tests cover a missing token, a stem at
 * another sample rate and a server that dies in mid-job.
 */
#include "support/GenerationServer.h"
#include "GenerationTestSupport.h"

#include "processor/takes/TakeStore.h"

#include <cmath>

using namespace dvk::test;

namespace
{
    using Setup = std::function<void (GenerationServer&)>;
    using Check = std::function<void (DravikAudioProcessor&, GenerationServer&)>;

    // Captures its arguments by value, so the route can be called long after this function has
    // returned. It ignores the call number: each poll or retry gets the same answer.
    GenerationServer::Route reply (int status, std::string body, std::string type = "application/json")
    {
        return [=] (const ScriptedServer::Request&, int) { return ScriptedServer::makeReply (status, body, type); };
    }

    // The link is pasted into the JSON without escaping, so it must hold no quote or backslash.
    GenerationServer::Route resultWithAudio (GenerationServer& s, const std::string& link)
    {
        return [&s, link] (const ScriptedServer::Request&, int)
        {
            return ScriptedServer::makeReply (200, R"({"status": "done", "audioUrl": ")" + link + R"("})");
        };
    }

    // Half the bytes keep the WAV header at the front, whose sizes then promise more data than
    // follows.
    std::string truncated (const std::string& wav)   { return wav.substr (0, wav.size() / 2); }

    // One row of the table. The setup runs before the processor exists; an empty setup or check is
    // skipped.
    struct Case
    {
        const char* what;
        Setup setup;
        int stage;
        const char* status;
        Check check;
    };

    // A failed ASSERT returns from this function only, so a row that hangs is reported and the
    // table goes on with the next one.
    void runCase (const Case& c)
    {
        SCOPED_TRACE (c.what);
        // Locals are destroyed in reverse order: the processor goes before the server and the home
        // folder it works with.
        TempHome home;
        GenerationServer server;
        pointAt (home, server.getBaseAddress());
        if (c.setup)
            c.setup (server);

        DravikAudioProcessor p;
        // The give-up time of 400 ms lets the rows whose job never finishes reach their timeout
        // quickly.
        useShortPolls (p, 400);
        p.compose();
        // The worker comes first: waitForNotePoll also accepts a poller that does not exist, so
        // asking it while the worker still runs could succeed too early.
        ASSERT_TRUE (waitForWorker (p));
        ASSERT_TRUE (waitForNotePoll (p));
        ASSERT_TRUE (waitForTakeJobs (p));

        EXPECT_EQ (p.generationStage.load(), c.stage);
        EXPECT_EQ (p.getStatusText(), juce::String (juce::CharPointer_UTF8 (c.status)));
        EXPECT_EQ (p.regeneratingStem.load(), -1);
        if (c.stage == 5)
        {
            EXPECT_FALSE (p.hasTake.load());
            EXPECT_EQ (p.fullMix.getNumSamples(), 0);
            EXPECT_FALSE (p.isGenerating());
        }
        if (c.check)
            c.check (p, server);
    }

    // The state after the separation failed but the instrumental arrived: a playable take, with
    // separating cleared rather than left pending. The signature is that of Check, so a row can
    // name this function directly.
    void expectDegraded (DravikAudioProcessor& p, GenerationServer&)
    {
        EXPECT_TRUE (p.hasTake.load());
        EXPECT_FALSE (p.stemsReady.load());
        EXPECT_TRUE (p.degraded.load());
        EXPECT_FALSE (p.separating.load());
        EXPECT_EQ (p.fullMix.getNumSamples(), GenerationServer::length);
    }
}

// The rows follow a job's path from the upload through the result polls and the download to the
// stems, and end with odd replies that must still succeed. A route key that ends in a slash stands
// for the requests below it, whatever their job id.
TEST (GenerationFailures, EachEndsInItsStageAndText)
{
    const Case cases[] = {
        { "an HTML page with status 500 for the upload",
          [] (GenerationServer& s) { s.setRoute ("POST /api/compose", reply (500, "<html>oops</html>", "text/html")); },
          5, "Couldn't reach the backend. Is the proxy running?", {} },
        { "the backend's own error text",
          [] (GenerationServer& s) { s.setRoute ("POST /api/compose", reply (400, R"({"error": "The blueprint has no tempo."})")); },
          5, "The blueprint has no tempo.", {} },
        { "an empty error text",
          [] (GenerationServer& s) { s.setRoute ("POST /api/compose", reply (400, R"({"error": ""})")); },
          5, "Couldn't reach the backend. Is the proxy running?", {} },
        { "a reply with the job id under another name",
          [] (GenerationServer& s) { s.setRoute ("POST /api/compose", reply (200, R"({"job_id": "job-1"})")); },
          5, "Couldn't reach the backend. Is the proxy running?", {} },
        { "a JSON array for a reply",
          [] (GenerationServer& s) { s.setRoute ("POST /api/compose", reply (200, R"(["jobId", "job-1"])")); },
          5, "Couldn't reach the backend. Is the proxy running?", {} },
        { "a failed job without a text",
          [] (GenerationServer& s) { s.setRoute ("GET /api/result/", reply (200, R"({"status": "error"})")); },
          5, "Generation failed.", {} },
        { "a failed job with the backend's text",
          [] (GenerationServer& s) { s.setRoute ("GET /api/result/", reply (200, R"({"status": "error", "error": "The composer crashed."})")); },
          5, "The composer crashed.", {} },
        { "a job that never finishes",
          [] (GenerationServer& s) { s.setRoute ("GET /api/result/", reply (200, R"({"status": "pending"})")); },
          5, "Generation timed out.", {} },
        { "polls answered with 500 pages",
          [] (GenerationServer& s) { s.setRoute ("GET /api/result/", reply (500, "<html>busy</html>", "text/html")); },
          5, "Generation timed out.", {} },
        { "a finished job without audio",
          [] (GenerationServer& s) { s.setRoute ("GET /api/result/", reply (200, R"({"status": "done", "songId": "s"})")); },
          5, "Compose finished but returned no audio.", {} },
        { "an audio link that 404s",
          [] (GenerationServer& s) { s.setRoute ("GET /api/result/", resultWithAudio (s, s.link ("/audio/missing.wav"))); },
          5, "Couldn't download the instrumental.", {} },
        { "an audio link to a local file",
          [] (GenerationServer& s) { s.setRoute ("GET /api/result/", resultWithAudio (s, "file:///etc/hostname")); },
          5, "Couldn't download the instrumental.", {} },
        { "a truncated WAV",
          [] (GenerationServer& s) { s.setAudio ("mix.wav", truncated (makeWavBytes (s.mix, GenerationServer::rate))); },
          5, "Couldn't download the instrumental.", {} },
        { "bytes that are no audio",
          [] (GenerationServer& s) { s.setAudio ("mix.wav", std::string (5000, 'x')); },
          5, "Couldn't download the instrumental.", {} },
        { "an empty body",
          [] (GenerationServer& s) { s.setAudio ("mix.wav", ""); },
          5, "Couldn't download the instrumental.", {} },
        { "a stems request answered with 500, twice",
          [] (GenerationServer& s) { s.setRoute ("POST /api/stems", reply (500, R"({"error": "busy"})")); },
          4, "Generation complete.",
          [] (DravikAudioProcessor& p, GenerationServer& s)
          {
              // The second request is the worker's one retry after a 500; then it settles for the
              // instrumental.
              expectDegraded (p, s);
              EXPECT_EQ (s.count ("POST /api/stems"), 2);
          } },
        { "a failed separation",
          [] (GenerationServer& s) { s.setRoute ("GET /api/stems/", reply (200, R"({"status": "error", "error": "no"})")); },
          4, "Generation complete.", expectDegraded },
        { "a separation without its stems object",
          [] (GenerationServer& s) { s.setRoute ("GET /api/stems/", reply (200, R"({"status": "done", "stems": "drums.wav"})")); },
          4, "Generation complete.", expectDegraded },
        { "one stem link that 404s and one truncated stem",
          [] (GenerationServer& s)
          {
              s.setAudio ("bass.wav", truncated (makeWavBytes (s.stems[1], GenerationServer::rate)));
              s.setRoute ("GET /api/stems/", [&s] (const ScriptedServer::Request&, int)
              {
                  auto body = s.makeStemsDone ({ "drums", "bass", "piano", "melodic", "vocals" }, s.notesJson);
                  return ScriptedServer::makeReply (200, juce::String (body).replace ("piano.wav", "gone.wav").toStdString());
              });
          },
          4, "Generation complete.",
          [] (DravikAudioProcessor& p, GenerationServer&)
          {
              EXPECT_TRUE (p.stemsReady.load());
              EXPECT_FALSE (p.degraded.load());
              // By index: the drums arrive, the bass is cut in half, the piano link leads nowhere,
              // stem 3 is not in the reply's list, and the last two arrive. A partial set still
              // counts as ready, not as degraded.
              const bool expected[] = { true, false, false, false, true, true };
              for (size_t i = 0; i < 6; ++i)
                  EXPECT_EQ (p.stems[i].hasContent.load(), expected[i]) << i;
          } },
        { "a 44.1 kHz instrumental for a 48 kHz processor",
          [] (GenerationServer& s)
          {
              // One second of audio at its own rate. Left at 44100 samples it would play too fast
              // and too high on a 48 kHz processor.
              s.setAudio ("mix.wav", makeWavBytes (sine (220.0, 44100, 44100.0, 2, 0.3f, 1.0), 44100.0));
          },
          4, "Generation complete.",
          [] (DravikAudioProcessor& p, GenerationServer&)
          {
              EXPECT_EQ (p.fullMix.getNumSamples(), 48000);   // ceil (44100 x 48000 / 44100)
              EXPECT_EQ (p.fullMix.getNumChannels(), 2);
          } },
        { "a job id that is no path segment",
          [] (GenerationServer& s) { s.setRoute ("POST /api/compose", reply (200, R"({"jobId": "../../x?y#z"})")); },
          4, "Generation complete.",
          [] (DravikAudioProcessor&, GenerationServer& s)
          {
              // The id must be escaped before it joins the path: a slash becomes %2F, a question
              // mark %3F and a hash %23, while dots stay. Unescaped, the question mark would start
              // a query and cut the id short.
              auto polls = s.getRequests ("GET /api/result/");
              ASSERT_FALSE (polls.empty());
              EXPECT_EQ (polls[0].target, "/api/result/..%2F..%2Fx%3Fy%23z");
          } },
        { "a compose reply that carries the account",
          [] (GenerationServer& s) { s.setRoute ("POST /api/compose", reply (200, R"({"jobId": "j", "user": {"email": "new@example.com"}})")); },
          4, "Generation complete.",
          [] (DravikAudioProcessor& p, GenerationServer&)
          {
              // The reply names an email but no token, so the email changes and the token from the
              // sign-in has to stay.
              EXPECT_EQ (p.getAccount().email, "new@example.com");
              EXPECT_EQ (p.getAccount().token, "generation-test-token");
          } },
    };

    for (auto& c : cases)
        runCase (c);
}

// The last argument of pointAt leaves the home without a session. The job must fail before its
// upload, which is why the server's request list has to be empty.
TEST (GenerationFailures, WithoutATokenNothingIsSent)
{
    TempHome home;
    GenerationServer server;
    pointAt (home, server.getBaseAddress(), false);

    DravikAudioProcessor p;
    p.compose();
    ASSERT_TRUE (waitForWorker (p));
    EXPECT_EQ (p.generationStage.load(), 5);
    EXPECT_EQ (p.getStatusText(), "Please sign in to ZOLVA.");
    EXPECT_TRUE (server.getRequests().empty());
}

// Half a second of drums, 22050 samples at 44100 Hz, has to become 22050 x 48000 / 44100 = 24000
// samples. The stem is mono and stays so.
TEST (GenerationFailures, AStemDeliveredAt44kIsBroughtToTheProcessorRate)
{
    TempHome home;
    GenerationServer server;
    pointAt (home, server.getBaseAddress());
    server.setAudio ("drums.wav", makeWavBytes (sine (80.0, 44100 / 2, 44100.0, 1, 0.3f, 1.0), 44100.0));

    DravikAudioProcessor p;
    useShortPolls (p);
    p.compose();
    ASSERT_TRUE (waitForWorker (p));

    EXPECT_EQ (p.stems[0].source.getNumSamples(), (int) std::ceil (22050.0 * 48000.0 / 44100.0));
    EXPECT_EQ (p.stems[0].source.getNumChannels(), 1);
    EXPECT_EQ (p.takeLength.load(), GenerationServer::length);
}

//==============================================================================
TEST (GenerationFailures, AServerKilledMidJobEndsTheJobWithItsText)
{
    struct Kill
    {
        const char* when;             // the route whose first call kills the server
        int stage;
        const char* status;
    };

    // The moment decides what survives. Lost polls are repeated until the time runs out, a lost
    // download ends the job, and a lost stems request leaves the instrumental as a degraded take.
    const Kill kills[] = {
        { "GET /api/result/", 5, "Generation timed out." },
        { "GET /audio/",      5, "Couldn't download the instrumental." },
        { "POST /api/stems",  4, "Generation complete." },
    };

    for (auto& k : kills)
    {
        SCOPED_TRACE (k.when);
        TempHome home;
        GenerationServer server;
        pointAt (home, server.getBaseAddress());

        // The route answers nothing; another thread stops the service meanwhile.
        std::atomic<bool> reached { false };
        server.setRoute (k.when, [&reached] (const ScriptedServer::Request&, int)
        {
            reached = true;
            return std::string();
        });

        DravikAudioProcessor p;
        useShortPolls (p, 500);
        p.compose();

        // Killing the server only after the route was reached fixes the moment; straight after
        // compose it could hit the upload and give another status.
        ASSERT_TRUE (waitUntil ([&] { return reached.load(); }));
        server.kill();

        ASSERT_TRUE (waitForWorker (p));
        ASSERT_TRUE (waitForTakeJobs (p));
        EXPECT_EQ (p.generationStage.load(), k.stage);
        EXPECT_EQ (p.getStatusText(), k.status);
        // The take's files are asked for only after waitForTakeJobs, because the take jobs do the
        // saving.
        if (k.stage == 4)
        {
            EXPECT_TRUE (p.degraded.load());
            EXPECT_TRUE (dvk::takes::isTakeComplete (p.getTakeId()));
        }
    }
}
