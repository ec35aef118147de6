/*
 * Launches the backend as a child process and learns its port by polling the captured output until
 * the listening line appears. The child's id and the port are the shared state: the constructor
 * fills them, and whichever call reaps the child clears the id, so later calls neither wait for it
 * nor signal it again.
 */
#include "LocalBackend.h"

#include <csignal>
#include <string>
#include <vector>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace dvk::test
{
juce::File findBackendProgram()
{
    auto self = juce::File::getSpecialLocation (juce::File::currentExecutableFile);
    // Climbs from the executable's folder towards the root, so the nearest match wins; the root is
    // its own parent, which ends the loop.
    for (auto folder = self.getParentDirectory(); folder.getParentDirectory() != folder;
         folder = folder.getParentDirectory())
    {
        auto candidate = folder.getChildFile ("server").getChildFile ("zolva-backend");
        if (candidate.existsAsFile())
            return candidate;
    }
    return {};
}

LocalBackend::LocalBackend (const juce::File& folder, const juce::StringArray& extraArguments)
    : dataFolder (folder)
{
    auto program = findBackendProgram();
    if (program == juce::File())
        return;

    // Placed beside the data folder, not in it, so the program's own data stays apart from the
    // captured output.
    outputFile = dataFolder.getParentDirectory().getNonexistentChildFile ("backend-output", ".txt", false);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init (&actions);
    posix_spawn_file_actions_addopen (&actions, 1, outputFile.getFullPathName().toRawUTF8(),
                                      O_WRONLY | O_CREAT | O_TRUNC, 0600);
    // File actions run in the order added: descriptor 1 must already be the file when 2 is made a
    // copy of it.
    posix_spawn_file_actions_adddup2 (&actions, 1, 2);

    std::string path = program.getFullPathName().toStdString();
    std::string data = dataFolder.getFullPathName().toStdString();
    std::vector<std::string> words { path, "--port", "0", "--data-dir", data };
    for (auto& extra : extraArguments)
        words.push_back (extra.toStdString());

    // These pointers refer into the strings of words, so words must be complete before this loop
    // and outlive the spawn call.
    std::vector<char*> argv;
    for (auto& word : words)
        argv.push_back (word.data());
    argv.push_back (nullptr);

    if (posix_spawn (&pid, path.c_str(), &actions, nullptr, argv.data(), environ) != 0)
        pid = -1;
    posix_spawn_file_actions_destroy (&actions);

    if (pid <= 0)
        return;

    const juce::String marker ("listening on http://127.0.0.1:");
    waitUntil ([this, &marker]
    {
        auto text = getOutput();
        if (text.contains (marker))
        {
            port = text.fromFirstOccurrenceOf (marker, false, false).getIntValue();
            return true;
        }
        int status = 0;
        // A child that exits early is reaped here and ends the wait at once, leaving port 0 and
        // isRunning() false.
        return ::waitpid (pid, &status, WNOHANG) == pid && (pid = -1, true);
    }, 20000);
}

LocalBackend::~LocalBackend()
{
    stop();
}

juce::String LocalBackend::getOutput() const
{
    return outputFile.existsAsFile() ? outputFile.loadFileAsString() : juce::String();
}

void LocalBackend::writeRelease (const juce::String& json) const
{
    dataFolder.getChildFile ("release.json").replaceWithText (json);
}

bool LocalBackend::hasExited()
{
    int status = 0;
    if (pid > 0 && ::waitpid (pid, &status, WNOHANG) == pid)
    {
        // The id is dropped once reaped, since the system may give it to another process that
        // stop() would then signal.
        pid = -1;
        port = 0;
    }
    return pid <= 0;
}

bool LocalBackend::stop()
{
    if (pid <= 0)
        return false;

    ::kill (pid, SIGTERM);
    int status = 0;
    bool ended = waitUntil ([&] { return ::waitpid (pid, &status, WNOHANG) == pid; }, 15000);

    if (! ended)
    {
        // Only this test's own child, by its id.
        ::kill (pid, SIGKILL);
        ::waitpid (pid, &status, 0);
    }

    pid = -1;
    port = 0;
    // An exit forced by SIGKILL leaves ended false, so it counts as a failure whatever the status
    // holds.
    return ended && WIFEXITED (status) && WEXITSTATUS (status) == 0;
}
}
