/*
 * Runs one generation job at a time on a worker thread and reports its progress and results
 * through the owner's callbacks. A start method stores the request and launches the thread; run()
 * then picks a flow, which fetches the instrumental, asks for the stems, hands over the audio and
 * then the notes, and leaves missing notes to a separate poller. The start methods set the
 * request's fields only while no worker runs, so the worker reads them without a lock; the song id
 * and the poller pointer have locks of their own. The flows check for a stop after the long steps,
 * so a cancelled job ends without reporting a failure.
 */
#include "backend/BackendClient.h"
#include "backend/BackendRequests.h"
#include "backend/JobPath.h"
#include "backend/SessionFile.h"
#include "model/options/Options.h"

namespace
{
    const char* const signInText = "Please sign in to ZOLVA.";
    const char* const failedText = "Generation failed.";
    const char* const timedOutText = "Generation timed out.";
    const char* const noAudioText = "Compose finished but returned no audio.";
    const char* const unreachableText = "Couldn't reach the backend. Is the proxy running?";
    const char* const downloadFailedText = "Couldn't download the instrumental.";

    /** The reply's "error" as text, or the fallback when it has none (or an empty one:
        a failure always says something). */
    juce::String errorTextOf (const juce::var& reply, const char* fallback)
    {
        // A void reply, as postJson returns when nothing answered, has no object and so gets the
        // fallback; so does an error of spaces only, because of the trim.
        auto* object = reply.getDynamicObject();
        auto text = object != nullptr && object->hasProperty ("error") ? reply.getProperty ("error", {}).toString().trim()
                                                                      : juce::String();
        return text.isNotEmpty() ? text : juce::String (fallback);
    }
}

BackendClient::BackendClient (Owner& o)
    : juce::Thread ("DravikBackend"), owner (o)
{
}

BackendClient::~BackendClient()
{
    // The account and update jobs write into the processor: they end first.
    backgroundJobs.stopAll (4000);

    // The worker is told first, so that it cannot start a new note poller while the
    // current one is being stopped; its request in flight is cancelled with the signal.
    signalThreadShouldExit();
    // Wakes a worker that is waiting between two polls in pollJob.
    notify();

    stopNotePoll (4000);
    stopThread (8000);
    // The worker may have installed a new poller while the first call was waiting. With the worker
    // ended, this call catches it.
    stopNotePoll (4000);
    notePoll.reset();
}

void BackendClient::stopNotePollWithoutWaiting()
{
    // The worker may replace the pointer at any moment, so it is tested and used under one lock.
    const juce::ScopedLock sl (notePollLock);
    if (notePoll != nullptr)
    {
        notePoll->signalThreadShouldExit();
        notePoll->notify();
    }
}

bool BackendClient::stopNotePoll (int timeoutMs)
{
    std::shared_ptr<NotePoll> poller;
    {
        const juce::ScopedLock sl (notePollLock);
        poller = notePoll;
        if (poller != nullptr)
        {
            poller->signalThreadShouldExit();
            poller->notify();
        }
    }

    // The wait happens outside the lock, which the poller takes to hand over its notes;
    // the shared pointer keeps the poller alive should the worker replace it meanwhile.
    if (poller == nullptr)
        return true;
    return poller->waitForThreadToExit (timeoutMs);
}

bool BackendClient::startJob (int newMode)
{
    // Only signalled: the old poller may still be finishing while the new job begins.
    stopNotePollWithoutWaiting();

    // Nothing of the last job may be taken for this one's: a stems step that fails
    // early must not hand the old notes or poll the old stems job.
    stemsJobId.clear();
    for (auto& track : stemNotes)
        track.clear();

    // Set before the thread starts, since run() chooses its flow by it. The callers have already
    // made sure that no worker is reading these fields.
    mode = newMode;
    return startThread();
}

bool BackendClient::startCompose (juce::var newBlueprint)
{
    // Tested before any field is stored, because a running worker reads the blueprint and stem
    // index without a lock.
    if (isThreadRunning())
        return false;
    blueprint = std::move (newBlueprint);
    // -1 stands for all stems rather than one.
    stemIndex = -1;
    return startJob (Mode::compose);
}

bool BackendClient::startStemRegeneration (juce::var newBlueprint, int index)
{
    if (isThreadRunning())
        return false;
    blueprint = std::move (newBlueprint);
    stemIndex = index;
    return startJob (Mode::regenerateStem);
}

bool BackendClient::startRemix (const juce::String& prompt, const juce::String& newLyrics)
{
    if (isThreadRunning())
        return false;
    // A remix is sent as song id, prompt and lyrics, so a blueprint left from an earlier job is
    // not used.
    remixPrompt = prompt;
    lyrics = newLyrics;
    stemIndex = -1;
    return startJob (Mode::remix);
}

