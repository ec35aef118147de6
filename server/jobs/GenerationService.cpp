/*
 * Turns requests for songs into queued jobs, composes them on worker threads and answers polls
 * about them. startCompose() and startRemix() build a Song and pass it to queueSong(), which
 * stores it with a pending job; a worker then calls runSong(), which composes without the lock and
 * publishes links and status under it. startStems() adds a job that is finished from the start, as
 * its audio already exists. One mutex guards the maps of jobs, songs, tokens and latest songs, and
 * methods ending in Locked expect the caller to hold it. The store keeps the recipes from which
 * later takes and remixes start, apart from the audio, which is removed by age, count and size.
 */
#include "server/jobs/GenerationService.h"
#include "server/Credentials.h"
#include "server/compose/Remix.h"
#include "server/jobs/JobFailureText.h"
#include "model/options/Options.h"

#include <sodium.h>

namespace dvk::server
{
namespace
{
    juce::int64 now()   { return juce::Time::currentTimeMillis(); }

    juce::String newId()
    {
        auto token = makeToken();
        return juce::String (token);
    }

    juce::var makeObject()   { return juce::var (new juce::DynamicObject()); }

    juce::var errorReply (const juce::String& text)
    {
        auto reply = makeObject();
        reply.getDynamicObject()->setProperty ("status", "error");
        reply.getDynamicObject()->setProperty ("error", text);
        return reply;
    }

    const char* const unknownJobText = "This job is not known to the server (it may have expired). Please compose again.";
    const char* const busyText = "The backend is busy composing other songs. Please try again in a minute.";
    const char* const failedText = "The song could not be made on the server. Please try again.";
    const char* const goneTakeText = "That take is no longer on the server; compose again to regenerate its stems.";

    juce::File getSongFolder (const GenerationService::Settings& s)
    {
        // A default File means no folder was set. The fallback lies beside the audio folder, not
        // in it, because that one is deleted at start and at the end.
        return s.songFolder != juce::File() ? s.songFolder : s.audioFolder.getSiblingFile ("songs");
    }

