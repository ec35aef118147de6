#include "backend/BackendClient.h"
#include "processor/DravikAudioProcessor.h"

BackendClient::BackendClient (DravikAudioProcessor& o)
    : juce::Thread ("DravikBackend"), owner (o)
{
}

BackendClient::~BackendClient()
{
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
}

void BackendClient::run()
{
    // The generation protocol is not wired up yet: every job ends as a failure, never as
    // a success.
    if (! threadShouldExit())
        owner.failGeneration ("Generation failed.");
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
