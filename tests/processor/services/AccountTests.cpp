/*
 * Exercises registering, signing in, restoring and signing out, partly against a real backend
 * process and partly against servers with scripted replies. Results are read from the processor's
 * state, the stored session file and the requests the server saw. A sign-in is answered in the
 * background, so the helpers poll authState until it leaves 2; 1 then means signed out and 3
 * signed in. The tests work in a temporary home, where backend.txt names the server and has to be
 * written before the request meant for it. Background jobs can outlast the change of state, so
 * they are waited for before effects that depend on them are checked.
 */
#include <gtest/gtest.h>

#include "backend/BackendClient.h"
#include "backend/BackendRequests.h"
#include "backend/SessionFile.h"
#include "processor/DravikAudioProcessor.h"
#include "support/TempHome.h"
#include "support/LocalBackend.h"
#include "support/ScriptedServer.h"

using dvk::test::LocalBackend;
using dvk::test::ScriptedServer;
using dvk::test::TempHome;
using dvk::test::waitUntil;

namespace
{
    const juce::String password = "correct horse battery";

    // Relies on login and registerAccount setting the state to 2 before they return; otherwise the
    // wait would end at once with the old state. After 30 seconds without an answer it returns 2,
    // which fails the callers' comparison with 1 or 3.
    int waitForAnswer (DravikAudioProcessor& p)
    {
        waitUntil ([&] { return p.authState.load() != 2; }, 30000);
        return p.authState.load();
    }

    int signIn (DravikAudioProcessor& p, const juce::String& email, const juce::String& pw, bool create = false)
    {
        if (create)
            p.registerAccount (email, pw);
        else
            p.login (email, pw);
        return waitForAnswer (p);
    }

    // The result of the wait is dropped, so after 30 seconds the test goes on even if jobs are
    // still running.
    void waitForJobs (DravikAudioProcessor& p)
    {
        waitUntil ([&] { return p.backend->getNumBackgroundJobsRunning() == 0; }, 30000);
    }

    // A missing file reads as an empty string, so two calls can be compared whether or not a
    // session is stored.
    juce::String rawSessionFile()
    {
        auto f = dvk::session::getSessionFile();
        return f.existsAsFile() ? f.loadFileAsString() : juce::String();
    }

    /** A client home pointed at a real zolva-backend of its own. */
    class AccountFlow : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            // A failed ASSERT in SetUp keeps googletest from running the test body, so no test
            // starts without a running backend. The address is written last, once the server is
            // known to run.
            ASSERT_NE (dvk::test::findBackendProgram(), juce::File()) << "zolva-backend is not built";
            server = std::make_unique<LocalBackend> (serverFolder.getChildFile ("data"));
            ASSERT_TRUE (server->isRunning()) << server->getOutput();
            home.writeAppDataFile ("backend.txt", server->getBaseAddress() + "\n");
        }

        // Members are destroyed in reverse order: the server goes first, then the folder that
        // holds its data, then the client's home.
        TempHome home;
        dvk::test::TempFolder serverFolder;
        std::unique_ptr<LocalBackend> server;
    };
}

