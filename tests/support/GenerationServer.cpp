/*
 * Plays the generation service for tests: requests arrive on the scripted server, are matched to a
 * route by method and path, and get the reply that route builds. The constructor fills the audio,
 * notes and default routes before it starts the server, whose requests read them. A mutex guards
 * the route, call-count and audio maps, so tests can replace answers while the server runs. The
 * result and stems polls answer pending on their first call and done afterwards, with links that
 * lead back to the audio held here.
 */
#include "GenerationServer.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <cmath>

namespace dvk::test
{
std::string makeWavBytes (const juce::AudioBuffer<float>& audio, double sampleRate, int bitsPerSample)
{
    // The inner scope ends the writer before the block is read: closing it completes the WAV
    // header and flushes the stream into the block.
    juce::MemoryBlock block;
    {
        auto* out = new juce::MemoryOutputStream (block, false);
        juce::WavAudioFormat wav;
        std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (out, sampleRate, (unsigned int) audio.getNumChannels(),
                                                                              bitsPerSample, {}, 0));
        // A writer that was created owns the stream and deletes it; when none could be made, the
        // stream is still ours. The caller then gets an empty string.
        if (writer == nullptr)
        {
            delete out;
            return {};
        }
        writer->writeFromAudioSampleBuffer (audio, 0, audio.getNumSamples());
    }
    return std::string ((const char*) block.getData(), block.getSize());
}

// The index is the position in the stems array; outside 0 to 5 the key is empty.
std::string GenerationServer::stemKey (int index)
{
    static const char* keys[] = { "drums", "bass", "piano", "guitar", "melodic", "vocals" };
    return index >= 0 && index < 6 ? keys[index] : "";
}

std::string GenerationServer::json (const juce::var& value)
{
    return juce::JSON::toString (value, true).toStdString();
}

GenerationServer::GenerationServer()
{
    mix = sine (220.0, length, rate, 2, 0.4f, 1.0);
    const double frequencies[] = { 80.0, 110.0, 330.0, 440.0, 550.0, 660.0 };
    for (int i = 0; i < 6; ++i)
        stems[(size_t) i] = sine (frequencies[i], length, rate, 2, 0.25f, 1.0);

    // The names under which the audio is stored must match the links built for the replies:
    // "mix.wav" in the result, and the stem key plus ".wav" in makeStemsDone.
    setAudio ("mix.wav", makeWavBytes (mix, rate));
    for (int i = 0; i < 6; ++i)
        setAudio (stemKey (i) + ".wav", makeWavBytes (stems[(size_t) i], rate));

    notesJson = R"({"drums": [[0.0, 0.1, 36, 110], [0.5, 0.6, 38, 100]],
                    "bass": [[0.5, 1.0, 40, 100]],
                    "piano": [[0.0, 0.5, 65, 90]],
                    "guitar": [[0.25, 0.75, 68, 80]],
                    "melodic": [[0.1, 0.4, 72, 70]],
                    "vocals": [[0.2, 0.9, 77, 60]]})";

    routes["POST /api/compose"] = [] (const ScriptedServer::Request&, int)
    {
        return ScriptedServer::makeReply (200, R"({"jobId": "job-1"})");
    };
    routes["POST /api/remix"] = [] (const ScriptedServer::Request&, int)
    {
        return ScriptedServer::makeReply (200, R"({"jobId": "remix-1"})");
    };
    // The call number belongs to the route, not to the job id in the path, so a second job polled
    // on the same server is done at its first poll. The link is built at request time because the
    // address is known only once the server runs.
    routes["GET /api/result/"] = [this] (const ScriptedServer::Request&, int call)
    {
        if (call == 0)
            return ScriptedServer::makeReply (200, R"({"status": "pending"})");
        return ScriptedServer::makeReply (200, R"({"status": "done", "audioUrl": ")" + link ("/audio/mix.wav")
                                                   + R"(", "songId": "song-1", "analysis": {"swing": 61, "energy": 70}})");
    };
    routes["POST /api/stems"] = [] (const ScriptedServer::Request&, int)
    {
        return ScriptedServer::makeReply (200, R"({"jobId": "stems-1"})");
    };
    routes["GET /api/stems/"] = [this] (const ScriptedServer::Request&, int call)
    {
        if (call == 0)
            return ScriptedServer::makeReply (200, R"({"status": "pending"})");
        // Reads notesJson when the request comes, so notes changed before the poll appear in the
        // reply.
        return ScriptedServer::makeReply (200, makeStemsDone ({ "drums", "bass", "piano", "guitar", "melodic", "vocals" }, notesJson));
    };
    routes["GET /audio/"] = [this] (const ScriptedServer::Request& r, int)
    {
        const std::lock_guard<std::mutex> lock (mutex);
        // "/audio/drums.wav" looks up "drums.wav".
        auto name = r.target.fromFirstOccurrenceOf ("/audio/", false, false).toStdString();
        auto found = audio.find (name);
        if (found == audio.end())
            return ScriptedServer::makeReply (404, "<html>Not found</html>", "text/html");
        return ScriptedServer::makeReply (200, found->second, "audio/wav");
    };

    // Started last, since a request may use the maps as soon as the port is open.
    server = std::make_unique<ScriptedServer> ([this] (const ScriptedServer::Request& r) { return handle (r); });
    baseAddress = server->getBaseAddress();
}

