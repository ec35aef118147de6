/*
 * Runs the real backend with its data on a small mounted disk, fills that disk and checks what
 * clients are told. Requests must either work or name the full disk as the reason, and composing
 * must work again once there is room.
 */
#include <gtest/gtest.h>

#include "BackendProgram.h"
#include "support/SmallDisk.h"
#include "support/TempHome.h"

using dvk::test::BackendProgram;
using dvk::test::SmallDisk;
using dvk::test::parseJson;

namespace
{
    const char* const diskFullText = "The server's disk is full.";
}

// The account is made while there is still room, so its token exists before the disk fills up.
TEST (FullDisk, SignInStillWorksOrSaysSoAndSongsNameTheReason)
{
    dvk::test::TempFolder folder;
    SmallDisk disk (folder.getChildFile ("disk"));
    // Mounting needs rights that a test machine may not give; the skip leaves the test at once,
    // before the backend is started.
    if (! disk.mounted)
        GTEST_SKIP() << "A small filesystem cannot be mounted here (" << disk.reason << "); this needs root.";

    auto backend = std::make_unique<BackendProgram> (disk.where.getChildFile ("data"));
    ASSERT_TRUE (backend->isRunning()) << backend->getOutput();
    const auto token = backend->registerAccount ("full@example.com");
    ASSERT_FALSE (token.empty());

    disk.fill();
    auto client = backend->makeClient();
    const std::string credentials = "{\"email\": \"full@example.com\", \"password\": \"a long password\"}";

    // A signed-in account goes on working; a new sign-in either works or says why not.
    for (int i = 0; i < 3; ++i)
    {
        auto me = client.Get ("/api/auth/me", BackendProgram::authorise (token));
        ASSERT_TRUE (me);
        EXPECT_EQ (me->status, 200);

        auto login = client.Post ("/api/auth/login", credentials, "application/json");
        ASSERT_TRUE (login);
        if (login->status == 200)
        {
            auto fresh = parseJson (login)["token"].toString().toStdString();
            // A reply of 200 is not enough: the new token is used at once, so a sign-in that was
            // reported but not kept would fail here.
            auto check = client.Get ("/api/auth/me", BackendProgram::authorise (fresh));
            EXPECT_TRUE (check && check->status == 200);
        }
        else
        {
            // 507 is the HTTP status for insufficient storage.
            EXPECT_EQ (login->status, 507);
            EXPECT_EQ (parseJson (login)["error"].toString(), diskFullText);
        }
    }

    auto newAccount = client.Post ("/api/auth/register", "{\"email\": \"new@example.com\", \"password\": \"a long password\"}",
                                   "application/json");
    ASSERT_TRUE (newAccount);
    EXPECT_TRUE (newAccount->status == 200 || parseJson (newAccount)["error"].toString() == diskFullText)
        << newAccount->status << " " << newAccount->body;

    // A song that does not fit says so.
    auto song = backend->composeSong (token);
    EXPECT_TRUE (song.mixPath.empty());
    EXPECT_EQ (song.reply["status"].toString(), "error");
    // Just the start of the text is compared, without the full stop, so the song's message may go
    // on after it.
    EXPECT_TRUE (song.reply["error"].toString().startsWith ("The server's disk is full"))
        << juce::JSON::toString (song.reply);

    // With room again, songs are made again.
    disk.empty();
    // The same process must recover by itself; it is not restarted after the disk is emptied.
    EXPECT_FALSE (backend->composeSong (token).mixPath.empty());
    EXPECT_TRUE (backend->stop()) << backend->getOutput();
    backend.reset();
}
