#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include "ScriptedServer.h"
#include "support/Signals.h"

#include <functional>
#include <map>
#include <mutex>
#include <string>

namespace dvk::test
{
    /** Audio as the backend serves it: a WAV file of the buffer. */
    std::string makeWavBytes (const juce::AudioBuffer<float>& audio, double sampleRate, int bitsPerSample = 24);

    using signals::sine;

    /** A backend of the generation protocol on a loopback port whose every answer a test
        can replace: by default it composes one song (a 48 kHz instrumental and six stems
        with notes), each job pending for a poll before it is done. Routes are chosen by
        method and path prefix; each is told how often it was called before. */
    class GenerationServer
    {
    public:
        using Route = std::function<std::string (const ScriptedServer::Request&, int call)>;

        GenerationServer();

        /** The service goes first: its threads use everything below. */
        ~GenerationServer()   { server.reset(); }

        juce::String getBaseAddress() const   { return baseAddress; }
        std::string link (const std::string& path) const;

        /** Replaces the answers of a route: "POST /api/compose", "POST /api/remix",
            "GET /api/result/", "POST /api/stems", "GET /api/stems/", "GET /audio/". */
        void setRoute (const std::string& key, Route route);

        /** Serves a file under /audio/<name>. */
        void setAudio (const std::string& name, const std::string& bytes);

        /** The reply of a finished stems job for the given stems (links under /audio/)
            and notes JSON (empty: no "notes"). */
        std::string makeStemsDone (const std::vector<std::string>& stemKeys, const std::string& notesJson) const;

        /** Waits this long before every answer, so each step lasts long enough to be seen. */
        void setDelay (int ms)   { delayMs = ms; }

        std::vector<ScriptedServer::Request> getRequests() const   { return server->getRequests(); }
        std::vector<ScriptedServer::Request> getRequests (const std::string& key) const;
        int count (const std::string& key) const;

        /** Stops answering: the port closes, as when the service dies. */
        void kill()   { server.reset(); }

        // The song served by default.
        static constexpr double rate = 48000.0;
        static constexpr int length = 48000;   // one second
        juce::AudioBuffer<float> mix;
        std::array<juce::AudioBuffer<float>, 6> stems;
        std::string notesJson;

        static std::string stemKey (int index);
        static std::string json (const juce::var& value);

    private:
        std::string handle (const ScriptedServer::Request& request);

        mutable std::mutex mutex;
        std::map<std::string, Route> routes;
        std::map<std::string, int> calls;
        std::map<std::string, std::string> audio;
        std::atomic<int> delayMs { 0 };
        std::unique_ptr<ScriptedServer> server;
        juce::String baseAddress;
    };
}
