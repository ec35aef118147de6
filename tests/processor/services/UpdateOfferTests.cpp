/*
 * Checks the update offer end to end: a processor asks a local backend for the newest release, and
 * the test reads back the version, the notes and the flag that shows the banner. The fixture
 * starts the server and writes its address into a temporary home before any processor exists. A
 * dismissal is kept in a file in that home, so it outlives the processor that made it. The
 * download test puts a script in place of the system's link opener and reads what it recorded.
 */
#include <gtest/gtest.h>

#include "backend/SessionFile.h"
#include "backend/UpdateCheck.h"
#include "processor/DravikAudioProcessor.h"
#include "support/TempHome.h"
#include "support/LocalBackend.h"

#include <cstdlib>

using dvk::test::LocalBackend;
using dvk::test::TempHome;
using dvk::test::waitUntil;

namespace
{
    class UpdateFlow : public ::testing::Test
    {
    protected:
        // A failed assertion here also skips the test body, so no test runs against a server that
        // did not start.
        void SetUp() override
        {
            server = std::make_unique<LocalBackend> (serverFolder.getChildFile ("data"));
            ASSERT_TRUE (server->isRunning()) << server->getOutput();
            home.writeAppDataFile ("backend.txt", server->getBaseAddress());
        }

        // True means that the background jobs have ended, not that an update was found; callers
        // read updateAvailable for that.
        bool checkAndWait (DravikAudioProcessor& p)
        {
            p.checkForUpdate();
            return waitUntil ([&] { return p.backend->getNumBackgroundJobsRunning() == 0; });
        }

        // Members are destroyed in reverse order, so the server goes before the folder it keeps
        // its data in.
        TempHome home;
        dvk::test::TempFolder serverFolder;
        std::unique_ptr<LocalBackend> server;
    };
}

TEST_F (UpdateFlow, OffersANewerVersionUntilItIsDismissed)
{
    {
        DravikAudioProcessor p;
        ASSERT_TRUE (checkAndWait (p));
        EXPECT_FALSE (p.updateAvailable.load());   // the service reports the running version
    }

    // The blanks around the version are deliberate: both the offer and the dismissal file must
    // hold the trimmed "0.16.0".
    server->writeRelease (R"({"version": " 0.16.0 ", "notes": "Faster stems.", "linux": "https://example.com/zolva-0.16.0.tar.gz", "win": "https://example.com/setup.exe"})");
    {
        DravikAudioProcessor p;
        ASSERT_TRUE (checkAndWait (p));
        ASSERT_TRUE (p.updateAvailable.load());
        EXPECT_EQ (p.getUpdateVersion(), "0.16.0");
        EXPECT_EQ (p.getUpdateNotes(), "Faster stems.");

        p.dismissUpdate();
        EXPECT_FALSE (p.updateAvailable.load());
        EXPECT_EQ (dvk::session::getUpdateDismissedFile().loadFileAsString(), "0.16.0");
    }
    {
        // The service still announces 0.16.0, and this processor was never told of the dismissal:
        // only the stored file can keep the offer away.
        DravikAudioProcessor p;
        ASSERT_TRUE (checkAndWait (p));
        EXPECT_FALSE (p.updateAvailable.load());
    }

    server->writeRelease (R"({"version": "0.16.1", "url": "https://example.com/zolva-0.16.1.tar.gz"})");
    // Not in a block of its own, because the check after the server stops must run on the
    // processor that already holds an offer.
    DravikAudioProcessor p;
    ASSERT_TRUE (checkAndWait (p));
    EXPECT_TRUE (p.updateAvailable.load());
    EXPECT_EQ (p.getUpdateVersion(), "0.16.1");

    // A check that finds nothing keeps the earlier offer.
    ASSERT_TRUE (server->stop());
    ASSERT_TRUE (checkAndWait (p));
    EXPECT_TRUE (p.updateAvailable.load());
    EXPECT_EQ (p.getUpdateVersion(), "0.16.1");
}

TEST (UpdateDownload, OpensOnlyWebLinksThroughTheOpener)
{
    TempHome home;

    // A stand-in for xdg-open that records the argument it was given.
    auto bin = home.getHome().getChildFile ("bin");
    bin.createDirectory();
    auto record = home.getHome().getChildFile ("opened.txt");
    auto opener = bin.getChildFile ("xdg-open");
    // Appending with >> makes each launch a line of its own, so an unwanted second launch shows up
    // in the comparison.
    opener.replaceWithText ("#!/bin/sh\nprintf '%s\\n' \"$1\" >> '" + record.getFullPathName() + "'\n", false, false, "\n");
    opener.setExecutePermission (true);

    // Copied into a String, since the pointer from getenv may no longer be valid once setenv has
    // run.
    const juce::String oldPath = std::getenv ("PATH") != nullptr ? std::getenv ("PATH") : "";
    ::setenv ("PATH", (bin.getFullPathName() + ":" + oldPath).toRawUTF8(), 1);

    DravikAudioProcessor p;
    // Only the last link may reach the opener. Its $(id) must arrive as plain text, which shows
    // that no shell expanded it on the way.
    for (auto* link : { "ftp://example.com/a", "HTTP://example.com/b", "https://example.com/zolva.tar.gz?x=1&y=$(id)" })
    {
        {
            const juce::ScopedLock sl (p.updateLock);
            p.updateUrl = link;
        }
        p.openUpdateDownload();
    }
    p.updateAvailable = true;

    waitUntil ([&] { return record.existsAsFile(); }, 5000);
    // The shell creates the record before printf fills it, and a launch for an earlier link could
    // still be under way, so existence alone is not enough.
    juce::Thread::sleep (200);
    ::setenv ("PATH", oldPath.toRawUTF8(), 1);

    EXPECT_EQ (record.loadFileAsString(), "https://example.com/zolva.tar.gz?x=1&y=$(id)\n");
    EXPECT_TRUE (p.updateAvailable.load());   // opening does not hide the banner
}