std::string GenerationServer::link (const std::string& path) const
{
    return baseAddress.toStdString() + path;
}

void GenerationServer::setRoute (const std::string& key, Route route)
{
    // Only the answer changes: the route's call count carries on, so a replacement set after two
    // calls is first told 2.
    const std::lock_guard<std::mutex> lock (mutex);
    routes[key] = std::move (route);
}

void GenerationServer::setAudio (const std::string& name, const std::string& bytes)
{
    const std::lock_guard<std::mutex> lock (mutex);
    audio[name] = bytes;
}

std::string GenerationServer::makeStemsDone (const std::vector<std::string>& keys, const std::string& notes) const
{
    // The separator goes before every entry but the first. Keys and notes are inserted as they
    // are, without escaping, so the notes must already be valid JSON.
    std::string stemsText;
    for (auto& key : keys)
        stemsText += (stemsText.empty() ? "" : ", ") + ("\"" + key + "\": \"" + link ("/audio/" + key + ".wav") + "\"");

    std::string body = R"({"status": "done", "stemsNote": "Six stems, separated.", "stems": {)" + stemsText + "}";
    if (! notes.empty())
        body += R"(, "notes": )" + notes;
    return body + "}";
}

std::vector<ScriptedServer::Request> GenerationServer::getRequests (const std::string& key) const
{
    std::vector<ScriptedServer::Request> matching;
    // After kill() there is no server left to ask, so the list is empty and count() gives 0.
    if (server == nullptr)
        return matching;

    // "GET /api/result/" splits at its first space into the method "GET" and the path
    // "/api/result/", as handle() splits it, so a key selects the same requests here as there.
    const auto method = juce::String (key).upToFirstOccurrenceOf (" ", false, false);
    const auto prefix = juce::String (key).fromFirstOccurrenceOf (" ", false, false);

    for (auto& r : server->getRequests())
    {
        if (r.method != method || ! r.target.startsWith (prefix))
            continue;
        // "POST /api/stems" is not "GET /api/stems/...", and the reverse.
        if (! prefix.endsWithChar ('/') && r.target != prefix)
            continue;
        matching.push_back (r);
    }
    return matching;
}

int GenerationServer::count (const std::string& key) const
{
    return (int) getRequests (key).size();
}

std::string GenerationServer::handle (const ScriptedServer::Request& request)
{
    // Sleeps before taking the mutex, so a slow answer does not hold up tests that set routes or
    // audio.
    if (const int delay = delayMs.load(); delay > 0)
        juce::Thread::sleep (delay);

    Route route;
    int call = 0;
    {
        // The lock covers only the search and the count. The route is copied out and run after it
        // is released, because the audio route takes the same mutex and would otherwise deadlock;
        // the copy also survives a setRoute in the meantime.
        const std::lock_guard<std::mutex> lock (mutex);
        for (auto& [key, candidate] : routes)
        {
            const auto method = juce::String (key).upToFirstOccurrenceOf (" ", false, false);
            const auto prefix = juce::String (key).fromFirstOccurrenceOf (" ", false, false);
            if (request.method != method || ! request.target.startsWith (prefix))
                continue;
            // A key ending in a slash takes any path below it; one without must match the whole
            // target, so "/api/stems/stems-1" does not reach "POST /api/stems".
            if (! prefix.endsWithChar ('/') && request.target != prefix)
                continue;
            route = candidate;
            // Hands out the number of earlier calls, starting at 0, and then raises it.
            call = calls[key]++;
            break;
        }
    }

    // Still empty when no key matched, or when a test set an empty function for the route.
    if (! route)
        return ScriptedServer::makeReply (404, R"({"error": "No such endpoint."})");
    return route (request, call);
}
}
