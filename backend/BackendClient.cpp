#include "backend/BackendClient.h"
#include "backend/BackendRequests.h"
#include "backend/SessionFile.h"
#include "processor/DravikAudioProcessor.h"

BackendClient::BackendClient (DravikAudioProcessor& o)
    : juce::Thread ("DravikBackend"), owner (o)
{
}

BackendClient::~BackendClient()
{
    // The account and update jobs write into the processor: they end first.
    backgroundJobs.stopAll (4000);

    if (notePoll != nullptr)
        notePoll->stopThread (4000);
    stopThread (8000);
    notePoll.reset();
}

void BackendClient::stopNotePollWithoutWaiting()
{
    if (notePoll != nullptr)
        notePoll->signalThreadShouldExit();
}

void BackendClient::startJob (int newMode)
{
    stopNotePollWithoutWaiting();
    mode = newMode;
    startThread();
}

void BackendClient::startCompose (juce::var newBlueprint)
{
    if (isThreadRunning())
        return;
    blueprint = std::move (newBlueprint);
    stemIndex = -1;
    startJob (0);
}

void BackendClient::startStemRegeneration (juce::var newBlueprint, int index)
{
    if (isThreadRunning())
        return;
    blueprint = std::move (newBlueprint);
    stemIndex = index;
    startJob (1);
}

void BackendClient::startRemix (const juce::String& prompt, const juce::String& newLyrics)
{
    if (isThreadRunning())
        return;
    remixPrompt = prompt;
    lyrics = newLyrics;
    stemIndex = -1;
    startJob (2);
}

void BackendClient::cancel()
{
    stopNotePollWithoutWaiting();
    stopThread (5000);
}

void BackendClient::signalStop()
{
    stopNotePollWithoutWaiting();
    signalThreadShouldExit();
    notify();   // wakes a poll that waits between requests
}

void BackendClient::run()
{
    // The generation protocol is not wired up yet: every job ends as a failure, never as
    // a success.
    if (! threadShouldExit())
        owner.failGeneration ("Generation failed.");
}

//==============================================================================
juce::String BackendClient::getAuthHeader()
{
    return dvk::backend::makeAuthorizationLine (dvk::session::loadSessionToken());
}

juce::var BackendClient::postJson (const juce::String& url, const juce::var& body)
{
    auto text = juce::JSON::toString (body);

    dvk::backend::HttpRequest request;
    request.url = url;
    request.post = true;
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
    if (! reply.opened)
        return {};
    return juce::JSON::parse (reply.body);
}

juce::var BackendClient::pollJob (const juce::String& baseUrl, const juce::String& jobId,
                                  bool& failed, bool reportErrors)
{
    failed = false;
    const auto url = baseUrl + jobId;
    int waited = 0;

    for (;;)
    {
        if (threadShouldExit())
        {
            failed = true;
            return {};
        }

        dvk::backend::HttpRequest request;
        request.url = url;
        request.timeoutMs = pollTimeoutMs;
        request.headers = getAuthHeader();
        request.sameOriginRedirectsOnly = request.headers.isNotEmpty();
        request.cancelWith = this;

        auto reply = dvk::backend::performRequest (request);
        if (reply.opened && ! threadShouldExit())
        {
            auto json = juce::JSON::parse (reply.body);
            auto status = json.getProperty ("status", {}).toString();

            if (status == "done")
                return json;

            if (status == "error")
            {
                if (reportErrors)
                {
                    auto* object = json.getDynamicObject();
                    owner.failGeneration (object != nullptr && object->hasProperty ("error")
                                              ? json.getProperty ("error", {}).toString()
                                              : juce::String ("Generation failed."));
                }
                failed = true;
                return {};
            }
        }

        // Waits on the thread's event, so a stop request ends the wait at once.
        wait (pollIntervalMs);
        waited += pollIntervalMs;

        if (waited > pollGiveUpMs)
        {
            if (reportErrors && ! threadShouldExit())
                owner.failGeneration ("Generation timed out.");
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

bool BackendClient::hasStemNotes() const
{
    for (auto& track : stemNotes)
        if (track.getNumEvents() > 0)
            return true;
    return false;
}

void BackendClient::startNotePoll (const juce::String& jobId, int index)
{
    if (jobId.isEmpty())
        return;

    if (notePoll != nullptr)
        notePoll->stopThread (2000);

    notePoll = std::make_unique<NotePoll> (*this, jobId, index);
    notePoll->startThread();
}

juce::String BackendClient::getSongId() const
{
    const juce::ScopedLock sl (songIdLock);
    return songId;
}

void BackendClient::setSongId (const juce::String& newId)
{
    const juce::ScopedLock sl (songIdLock);
    songId = newId;
}

BackendClient::NotePoll::NotePoll (BackendClient& c, const juce::String& id, int index)
    : juce::Thread ("DravikNotes"), client (c), jobId (id), stemIndex (index)
{
}

BackendClient::NotePoll::~NotePoll()
{
    stopThread (4000);
}

void BackendClient::NotePoll::run()
{
    // Polling for notes comes with the generation protocol; until then there is nothing
    // to wait for.
}