    /** The choices of a blueprint that belong to one stem, copied into a song. */
    void takeStemChoices (compose::SongRequest& song, const compose::SongRequest& from, int stem)
    {
        // Drum entry 4 travels with stem 1 and not with stem 0, which is why the first list skips
        // it. The rest of the song keeps its own choices.
        switch (stem)
        {
            case 0: for (int c : { 0, 1, 2, 3, 5, 6, 7, 8 }) song.drums[(size_t) c] = from.drums[(size_t) c]; break;
            case 1: song.sounds[2] = from.sounds[2]; song.drums[4] = from.drums[4]; break;
            case 2: song.sounds[0] = from.sounds[0]; song.sounds[10] = from.sounds[10]; break;
            case 3: song.sounds[1] = from.sounds[1]; break;
            case 4: for (int f = 3; f <= 9; ++f) song.sounds[(size_t) f] = from.sounds[(size_t) f]; break;
            case 5: song.lyrics = from.lyrics; song.voiceGender = from.voiceGender; break;
            default: break;
        }
        // The level is set to full rather than copied from either request. The index must lie
        // within the stems, which startCompose() checks before calling.
        song.stemLevels[(size_t) stem] = 1.0f;
    }
}

// The store is built from the settings member, not from the parameter, which has been moved from
// by then; this relies on settings being declared before store.
GenerationService::GenerationService (Settings s)
    : settings (std::move (s)), store (getSongFolder (settings), settings.maxStoredSongs)
{
    initialiseCrypto();   // ids, links and seeds come from libsodium's generator
    // The song and token maps start empty, so audio left from an earlier run could not be reached
    // by a link.
    settings.audioFolder.deleteRecursively();
    settings.audioFolder.createDirectory();

    // At least one worker is started even when the setting is zero, or queued jobs would stay
    // pending for good. They start last, once the folders are ready.
    for (int i = 0; i < juce::jmax (1, settings.workers); ++i)
        workers.emplace_back ([this] { workerLoop(); });
}

GenerationService::~GenerationService()
{
    {
        const std::lock_guard<std::mutex> guard (lock);
        // The flag is set under the lock so that a worker about to sleep cannot miss it and the
        // wake-up. Jobs still queued are dropped; a song being composed gets the same flag through
        // composeSong().
        stopping.store (true);
        waiting.clear();
    }
    wake.notify_all();
    // Workers are joined before the folder is deleted, since a running one may still be writing
    // there.
    for (auto& w : workers)
        w.join();
    settings.audioFolder.deleteRecursively();
}

void GenerationService::workerLoop()
{
    for (;;)
    {
        std::function<void()> task;
        {
            std::unique_lock<std::mutex> guard (lock);
            // Wakes for work, for the end, and once a minute to let expired songs go.
            wake.wait_for (guard, std::chrono::seconds (60), [this] { return stopping.load() || ! waiting.empty(); });
            if (stopping.load())
                return;
            if (waiting.empty())
            {
                // removeExpired() takes this same mutex, which is not recursive, so holding it
                // here would deadlock.
                guard.unlock();
                removeExpired();
                continue;
            }
            // The task is moved out and run after the lock is released, so polls and new requests
            // are answered while a song is being composed.
            task = std::move (waiting.front());
            waiting.pop_front();
            ++running;
        }
        task();
        const std::lock_guard<std::mutex> guard (lock);
        --running;
    }
}

// Counts queued songs and those being composed alike, since both stay pending until runSong()
// ends. Stems jobs are created done and never count.
int GenerationService::countPendingLocked (juce::int64 account) const
{
    int n = 0;
    for (auto& [id, job] : jobs)
        if (job.account == account && job.status == JobStatus::pending)
            ++n;
    return n;
}

// Checks the limits, then records the song and its job and wakes a worker. Refusals come before
// the maps are changed, so a refused request leaves nothing behind. The caller must not hold the
// lock, as removeExpired() and this method both take it.
std::optional<juce::String> GenerationService::queueSong (juce::int64 account, Song song, const juce::String& note,
                                                          Refusal& refusal)
{
    removeExpired();

    const std::lock_guard<std::mutex> guard (lock);
    if (stopping.load())
    {
        refusal = { 503, busyText };
        return std::nullopt;
    }
    if (countPendingLocked (account) >= settings.maxPendingPerAccount)
    {
        refusal = { 429, "You already have songs being composed. Please wait until they are done." };
        return std::nullopt;
    }
    // Songs already taken by a worker are no longer in this queue: with 2 workers and a limit of
    // 8, ten songs can be unfinished at once.
    if ((int) waiting.size() >= settings.maxWaiting)
    {
        refusal = { 503, busyText };
        return std::nullopt;
    }

    const auto jobId = newId();
    const auto songId = newId();
    // An empty id means no token could be made; using it as a key would let songs share one entry.
    if (jobId.isEmpty() || songId.isEmpty())
    {
        refusal = { 500, failedText };
        return std::nullopt;
    }

    song.account = account;
    // Each song has a folder named by its id, so removing the song can delete the folder whole.
    song.folder = settings.audioFolder.getChildFile (songId);
    songs[songId] = std::move (song);

    Job job;
    job.kind = JobKind::song;
    job.account = account;
    job.songId = songId;
    job.createdAt = now();
    jobs[jobId] = job;
    // The job just added is pending and so cannot be the one dropped here.
    limitJobsLocked();

    // The task holds copies of the ids, not references into the maps, and runSong() looks them up
    // again when its turn comes.
    waiting.push_back ([this, jobId, songId, note] { runSong (jobId, songId, note); });
    wake.notify_one();
    return jobId;
}

// Works in three steps: copy the inputs under the lock, compose and store without it, then take it
// again to publish the result. Nothing found in the first step is reused in the last, because the
// maps may have changed in between.
void GenerationService::runSong (const juce::String& jobId, const juce::String& songId, const juce::String& note)
{
    compose::SongRequest request;
    juce::uint32 seed = 0;
    compose::StemSeeds stemSeeds {};
    std::optional<float> gainDb;
    juce::File folder;
    juce::int64 account = 0;
    {
        const std::lock_guard<std::mutex> guard (lock);
        auto found = songs.find (songId);
        if (found == songs.end())
            return;
        request = found->second.request;
        seed = found->second.seed;
        stemSeeds = found->second.stemSeeds;
        gainDb = found->second.gainDb;
        folder = found->second.folder;
        account = found->second.account;
    }

    compose::ComposedSong composed;
    juce::String error;
    bool ok = compose::composeSong (request, seed, stemSeeds, gainDb, folder, stopping, composed, error);

    if (ok)
    {
        // The recipe is stored before the job turns done, so a client that sees the song finished
        // can ask for a new take or a remix right away. It holds the gain the composer reports,
        // which a later take reuses. A song whose recipe cannot be stored counts as failed.
        SongRecipe recipe { account, request, seed, stemSeeds, composed.audio.gainDb, now() };
        if (! store.add (songId, recipe))
        {
            ok = false;
            error = "the song could not be kept";
        }
    }

    const std::lock_guard<std::mutex> guard (lock);
    auto job = jobs.find (jobId);
    auto song = songs.find (songId);
    if (job == jobs.end() || song == songs.end())
    {
        folder.deleteRecursively();
        return;
    }

    job->second.finishedAt = now();
    if (! ok)
    {
        job->second.status = JobStatus::error;
        // The folder is passed on before removeSongLocked() deletes it. The job stays after its
        // song has gone, so that a poll can still deliver the error; the raw text goes to the log.
        job->second.error = describeSongFailure (error, folder);
        juce::Logger::writeToLog ("zolva-backend: a song failed: " + error);
        removeSongLocked (songId);
        return;
    }

    auto& s = song->second;
    s.finished = true;
    s.finishedAt = job->second.finishedAt;
    s.notes = composed.audio.notes;
    s.analysis = composed.analysis;
    s.summary = note.isNotEmpty() ? note : composed.summary;
    // The mix and each stem get a token of their own, all leading to the same song; findAudio()
    // compares them to tell which file is meant.
    s.mixToken = newId();
    tokens[s.mixToken] = songId;
    for (int i = 0; i < compose::numStems; ++i)
    {
        s.stemTokens[(size_t) i] = newId();
        tokens[s.stemTokens[(size_t) i]] = songId;
    }
    // Set on success only, so a failed song never becomes the base of a regeneration that names no
    // song.
    latestSong[s.account] = songId;
    // Links and status change under one lock, so a poll never sees a finished job without its
    // links.
    job->second.status = JobStatus::done;

    s.audioBytes = 0;
    for (auto& f : s.folder.findChildFiles (juce::File::findFiles, false))
        s.audioBytes += f.getSize();

    // Keep at most maxSongs finished songs and maxAudioBytes of audio: the oldest go
    // first, never the song just made.
    while (true)
    {
        // Totals are counted afresh on each pass, after the previous removal. Songs still being
        // composed are neither counted nor removed.
        int finished = 0;
        juce::int64 bytes = 0;
        juce::String oldest;
        juce::int64 oldestTime = std::numeric_limits<juce::int64>::max();
        for (auto& [id, other] : songs)
            if (other.finished)
            {
                ++finished;
                bytes += other.audioBytes;
                if (id != songId && other.finishedAt < oldestTime) { oldestTime = other.finishedAt; oldest = id; }
            }
        // No oldest song means the new one is the only finished song left; it stays even if its
        // audio alone is over the limit.
        if ((finished <= settings.maxSongs && bytes <= settings.maxAudioBytes) || oldest.isEmpty())
            break;
        removeSongLocked (oldest);
    }
}

// Removes the song with its links and files; an unknown id does nothing. Its jobs stay, and polls
// for them then answer that the job is unknown. The stored recipe is not touched either.
void GenerationService::removeSongLocked (const juce::String& songId)
{
    auto found = songs.find (songId);
    if (found == songs.end())
        return;
    tokens.erase (found->second.mixToken);
    for (auto& t : found->second.stemTokens)
        tokens.erase (t);
    // The entry goes only if it still names this song, as a newer one may have replaced it. No
    // older song takes its place.
    if (auto latest = latestSong.find (found->second.account); latest != latestSong.end() && latest->second == songId)
        latestSong.erase (latest);
    found->second.folder.deleteRecursively();
    songs.erase (found);
}

void GenerationService::limitJobsLocked()
{
    while ((int) jobs.size() > settings.maxJobs)
    {
        auto oldest = jobs.end();
        for (auto it = jobs.begin(); it != jobs.end(); ++it)
            if (it->second.status != JobStatus::pending && (oldest == jobs.end() || it->second.finishedAt < oldest->second.finishedAt))
                oldest = it;
        // With only pending jobs left there is nothing to drop, so the map may stay above the
        // limit; returning here also keeps the loop from running forever.
        if (oldest == jobs.end())
            return;
        jobs.erase (oldest);
    }
}

void GenerationService::removeExpired()
{
    const std::lock_guard<std::mutex> guard (lock);
    const auto limit = now() - settings.lifetimeMs;

    for (auto it = jobs.begin(); it != jobs.end();)
    {
        // The status has to be tested as well: a pending job has a finish time of 0 and would look
        // long expired.
        if (it->second.status != JobStatus::pending && it->second.finishedAt < limit)
            it = jobs.erase (it);
        else
            ++it;
    }

    // The ids are collected first because removeSongLocked() erases from the map this loop walks
    // through.
    juce::StringArray expired;
    for (auto& [id, song] : songs)
        if (song.finished && song.finishedAt < limit)
            expired.add (id);
    for (auto& id : expired)
        removeSongLocked (id);
}

int GenerationService::countSongs()
{
    const std::lock_guard<std::mutex> guard (lock);
    return (int) songs.size();
}

// Without a valid stem index this is a fresh song, with the given seed or a random one and all
// stem seeds zero. With one, the song is rebuilt from a stored recipe and the caller's seed is not
// used.
std::optional<juce::String> GenerationService::startCompose (juce::int64 account, const compose::SongRequest& request,
                                                             std::optional<juce::uint32> seed, int regenerateStem,
                                                             const juce::String& baseSongId, Refusal& refusal)
{
    Song song;
    song.request = request;
    song.seed = seed ? *seed : randombytes_random();
    song.stemSeeds.fill (0);
    juce::String note;

    if (regenerateStem >= 0 && regenerateStem < compose::numStems)
    {
        // A new take of one stem of the song the take came from: its form, tempo, key and
        // chords and the other five stems stay; only that stem's seed changes. A song that
        // is gone is said so, never replaced by another.
        auto id = baseSongId;
        if (id.isEmpty())
        {
            // The lock is held just for this lookup, since queueSong() takes it again below.
            const std::lock_guard<std::mutex> guard (lock);
            if (auto latest = latestSong.find (account); latest != latestSong.end())
                id = latest->second;
        }
        // The lookup goes to the store and not to the songs in memory, so it works after the audio
        // has expired.
        auto base = id.isEmpty() ? std::nullopt : store.find (id, account);
        if (! base)
        {
            refusal = { 404, goneTakeText };
            return std::nullopt;
        }
        song.request = base->request;
        takeStemChoices (song.request, request, regenerateStem);
        song.seed = base->seed;
        song.stemSeeds = base->stemSeeds;
        // Keeping the gain of the base song holds the unchanged stems at the level they had.
        song.gainDb = base->gainDb;
        compose::moveToNextTake (song.stemSeeds, regenerateStem);
        note = "A new take of the " + dvk::getStemNames()[regenerateStem].toLowerCase()
             + " stem; the other stems stay as they were.";
    }

    return queueSong (account, std::move (song), note, refusal);
}

std::optional<juce::String> GenerationService::startRemix (juce::int64 account, const juce::String& songId,
                                                           const juce::String& instruction, const juce::String& lyrics,
                                                           Refusal& refusal)
{
    Song song;
    auto base = store.find (songId, account);
    if (! base)
    {
        refusal = { 404, "This song is no longer on the server. Compose it again, then remix it." };
        return std::nullopt;
    }
    // The gain is left unset, unlike in a new take, because a remix may change the whole balance
    // of the song.
    song.request = base->request;
    song.seed = base->seed;
    song.stemSeeds = base->stemSeeds;

    if (lyrics.isNotEmpty())
        song.request.lyrics = lyrics;

    // New lyrics are already in place here, so the instruction is applied on top of them.
    auto remix = compose::applyRemix (song.request, instruction);
    // An instruction that yields no changes would repeat the same stems, so the stem seeds are all
    // moved on while the main seed stays.
    if (remix.changes.isEmpty())
        for (auto& s : song.stemSeeds)
            s += 7;

    return queueSong (account, std::move (song), compose::describeRemix (remix), refusal);
}

std::optional<juce::String> GenerationService::startStems (juce::int64 account, const juce::String& audioUrl, int stemIndex,
                                                           Refusal& refusal)
{
    // Undoes makeLink(): "/api/audio/abc.wav" gives "abc". A bare token passes through unchanged.
    auto token = audioUrl.fromLastOccurrenceOf ("/", false, false).upToFirstOccurrenceOf (".", false, false);

    const std::lock_guard<std::mutex> guard (lock);
    auto link = tokens.find (token);
    auto song = link == tokens.end() ? songs.end() : songs.find (link->second);
    // A song of another account gets the same answer as one that does not exist.
    if (song == songs.end() || song->second.account != account)
    {
        refusal = { 404, "This audio is no longer on the server. Please compose the song again." };
        return std::nullopt;
    }

    const auto jobId = newId();
    Job job;
    job.kind = JobKind::stems;
    job.account = account;
    job.songId = song->first;
    job.stemIndex = stemIndex;
    // The finish time is set at once, so the job's lifetime counts from this request and not from
    // when the song was made.
    job.createdAt = job.finishedAt = now();
    job.status = JobStatus::done;   // the stems were rendered with the mix
    jobs[jobId] = job;
    limitJobsLocked();
    return jobId;
}

juce::String GenerationService::makeLink (const juce::String& baseAddress, const juce::String& token) const
{
    return baseAddress + "/api/audio/" + token + ".wav";
}

juce::var GenerationService::pollResult (juce::int64 account, const juce::String& jobId, const juce::String& baseAddress, int& status)
{
    const std::lock_guard<std::mutex> guard (lock);
    auto job = jobs.find (jobId);
    if (job == jobs.end() || job->second.account != account || job->second.kind != JobKind::song)
    {
        status = 404;
        return errorReply (unknownJobText);
    }

    status = 200;
    // A failed song still answers with HTTP status 200; the failure is told in the body.
    if (job->second.status == JobStatus::error)
        return errorReply (job->second.error);

    auto reply = makeObject();
    auto* o = reply.getDynamicObject();
    if (job->second.status == JobStatus::pending)
    {
        o->setProperty ("status", "pending");
        return reply;
    }

    auto song = songs.find (job->second.songId);
    // The limits on count and size can remove a song before its job expires.
    if (song == songs.end())
    {
        status = 404;
        return errorReply (unknownJobText);
    }
    o->setProperty ("status", "done");
    o->setProperty ("audioUrl", makeLink (baseAddress, song->second.mixToken));
    o->setProperty ("songId", song->first);
    o->setProperty ("analysis", song->second.analysis);
    return reply;
}

juce::var GenerationService::pollStems (juce::int64 account, const juce::String& jobId, const juce::String& baseAddress, int& status)
{
    const std::lock_guard<std::mutex> guard (lock);
    auto job = jobs.find (jobId);
    if (job == jobs.end() || job->second.account != account || job->second.kind != JobKind::stems)
    {
        status = 404;
        return errorReply (unknownJobText);
    }
    auto song = songs.find (job->second.songId);
    if (song == songs.end())
    {
        status = 404;
        return errorReply (unknownJobText);
    }

    status = 200;
    auto reply = makeObject();
    auto* o = reply.getDynamicObject();
    o->setProperty ("status", "done");
    o->setProperty ("stemsNote", song->second.summary);

    auto names = dvk::getStemNames();
    auto* links = new juce::DynamicObject();
    auto* notes = new juce::DynamicObject();
    // The var takes ownership right away, so the object is freed even when the notes are held back
    // below.
    juce::var notesObject (notes);
    for (int i = 0; i < compose::numStems; ++i)
    {
        // An index of -1 lets all stems through; 2 leaves just the third.
        if (job->second.stemIndex >= 0 && job->second.stemIndex != i)
            continue;
        const juce::Identifier key (names[i].toLowerCase());
        links->setProperty (key, makeLink (baseAddress, song->second.stemTokens[(size_t) i]));
        // A stem without notes gets an empty array, so each stem in the reply has its key.
        notes->setProperty (key, song->second.notes.getProperty (key, juce::Array<juce::var>()));
    }
    o->setProperty ("stems", juce::var (links));

    // Notes may be held back for the first polls, as a slow separation would.
    if (job->second.donePolls++ >= settings.lateNotePolls)
        o->setProperty ("notes", notesObject);
    return reply;
}

// The token leads to the song, then is matched against the song's own tokens to choose the file.
// Just the path is formed here; whether the file exists is not checked.
std::optional<juce::File> GenerationService::findAudio (const juce::String& token)
{
    const std::lock_guard<std::mutex> guard (lock);
    auto link = tokens.find (token);
    if (link == tokens.end())
        return std::nullopt;
    auto song = songs.find (link->second);
    if (song == songs.end())
        return std::nullopt;

    auto& s = song->second;
    if (token == s.mixToken)
        return s.folder.getChildFile ("mix.wav");
    auto names = dvk::getStemNames();
    for (int i = 0; i < compose::numStems; ++i)
        if (token == s.stemTokens[(size_t) i])
            return s.folder.getChildFile (names[i].toLowerCase() + ".wav");
    return std::nullopt;
}
}
