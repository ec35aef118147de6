/*
 * Tests the backend service from outside, over real HTTP on the loopback address, together with
 * its command line, its e-mail and nesting checks and its start on a bad folder. Tests that need a
 * server use a fixture that opens, binds and runs one on a background thread and stops it
 * afterwards. Requests go through an HTTP client or, where the exact bytes matter, a plain socket.
 * Some tests then look behind the replies, into the account store, the database and the files in
 * the data folder.
 */
#include <gtest/gtest.h>

#include "server/BackendService.h"
#include "server/Credentials.h"
#include "server/HttpJson.h"
#include "server/ReleaseInfo.h"
#include "support/TempHome.h"

#include <httplib.h>
#include <sqlite3.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <thread>

using namespace dvk::server;

namespace
{
    /** A service on a free loopback port with a fresh data folder, served on a thread. */
    class RunningService : public ::testing::Test
    {
    protected:
        // The order matters: open() prepares the service, bind() fixes the port that clients ask
        // for, and run() blocks, so it needs its own thread. Waiting until the server reports that
        // it is running keeps a test's first request from arriving too early. Port 0 takes any
        // free port, so runs side by side do not collide.
        void SetUp() override
        {
            ServiceOptions options;
            options.port = 0;
            options.dataFolder = folder.getChildFile ("data");
            service = std::make_unique<BackendService> (options);

            juce::String error;
            ASSERT_TRUE (service->open (error)) << error;
            ASSERT_GT (service->bind(), 0);
            thread = std::thread ([this] { service->run(); });
            while (! service->getHttp().is_running())
                std::this_thread::sleep_for (std::chrono::milliseconds (2));
        }

        // Also runs when SetUp failed, so the service may be missing and the thread may never have
        // started. stop() makes run() return, join() waits for that, and only then may the service
        // be destroyed, because the thread still uses it until then.
        void TearDown() override
        {
            if (service != nullptr)
                service->stop();
            if (thread.joinable())
                thread.join();
            service.reset();
        }

        // Each call gives a new client with its own connection, so threads can send requests at
        // once without sharing one.
        httplib::Client makeClient() const
        {
            httplib::Client client ("127.0.0.1", service->getPort());
            client.set_read_timeout (30);
            return client;
        }

        httplib::Result post (const std::string& path, const std::string& body)
        {
            return makeClient().Post (path.c_str(), body, "application/json");
        }

        // Lets the JSON writer do the escaping, so addresses with quotes in them arrive as the
        // text they are. The var holds the object by reference count and frees it.
        static std::string credentials (const juce::String& email, const juce::String& password)
        {
            auto* object = new juce::DynamicObject();
            juce::var body (object);
            object->setProperty ("email", email);
            object->setProperty ("password", password);
            return juce::JSON::toString (body, true).toStdString();
        }

        // Gives an empty var when there was no reply or the body is not valid JSON. Looking up a
        // property in it gives an empty value, so a caller sees a failed comparison and not a
        // crash.
        static juce::var json (const httplib::Result& result)
        {
            return result ? juce::JSON::parse (juce::String::fromUTF8 (result->body.c_str())) : juce::var();
        }

        static juce::String errorOf (const httplib::Result& result)
        {
            return json (result).getProperty ("error", {}).toString();
        }

        // Returns the token of the new account. It uses EXPECT because ASSERT works only in
        // functions without a return value; after a failure the test goes on with whatever the
        // reply held, perhaps an empty token.
        std::string registerAccount (const juce::String& email, const juce::String& password)
        {
            auto result = post ("/api/auth/register", credentials (email, password));
            EXPECT_TRUE (result && result->status == 200) << (result ? result->body : "no reply");
            return json (result).getProperty ("token", {}).toString().toStdString();
        }

