#pragma once

#include "server/compose/Composer.h"
#include "server/jobs/SongStore.h"

#include <juce_core/juce_core.h>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <thread>

namespace dvk::server
{
    /** The generation jobs of the service: compose, remix and one-stem regeneration run on
        a small pool of worker threads; stem separation hands out the stems the composer
        already rendered. Songs and their audio files live in a folder of their own and
        expire with their jobs; what it takes to compose a song again is kept longer, on disk
        (SongStore), so a regeneration or a remix of a song works after its audio has gone and
        after a restart. Every public function answers at once (it only takes a short lock),
        from any thread. */
    class GenerationService
    {
    public:
        struct Settings
        {
            juce::File audioFolder;            // emptied at start and when the service ends
            juce::File songFolder;             // the kept songs (default: "songs" beside the audio folder)
            int maxStoredSongs = 2000;         // songs kept for regeneration at most; the oldest go first
            int workers = 2;                   // songs composed at the same time
            int maxWaiting = 8;                // jobs queued behind them, over all accounts
            int maxPendingPerAccount = 2;      // unfinished jobs one account may have
            int lateNotePolls = 0;             // finished stems polls answered without "notes"
            juce::int64 lifetimeMs = 2 * 60 * 60 * 1000;   // a finished job's data is kept this long
            int maxSongs = 24;                 // songs kept at most; the oldest go first
            juce::int64 maxAudioBytes = (juce::int64) 4 << 30;   // audio kept at most, over all songs
            int maxJobs = 5000;                // finished jobs remembered at most; the oldest go first
        };

        explicit GenerationService (Settings settings);
        ~GenerationService();

        /** A refusal: the HTTP status and the text. */
        struct Refusal { int status = 400; juce::String error; };

        /** Queues a compose job (regenerateStem -1) or a one-stem regeneration of the
            account's song baseSongId (empty: its latest song); the job id, or nothing with the
            refusal filled in. */
        std::optional<juce::String> startCompose (juce::int64 account, const compose::SongRequest& request,
                                                  std::optional<juce::uint32> seed, int regenerateStem,
                                                  const juce::String& baseSongId, Refusal& refusal);

        /** Queues a remix of one of the account's songs. */
        std::optional<juce::String> startRemix (juce::int64 account, const juce::String& songId,
                                                const juce::String& instruction, const juce::String& lyrics,
                                                Refusal& refusal);

        /** A stems job for the song whose audio link is given: all stems, or one (0..5). */
        std::optional<juce::String> startStems (juce::int64 account, const juce::String& audioUrl, int stemIndex,
                                                Refusal& refusal);

        /** The reply of a result or stems poll; links are formed with the base address. */
        juce::var pollResult (juce::int64 account, const juce::String& jobId, const juce::String& baseAddress, int& status);
        juce::var pollStems (juce::int64 account, const juce::String& jobId, const juce::String& baseAddress, int& status);

        /** The file behind an audio link's token, while its song is kept. */
        std::optional<juce::File> findAudio (const juce::String& token);

        /** Drops what has expired (also done on every start and by a timer). */
        void removeExpired();

        int countSongs();

    private:
        enum class JobKind { song, stems };
        enum class JobStatus { pending, done, error };

        struct Song
        {
            juce::int64 account = 0;
            compose::SongRequest request;
            juce::uint32 seed = 0;
            compose::StemSeeds stemSeeds {};
            std::optional<float> gainDb;       // the level of the song it regenerates, kept
            juce::File folder;
            bool finished = false;
            juce::int64 finishedAt = 0;
            juce::int64 audioBytes = 0;
            juce::String mixToken;
            std::array<juce::String, compose::numStems> stemTokens;
            juce::var notes, analysis;
            juce::String summary;
        };

        struct Job
        {
            JobKind kind = JobKind::song;
            juce::int64 account = 0;
            JobStatus status = JobStatus::pending;
            juce::String error;
            juce::String songId;
            int stemIndex = -1;
            juce::int64 createdAt = 0, finishedAt = 0;
            int donePolls = 0;
        };

        std::optional<juce::String> queueSong (juce::int64 account, Song song, const juce::String& note, Refusal& refusal);
        void runSong (const juce::String& jobId, const juce::String& songId, const juce::String& note);
        void workerLoop();
        void removeSongLocked (const juce::String& songId);
        void limitJobsLocked();
        int countPendingLocked (juce::int64 account) const;
        juce::String makeLink (const juce::String& baseAddress, const juce::String& token) const;

        Settings settings;
        SongStore store;
        std::mutex lock;
        std::condition_variable wake;
        std::deque<std::function<void()>> waiting;
        std::map<juce::String, Job> jobs;
        std::map<juce::String, Song> songs;
        std::map<juce::String, juce::String> tokens;           // audio token -> song id
        std::map<juce::int64, juce::String> latestSong;        // account -> its last finished song
        std::vector<std::thread> workers;
        std::atomic<bool> stopping { false };
        int running = 0;

        JUCE_DECLARE_NON_COPYABLE (GenerationService)
    };
}
