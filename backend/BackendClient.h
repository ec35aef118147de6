#pragma once

#include <juce_core/juce_core.h>
#include <juce_audio_basics/juce_audio_basics.h>

#include "backend/BackgroundJobs.h"
#include "backend/BackendRequests.h"

#include <array>
#include <functional>
#include <memory>

/** The generation worker: one job at a time against the backend (compose, remix, or the
    regeneration of one stem), reporting into its owner (the processor) through Owner.

    A job uploads its request, polls until the instrumental is rendered, downloads it and
    hands it to the processor, then has the backend separate the stems, downloads them in
    parallel and hands them over with their notes. Every wait is abortable: a stop request
    cancels the request or download in flight and ends every wait at once, so the stops
    of the processor end well within their time-outs. */
class BackendClient : public juce::Thread
{
public:
    static constexpr int numStems = 6;

    /** What the worker reports into and asks of whoever owns it. All calls come from the
        worker thread, the note poller's thread (applyGeneratedNotes) or the account jobs;
        an implementation takes its own locks. */
    class Owner
    {
    public:
        virtual ~Owner() = default;

        /** The stages of reportGenerationStage and of the owner's generation stage: idle,
            the three stages of a running job, its end. */
        struct GenerationStage
        {
            static constexpr int idle = 0, sending = 1, composing = 2, separating = 3, complete = 4, failed = 5;
        };

        /** The rate downloaded audio is brought to (the processor's current rate; 0 or
            less before it has one). */
        virtual double getCurrentRate() const = 0;

        /** The job's progress: a stage with its text, a failure's text, the separation's
            note for the user. */
        virtual void reportGenerationStage (int stage, const juce::String& text) = 0;
        virtual void reportGenerationFailure (const juce::String& text) = 0;
        virtual void setStemsNote (const juce::String& text) = 0;

        /** An account ("user" object) that came with a job's start, with the token it was
            sent with; and the account check after a start or poll answered 401. */
        virtual void applyAccountJson (const juce::var& user, const juce::String& token) = 0;
        virtual void refreshAccount() = 0;

        /** What the result of a compose or remix says of its take: swing and energy in
            percent, the tempo, the key (0 = C) and the scale (an index of the scale names);
            0, or -1 for key and scale, where it says nothing. */
        struct TakeReport
        {
            int swing = 0, energy = 0, bpm = 0, root = -1, scale = -1;
        };

        /** What a job delivers; the buffers may be taken over. */
        virtual void handleInstrumentalReady (juce::AudioBuffer<float>& instrumental, const TakeReport& report) = 0;
        virtual void handleGenerationComplete (std::array<juce::AudioBuffer<float>, numStems>& stemAudio) = 0;
        virtual void handleStemRegenerated (int stem, juce::AudioBuffer<float>& audio) = 0;

        /** The notes that came with the stems; false when the job is no longer wanted (the
            worker then ends it). */
        virtual bool applyJobNotes (const std::array<juce::MidiMessageSequence, numStems>& notes, juce::Thread& worker) = 0;

        /** Notes the note poller fetched later. */
        virtual void applyGeneratedNotes (const std::array<juce::MidiMessageSequence, numStems>& notes) = 0;
    };

    /** The kinds of job (mode). */
    struct Mode
    {
        static constexpr int compose = 0, regenerateStem = 1, remix = 2;
    };

    explicit BackendClient (Owner& owner);
    ~BackendClient() override;

    /** Start a job. Each is ignored (and returns false) while the thread still runs;
        otherwise it tells the note poller to stop, clears the last job's stems job id and
        notes, stores its fields and starts the thread. False also when the thread could
        not be started. */
    bool startCompose (juce::var blueprint);
    bool startStemRegeneration (juce::var blueprint, int stemIndex);
    bool startRemix (const juce::String& prompt, const juce::String& lyrics);

    /** Tells the note poller to stop without waiting, then stops the worker (5000 ms). */
    void cancel();

    /** Tells the worker and the note poller to stop, without waiting. */
    void signalStop();

    void run() override;

    //==============================================================================
    // The job flows (worker thread).

    /** Uploads the job, polls its result and downloads the instrumental into out at the
        processor's rate; the report comes from the result's analysis (what it does not
        say stays unknown). False when the job failed (reported) or was stopped (not
        reported). */
    bool requestInstrumental (juce::AudioBuffer<float>& out, Owner::TakeReport& report);

    void runCompose();
    void runStemRegeneration();

    //==============================================================================
    // Stem separation and downloads (StemDownloads.cpp).

    /** Asks for the stems of the last instrumental (all for -1, else one), downloads them
        in parallel into the six buffers (passed empty) and fills the note tracks. True
        when at least one stem arrived. */
    bool requestStems (std::array<juce::AudioBuffer<float>, numStems>& stems, int stemIndex);

    /** Downloads an audio file (http or https only; a status other than 2xx, an empty,
        truncated or unreadable file fail), decodes it and resamples it to the processor's
        current rate. Gives up at once when this worker is told to stop. */
    bool downloadAudio (const juce::String& url, juce::AudioBuffer<float>& out);