TEST_F (AccountFlow, CreatingAnAccountSignsInAndASecondEditorRestoresIt)
{
    // Kept outside the block so that the token can be compared after the first processor is gone.
    // The second one can then get the session only from what was stored.
    juce::String token;
    {
        DravikAudioProcessor p;
        EXPECT_EQ (p.authState.load(), 0);
        ASSERT_EQ (signIn (p, "Ann@Example.com", password, true), 3) << p.getAuthError();
        EXPECT_EQ (p.getAccount().email, "Ann@Example.com");
        EXPECT_TRUE (p.getAccount().signedIn);
        EXPECT_TRUE (p.getAuthError().isEmpty());

        token = dvk::session::loadSessionToken();
        EXPECT_EQ (p.getAccount().token, token);
        EXPECT_EQ (token.length(), 64);
        waitForJobs (p);
    }

    DravikAudioProcessor second;
    second.restoreSession();
    EXPECT_EQ (second.authState.load(), 3);   // at once, before any answer
    EXPECT_EQ (second.getAccount().email, "Ann@Example.com");

    // The account check answers 200 and keeps the session.
    waitForJobs (second);
    EXPECT_EQ (second.authState.load(), 3);
    EXPECT_EQ (dvk::session::loadSessionToken(), token);

    // Neither the token nor the password is in the clear anywhere.
    EXPECT_FALSE (rawSessionFile().contains (token));
    EXPECT_FALSE (rawSessionFile().contains (password));
    EXPECT_FALSE (server->getOutput().contains (token));
    EXPECT_FALSE (server->getOutput().contains (password));
    for (auto& f : server->getDataFolder().findChildFiles (juce::File::findFiles, false))
    {
        juce::MemoryBlock bytes;
        f.loadFileAsData (bytes);
        // Built from pointer and size because the files may be binary: a zero byte would end a
        // plain C string early and leave the rest unsearched.
        std::string data (static_cast<const char*> (bytes.getData()), bytes.getSize());
        EXPECT_EQ (data.find (token.toStdString()), std::string::npos) << f.getFileName();
        EXPECT_EQ (data.find (password.toStdString()), std::string::npos) << f.getFileName();
    }

    second.signOut();
    // Signing out takes effect locally at once: the state and the session file are checked without
    // waiting for the server.
    EXPECT_EQ (second.authState.load(), 1);
    EXPECT_FALSE (dvk::session::getSessionFile().exists());
    EXPECT_FALSE (second.getAccount().signedIn);

    DravikAudioProcessor third;
    // With the session file gone there is nothing to restore, and the state goes straight to 1.
    third.restoreSession();
    EXPECT_EQ (third.authState.load(), 1);
}

TEST_F (AccountFlow, RefusedSignInsShowTheBackendsTextsAndKeepTheSession)
{
    DravikAudioProcessor p;
    ASSERT_EQ (signIn (p, "bo@example.com", password, true), 3);
    // The raw text is kept, not the loaded session, so any change to the file's content would be
    // noticed.
    auto stored = rawSessionFile();

    struct Case { const char* email; juce::String pw; bool create; const char* text; };
    // An unknown address and a wrong password give the same text, so the answer does not tell
    // whether an account exists. The third row shows that addresses differing only in case count
    // as one account.
    const Case cases[] = {
        { "bo@example.com",     "wrong password!", false, "Wrong e-mail address or password." },
        { "nobody@example.com", password,          false, "Wrong e-mail address or password." },
        { "BO@example.com",     password,          true,  "An account with this e-mail address already exists. Please sign in." },
        { "new@example.com",    "short",           true,  "Your password must be at least 8 characters long." },
        { "not-an-address",     password,          true,  "Please enter a valid e-mail address." },
        { "",                   password,          false, "Please enter your e-mail address and password." },
    };

    for (auto& c : cases)
    {
        // The processor is signed in before the first row, and a refusal still takes the state to
        // 1, while the file keeps the earlier session.
        EXPECT_EQ (signIn (p, c.email, c.pw, c.create), 1) << c.email;
        EXPECT_EQ (p.getAuthError(), juce::String (c.text)) << c.email;
        EXPECT_FALSE (p.getAuthError().contains (c.pw));
    }
    EXPECT_EQ (rawSessionFile(), stored);   // a refused sign-in leaves the stored session alone

    EXPECT_EQ (signIn (p, "bo@example.com", password), 3);
    EXPECT_TRUE (p.getAuthError().isEmpty());
    EXPECT_EQ (p.getAccount().email, "bo@example.com");
    waitForJobs (p);
}

