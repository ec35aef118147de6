/*  The generation protocol of the service, as the ZOLVA client speaks it.

    Every reply is a JSON object; a refusal carries "error", a text the user can act on.
    Job starts and polls need "Authorization: Bearer <token>" (401 otherwise); a job
    belongs to the account that started it. Audio links need no token: they are
    unguessable and live as long as their song's audio (two hours after it was made, or
    until the service ends); what a regeneration or remix needs of a song is kept longer,
    also over a restart.

    POST /api/compose     body: the blueprint (DravikSpec::toRequestJson): guided mode
                          ("mode" "humanGuided": "bpm" 40..220, "key" C..B, "scale", "groove",
                          "grooves", "drums", "instruments", "melody", "harmony", "mood",
                          "arrangement" (at most 64 sections), "lyrics", "voiceGender") or
                          prompt mode ("mode" "prompt", "prompt", "lyrics", "voiceGender").
                          Optional "regenerateStem": "Drums" .. "Vocals": a new take of that
                          stem of the song "songId" (the take's; without it the account's
                          latest song), the others unchanged; 404 {"error"} when that song is
                          no longer kept.
                          Optional "seed": a whole number 0..4294967295; the same blueprint
                          and seed give the same song.
                          -> 200 {"jobId", "status": "pending", "user"}; 400 {"error"} for a
                          bad blueprint (also for a body over the size limit); 429/503 when
                          too many jobs wait.
    POST /api/remix       body: {"songId", "prompt": the instruction, "lyrics" (optional)}
                          -> 200 {"jobId", "status": "pending", "user"}; 404 for a song that is
                          not (or no longer) on the server.
    GET  /api/result/<job>
                          -> {"status": "pending"} until done, at once (the job runs on a
                          worker); then {"status": "done", "audioUrl": link of the mix,
                          "songId", "analysis": {"swing", "energy", "bpm", "key", "scale",
                          "bars", "seconds", "sections", "chords" (one per bar)}}; a failed job
                          {"status": "error", "error"}. Unknown or expired job, or a poll
                          without a valid token: {"status": "error", "error"} (404 / 401).
    POST /api/stems       body: {"audioUrl": a mix link from a result, "stem": a lower-case
                          stem name (optional: one stem only), "bpm" (ignored)}
                          -> 200 {"jobId", "status": "pending"}; 404 for an unknown link.
    GET  /api/stems/<job> -> {"status": "done", "stemsNote": one sentence on what was made,
                          "stems": {"drums", "bass", "piano", "guitar", "melodic", "vocals":
                          audio links (only the one asked for in a one-stem job)},
                          "notes": {stem: [[start s, end s, MIDI note, velocity], ...]}}.
                          With --late-notes N the first N such replies carry no "notes".
    GET  /api/audio/<token>.wav
                          -> 48 kHz 24-bit stereo WAV; the mix is the sum of the six stems.
                          "Range: bytes=a-b" (or "a-", "-n") gives 206 with that part and its
                          Content-Range, 416 when it starts past the end; several ranges get
                          the whole file (200).
                          404 {"error"} once the song has expired.
*/

#include "server/Endpoints.h"
#include "server/BackendService.h"
#include "server/ByteRange.h"
#include "server/HttpJson.h"
#include "server/compose/SongRequest.h"
#include "model/options/Options.h"

#include <cmath>

namespace dvk::server
{
namespace
{
    constexpr int maxInstructionCharacters = 2000;

    juce::var makeJobReply (const juce::String& jobId, const Account* account)
    {
        auto* o = new juce::DynamicObject();
        juce::var reply (o);
        o->setProperty ("jobId", jobId);
        o->setProperty ("status", "pending");
        if (account != nullptr)
            o->setProperty ("user", BackendService::makeUserJson (*account));
        return reply;
    }

    GenerationService* requireGeneration (BackendService& service, httplib::Response& response)
    {
        auto* generation = service.getGeneration();
        if (generation == nullptr)
            sendError (response, 503, "The backend is starting. Please try again in a moment.");
        return generation;
    }

    /** requireAccount for polls: the refusal also says "status" "error", so a polling
        client stops at once. */
    std::optional<Account> requirePollAccount (BackendService& service, const httplib::Request& request,
                                               httplib::Response& response)
    {
        auto account = service.requireAccount (request, response);
        if (! account)
        {
            auto body = juce::JSON::parse (juce::String::fromUTF8 (response.body.c_str()));
            if (auto* o = body.getDynamicObject())
            {
                o->setProperty ("status", "error");
                sendJson (response, response.status, body);
            }
        }
        return account;
    }