    /** The same, telling the rate the audio was brought to. */
    bool downloadAudio (const juce::String& url, juce::AudioBuffer<float>& out, double& deliveredRate);

    /** Brings audio delivered at one rate to the processor's current rate (the host may
        have prepared a new one while the job ran). */
    void conformToProcessorRate (juce::AudioBuffer<float>& audio, double deliveredRate) const;

    //==============================================================================
    // Stem notes and the note poller (StemNotes.cpp).

    /** Clears all six tracks, then fills those asked for (all for a negative index) from
        a "notes" object. Notes that start before 0 or end more than a second after the
        take (takeSeconds long) are dropped. */
    static void parseStemNotes (const juce::var& notes, std::array<juce::MidiMessageSequence, numStems>& tracks,
                                int stemIndex, double takeSeconds);

    /** Adds an acoustic-guitar part into the Guitar stem (or makes it the stem when the
        stem came empty); true when the part counted as a stem of its own. The stem grows
        to the part's length and channels; a mono stem keeps its sound on every channel. */
    static bool mergeExtraGuitar (juce::AudioBuffer<float>& guitar, const juce::AudioBuffer<float>& extra);

    bool hasStemNotes() const;

    /** Replaces the note poller by a new one for the stems job (nothing for an empty id,
        nor once this worker has been told to stop). */
    void startNotePoll (const juce::String& jobId, int stemIndex);

    /** Stops the note poller, waiting at most timeoutMs; true when none runs afterwards. */
    bool stopNotePoll (int timeoutMs);

    //==============================================================================
    // The request layer of the generation requests.

    /** "Authorization: Bearer " + the stored session token, read afresh from the session
        file, or empty when no token is stored. */
    static juce::String getAuthHeader();

    /** A job poll (GET, the Authorization line only, the poll time-out) that the given
        thread can cancel. */
    static dvk::backend::HttpRequest makePollRequest (const juce::String& url, juce::Thread* cancelWith);

    /** Sends body as a JSON POST (Content-Type, X-Plugin-Version and, when a token is
        stored, Authorization; connection time-out 180000 ms) and returns the parsed
        reply, whatever its status (stored in *statusCode when given, 0 when nothing
        answered), or a void value when no reply could be read. A stop request of the
        calling thread cancels the request in flight. */
    static juce::var postJson (const juce::String& url, const juce::var& body, int* statusCode = nullptr);

    /** Polls baseUrl + jobId (the id escaped for a URL path) every poll interval until
        its "status" is "done" (returns the reply) or "error", or until more than the
        give-up time has been waited (failed is true then; with reportErrors the failure
        goes to the processor, unless the generation was cancelled). Stops at once,
        silently, when this worker is told to stop. */
    juce::var pollJob (const juce::String& baseUrl, const juce::String& jobId, bool& failed, bool reportErrors);

    static constexpr int jobStartTimeoutMs = 180000;
    static constexpr int pollTimeoutMs = 15000;
    static constexpr int pollIntervalMs = 800;
    static constexpr int pollGiveUpMs = 360000;
    static constexpr int downloadTimeoutMs = 180000;
    static constexpr int notePollIntervalMs = 2000;
    static constexpr int notePollGiveUpMs = 90000;

    /** The waits of the polls. The defaults are the protocol's; tests shorten them. */
    struct Timing
    {
        int pollIntervalMs = BackendClient::pollIntervalMs;
        int pollGiveUpMs = BackendClient::pollGiveUpMs;
        int notePollIntervalMs = BackendClient::notePollIntervalMs;
        int notePollGiveUpMs = BackendClient::notePollGiveUpMs;
    };

    Timing timing;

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
        juce::String baseAddress;        // the job's, taken when the poller is made
        double takeSeconds;
        int intervalMs, giveUpMs;
    };

    Owner& owner;

    int mode = Mode::compose;   // the kind of the job last started
    juce::var blueprint;
    juce::String audioUrl;
    juce::String remixPrompt;
    juce::String lyrics;
    juce::String stemsJobId;
    int stemIndex = -1;
    std::array<juce::MidiMessageSequence, numStems> stemNotes;

    /** The running or last note poller. Replaced by the worker thread and signalled by
        the stop operations, both under notePollLock; read it without the lock only
        while the worker is not running. Shared, so that a thread waiting for a poller
        keeps it alive while the worker replaces it. */
    std::shared_ptr<NotePoll> notePoll;
    juce::CriticalSection notePollLock;

    /** The base address of the running job, read when it starts (worker thread). */
    juce::String jobBaseAddress;

    /** The length of the running job's instrumental, once it has arrived (worker thread):
        its notes must lie within it. */
    double takeSeconds = 0.0;

private:
    bool startJob (int newMode);
    void stopNotePollWithoutWaiting();

    mutable juce::CriticalSection songIdLock;
    juce::String songId;

    dvk::backend::BackgroundJobs backgroundJobs;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (BackendClient)
};