TEST_F (AccountFlow, AnAccountCheckAnswered401SignsOutAndNoAnswerChangesNothing)
{
    // A token the backend does not know (revoked or from another backend).
    dvk::session::Session unknown;
    // Two characters repeated 32 times give 64, the length of a real token, so its form gives the
    // backend no reason to treat it differently from one it has issued.
    unknown.token = juce::String::repeatedString ("ab", 32);
    unknown.email = "gone@example.com";
    unknown.signedIn = true;
    ASSERT_TRUE (dvk::session::saveSession (unknown));

    {
        DravikAudioProcessor p;
        p.restoreSession();
        EXPECT_EQ (p.authState.load(), 3);
        // restoreSession trusts the stored session first; the 401 arrives later and turns 3 into
        // 1. The error text has a wait of its own, so the test does not depend on both changing
        // together.
        ASSERT_TRUE (waitUntil ([&] { return p.authState.load() == 1; }));
        EXPECT_FALSE (dvk::session::getSessionFile().exists());
        EXPECT_FALSE (p.getAccount().signedIn);
        EXPECT_TRUE (waitUntil ([&] { return p.getAuthError() == "Your session has ended. Please sign in again."; }))
            << p.getAuthError();
        waitForJobs (p);
    }

    // With the backend down the stored session stays as it is.
    ASSERT_TRUE (dvk::session::saveSession (unknown));
    ASSERT_TRUE (server->stop());

    DravikAudioProcessor p;
    p.restoreSession();
    waitForJobs (p);
    // No answer is not a refusal: the session is given up on a 401, not on a failed connection.
    EXPECT_EQ (p.authState.load(), 3);
    EXPECT_EQ (dvk::session::loadSessionToken(), unknown.token);

    // A new sign-in cannot do without an answer, so here the same failure ends in 1 with a
    // message.
    EXPECT_EQ (signIn (p, "ann@example.com", password), 1);
    EXPECT_EQ (p.getAuthError(), "Couldn't reach ZOLVA. Is the server running?");
}

TEST_F (AccountFlow, SigningOutEndsTheTokenOnTheServer)
{
    DravikAudioProcessor p;
    ASSERT_EQ (signIn (p, "out@example.com", password, true), 3);
    // Read before signing out, since that deletes the file holding it.
    const auto token = dvk::session::loadSessionToken();
    waitForJobs (p);

    p.signOut();
    EXPECT_EQ (p.authState.load(), 1);
    EXPECT_FALSE (dvk::session::getSessionFile().exists());
    // The server is told in the background. Without this wait the request below could arrive first
    // and find the token still valid.
    waitForJobs (p);

    int status = 0;
    // Sent directly with the old token, past the processor, which no longer has it. The HTTP
    // status comes back through the last argument.
    dvk::backend::requestJson (server->getBaseAddress() + "/api/auth/me", nullptr, token, status);
    EXPECT_EQ (status, 401);
}

TEST_F (AccountFlow, ASignInThatCannotBeSavedIsReportedAndNotSignedIn)
{
    // Where session.json would go stands a folder: the file cannot be written.
    ASSERT_TRUE (dvk::session::getSessionFile().createDirectory());

    DravikAudioProcessor p;
    // The backend accepts the account, but a session that cannot be stored counts as a failed
    // sign-in, so the state ends at 1.
    EXPECT_EQ (signIn (p, "unsaved@example.com", password, true), 1);
    EXPECT_EQ (p.getAuthError(), "Couldn't save your sign-in.");
    EXPECT_FALSE (p.getAccount().signedIn);
    waitForJobs (p);

    // The token the program could not keep is ended on the server at once.
    ScriptedServer scripted ([] (const ScriptedServer::Request& r)
    {
        return r.target == "/api/auth/login" ? ScriptedServer::makeReply (200, R"({"token": "lost-token", "user": {}})")
                                             : ScriptedServer::makeReply (200, "{}");
    });
    // The processor already exists and has used the real backend; rewriting backend.txt is enough
    // to send its next request to the scripted server.
    home.writeAppDataFile ("backend.txt", scripted.getBaseAddress());
    EXPECT_EQ (signIn (p, "unsaved@example.com", password), 1);
    waitForJobs (p);
    // Exactly two requests: the login, then a logout carrying the token that the login had just
    // returned. The session file's path is still a folder, so saving fails again.
    ASSERT_EQ (scripted.getNumRequests(), 2);
    EXPECT_EQ (scripted.getRequests()[1].target, "/api/auth/logout");
    EXPECT_EQ (scripted.getRequests()[1].getHeader ("Authorization"), "Bearer lost-token");
}