    void refuse (httplib::Response& response, const GenerationService::Refusal& refusal)
    {
        sendError (response, refusal.status, refusal.error);
    }

    void handleCompose (BackendService& service, const httplib::Request& request, httplib::Response& response)
    {
        auto account = service.requireAccount (request, response);
        if (! account)
            return;
        auto* generation = requireGeneration (service, response);
        if (generation == nullptr)
            return;

        juce::var body;
        if (! readJsonObject (request, response, body))
            return;

        int stem = -1;
        auto regenerate = body.getProperty ("regenerateStem", {});
        if (! regenerate.isVoid())
        {
            stem = regenerate.isString() ? compose::findStemIndex (regenerate.toString()) : -1;
            if (stem < 0)
                return sendError (response, 400, "Unknown stem \"" + regenerate.toString().substring (0, 30)
                                                     + "\" to regenerate; use " + dvk::getStemNames().joinIntoString (", ") + ".");
        }

        std::optional<juce::uint32> seed;
        auto seedValue = body.getProperty ("seed", {});
        if (! seedValue.isVoid())
        {
            const bool number = (seedValue.isInt() || seedValue.isInt64() || seedValue.isDouble()) && ! seedValue.isBool();
            const double value = number ? (double) seedValue : -1.0;
            if (! number || ! std::isfinite (value) || value < 0.0 || value > 4294967295.0 || value != std::floor (value))
                return sendError (response, 400, "The seed must be a whole number from 0 to 4294967295.");
            seed = (juce::uint32) value;
        }

        // The song a regeneration builds on (the take's); other members of the blueprint
        // that a service does not know are ignored.
        juce::String songId;
        if (stem >= 0 && body.hasProperty ("songId") && ! getStringMember (body, "songId", songId))
            return sendError (response, 400, "The song to regenerate (\"songId\") must be text.");

        compose::SongRequest song;
        juce::String error;
        if (! compose::parseSongRequest (body, song, error))
            return sendError (response, 400, error);

        GenerationService::Refusal refusal;
        auto jobId = generation->startCompose (account->id, song, seed, stem, songId.trim().substring (0, 200), refusal);
        if (! jobId)
            return refuse (response, refusal);
        sendJson (response, 200, makeJobReply (*jobId, &*account));
    }

    void handleRemix (BackendService& service, const httplib::Request& request, httplib::Response& response)
    {
        auto account = service.requireAccount (request, response);
        if (! account)
            return;
        auto* generation = requireGeneration (service, response);
        if (generation == nullptr)
            return;

        juce::var body;
        if (! readJsonObject (request, response, body))
            return;

        juce::String songId, instruction, lyrics;
        if (! getStringMember (body, "songId", songId) || songId.trim().isEmpty())
            return sendError (response, 400, "The remix names no song (\"songId\"). Compose a song first.");
        if (! getStringMember (body, "prompt", instruction) || instruction.trim().isEmpty())
            return sendError (response, 400, "Please say how the remix should change the song.");
        if (instruction.length() > maxInstructionCharacters)
            return sendError (response, 400, "The remix instruction is too long (at most "
                                                 + juce::String (maxInstructionCharacters) + " characters).");
        if (body.hasProperty ("lyrics") && ! getStringMember (body, "lyrics", lyrics))
            return sendError (response, 400, "The lyrics (\"lyrics\") must be text.");
        if (lyrics.length() > compose::maxLyricsCharacters)
            return sendError (response, 400, "The lyrics are too long (" + juce::String (lyrics.length())
                                                 + " characters); at most " + juce::String (compose::maxLyricsCharacters)
                                                 + " are allowed.");

        GenerationService::Refusal refusal;
        auto jobId = generation->startRemix (account->id, songId.trim(), instruction.trim(), lyrics, refusal);
        if (! jobId)
            return refuse (response, refusal);
        sendJson (response, 200, makeJobReply (*jobId, &*account));
    }