void BackendClient::cancel()
{
    // Told before the wait for the worker, so both wind down at the same time. stopThread waits
    // for the worker, so this must not be called from the worker itself.
    stopNotePollWithoutWaiting();
    stopThread (5000);
}

void BackendClient::signalStop()
{
    signalThreadShouldExit();
    notify();   // wakes a poll that waits between requests
    stopNotePollWithoutWaiting();
}

//==============================================================================
void BackendClient::run()
{
    // Read once per job, so that the start request and the result polls go to the same backend
    // even if the setting changes meanwhile.
    jobBaseAddress = dvk::backend::getBaseAddress();
    // Back to 0 so that a job failing early does not keep the length of the previous take.
    takeSeconds = 0.0;

    // Compose and remix share one flow; requestInstrumental tells them apart by the mode when it
    // builds the request.
    if (mode == Mode::regenerateStem)
        runStemRegeneration();
    else
        runCompose();
}

bool BackendClient::requestInstrumental (juce::AudioBuffer<float>& out, Owner::TakeReport& report)
{
    report = {};

    const auto token = dvk::session::loadSessionToken();
    if (token.isEmpty())
    {
        owner.reportGenerationFailure (signInText);
        return false;
    }

    if (jobBaseAddress.isEmpty())
    {
        const auto problem = dvk::backend::getBaseAddressProblem();
        owner.reportGenerationFailure (problem.isNotEmpty() ? problem : juce::String (unreachableText));
        return false;
    }

    juce::var reply;
    int startStatus = dvk::backend::HttpStatus::noAnswer;

    if (mode == Mode::remix)
    {
        owner.reportGenerationStage (Owner::GenerationStage::sending, "Sending your remix direction...");

        // The var made from this pointer holds a counted reference and frees the object with the
        // last one, so there is no delete here.
        auto* request = new juce::DynamicObject();
        request->setProperty ("songId", getSongId());
        request->setProperty ("prompt", remixPrompt);
        if (lyrics.isNotEmpty())
            request->setProperty ("lyrics", lyrics);

        reply = postJson (jobBaseAddress + "/api/remix", juce::var (request), &startStatus);
    }
    else
    {
        owner.reportGenerationStage (Owner::GenerationStage::sending, "Uploading blueprint...");

        // Copying a var that holds an object copies only the reference, so the properties set
        // below appear in blueprint too.
        auto body = blueprint;
        if (mode == Mode::regenerateStem)
        {
            if (auto* object = body.getDynamicObject())
            {
                // The index is clamped to the six names: -1 gives the first stem and 7 the last.
                // runStemRegeneration clamps the same way when it picks the delivered buffer.
                object->setProperty ("regenerateStem", dvk::getStemNames()[juce::jlimit (0, numStems - 1, stemIndex)]);
                // The take's song, so the new stem is composed on it and no other.
                if (auto id = getSongId(); id.isNotEmpty())
                    object->setProperty ("songId", id);
            }
        }

        reply = postJson (jobBaseAddress + "/api/compose", body, &startStatus);
    }

    if (threadShouldExit())
        return false;

    // Applied before the job id is looked at, so a reply that refuses the job can still update the
    // account.
    auto user = reply.getProperty ("user", {});
    if (dvk::backend::isJsonObject (user))
        owner.applyAccountJson (user, dvk::session::loadSessionToken());

    // The id alone decides whether the job was accepted; the HTTP status is used only to spot an
    // ended session.
    const auto jobId = dvk::backend::isJsonObject (reply) ? reply.getProperty ("jobId", {}).toString()
                                                          : juce::String();
    if (jobId.isEmpty())
    {
        // A reply with an "error" shows that text; no answer, or one without an error text, shows
        // the unreachable message.
        owner.reportGenerationFailure (errorTextOf (reply, unreachableText));
        if (startStatus == dvk::backend::HttpStatus::unauthorised)
            owner.refreshAccount();   // the account check signs out when the session has ended
        return false;
    }

    owner.reportGenerationStage (Owner::GenerationStage::composing, "Composing your song...");

    bool failed = false;
    auto result = pollJob (jobBaseAddress + "/api/result/", jobId, failed, true);
    // pollJob has already reported its failure, so reporting again here would show it twice.
    if (failed || threadShouldExit())
        return false;

    audioUrl = result.getProperty ("audioUrl", {}).toString();

    auto newSongId = result.getProperty ("songId", {}).toString();
    // When the result names no song the previous id stays, and a later remix still refers to that
    // song.
    if (newSongId.isNotEmpty())
        setSongId (newSongId);

    if (audioUrl.isEmpty())
    {
        owner.reportGenerationFailure (noAudioText);
        return false;
    }

    // The analysis is optional: without it the report keeps the defaults set at the top, 0 and -1.
    auto analysis = result.getProperty ("analysis", {});
    if (dvk::backend::isJsonObject (analysis))
    {
        report.swing = (int) analysis.getProperty ("swing", 0);
        report.energy = (int) analysis.getProperty ("energy", 0);

        // A tempo, key and scale it names are those the song was made in (a prompt's words
        // choose them on the server); names it does not know stay unknown.
        report.bpm = juce::jlimit (0, 999, (int) analysis.getProperty ("bpm", 0));
        // indexOf returns -1 for a name not in the list, which is also the report's value for
        // unknown.
        report.root = dvk::options::getKeyNames().indexOf (analysis.getProperty ("key", {}).toString());
        report.scale = dvk::options::getScaleNames().indexOf (analysis.getProperty ("scale", {}).toString());
    }

    owner.reportGenerationStage (Owner::GenerationStage::composing, "Downloading the instrumental...");

    double deliveredRate = 0.0;
    if (! downloadAudio (audioUrl, out, deliveredRate))
    {
        // A job with nothing to install must not stay "downloading" for ever.
        if (! threadShouldExit())
            owner.reportGenerationFailure (downloadFailedText);
        return false;
    }

    // The host may have changed its rate since the download was converted. Audio delivered at
    // 44100 Hz is brought to 48000 if that is the rate now.
    conformToProcessorRate (out, deliveredRate);
    // The samples are now at the processor's rate, so 1440000 of them at 48000 Hz give 30 seconds.
    // Without a rate the length stays 0.
    if (const auto rate = owner.getCurrentRate(); rate > 0.0)
        takeSeconds = out.getNumSamples() / rate;
    return true;
}