TEST (AccountReplies, OneSignInAtATimeAndARefusedAddressIsNamed)
{
    TempHome home;
    std::atomic<bool> release { false };
    // The answer is held back until release is set, which keeps the first sign-in pending. The
    // 10-second limit lets the handler finish even if the test stops early.
    ScriptedServer server ([&] (const ScriptedServer::Request&)
    {
        waitUntil ([&] { return release.load(); }, 10000);
        return ScriptedServer::makeReply (200, R"({"token": "the-token", "user": {"email": "a@example.com"}})");
    });
    home.writeAppDataFile ("backend.txt", server.getBaseAddress());

    DravikAudioProcessor p;
    p.login ("a@example.com", password);
    // Once the request has reached the server, the two calls below are certain to meet a sign-in
    // in progress.
    ASSERT_TRUE (waitUntil ([&] { return server.getNumRequests() == 1; }, 10000));
    p.login ("a@example.com", password);
    p.registerAccount ("b@example.com", password);
    release = true;
    EXPECT_EQ (waitForAnswer (p), 3);
    waitForJobs (p);
    // Counted after the jobs have ended, so the extra login and registration were dropped and not
    // merely queued for later.
    EXPECT_EQ (server.getNumRequests(), 1);

    home.writeAppDataFile ("backend.txt", "http://zolva.example.com:8787\n");
    p.signOut();
    EXPECT_EQ (signIn (p, "a@example.com", password), 1);
    // The message names the file to correct and the host without its port.
    EXPECT_EQ (p.getAuthError(), "backend.txt: plain http is allowed only for this machine; use https for zolva.example.com.");
    waitForJobs (p);
}

TEST (AccountReplies, RepliesWithoutTheExpectedMembers)
{
    // A 200 alone does not sign in: the reply needs a token that is not empty. On failure the
    // reply's own error text is shown if it has one, otherwise "Sign-in failed.", as for the HTML
    // page.
    struct Case { std::string reply; int state; const char* error; const char* email; };
    const Case cases[] = {
        { ScriptedServer::makeReply (400, R"({"error": "Your account is locked."})"), 1, "Your account is locked.", "" },
        { ScriptedServer::makeReply (500, "<html>down</html>", "text/html"),        1, "Sign-in failed.", "" },
        { ScriptedServer::makeReply (200, R"({"user": {"email": "a@example.com"}})"), 1, "Sign-in failed.", "" },
        { ScriptedServer::makeReply (200, R"({"token": "", "error": "No token today."})"), 1, "No token today.", "" },
        // A token without an account object still signs in, and is kept for the requests.
        { ScriptedServer::makeReply (200, R"({"token": "tok-without-user"})"),        3, "", "" },
        { ScriptedServer::makeReply (200, R"({"token": "tok-2", "user": {"id": 4}})"), 3, "", "" },
        { ScriptedServer::makeReply (200, R"({"token": "tok-4", "user": ["c@example.com"]})"), 3, "", "" },
        { ScriptedServer::makeReply (200, R"({"token": "tok-3", "user": {"email": "c@example.com"}})"), 3, "", "c@example.com" },
    };

    for (auto& c : cases)
    {
        // A new home for each row, so a session stored by one cannot make the next look signed in.
        TempHome home;
        ScriptedServer server ([&] (const ScriptedServer::Request&) { return c.reply; });
        home.writeAppDataFile ("backend.txt", server.getBaseAddress());

        DravikAudioProcessor p;
        EXPECT_EQ (signIn (p, "a@example.com", password), c.state) << c.reply;
        EXPECT_EQ (p.getAuthError(), juce::String (c.error)) << c.reply;
        EXPECT_EQ (p.getAccount().email, juce::String (c.email)) << c.reply;
        EXPECT_EQ (dvk::session::loadSession().signedIn, c.state == 3) << c.reply;

        // at() throws if no request arrived, where [] would read past the end; the later lines can
        // then use [0].
        auto body = juce::JSON::parse (juce::String (server.getRequests().at (0).body));
        EXPECT_EQ (body.getProperty ("email", {}).toString(), "a@example.com");
        EXPECT_EQ (body.getProperty ("password", {}).toString(), password);
        EXPECT_EQ (server.getRequests()[0].target, "/api/auth/login");
        // The home is new and holds no session, so a login must go out without a token.
        EXPECT_FALSE (server.getRequests()[0].hasHeader ("Authorization"));
    }
}

