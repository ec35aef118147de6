// The notes each stem plays, as the backend sends them with the stems, and the note
// poller that waits for notes that come later than the audio.

#include "backend/BackendClient.h"
#include "backend/BackendRequests.h"
#include "backend/JobPath.h"

namespace
{
    const char* const stemKeys[] = { "drums", "bass", "piano", "guitar", "melodic", "vocals" };
}

void BackendClient::parseStemNotes (const juce::var& notes, std::array<juce::MidiMessageSequence, numStems>& tracks,
                                    int index, double takeSeconds)
{
    // Notes outside the take (a second of release allowed at its end) are dropped.
    const double latestEnd = takeSeconds + 1.0;

    for (int i = 0; i < numStems; ++i)
    {
        auto& track = tracks[(size_t) i];
        track.clear();

        if ((index >= 0 && i != index) || ! dvk::backend::isJsonObject (notes))
            continue;

        const auto* list = notes.getProperty (stemKeys[i], {}).getArray();
        if (list == nullptr)
            continue;

        for (const auto& note : *list)
        {
            const auto* entries = note.getArray();
            if (entries == nullptr || entries->size() < 4)
                continue;

            const double start = (double) entries->getReference (0);
            const double end = (double) entries->getReference (1);
            const int pitch = (int) entries->getReference (2);
            const int velocity = juce::jlimit (1, 127, (int) entries->getReference (3));

            if (! (start < end) || start < 0.0 || ! (end <= latestEnd) || pitch < 0 || pitch > 127)
                continue;

            track.addEvent (juce::MidiMessage::noteOn (1, pitch, (juce::uint8) velocity), start);
            track.addEvent (juce::MidiMessage::noteOff (1, pitch, (juce::uint8) 0), end);
        }

        track.updateMatchedPairs();
    }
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

    std::shared_ptr<NotePoll> previous;
    {
        const juce::ScopedLock sl (notePollLock);
        previous = std::move (notePoll);
        if (previous != nullptr)
        {
            previous->signalThreadShouldExit();
            previous->notify();
        }
    }

    // Outside the lock: the old poller takes it to hand over its notes.
    if (previous != nullptr)
        previous->stopThread (2000);
    previous.reset();

    const juce::ScopedLock sl (notePollLock);

    // A stop that came before this point must not be followed by a new poller; one that
    // comes after finds the new poller under the lock and stops it.
    if (threadShouldExit())
        return;

    notePoll = std::make_shared<NotePoll> (*this, jobId, index);
    notePoll->startThread();
}

//==============================================================================
BackendClient::NotePoll::NotePoll (BackendClient& c, const juce::String& id, int index)
    : juce::Thread ("DravikNotes"), client (c), jobId (id), stemIndex (index),
      baseAddress (c.jobBaseAddress),
      takeSeconds (c.takeSeconds),
      intervalMs (juce::jmax (1, c.timing.notePollIntervalMs)),
      giveUpMs (c.timing.notePollGiveUpMs)
{
}

BackendClient::NotePoll::~NotePoll()
{
    stopThread (4000);
}

void BackendClient::NotePoll::run()
{
    const auto segment = dvk::backend::makeJobPathSegment (jobId);
    if (segment.isEmpty())
        return;

    const auto url = baseAddress + "/api/stems/" + segment;
    int waited = 0;

    while (! threadShouldExit())
    {
        auto reply = dvk::backend::performRequest (makePollRequest (url, this));
        if (reply.opened && ! threadShouldExit())
        {
            auto json = juce::JSON::parse (reply.body);
            if (json.getProperty ("status", {}).toString() == "error")
                return;

            std::array<juce::MidiMessageSequence, numStems> tracks;
            parseStemNotes (json.getProperty ("notes", {}), tracks, stemIndex, takeSeconds);

            bool any = false;
            for (auto& track : tracks)
                any = any || track.getNumEvents() > 0;

            if (any)
            {
                // Checked under the lock the stop operations signal under, so that the
                // notes of a job that was stopped meanwhile never land.
                const juce::ScopedLock sl (client.notePollLock);
                if (! threadShouldExit())
                    client.owner.applyGeneratedNotes (tracks);
                return;
            }
        }

        wait (intervalMs);
        waited += intervalMs;
        if (waited > giveUpMs)
            return;
    }
}