        /** Sends raw bytes and returns everything that comes back until the service closes
            the connection. With a second part, waits for the first reply (the interim
            100 Continue) before sending it. */
        std::string exchangeRaw (const std::string& request, const std::string& afterFirstReply = {})
        {
            int fd = ::socket (AF_INET, SOCK_STREAM, 0);
            sockaddr_in address {};
            address.sin_family = AF_INET;
            address.sin_addr.s_addr = htonl (INADDR_LOOPBACK);
            address.sin_port = htons ((uint16_t) service->getPort());
            if (::connect (fd, (sockaddr*) &address, sizeof (address)) != 0)
                return {};

            // Limits each receive to five seconds, so a service that neither answers nor closes
            // ends the loops below instead of hanging the test.
            timeval timeout { 5, 0 };
            ::setsockopt (fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof (timeout));
            ::send (fd, request.data(), request.size(), MSG_NOSIGNAL);

            std::string reply;
            char buffer[4096];
            ssize_t n;

            if (! afterFirstReply.empty())
            {
                // A blank line ends the headers of a reply, and an interim reply has nothing after
                // it.
                while (reply.find ("\r\n\r\n") == std::string::npos && (n = ::recv (fd, buffer, sizeof (buffer), 0)) > 0)
                    reply.append (buffer, (size_t) n);
                ::send (fd, afterFirstReply.data(), afterFirstReply.size(), MSG_NOSIGNAL);
            }

            // Ends when the service closes the connection or the timeout strikes. Requests sent
            // this way should therefore ask for "Connection: close", or each exchange takes the
            // full five seconds.
            while ((n = ::recv (fd, buffer, sizeof (buffer), 0)) > 0)
                reply.append (buffer, (size_t) n);

            ::close (fd);
            return reply;
        }

        // Declared first and so destroyed last, after the service that keeps its database in it.
        dvk::test::TempFolder folder;
        std::unique_ptr<BackendService> service;
        std::thread thread;
    };

    // The permission bits alone, such as 0700, or -1 if the file cannot be examined, which equals
    // no real mode.
    int modeOf (const juce::File& f)
    {
        struct stat info {};
        return ::stat (f.getFullPathName().toRawUTF8(), &info) == 0 ? (int) (info.st_mode & 0777) : -1;
    }
}

TEST (ServiceCommandLine, ReadsPortDataFolderAndHelp)
{
    struct Case { juce::StringArray args; CommandLineAction action; int port; };
    // Both spellings, "--port 9000" and "--port=0", are accepted. The port is compared only where
    // the action is run, so the 0 in the other rows is a filler. The row with "--help" shows that
    // it wins over a valid option before it.
    const Case cases[] = {
        { {},                                   CommandLineAction::run,      8787 },
        { { "--port", "9000" },                 CommandLineAction::run,      9000 },
        { { "--port=0" },                       CommandLineAction::run,      0 },
        { { "--port", "65535" },                CommandLineAction::run,      65535 },
        { { "--port", "65536" },                CommandLineAction::fail,     0 },
        { { "--port", "-1" },                   CommandLineAction::fail,     0 },
        { { "--port", "80a" },                  CommandLineAction::fail,     0 },
        { { "--port" },                         CommandLineAction::fail,     0 },
        { { "--data-dir" },                     CommandLineAction::fail,     0 },
        { { "--data-dir=" },                    CommandLineAction::fail,     0 },
        { { "--verbose" },                      CommandLineAction::fail,     0 },
        { { "--port", "1", "--help" },          CommandLineAction::showHelp, 0 },
        { { "--late-notes", "3" },              CommandLineAction::run,      8787 },
        { { "--late-notes=x" },                 CommandLineAction::fail,     0 },
        { { "--token-lifetime", "0" },          CommandLineAction::fail,     0 },
        { { "--token-lifetime=60s" },           CommandLineAction::fail,     0 },
    };

    for (auto& c : cases)
    {
        // New options for each case, so a row without "--port" shows the default of 8787 and not
        // the value of the row before.
        ServiceOptions options;
        juce::String error;
        auto action = parseCommandLine (c.args, options, error);
        EXPECT_EQ (action, c.action) << c.args.joinIntoString (" ");
        if (action == CommandLineAction::run)
        {
            EXPECT_EQ (options.port, c.port);
        }
        if (action == CommandLineAction::fail)
        {
            EXPECT_TRUE (error.isNotEmpty());
        }
        // Holds for failed parses too: none of these arguments may move the service off the
        // loopback address.
        EXPECT_EQ (options.host, "127.0.0.1");
    }

    // The calls below share one options object. Each value is checked at its default before the
    // call that sets it, so the parser must leave alone what the arguments do not mention. The
    // default token lifetime is 30 days, or 2592000 seconds.
    ServiceOptions options;
    juce::String error;
    ASSERT_EQ (parseCommandLine ({ "--data-dir", "/srv/zolva" }, options, error), CommandLineAction::run);
    EXPECT_EQ (options.dataFolder.getFullPathName(), "/srv/zolva");
    EXPECT_EQ (options.lateNotePolls, 0);
    ASSERT_EQ (parseCommandLine ({ "--late-notes", "3" }, options, error), CommandLineAction::run);
    EXPECT_EQ (options.lateNotePolls, 3);
    EXPECT_EQ (options.tokenLifetimeSeconds, 30 * 24 * 60 * 60);
    ASSERT_EQ (parseCommandLine ({ "--token-lifetime=90" }, options, error), CommandLineAction::run);
    EXPECT_EQ (options.tokenLifetimeSeconds, 90);
    EXPECT_TRUE (getUsageText().contains ("--data-dir"));
}