void BackendClient::runCompose()
{
    juce::AudioBuffer<float> instrumental;
    Owner::TakeReport report;

    // False covers both a reported failure and a silent stop; the second test catches a stop that
    // came just after the download.
    if (! requestInstrumental (instrumental, report) || threadShouldExit())
        return;

    // Handed over before the separation begins, so the take does not wait for its stems. The owner
    // may take the buffer's contents, so it is not used again below.
    owner.handleInstrumentalReady (instrumental, report);

    std::array<juce::AudioBuffer<float>, numStems> stems;
    const bool ok = requestStems (stems, -1);

    if (threadShouldExit())
        return;

    if (! ok)
    {
        // requestStems expects empty buffers, so they are cleared before the single retry.
        for (auto& stem : stems)
            stem.setSize (0, 0);

        requestStems (stems, -1);
        if (threadShouldExit())
            return;
    }

    // The retry's result is not tested: the owner is called with whatever arrived, even if all six
    // buffers are empty, so that the job reaches its end.
    owner.handleGenerationComplete (stems);

    if (! owner.applyJobNotes (stemNotes, *this))
        return;

    // The poller is needed only when the stems came without notes; with an empty stems job id it
    // does not start.
    if (! hasStemNotes())
        startNotePoll (stemsJobId, -1);
}

void BackendClient::runStemRegeneration()
{
    juce::AudioBuffer<float> instrumental;
    Owner::TakeReport report;

    if (! requestInstrumental (instrumental, report) || threadShouldExit())
        return;

    owner.reportGenerationStage (Owner::GenerationStage::separating, "Separating stems...");

    std::array<juce::AudioBuffer<float>, numStems> stems;
    // The result is not needed, as the buffer itself shows below whether the stem arrived.
    requestStems (stems, stemIndex);

    if (threadShouldExit())
        return;

    auto& delivered = stems[(size_t) juce::jlimit (0, numStems - 1, stemIndex)];
    juce::AudioBuffer<float> stem;
    // If the separated stem did not come, the whole new instrumental takes its place. It is still
    // intact, because this flow does not hand it to the owner earlier.
    if (delivered.getNumSamples() > 0)
        std::swap (stem, delivered);
    else
        std::swap (stem, instrumental);

    owner.handleStemRegenerated (stemIndex, stem);

    if (! owner.applyJobNotes (stemNotes, *this))
        return;

    if (! hasStemNotes())
        startNotePoll (stemsJobId, stemIndex);
}