TEST (AccountReplies, ApplyingAnAccountWithoutTokenKeepsTheStoredOne)
{
    TempHome home;
    DravikAudioProcessor p;
    // Called directly, without a server: the first argument is the account object, the second the
    // token to store with it.
    p.applyAccountJson (juce::JSON::parse ("{\"email\": \"first@example.com\"}"), "stored-token");
    EXPECT_EQ (dvk::session::loadSessionToken(), "stored-token");

    // An empty token means that none was supplied: the address is replaced and the stored token
    // stays, both in the file and in memory.
    p.applyAccountJson (juce::JSON::parse ("{\"email\": \"renamed@example.com\"}"), {});
    EXPECT_EQ (dvk::session::loadSession().email, "renamed@example.com");
    EXPECT_EQ (dvk::session::loadSessionToken(), "stored-token");
    EXPECT_EQ (p.getAccount().token, "stored-token");

    // An object without an email clears the address, but still leaves the token alone.
    p.applyAccountJson (juce::JSON::parse ("{\"id\": 3}"), {});
    EXPECT_EQ (p.getAccount().email, "");
    EXPECT_EQ (dvk::session::loadSessionToken(), "stored-token");

    // Neither a string nor an array is an account object, even with one inside the array. Both
    // calls are ignored as a whole, so "other" does not replace the stored token.
    p.applyAccountJson (juce::var ("not an object"), "other");
    p.applyAccountJson (juce::JSON::parse ("[{\"email\": \"x@example.com\"}]"), "other");
    EXPECT_EQ (dvk::session::loadSessionToken(), "stored-token");
}

TEST (AccountReplies, AnOldCheckDoesNotUndoANewerSignIn)
{
    TempHome home;
    std::atomic<bool> release { false };
    // The account check hangs until release is set while a login is answered at once, so the
    // replies can arrive in the opposite order to the requests.
    ScriptedServer server ([&] (const ScriptedServer::Request& r)
    {
        if (r.target == "/api/auth/me")
        {
            waitUntil ([&] { return release.load(); }, 10000);
            return ScriptedServer::makeReply (401, R"({"error": "expired"})");
        }
        return ScriptedServer::makeReply (200, R"({"token": "new-token", "user": {"email": "new@example.com"}})");
    });
    home.writeAppDataFile ("backend.txt", server.getBaseAddress());

    dvk::session::Session old;
    old.token = "old-token";
    old.signedIn = true;
    ASSERT_TRUE (dvk::session::saveSession (old));

    DravikAudioProcessor p;
    p.restoreSession();                               // check of the old token under way
    EXPECT_EQ (signIn (p, "new@example.com", password), 3);
    // Only now does the old token's 401 go out, when the new session is already stored. Acting on
    // it would sign out new-token, which it says nothing about.
    release = true;
    waitForJobs (p);

    EXPECT_EQ (p.authState.load(), 3);
    EXPECT_EQ (dvk::session::loadSessionToken(), "new-token");
}

TEST (AccountReplies, DestroyingTheProcessorMidRequestEndsPromptly)
{
    TempHome home;
    ScriptedServer silent ([] (const ScriptedServer::Request&) { return std::string(); });
    home.writeAppDataFile ("backend.txt", silent.getBaseAddress());
    dvk::session::Session s;
    s.token = "tok";
    ASSERT_TRUE (dvk::session::saveSession (s));

    auto p = std::make_unique<DravikAudioProcessor>();
    p->restoreSession();
    p->checkForUpdate();
    p->login ("a@example.com", password);
    // Account check, update check and login are all open on the server before the processor is
    // destroyed.
    ASSERT_TRUE (waitUntil ([&] { return silent.getNumRequests() == 3; }, 10000));
    EXPECT_EQ (p->authState.load(), 2);

    // Destruction has to abandon the open requests instead of sitting out their time limits. The
    // counter is unsigned, so the difference stays right even if it wraps in between.
    auto start = juce::Time::getMillisecondCounter();
    p.reset();
    EXPECT_LT (juce::Time::getMillisecondCounter() - start, 3000u);
}
