/*
 * Drives a running backend over HTTP to check when a sign-in token stops being accepted, then
 * looks in its SQLite file to see which token rows remain. Each test starts a backend on its own
 * temporary data folder, so row counts include only the tokens that test made. Tokens come from
 * registering or signing in, and a request for the current account shows whether one still works.
 * That request also counts as a use, so probing a live token extends its life.
 */
#include <gtest/gtest.h>

#include "BackendProgram.h"
#include "server/BackendService.h"
#include "support/TempHome.h"

#include <sqlite3.h>

using dvk::test::BackendProgram;
using dvk::test::parseJson;

namespace
{
    // Gives 0 when no reply arrives, so a lost connection matches neither 200 nor 401.
    int statusOfMe (BackendProgram& backend, const std::string& token)
    {
        auto reply = backend.makeClient().Get ("/api/auth/me", BackendProgram::authorise (token));
        return reply ? reply->status : 0;
    }

    // The account must already exist with this same password. A reply without a token property
    // gives an empty string, which callers check for.
    std::string signIn (BackendProgram& backend, const juce::String& email)
    {
        auto reply = backend.makeClient().Post ("/api/auth/login",
                                                ("{\"email\": \"" + email + "\", \"password\": \"a long password\"}").toStdString(),
                                                "application/json");
        return parseJson (reply).getProperty ("token", {}).toString().toStdString();
    }

    // Stays at -1 if the database can't be opened or the query fails, so an error can't pass for
    // an empty table.
    int countTokenRows (const juce::File& dataFolder)
    {
        sqlite3* db = nullptr;
        int rows = -1;
        const auto path = dvk::server::BackendService::getDatabaseFile (dataFolder).getFullPathName();
        if (sqlite3_open_v2 (path.toRawUTF8(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK)
            sqlite3_exec (db, "SELECT COUNT(*) FROM tokens;",
                          [] (void* out, int, char** values, char**) { *static_cast<int*> (out) = std::atoi (values[0]); return 0; },
                          &rows, nullptr);
        // SQLite usually hands back a handle even when opening fails, so it is closed on both
        // paths; closing null does nothing.
        sqlite3_close (db);
        return rows;
    }
}

TEST (Tokens, EndAfterTheirLifetimeWithoutUseAndEachUseRenewsThem)
{
    dvk::test::TempFolder folder;
    BackendProgram backend (folder.getChildFile ("data"), { "--token-lifetime", "3" });
    ASSERT_TRUE (backend.isRunning()) << backend.getOutput();

    const auto used = backend.registerAccount ("kept@example.com");
    const auto unused = signIn (backend, "kept@example.com");
    ASSERT_FALSE (used.empty());
    ASSERT_FALSE (unused.empty());

    // Used every second for six seconds: twice its lifetime, and still good.
    for (int i = 0; i < 6; ++i)
    {
        EXPECT_EQ (statusOfMe (backend, used), 200) << "use " << i;
        juce::Thread::sleep (1000);
    }
    // Idle for about six seconds against a lifetime of three, while its sibling on the same
    // account stayed alive: renewal is per token.
    EXPECT_EQ (statusOfMe (backend, unused), 401);

    // Left alone past its lifetime, it ends too; the rows of ended tokens go.
    juce::Thread::sleep (5000);
    auto reply = backend.makeClient().Get ("/api/auth/me", BackendProgram::authorise (used));
    ASSERT_TRUE (reply);
    EXPECT_EQ (reply->status, 401);
    EXPECT_TRUE (parseJson (reply)["error"].toString().contains ("sign in again"));

    EXPECT_FALSE (signIn (backend, "kept@example.com").empty());
    // Three tokens were issued in all, so one row means both ended ones were deleted and just the
    // newest sign-in is left.
    EXPECT_EQ (countTokenRows (backend.getDataFolder()), 1);
}

TEST (Tokens, SigningOutEndsTheToken)
{
    dvk::test::TempFolder folder;
    BackendProgram backend (folder.getChildFile ("data"));
    ASSERT_TRUE (backend.isRunning()) << backend.getOutput();

    const auto first = backend.registerAccount ("leaving@example.com");
    const auto second = signIn (backend, "leaving@example.com");
    ASSERT_EQ (statusOfMe (backend, first), 200);

    auto client = backend.makeClient();
    auto out = client.Post ("/api/auth/logout", BackendProgram::authorise (first), "", "application/json");
    ASSERT_TRUE (out);
    EXPECT_EQ (out->status, 200);
    EXPECT_EQ (statusOfMe (backend, first), 401);
    EXPECT_EQ (statusOfMe (backend, second), 200);   // only the token signed out ends

    // Signing out again, or without a token, answers the same.
    for (auto& headers : { BackendProgram::authorise (first), httplib::Headers {} })
    {
        auto again = client.Post ("/api/auth/logout", headers, "", "application/json");
        ASSERT_TRUE (again);
        EXPECT_EQ (again->status, 200);
    }
    // The remaining row belongs to the second token; neither repeated sign-out removed it.
    EXPECT_EQ (countTokenRows (backend.getDataFolder()), 1);
}