//==============================================================================
dvk::backend::HttpRequest BackendClient::makePollRequest (const juce::String& url, juce::Thread* cancelWith)
{
    dvk::backend::HttpRequest request;
    request.url = url;
    request.timeoutMs = pollTimeoutMs;
    request.headers = getAuthHeader();
    // With a token in the headers, a redirect to another origin must not be followed, or the token
    // would go along to that host.
    request.sameOriginRedirectsOnly = request.headers.isNotEmpty();
    // The thread is a parameter so that a poll can be tied to the worker or to another thread,
    // whichever makes the request.
    request.cancelWith = cancelWith;
    return request;
}

juce::String BackendClient::getAuthHeader()
{
    return dvk::backend::makeAuthorizationLine (dvk::session::loadSessionToken());
}

juce::var BackendClient::postJson (const juce::String& url, const juce::var& body, int* statusCode)
{
    auto text = juce::JSON::toString (body);

    dvk::backend::HttpRequest request;
    request.url = url;
    request.post = true;
    // The byte count leaves out the terminating zero, so the body holds the JSON text alone.
    request.body.append (text.toRawUTF8(), text.getNumBytesAsUTF8());
    request.timeoutMs = jobStartTimeoutMs;

    juce::StringArray lines { "Content-Type: application/json",
                              "X-Plugin-Version: " + dvk::backend::getProgramVersion() };
    auto auth = getAuthHeader();
    if (auth.isNotEmpty())
        lines.add (auth);
    request.headers = dvk::backend::joinHeaderLines (lines);
    request.sameOriginRedirectsOnly = auth.isNotEmpty();

    auto reply = dvk::backend::performRequest (request);
    // Stored before the early return, so the caller learns the status even when nothing answered.
    if (statusCode != nullptr)
        *statusCode = reply.statusCode;
    if (! reply.opened)
        return {};
    // Replies with an error status are parsed too, which lets the caller read their "error" text.
    // Text that is not JSON gives a void value.
    return juce::JSON::parse (reply.body);
}

juce::var BackendClient::pollJob (const juce::String& baseUrl, const juce::String& jobId,
                                  bool& failed, bool reportErrors)
{
    failed = false;

    // The id comes from the server and becomes part of a URL, so it is turned into a path segment
    // before use.
    const auto segment = dvk::backend::makeJobPathSegment (jobId);
    if (segment.isEmpty())
    {
        // An id that cannot name a job never finishes: the same end as a job that never
        // answers, without the wait.
        if (reportErrors && ! threadShouldExit())
            owner.reportGenerationFailure (failedText);
        failed = true;
        return {};
    }

    const auto url = baseUrl + segment;
    // At least 1 ms: with an interval of 0 the waited total would never grow, and a negative wait
    // would last until notified.
    const int interval = juce::jmax (1, timing.pollIntervalMs);
    // Counts the waits only, not the time spent in requests. With 800 and 360000 ms, 450 waits
    // reach the limit exactly and the 451st passes it, so the real time can be longer.
    int waited = 0;

    for (;;)
    {
        if (threadShouldExit())
        {
            failed = true;
            return {};
        }

        auto reply = dvk::backend::performRequest (makePollRequest (url, this));
        // A poll that gets no answer is not a failure: the loop waits and asks again, so a short
        // network drop does not end the job.
        if (reply.opened && ! threadShouldExit())
        {
            auto json = juce::JSON::parse (reply.body);
            auto status = json.getProperty ("status", {}).toString();

            if (status == "done")
                return json;

            // Only "done" and "error" end the polling; any other status, or a reply without one,
            // counts as still running.
            if (status == "error")
            {
                if (reportErrors)
                    owner.reportGenerationFailure (errorTextOf (json, failedText));
                if (reply.statusCode == dvk::backend::HttpStatus::unauthorised)
                    owner.refreshAccount();   // the account check signs out when the session has ended
                failed = true;
                return {};
            }
        }

        // Waits on the thread's event, so a stop request ends the wait at once.
        wait (interval);
        waited += interval;

        if (waited > timing.pollGiveUpMs)
        {
            if (reportErrors && ! threadShouldExit())
                owner.reportGenerationFailure (timedOutText);
            failed = true;
            return {};
        }
    }
}

bool BackendClient::launchBackgroundJob (const juce::String& threadName, std::function<void()> job)
{
    return backgroundJobs.launch (threadName, std::move (job));
}

bool BackendClient::stopBackgroundJobs (int timeoutMs)
{
    return backgroundJobs.stopAll (timeoutMs);
}

juce::String BackendClient::getSongId() const
{
    // The returned copy is made before the lock is released, so a caller never sees a
    // half-replaced id.
    const juce::ScopedLock sl (songIdLock);
    return songId;
}

void BackendClient::setSongId (const juce::String& newId)
{
    const juce::ScopedLock sl (songIdLock);
    songId = newId;
}