TEST (ServiceCredentials, EmailShapes)
{
    // Spaces around an address are accepted, while a space or tab inside it is not. Quotes,
    // semicolons and dashes before the @ are legal, so guarding the database cannot be left to
    // this check.
    for (auto* good : { "ann@example.com", "  ann@example.com ", "o'brien@example.co.uk", "a+b@x.io", "x');DROP--@example.com" })
        EXPECT_TRUE (isValidEmail (good)) << good;
    for (auto* bad : { "", "ann", "@example.com", "ann@", "ann@example", "ann@@example.com", "a b@example.com",
                       "ann@.example.com", "ann@example..com", "ann@example.com.", "ann\t@example.com" })
        EXPECT_FALSE (isValidEmail (bad)) << bad;

    // Brackets inside a string do not count: the real depth here is 4, one object and three
    // arrays, well within 8. The second text never closes its 40 brackets and still counts as too
    // deep for 32, so the check works on raw text, before any parsing.
    EXPECT_FALSE (isNestedTooDeeply (R"({"a": [[["[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[["]]]})", 8));
    EXPECT_TRUE (isNestedTooDeeply (std::string (40, '['), 32));
}

TEST_F (RunningService, RefusesMalformedRequestsWithTextsAndStatuses)
{
    struct Case { const char* path; std::string body; int status; const char* error; };
    // The rows follow a request inwards: readable JSON, an object, both fields present as strings,
    // then the shape of the address and the length of the password. The row of 100000 brackets
    // must get the nesting message although it is also invalid JSON, which shows that depth is
    // checked before the parser sees the text.
    const Case cases[] = {
        { "/api/auth/login",    "{\"email\": ",                           400, "The request is not valid JSON." },
        { "/api/auth/login",    "",                                       400, "The request is not valid JSON." },
        { "/api/auth/login",    "\xff\xfe{\"email\": \xc3}",                400, "The request is not valid JSON." },
        { "/api/auth/register", "[\"a@example.com\", \"password1\"]",     400, "The request must be a JSON object." },
        { "/api/auth/register", std::string (100000, '['),                400, "The request is nested too deeply." },
        { "/api/auth/register", "{\"email\": \"a@example.com\"}",         400, "Please enter your e-mail address and password." },
        { "/api/auth/register", "{\"email\": \"a@example.com\", \"password\": 12345678}", 400, "Please enter your e-mail address and password." },
        { "/api/auth/login",    "{\"email\": [\"a\"], \"password\": \"12345678\"}",       400, "Please enter your e-mail address and password." },
        { "/api/auth/register", credentials ("a@example", "password1"),   400, "Please enter a valid e-mail address." },
        { "/api/auth/register", credentials ("a@example.com", "1234567"), 400, "Your password must be at least 8 characters long." },
        { "/api/no-such-thing", "{}",                                     404, "Not found." },
        { "/api/auth/login",    std::string (maxBodyBytes + 10, ' '),     413, "The request is too large (at most 1024 KB)." },
    };

    for (auto& c : cases)
    {
        auto result = post (c.path, c.body);
        ASSERT_TRUE (result) << c.path;
        EXPECT_EQ (result->status, c.status) << c.body.substr (0, 60);
        EXPECT_EQ (errorOf (result), juce::String (c.error)) << c.body.substr (0, 60);
        EXPECT_EQ (result->get_header_value ("Content-Type"), "application/json");
    }

    // A known path with the wrong method gets the same JSON 404 as an unknown path.
    auto get = makeClient().Get ("/api/auth/login");
    ASSERT_TRUE (get);
    EXPECT_EQ (get->status, 404);
    EXPECT_EQ (errorOf (get), "Not found.");
    // Several rows were registrations, so this proves that a refused one leaves no account behind.
    EXPECT_EQ (service->getAccounts().countAccounts(), 0);
}

TEST_F (RunningService, AnswersExpectContinueAndRefusesLargeBodiesBeforeTheyAreSent)
{
    // A plain socket is used because the test has to hold the body back until the interim reply
    // has arrived, and has to see that reply itself.
    auto body = credentials ("expect@example.com", "long enough password");
    auto head = "POST /api/auth/register HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/json\r\n"
                "Content-Length: " + std::to_string (body.size()) + "\r\nExpect: 100-continue\r\nConnection: close\r\n\r\n";

    auto reply = exchangeRaw (head, body);
    // Searching backwards from position 0 can match only at the start, so this asks whether the
    // reply begins with the text.
    EXPECT_EQ (reply.rfind ("HTTP/1.1 100 Continue\r\n", 0), 0u) << reply;
    EXPECT_NE (reply.find ("HTTP/1.1 200"), std::string::npos) << reply;
    EXPECT_NE (reply.find ("\"token\""), std::string::npos);

    auto big = "POST /api/auth/register HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/json\r\n"
               "Content-Length: 50000000\r\nExpect: 100-continue\r\nConnection: close\r\n\r\n";
    // Only the headers are sent; the announced 50000000 bytes never follow. The refusal must be
    // the first thing that comes back, so the service has to decide from Content-Length, without a
    // 100 Continue.
    reply = exchangeRaw (big);
    EXPECT_EQ (reply.rfind ("HTTP/1.1 413", 0), 0u) << reply;
    EXPECT_NE (reply.find ("too large"), std::string::npos) << reply;
}

TEST_F (RunningService, SqlInEmailAddressesIsOnlyText)
{
    const juce::String password = "same password 1";
    // The addresses hold quotes, a statement end with a comment mark, and the wildcards of LIKE
    // and GLOB. Each passes the e-mail check, so all of them reach the database.
    const char* emails[] = { "o'brien@example.com", "a\"or\"1\"=\"1@example.com", "x');DROP--@example.com", "%_*@example.com" };

    for (auto* email : emails)
        registerAccount (email, password);
    EXPECT_EQ (service->getAccounts().countAccounts(), 4);

    for (auto* email : emails)
    {
        auto result = post ("/api/auth/login", credentials (email, password));
        ASSERT_TRUE (result);
        EXPECT_EQ (result->status, 200) << email;
        EXPECT_EQ (json (result)["user"]["email"].toString(), juce::String (email));
    }

    // The password is the right one for all four accounts, so a probe that matched any row would
    // sign in. "%@example.com" would do so if addresses were compared by pattern. A malformed
    // address gets 401 here, not the 400 that registration gives.
    for (auto* probe : { "' OR '1'='1", "%@example.com", "' OR 1=1 --@example.com", "*" })
    {
        auto result = post ("/api/auth/login", credentials (probe, password));
        ASSERT_TRUE (result);
        EXPECT_EQ (result->status, 401) << probe;
        EXPECT_EQ (errorOf (result), "Wrong e-mail address or password.");
    }
    // Still four accounts, so none of the texts ran as a statement that removed rows.
    EXPECT_EQ (service->getAccounts().countAccounts(), 4);
}

TEST_F (RunningService, OneAccountPerAddressAndFailuresDoNotTellWhichPartWasWrong)
{
    registerAccount ("Dup@Example.com", "first password");

    // The same address exactly, in lower case, and with other capitals and spaces around it:
    // accounts are told apart by the trimmed address without regard to case.
    for (auto* again : { "Dup@Example.com", "dup@example.com", "  DUP@example.COM " })
    {
        auto result = post ("/api/auth/register", credentials (again, "other password"));
        ASSERT_TRUE (result);
        EXPECT_EQ (result->status, 409) << again;
        EXPECT_EQ (errorOf (result), "An account with this e-mail address already exists. Please sign in.");
    }
    EXPECT_EQ (service->getAccounts().countAccounts(), 1);

    // One known address with a wrong password, and one unknown address with a password that
    // exists. Status and whole body must be equal, or a caller could find out which addresses have
    // accounts.
    auto wrongPassword = post ("/api/auth/login", credentials ("dup@example.com", "other password"));
    auto unknownEmail = post ("/api/auth/login", credentials ("nobody@example.com", "first password"));
    ASSERT_TRUE (wrongPassword && unknownEmail);
    EXPECT_EQ (wrongPassword->status, 401);
    EXPECT_EQ (unknownEmail->status, 401);
    EXPECT_EQ (wrongPassword->body, unknownEmail->body);

    auto right = post ("/api/auth/login", credentials ("DUP@example.com", "first password"));
    ASSERT_TRUE (right);
    EXPECT_EQ (right->status, 200);
    // Signing in works with any capitals, but the reply shows the address as it was first typed.
    // The stored spelling must therefore survive the comparison without case.
    EXPECT_EQ (json (right)["user"]["email"].toString(), "Dup@Example.com");
}

TEST_F (RunningService, KeepsOnlyHashesOfTokensAndPasswords)
{
    const juce::String password = "a password nobody guesses";
    auto first = registerAccount ("hash@example.com", password);
    // Signing in again gives a second token and leaves the first one in place, which is why two
    // rows are expected in the token table below.
    auto second = json (post ("/api/auth/login", credentials ("hash@example.com", password))).getProperty ("token", {}).toString().toStdString();

    ASSERT_TRUE (looksLikeToken (first));
    ASSERT_TRUE (looksLikeToken (second));
    EXPECT_NE (first, second);

    auto dbFile = BackendService::getDatabaseFile (service->getDataFolder());
    EXPECT_EQ (modeOf (service->getDataFolder()), 0700);

    sqlite3* db = nullptr;
    // Opened read-only beside the running service, so the test looks at what is stored without
    // changing it.
    ASSERT_EQ (sqlite3_open_v2 (dbFile.getFullPathName().toRawUTF8(), &db, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
    std::vector<std::string> stored;
    sqlite3_stmt* stmt = nullptr;
    ASSERT_EQ (sqlite3_prepare_v2 (db, "SELECT token_hash FROM tokens ORDER BY created_at;", -1, &stmt, nullptr), SQLITE_OK);
    while (sqlite3_step (stmt) == SQLITE_ROW)
        stored.emplace_back (reinterpret_cast<const char*> (sqlite3_column_text (stmt, 0)));
    sqlite3_finalize (stmt);

    std::string passwordHash;
    ASSERT_EQ (sqlite3_prepare_v2 (db, "SELECT password_hash FROM accounts;", -1, &stmt, nullptr), SQLITE_OK);
    if (sqlite3_step (stmt) == SQLITE_ROW)
        passwordHash = reinterpret_cast<const char*> (sqlite3_column_text (stmt, 0));
    sqlite3_finalize (stmt);
    sqlite3_close (db);

    // Both hashes are searched for rather than compared by position, because two tokens made
    // within the same moment may come back in either order.
    ASSERT_EQ (stored.size(), 2u);
    EXPECT_NE (std::find (stored.begin(), stored.end(), hashToken (first)), stored.end());
    EXPECT_NE (std::find (stored.begin(), stored.end(), hashToken (second)), stored.end());
    // The prefix names the hashing method. Argon2id is slow on purpose and salts each password,
    // unlike the token hash, which can be computed again from the token to look it up.
    EXPECT_EQ (passwordHash.rfind ("$argon2id$", 0), 0u) << passwordHash;

    // Searches the raw bytes of the files directly in the data folder, not only the two columns
    // read above, so a secret left in another column or in a database side file would be found as
    // well.
    for (auto& f : service->getDataFolder().findChildFiles (juce::File::findFiles, false))
    {
        juce::MemoryBlock bytes;
        ASSERT_TRUE (f.loadFileAsData (bytes));
        std::string data (static_cast<const char*> (bytes.getData()), bytes.getSize());
        EXPECT_EQ (data.find (first), std::string::npos) << f.getFileName();
        EXPECT_EQ (data.find (second), std::string::npos) << f.getFileName();
        EXPECT_EQ (data.find (password.toStdString()), std::string::npos) << f.getFileName();
    }
}

TEST_F (RunningService, TheAccountCheckNeedsALiveToken)
{
    auto token = registerAccount ("me@example.com", "password for me");
    auto client = makeClient();

    struct Case { std::string header; int status; };
    // The refused rows are a missing header, a scheme without a token, the wrong scheme, and two
    // values that were never issued. The last row shows that the scheme may be in lower case and
    // that extra spaces around the token are ignored.
    const Case cases[] = {
        { "",                                 401 },
        { "Bearer",                           401 },
        { "Basic " + token,                   401 },
        { "Bearer " + std::string (64, '0'),  401 },
        { "Bearer ' OR 1=1 --",               401 },
        { "Bearer " + token,                  200 },
        { "bearer  " + token + " ",           200 },
    };
    for (auto& c : cases)
    {
        httplib::Headers headers;
        // An empty entry means that no header is sent at all, which is a different request from
        // one with an empty value.
        if (! c.header.empty())
            headers.emplace ("Authorization", c.header);
        auto result = client.Get ("/api/auth/me", headers);
        ASSERT_TRUE (result);
        EXPECT_EQ (result->status, c.status) << c.header;
        if (c.status == 200)
        {
            EXPECT_EQ (json (result)["user"]["email"].toString(), "me@example.com");
        }
        else
        {
            EXPECT_TRUE (errorOf (result).isNotEmpty());
        }
    }

    // Tokens are revoked by their hash, the form in which they are stored. The next request on the
    // same client must already fail, so an accepted token may not be remembered for the
    // connection.
    ASSERT_TRUE (service->getAccounts().revokeToken (hashToken (token)));
    auto revoked = client.Get ("/api/auth/me", { { "Authorization", "Bearer " + token } });
    ASSERT_TRUE (revoked);
    EXPECT_EQ (revoked->status, 401);
    EXPECT_EQ (errorOf (revoked), "Your sign-in has expired. Please sign in again.");
}

TEST_F (RunningService, ManyClientsAtOnceLoseNoAccount)
{
    constexpr int numClients = 32;
    // The threads only count, and the comparisons are made on the test's own thread after all of
    // them have ended. The counters are atomic because 32 threads raise them at once.
    std::atomic<int> created { 0 }, sameAddressCreated { 0 }, failures { 0 };
    std::vector<std::thread> clients;

    for (int i = 0; i < numClients; ++i)
        clients.emplace_back ([&, i]
        {
            auto own = post ("/api/auth/register", credentials ("user" + juce::String (i) + "@example.com", "password " + juce::String (i)));
            if (own && own->status == 200) ++created; else ++failures;

            // All threads race for one address. Exactly one may get 200 and the other 31 must get
            // 409; a server error or a lost reply counts as a failure.
            auto shared = post ("/api/auth/register", credentials ("shared@example.com", "shared password"));
            if (shared && shared->status == 200) ++sameAddressCreated;
            else if (! shared || shared->status != 409) ++failures;
        });
    // The lambdas refer to this function's variables, so all threads must end before the counters
    // are read or go out of scope.
    for (auto& t : clients)
        t.join();

    EXPECT_EQ (failures.load(), 0);
    EXPECT_EQ (created.load(), numClients);
    EXPECT_EQ (sameAddressCreated.load(), 1);
    // 32 accounts of their own and the shared one make 33.
    EXPECT_EQ (service->getAccounts().countAccounts(), numClients + 1);

    // The joined threads are still in the vector, and joining one a second time would throw, so
    // they go before the next round.
    clients.clear();
    std::atomic<int> signedIn { 0 };
    for (int i = 0; i < numClients; ++i)
        clients.emplace_back ([&, i]
        {
            // Signing in with every pair proves that each account kept its own password, which the
            // count alone does not show.
            auto result = post ("/api/auth/login", credentials ("user" + juce::String (i) + "@example.com", "password " + juce::String (i)));
            if (result && result->status == 200) ++signedIn;
        });
    for (auto& t : clients)
        t.join();
    EXPECT_EQ (signedIn.load(), numClients);
}

TEST_F (RunningService, ReportsTheReleaseFromItsDataFolder)
{
    auto client = makeClient();
    auto result = client.Get ("/api/app/latest");
    ASSERT_TRUE (result);
    EXPECT_EQ (result->status, 200);
    // The test has put no release file in the folder yet, so this is the version the service
    // reports by itself.
    EXPECT_EQ (json (result).getProperty ("version", {}).toString(), "0.15.1");

    auto file = getReleaseFile (service->getDataFolder());
    // Replaced while the service runs: the next request must show the new text, so the file is
    // read again and not kept from the start. The extra "secret" field checks that only known
    // fields are passed on.
    file.replaceWithText (R"({"version": "0.16.0", "notes": "Notes", "linux": "https://example.com/l", "url": "https://example.com/u", "secret": "x"})");
    result = client.Get ("/api/app/latest");
    ASSERT_TRUE (result);
    auto reply = json (result);
    EXPECT_EQ (reply.getProperty ("version", {}).toString(), "0.16.0");
    EXPECT_EQ (reply.getProperty ("notes", {}).toString(), "Notes");
    EXPECT_EQ (reply.getProperty ("linux", {}).toString(), "https://example.com/l");
    EXPECT_EQ (reply.getProperty ("url", {}).toString(), "https://example.com/u");
    EXPECT_FALSE (reply.getDynamicObject()->hasProperty ("secret"));

    // A file that is there but unreadable is an error of the server, hence 500. Falling back to
    // the built-in version would hide the mistake from whoever edited the file.
    file.replaceWithText ("{ broken");
    result = client.Get ("/api/app/latest");
    ASSERT_TRUE (result);
    EXPECT_EQ (result->status, 500);
    EXPECT_EQ (errorOf (result), "The release information on the server could not be read.");
}

TEST (ServiceStartup, ABadDataFolderIsReported)
{
    dvk::test::TempFolder folder;
    auto blocker = folder.getChildFile ("file");
    blocker.replaceWithText ("not a folder");

    ServiceOptions options;
    options.port = 0;
    // A folder cannot be made below a regular file, whatever rights the user has, so this fails
    // even when the tests run as root.
    options.dataFolder = blocker.getChildFile ("data");
    BackendService service (options);
    juce::String error;
    // The service is neither bound nor run: a failed open() reports by its return value and a text
    // that mentions the data folder, and the object can still be destroyed normally.
    EXPECT_FALSE (service.open (error));
    EXPECT_TRUE (error.contains ("data folder"));
}
