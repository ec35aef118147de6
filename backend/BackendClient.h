#pragma once

#include <juce_core/juce_core.h>
#include <juce_audio_basics/juce_audio_basics.h>

#include "backend/BackgroundJobs.h"

#include <array>
#include <functional>
#include <memory>

class DravikAudioProcessor;

/** The generation worker: one job at a time against the backend (compose, remix, or the
    regeneration of one stem), reporting into its owner processor. */
class BackendClient : public juce::Thread
{
public:
    explicit BackendClient (DravikAudioProcessor& owner);
    ~BackendClient() override;

    void startCompose (juce::var blueprint);
    void startStemRegeneration (juce::var blueprint, int stemIndex);
    void startRemix (const juce::String& prompt, const juce::String& lyrics);

    /** Tells the note poller to stop without waiting, then stops the worker (5000 ms). */
    void cancel();

    /** Tells the worker and the note poller to stop, without waiting. */
    void signalStop();

    void run() override;

    bool hasStemNotes() const;
    void startNotePoll (const juce::String& jobId, int stemIndex);

    //==============================================================================
    // The request layer of the generation requests.

    /** "Authorization: Bearer " + the stored session token, read afresh from the session
        file, or empty when no token is stored. */
    static juce::String getAuthHeader();

    /** Sends body as a JSON POST (Content-Type, X-Plugin-Version and, when a token is
        stored, Authorization; connection time-out 180000 ms) and returns the parsed
        reply, whatever its status, or a void value when no reply could be read. A stop
        request of the calling thread cancels the request in flight. */
    static juce::var postJson (const juce::String& url, const juce::var& body);

    /** Polls baseUrl + jobId every 800 ms until its "status" is "done" (returns the
        reply) or "error", or until more than 360000 ms have been waited (failed is true
        then; with reportErrors the failure goes to the processor's failGeneration). Stops
        at once, silently, when this worker is told to stop. */
    juce::var pollJob (const juce::String& baseUrl, const juce::String& jobId, bool& failed, bool reportErrors);

    static constexpr int jobStartTimeoutMs = 180000;
    static constexpr int pollTimeoutMs = 15000;
    static constexpr int pollIntervalMs = 800;
    static constexpr int pollGiveUpMs = 360000;

    //==============================================================================
    /** Runs a short account or update job on a thread of its own, owned here so that none
        outlives the processor; the destructor stops and joins them first. */
    bool launchBackgroundJob (const juce::String& threadName, std::function<void()> job);

    /** Stops the account and update jobs, cancelling their requests, and waits for them. */
    bool stopBackgroundJobs (int timeoutMs);

    /** The account and update jobs still running. */
    int getNumBackgroundJobsRunning() const   { return backgroundJobs.getNumRunning(); }

    /** The backend's id of the last generated song; replaced as a whole. */
    juce::String getSongId() const;
    void setSongId (const juce::String& newId);

    /** The note poller: polls a stems job until its notes arrive. */
    class NotePoll : public juce::Thread
    {
    public:
        NotePoll (BackendClient& client, const juce::String& jobId, int stemIndex);
        ~NotePoll() override;
        void run() override;

    private:
        BackendClient& client;
        juce::String jobId;
        int stemIndex;
    };

    DravikAudioProcessor& owner;

    int mode = 0;                    // 0 compose, 1 regenerate one stem, 2 remix
    juce::var blueprint;
    juce::String audioUrl;
    juce::String remixPrompt;
    juce::String lyrics;
    juce::String stemsJobId;
    int stemIndex = -1;
    std::array<juce::MidiMessageSequence, 6> stemNotes;
    std::unique_ptr<NotePoll> notePoll;

private:
    void startJob (int newMode);
    void stopNotePollWithoutWaiting();

    mutable juce::CriticalSection songIdLock;
    juce::String songId;

    dvk::backend::BackgroundJobs backgroundJobs;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (BackendClient)
};