    void handleStems (BackendService& service, const httplib::Request& request, httplib::Response& response)
    {
        auto account = service.requireAccount (request, response);
        if (! account)
            return;
        auto* generation = requireGeneration (service, response);
        if (generation == nullptr)
            return;

        juce::var body;
        if (! readJsonObject (request, response, body))
            return;

        juce::String audioUrl, stemName;
        if (! getStringMember (body, "audioUrl", audioUrl) || audioUrl.trim().isEmpty())
            return sendError (response, 400, "The stems request names no audio (\"audioUrl\").");

        int stem = -1;
        if (getStringMember (body, "stem", stemName) && stemName.trim().isNotEmpty())
        {
            stem = compose::findStemIndex (stemName);
            if (stem < 0)
                return sendError (response, 400, "Unknown stem \"" + stemName.substring (0, 30) + "\".");
        }

        GenerationService::Refusal refusal;
        auto jobId = generation->startStems (account->id, audioUrl.trim(), stem, refusal);
        if (! jobId)
            return refuse (response, refusal);
        sendJson (response, 200, makeJobReply (*jobId, nullptr));
    }

    void handlePoll (BackendService& service, const httplib::Request& request, httplib::Response& response, bool stems)
    {
        auto account = requirePollAccount (service, request, response);
        if (! account)
            return;
        auto* generation = requireGeneration (service, response);
        if (generation == nullptr)
            return;

        const auto jobId = juce::String::fromUTF8 (request.matches[1].str().c_str()).substring (0, 200);
        int status = 200;
        auto reply = stems ? generation->pollStems (account->id, jobId, service.getBaseAddress(), status)
                           : generation->pollResult (account->id, jobId, service.getBaseAddress(), status);
        sendJson (response, status, reply);
    }

    void handleAudio (BackendService& service, const httplib::Request& request, httplib::Response& response)
    {
        auto* generation = requireGeneration (service, response);
        if (generation == nullptr)
            return;

        auto file = generation->findAudio (juce::String (request.matches[1].str()));
        auto stream = file ? std::make_shared<juce::FileInputStream> (*file) : nullptr;
        if (stream == nullptr || ! stream->openedOk())
            return sendError (response, 404, "This audio link has expired. Please compose the song again.");

        // One range is served as asked (206); several, or none, get the whole file (200).
        const auto total = stream->getTotalLength();
        const auto range = ByteRange::parse (request.get_header_value (GuardedHttpServer::rangeHeader), total);
        response.set_header ("Accept-Ranges", "bytes");

        if (range.kind == ByteRange::Kind::unsatisfiable)
        {
            response.set_header ("Content-Range", range.getContentRange (total));
            return sendError (response, 416, "This part of the audio does not exist: the file has "
                                                 + juce::String (total) + " bytes.");
        }

        response.status = range.kind == ByteRange::Kind::part ? 206 : 200;
        if (range.kind == ByteRange::Kind::part)
            response.set_header ("Content-Range", range.getContentRange (total));

        const auto first = range.first;
        response.set_content_provider ((size_t) range.getLength(), "audio/wav",
            [stream, first] (size_t offset, size_t count, httplib::DataSink& sink)
            {
                char buffer[65536];
                if (! stream->setPosition (first + (juce::int64) offset))
                    return false;
                const auto n = stream->read (buffer, (int) std::min (count, sizeof (buffer)));
                if (n <= 0)
                    return false;
                return sink.write (buffer, (size_t) n);
            });
    }
}

bool isJobStartPath (const std::string& path)
{
    return path == "/api/compose" || path == "/api/remix" || path == "/api/stems";
}

void addJobEndpoints (BackendService& service)
{
    auto& http = service.getHttp();
    http.Post ("/api/compose", [&service] (const httplib::Request& q, httplib::Response& r) { handleCompose (service, q, r); });
    http.Post ("/api/remix",   [&service] (const httplib::Request& q, httplib::Response& r) { handleRemix (service, q, r); });
    http.Post ("/api/stems",   [&service] (const httplib::Request& q, httplib::Response& r) { handleStems (service, q, r); });
    http.Get (R"(/api/result/(.*))", [&service] (const httplib::Request& q, httplib::Response& r) { handlePoll (service, q, r, false); });
    http.Get (R"(/api/stems/(.*))",  [&service] (const httplib::Request& q, httplib::Response& r) { handlePoll (service, q, r, true); });
    http.Get (R"(/api/audio/([0-9a-f]{64})\.wav)", [&service] (const httplib::Request& q, httplib::Response& r) { handleAudio (service, q, r); });
}
}
