/*
 * Drives the backend over its HTTP interface for the tests: it registers an account, then starts a
 * song with the returned token and polls until the job ends. Failures are not thrown but show up
 * as empty strings, which callers must check.
 */
#include "BackendProgram.h"
#include "model/spec/DravikSpec.h"

namespace dvk::test
{
juce::var parseJson (const httplib::Result& result)
{
    // A request that got no reply becomes a void var, whose properties read as their defaults.
    return result ? juce::JSON::parse (juce::String::fromUTF8 (result->body.c_str())) : juce::var();
}

httplib::Client BackendProgram::makeClient() const
{
    httplib::Client client ("127.0.0.1", getPort());
    client.set_read_timeout (60);
    client.set_write_timeout (60);
    return client;
}

std::string BackendProgram::registerAccount (const juce::String& email)
{
    // The sign-in tests use this same password, so change both together.
    auto body = "{\"email\": \"" + email + "\", \"password\": \"a long password\"}";
    auto reply = parseJson (makeClient().Post ("/api/auth/register", body.toStdString(), "application/json"));
    return reply.getProperty ("token", {}).toString().toStdString();
}

httplib::Headers BackendProgram::authorise (const std::string& token)
{
    return { { "Authorization", "Bearer " + token } };
}

BackendProgram::FinishedSong BackendProgram::composeSong (const std::string& token)
{
    DravikSpec spec;
    spec.arrangement = { 4 };
    auto body = spec.toRequestJson();
    body.getDynamicObject()->setProperty ("seed", 7);

    FinishedSong song;
    auto client = makeClient();
    auto started = parseJson (client.Post ("/api/compose", authorise (token),
                                           juce::JSON::toString (body, true).toStdString(), "application/json"));
    song.jobId = started.getProperty ("jobId", {}).toString().toStdString();
    if (song.jobId.empty())
    {
        song.reply = started;
        return song;
    }

    // At most 1200 polls with 50 ms between them, so about a minute plus the time of the requests;
    // after that mixPath is still empty.
    for (int i = 0; i < 1200; ++i)
    {
        song.reply = parseJson (client.Get (("/api/result/" + song.jobId).c_str(), authorise (token)));
        auto status = song.reply.getProperty ("status", {}).toString();
        if (status == "done")
        {
            auto link = song.reply.getProperty ("audioUrl", {}).toString();
            // Keeps what follows the port, so a link ending in ":8080/api/audio/x.wav" gives
            // "/api/audio/x.wav".
            song.mixPath = link.fromFirstOccurrenceOf (":" + juce::String (getPort()), false, false).toStdString();
            break;
        }
        // A poll without a reply has an empty status and ends the wait too.
        if (status != "pending")
            break;
        juce::Thread::sleep (50);
    }
    return song;
}
}
