#include "BackendProgram.h"

#include <csignal>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace dvk::test
{
juce::File findBackendExecutable()
{
    auto self = juce::File::getSpecialLocation (juce::File::currentExecutableFile);
    for (auto folder = self.getParentDirectory(); folder.getParentDirectory() != folder; folder = folder.getParentDirectory())
        if (auto candidate = folder.getChildFile ("server/zolva-backend"); candidate.existsAsFile())
            return candidate;
    return {};
}

juce::var parseJson (const httplib::Result& result)
{
    return result ? juce::JSON::parse (juce::String::fromUTF8 (result->body.c_str())) : juce::var();
}

BackendProgram::BackendProgram (const juce::File& folder, const juce::StringArray& extraArgs) : dataFolder (folder)
{
    auto program = findBackendExecutable();
    if (program == juce::File())
        return;

    outputFile = dataFolder.getParentDirectory().getNonexistentChildFile ("backend-output", ".txt", false);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init (&actions);
    posix_spawn_file_actions_addopen (&actions, 1, outputFile.getFullPathName().toRawUTF8(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_adddup2 (&actions, 1, 2);

    std::vector<std::string> args { program.getFullPathName().toStdString(), "--port", "0",
                                    "--data-dir", dataFolder.getFullPathName().toStdString() };
    for (auto& a : extraArgs)
        args.push_back (a.toStdString());
    std::vector<char*> argv;
    for (auto& a : args)
        argv.push_back (a.data());
    argv.push_back (nullptr);

    if (posix_spawn (&pid, args[0].c_str(), &actions, nullptr, argv.data(), environ) != 0)
        pid = -1;
    posix_spawn_file_actions_destroy (&actions);
    if (pid <= 0)
        return;

    const juce::String marker ("listening on http://127.0.0.1:");
    for (int i = 0; i < 2000 && port == 0; ++i)
    {
        auto text = getOutput();
        if (text.contains (marker))
            port = text.fromFirstOccurrenceOf (marker, false, false).getIntValue();
        else if (hasExited())
            return;
        else
            juce::Thread::sleep (10);
    }
}

BackendProgram::~BackendProgram()
{
    stop();
}

bool BackendProgram::hasExited()
{
    int status = 0;
    if (pid > 0 && ::waitpid (pid, &status, WNOHANG) == pid)
    {
        pid = -1;
        return true;
    }
    return pid <= 0;
}

juce::String BackendProgram::getOutput() const
{
    return outputFile.existsAsFile() ? outputFile.loadFileAsString() : juce::String();
}

httplib::Client BackendProgram::makeClient() const
{
    httplib::Client client ("127.0.0.1", port);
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

bool BackendProgram::stop()
{
    if (pid <= 0)
        return false;
    ::kill (pid, SIGTERM);   // our own child, by its id
    int status = 0;
    bool ended = false;
    for (int i = 0; i < 1500 && ! ended; ++i)
    {
        ended = ::waitpid (pid, &status, WNOHANG) == pid;
        if (! ended)
            juce::Thread::sleep (10);
    }
    if (! ended)
    {
        ::kill (pid, SIGKILL);
        ::waitpid (pid, &status, 0);
    }
    pid = -1;
    port = 0;
    return ended && WIFEXITED (status) && WEXITSTATUS (status) == 0;
}
}
