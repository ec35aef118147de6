// The built standalone program, started as a user starts it, on the test's display.
#include <gtest/gtest.h>

#include <juce_core/juce_core.h>

#include "support/TempHome.h"

#include <csignal>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace
{
    juce::String runTool (const juce::StringArray& command)
    {
        juce::ChildProcess tool;
        if (! tool.start (command))
            return {};
        auto text = tool.readAllProcessOutput();
        tool.waitForProcessToFinish (5000);
        return text;
    }

    // Whether a window named ZOLVA of this very process is on the display. Other tests
    // running beside this one may show windows of that name on the same display.
    bool windowOfProcessShown (pid_t pid)
    {
        for (const auto& line : juce::StringArray::fromLines (runTool ({ "xwininfo", "-root", "-tree" })))
        {
            if (! line.contains ("\"ZOLVA\""))
                continue;
            const auto id = line.trim().upToFirstOccurrenceOf (" ", false, false);
            const auto property = runTool ({ "xprop", "-id", id, "_NET_WM_PID" });
            if (property.fromFirstOccurrenceOf ("=", false, false).trim().getIntValue() == (int) pid)
                return true;
        }
        return false;
    }

    bool waitForExit (pid_t pid, int timeoutMs, int& status)
    {
        for (int waited = 0; waited < timeoutMs; waited += 20)
        {
            if (::waitpid (pid, &status, WNOHANG) == pid)
                return true;
            juce::Thread::sleep (20);
        }
        return false;
    }
}

TEST (Standalone, OpensItsWindowAndQuitsCleanlyWhenAsked)
{
    if (juce::SystemStats::getEnvironmentVariable ("DISPLAY", {}).isEmpty())
        GTEST_SKIP() << "needs a display (the test command runs under xvfb-run)";

    juce::File exe (ZOLVA_STANDALONE_EXE);
    ASSERT_TRUE (exe.existsAsFile());

    // A quit request from a terminal (Ctrl-C) or from the desktop's log-out ends the
    // program as its close button does: cleanly, with the program's state saved.
    for (const auto& [quitSignal, name] : { std::pair { SIGINT, "SIGINT" }, std::pair { SIGTERM, "SIGTERM" } })
    {
        SCOPED_TRACE (name);
        dvk::test::TempHome home;

        const pid_t pid = ::fork();
        ASSERT_GE (pid, 0);
        if (pid == 0)
        {
            ::execl (exe.getFullPathName().toRawUTF8(), "ZOLVA", (char*) nullptr);
            ::_exit (127);
        }

        bool windowSeen = false;
        int status = 0;
        bool exitedEarly = false;
        for (int waited = 0; waited < 30000 && ! windowSeen; waited += 200)
        {
            if (::waitpid (pid, &status, WNOHANG) == pid)
            {
                exitedEarly = true;
                break;
            }
            windowSeen = windowOfProcessShown (pid);
            juce::Thread::sleep (200);
        }

        EXPECT_FALSE (exitedEarly) << "the program ended by itself with status " << status;
        EXPECT_TRUE (windowSeen) << "no window named ZOLVA appeared";
        if (exitedEarly)
            return;

        ::kill (pid, quitSignal);
        const bool exited = waitForExit (pid, 15000, status);
        if (! exited)
        {
            ::kill (pid, SIGKILL);
            ::waitpid (pid, &status, 0);
        }
        EXPECT_TRUE (exited) << "the program did not quit when asked";
        EXPECT_TRUE (WIFEXITED (status)) << "ended by a signal: " << (WIFSIGNALED (status) ? WTERMSIG (status) : 0);
        if (WIFEXITED (status))
        {
            EXPECT_EQ (WEXITSTATUS (status), 0);
        }

        // The settings file holds the whole program state, saved on the way out, and is
        // private to the user.
        const auto settings = home.getHome().getChildFile (".config/ZOLVA.settings");
        ASSERT_TRUE (settings.existsAsFile());
        EXPECT_TRUE (settings.loadFileAsString().contains ("filterState")) << settings.loadFileAsString();
        struct stat info {};
        ASSERT_EQ (::stat (settings.getFullPathName().toRawUTF8(), &info), 0);
        EXPECT_EQ (info.st_mode & 0777, 0600u);
    }
}
