#include "BackendProgram.h"

namespace dvk::test
{
juce::var parseJson (const httplib::Result& result)
{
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
    auto body = "{\"email\": \"" + email + "\", \"password\": \"a long password\"}";
    auto reply = parseJson (makeClient().Post ("/api/auth/register", body.toStdString(), "application/json"));
    return reply.getProperty ("token", {}).toString().toStdString();
}
}
