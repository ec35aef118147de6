#include <gtest/gtest.h>

#include "backend/BackendClient.h"
#include "backend/SessionFile.h"
#include "backend/UpdateCheck.h"
#include "processor/DravikAudioProcessor.h"
#include "support/TempHome.h"
#include "support/LocalBackend.h"

#include <cstdlib>

using dvk::test::LocalBackend;
using dvk::test::TempHome;
using dvk::test::waitUntil;

TEST (UpdateVersions, ParseAndCompare)
{
    struct Parse { const char* text; int major, minor, patch; };
    const Parse parses[] = {
        { "0.15.1", 0, 15, 1 },   { "1.2", 1, 2, 0 },          { "2.0.1-beta", 2, 0, 1 },
        { "v1.2.3", 0, 2, 3 },    { "", 0, 0, 0 },             { "  3.4.5  ", 3, 4, 5 },
        { "1..2", 1, 0, 2 },      { "1.2.3.4", 1, 2, 3 },      { "-1.+2. 7", -1, 2, 7 },
        { "99999999999.1", 2147483647, 1, 0 },
    };
    for (auto& p : parses)
    {
        auto v = dvk::parseVersion (p.text);
        EXPECT_EQ (v.major, p.major) << p.text;
        EXPECT_EQ (v.minor, p.minor) << p.text;
        EXPECT_EQ (v.patch, p.patch) << p.text;
    }

    struct Compare { const char* a; const char* b; bool newer; };
    const Compare compares[] = {
        { "0.15.2", "0.15.1", true },  { "0.16.0", "0.15.1", true },  { "1.0", "0.15.1", true },
        { "0.15.1", "0.15.1", false }, { "0.9.9", "0.15.1", false },  { "0.15.0", "0.15.1", false },
        { "0.15.1.9", "0.15.1", false }, { "0.15.10", "0.15.9", true }, { "v9.0.0", "0.15.1", false },
    };
    for (auto& c : compares)
        EXPECT_EQ (dvk::isNewerVersion (c.a, c.b), c.newer) << c.a << " vs " << c.b;
}

TEST (UpdateVersions, WhatAReplyOffers)
{
    struct Case { int status; const char* reply; const char* dismissed; const char* version; const char* link; };
    const Case cases[] = {
        { 200, R"({"version": "0.16.0", "notes": "New", "linux": "https://dl/l", "url": "https://dl/u"})", "", "0.16.0", "https://dl/l" },
        { 200, R"({"version": " 0.16.0 ", "url": "https://dl/u"})",                    "",       "0.16.0", "https://dl/u" },
        { 200, R"({"version": "0.16.0", "linux": "", "url": "https://dl/u"})",         "",       "0.16.0", "https://dl/u" },
        { 200, R"({"version": "0.16.0", "win": "https://dl/setup.exe"})",              "",       nullptr,  nullptr },
        { 200, R"({"version": "0.16.0", "url": "https://dl/u"})",                      "0.16.0", nullptr,  nullptr },
        { 200, R"({"version": "0.16.1", "url": "https://dl/u"})",                      "0.16.0", "0.16.1", "https://dl/u" },
        { 200, R"({"version": "0.15.1", "url": "https://dl/u"})",                      "",       nullptr,  nullptr },
        { 200, R"({"version": "", "url": "https://dl/u"})",                            "",       nullptr,  nullptr },
        { 500, R"({"version": "0.16.0", "url": "https://dl/u"})",                      "",       nullptr,  nullptr },
        { 200, R"(["0.16.0"])",                                                        "",       nullptr,  nullptr },
    };

    for (auto& c : cases)
    {
        auto offer = dvk::findUpdateOffer (c.status, juce::JSON::parse (c.reply), "0.15.1", c.dismissed);
        EXPECT_EQ (offer.has_value(), c.version != nullptr) << c.reply;
        if (offer && c.version != nullptr)
        {
            EXPECT_EQ (offer->version, juce::String (c.version)) << c.reply;
            EXPECT_EQ (offer->link, juce::String (c.link)) << c.reply;
        }
    }

    for (auto* link : { "https://example.com/zolva.deb", "http://example.com/x" })
        EXPECT_TRUE (dvk::isOpenableUpdateLink (link)) << link;
    for (auto* link : { "ftp://example.com/x", "HTTP://example.com/x", "javascript:alert(1)", "file:///etc/passwd", "" })
        EXPECT_FALSE (dvk::isOpenableUpdateLink (link)) << link;
}

namespace
{
    class UpdateFlow : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            server = std::make_unique<LocalBackend> (serverFolder.getChildFile ("data"));
            ASSERT_TRUE (server->isRunning()) << server->getOutput();
            home.writeAppDataFile ("backend.txt", server->getBaseAddress());
        }

        bool checkAndWait (DravikAudioProcessor& p)
        {
            p.checkForUpdate();
            return waitUntil ([&] { return p.backend->getNumBackgroundJobsRunning() == 0; });
        }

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
        DravikAudioProcessor p;
        ASSERT_TRUE (checkAndWait (p));
        EXPECT_FALSE (p.updateAvailable.load());
    }

    server->writeRelease (R"({"version": "0.16.1", "url": "https://example.com/zolva-0.16.1.tar.gz"})");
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
    opener.replaceWithText ("#!/bin/sh\nprintf '%s\\n' \"$1\" >> '" + record.getFullPathName() + "'\n", false, false, "\n");
    opener.setExecutePermission (true);

    const juce::String oldPath = std::getenv ("PATH") != nullptr ? std::getenv ("PATH") : "";
    ::setenv ("PATH", (bin.getFullPathName() + ":" + oldPath).toRawUTF8(), 1);

    DravikAudioProcessor p;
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
    juce::Thread::sleep (200);
    ::setenv ("PATH", oldPath.toRawUTF8(), 1);

    EXPECT_EQ (record.loadFileAsString(), "https://example.com/zolva.tar.gz?x=1&y=$(id)\n");
    EXPECT_TRUE (p.updateAvailable.load());   // opening does not hide the banner
}
