/*
 * Starts one backend on a data folder of its own, then launches more copies of the program that
 * clash with it on the folder, on the port, or on both. A clashing copy must exit with code 2 and
 * name the clash, without reporting that it listens. The first backend has a song and an account
 * before the clashes, so the checks after them can show that it still serves the same bytes and
 * sign-ins.
 */
#include <gtest/gtest.h>

#include "BackendProgram.h"
#include "support/TempHome.h"

using dvk::test::BackendProgram;

namespace
{
    struct Ended
    {
        // Stays -1 when the program could not be started or had to be killed, so neither can pass
        // for the expected exit code 2.
        int exitCode = -1;
        juce::String output;
    };

    /** Runs zolva-backend with the arguments until it ends by itself (at most 20 s). */
    Ended runBackend (const juce::StringArray& arguments)
    {
        juce::StringArray command { dvk::test::findBackendProgram().getFullPathName() };
        command.addArray (arguments);

        juce::ChildProcess process;
        Ended ended;
        if (! process.start (command, juce::ChildProcess::wantStdOut | juce::ChildProcess::wantStdErr))
            return ended;
        // Drained before the wait, because a child that fills its output pipe would block on
        // writing and not reach its end.
        ended.output = process.readAllProcessOutput();
        if (process.waitForProcessToFinish (20000))
            ended.exitCode = (int) process.getExitCode();
        else
            process.kill();   // only the child this test started
        return ended;
    }
}

TEST (OneServicePerFolderAndPort, ASecondStartExitsAndTheFirstKeepsServing)
{
    dvk::test::TempFolder folder;
    const auto data = folder.getChildFile ("data");
    BackendProgram first (data);
    ASSERT_TRUE (first.isRunning()) << first.getOutput();

    const auto token = first.registerAccount ("first@example.com");
    const auto song = first.composeSong (token);
    ASSERT_FALSE (song.mixPath.empty()) << juce::JSON::toString (song.reply);
    const auto mix = first.makeClient().Get (song.mixPath.c_str());
    ASSERT_TRUE (mix && mix->status == 200);

    const auto port = juce::String (first.getPort());
    const auto otherData = folder.getChildFile ("other").getFullPathName();
    struct Case { const char* what; juce::StringArray arguments; juce::String says; };
    // Each of the first two cases clashes in one thing only: port 0 asks for a free port, and
    // "other" is a folder the first backend does not use. With both taken, the folder message is
    // expected, not the port one.
    const Case cases[] = {
        { "the same data folder", { "--port", "0", "--data-dir", data.getFullPathName() },
          "Another zolva-backend is using " + data.getFullPathName() + "." },
        { "the same port", { "--port", port, "--data-dir", otherData }, "Port " + port + " is in use." },
        { "both", { "--port", port, "--data-dir", data.getFullPathName() }, "Another zolva-backend is using" },
    };

    for (auto& c : cases)
    {
        const auto second = runBackend (c.arguments);
        EXPECT_EQ (second.exitCode, 2) << c.what << ": " << second.output;
        EXPECT_TRUE (second.output.contains (c.says)) << c.what << ": " << second.output;
        EXPECT_FALSE (second.output.contains ("listening")) << c.what;
    }

    // The first one still has its songs, and every sign-in reaches it.
    const auto again = first.makeClient().Get (song.mixPath.c_str());
    ASSERT_TRUE (again);
    EXPECT_EQ (again->status, 200);
    EXPECT_EQ (again->body, mix->body);

    // One good reply would prove little if two processes shared the port and split the
    // connections, so 20 separate connections must all find the account.
    int signedIn = 0;
    for (int i = 0; i < 20; ++i)
    {
        auto reply = first.makeClient().Post ("/api/auth/login",
                                              "{\"email\": \"first@example.com\", \"password\": \"a long password\"}",
                                              "application/json");
        signedIn += reply && reply->status == 200 ? 1 : 0;
    }
    EXPECT_EQ (signedIn, 20);
    EXPECT_TRUE (first.stop()) << first.getOutput();
}
