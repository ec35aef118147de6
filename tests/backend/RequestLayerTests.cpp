#include <gtest/gtest.h>

#include "backend/BackendClient.h"
#include "backend/BackendRequests.h"
#include "backend/SessionFile.h"
#include "support/TempHome.h"
#include "support/ScriptedServer.h"
#include "support/LocalBackend.h"

using dvk::test::ScriptedServer;
using dvk::test::TempHome;
namespace backend = dvk::backend;

namespace
{
    std::string jsonReply (int status, const std::string& body)
    {
        return ScriptedServer::makeReply (status, body);
    }

    void storeToken (const juce::String& token)
    {
        dvk::session::Session s;
        s.token = token;
        s.signedIn = true;
        s.email = "ann@example.com";
        ASSERT_TRUE (dvk::session::saveSession (s));
    }

    /** The position of the header line that starts with name, or -1. */
    int indexOfHeader (const ScriptedServer::Request& r, const juce::String& name)
    {
        for (int i = 0; i < r.headerLines.size(); ++i)
            if (r.headerLines[i].startsWithIgnoreCase (name + ":"))
                return i;
        return -1;
    }
}

TEST (BackendAddress, ComesFromTheFirstLineOfBackendTxtOrTheDefault)
{
    // The address used, and what the user is told when it is refused for plain http.
    struct Case { const char* fileText; const char* expected; const char* problem = ""; };
    const Case cases[] = {
        { nullptr,                                   "http://127.0.0.1:8787" },
        { "",                                        "http://127.0.0.1:8787" },
        { "   \r\nhttps://second.example.com",        "http://127.0.0.1:8787" },
        { "https://zolva.example.com/\n",            "https://zolva.example.com" },
        { "  https://zolva.example.com:8443//  \r\nhttp://other", "https://zolva.example.com:8443" },
        { "http://localhost:9000",                   "http://localhost:9000" },
        { "http://127.0.0.5:81\r",                   "http://127.0.0.5:81" },
        { "http://[::1]:8787",                       "http://[::1]:8787" },
        { "https://api.example.com/zolva",           "https://api.example.com/zolva" },
        // Refused: the token would travel in the clear, or it is not a web address at all.
        { "http://zolva.example.com",                "",
          "backend.txt: plain http is allowed only for this machine; use https for zolva.example.com." },
        { "http://127.0.0.1.example.com:8787/api",   "",
          "backend.txt: plain http is allowed only for this machine; use https for 127.0.0.1.example.com." },
        { "ftp://127.0.0.1",                         "" },
        { "file:///etc/passwd",                      "" },
        { "https://user:secret@zolva.example.com",   "" },
        { "https://zolva.example.com:99999",         "" },
        { "zolva.example.com",                       "" },
    };

    for (auto& c : cases)
    {
        TempHome home;
        if (c.fileText != nullptr)
            home.writeAppDataFile ("backend.txt", c.fileText);
        EXPECT_EQ (backend::getBaseAddress(), juce::String (c.expected)) << (c.fileText ? c.fileText : "(no file)");
        EXPECT_EQ (backend::getBaseAddressProblem(), juce::String (c.problem)) << (c.fileText ? c.fileText : "(no file)");
    }
}

TEST (BackendAddress, OriginsAndRedirectTargets)
{
    EXPECT_TRUE (backend::isSameOrigin ("https://a.example.com/x", "HTTPS://A.example.com:443/y"));
    EXPECT_TRUE (backend::isSameOrigin ("http://127.0.0.1:80/x", "http://127.0.0.1/y"));
    EXPECT_FALSE (backend::isSameOrigin ("https://a.example.com", "http://a.example.com"));
    EXPECT_FALSE (backend::isSameOrigin ("http://127.0.0.1:8787", "http://localhost:8787"));
    EXPECT_FALSE (backend::isSameOrigin ("http://127.0.0.1:8787", "http://127.0.0.1:8788"));

    struct Case { const char* from; const char* location; const char* expected; };
    const Case cases[] = {
        { "http://127.0.0.1:8787/api/auth/me", "/api/v2/me",            "http://127.0.0.1:8787/api/v2/me" },
        { "http://127.0.0.1:8787/api/auth/me", "me2",                   "http://127.0.0.1:8787/api/auth/me2" },
        { "http://127.0.0.1:8787/api/auth/me", "//other.example.com/x", "http://other.example.com/x" },
        { "http://127.0.0.1:8787/api/auth/me", "https://b.example.com/y", "https://b.example.com/y" },
        { "http://127.0.0.1:8787",             "next",                  "http://127.0.0.1:8787/next" },
    };
    for (auto& c : cases)
        EXPECT_EQ (backend::resolveLocation (c.from, c.location), juce::String (c.expected)) << c.location;
}

TEST (RequestJson, PostCarriesContentTypeOnlyAndGetAddsTheTokenLine)
{
    TempHome home;
    ScriptedServer server ([] (const ScriptedServer::Request&) { return jsonReply (200, "{\"ok\": true}"); });

    juce::var body (new juce::DynamicObject());
    body.getDynamicObject()->setProperty ("email", "ann@example.com");
    int status = -5;
    auto reply = backend::requestJson (server.getBaseAddress() + "/api/auth/login", &body, {}, status);
    EXPECT_EQ (status, 200);
    EXPECT_TRUE ((bool) reply.getProperty ("ok", false));

    status = -5;
    backend::requestJson (server.getBaseAddress() + "/api/auth/me", nullptr, "tok-123", status);
    EXPECT_EQ (status, 200);

    status = -5;
    backend::requestJson (server.getBaseAddress() + "/api/app/latest", nullptr, {}, status);

    auto requests = server.getRequests();
    ASSERT_EQ (requests.size(), 3u);

    EXPECT_EQ (requests[0].method, "POST");
    EXPECT_EQ (requests[0].target, "/api/auth/login");
    EXPECT_EQ (requests[0].getHeader ("Content-Type"), "application/json");
    EXPECT_FALSE (requests[0].hasHeader ("Authorization"));
    EXPECT_FALSE (requests[0].hasHeader ("X-Plugin-Version"));
    EXPECT_EQ (juce::JSON::parse (juce::String (requests[0].body)).getProperty ("email", {}).toString(), "ann@example.com");

    EXPECT_EQ (requests[1].method, "GET");
    EXPECT_EQ (requests[1].getHeader ("Content-Type"), "application/json");
    EXPECT_EQ (requests[1].getHeader ("Authorization"), "Bearer tok-123");

    EXPECT_EQ (requests[2].method, "GET");
    EXPECT_EQ (requests[2].getHeader ("Content-Type"), "application/json");
    EXPECT_FALSE (requests[2].hasHeader ("Authorization"));
}

TEST (RequestJson, RepliesOverTheLimitAreRefusedUnread)
{
    TempHome home;
    const std::string justFits = "\"" + std::string ((size_t) backend::maxReplyBytes - 2, 'a') + "\"";
    const std::string tooLarge = justFits + " ";
    ScriptedServer server ([&] (const ScriptedServer::Request& r) -> std::string
    {
        if (r.target == "/fits")
            return ScriptedServer::makeReply (200, justFits);
        if (r.target == "/announced")
            return ScriptedServer::makeReply (200, tooLarge);
        // No length given: the body is counted as it arrives.
        return "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nConnection: close\r\n\r\n" + tooLarge;
    });

    struct Case { const char* path; bool read; };
    for (auto c : { Case { "/fits", true }, Case { "/announced", false }, Case { "/streamed", false } })
    {
        backend::HttpRequest request;
        request.url = server.getBaseAddress() + c.path;
        auto reply = backend::performRequest (request);
        EXPECT_EQ (reply.opened, c.read) << c.path;
        EXPECT_EQ (reply.tooLarge, ! c.read) << c.path;
        EXPECT_EQ (reply.body.length(), c.read ? (int) justFits.size() : 0) << c.path;
    }
}

TEST (RequestJson, ErrorStatusesComeBackWithTheirBodyAndNothingAnsweringIsStatusZero)
{
    TempHome home;
    ScriptedServer server ([] (const ScriptedServer::Request& r)
    {
        if (r.target == "/html")
            return ScriptedServer::makeReply (500, "<html><body>oops</body></html>", "text/html");
        return jsonReply (401, "{\"error\": \"Please sign in again.\"}");
    });

    int status = 0;
    auto reply = backend::requestJson (server.getBaseAddress() + "/api/auth/me", nullptr, "t", status);
    EXPECT_EQ (status, 401);
    EXPECT_EQ (reply.getProperty ("error", {}).toString(), "Please sign in again.");

    reply = backend::requestJson (server.getBaseAddress() + "/html", nullptr, {}, status);
    EXPECT_EQ (status, 500);
    EXPECT_TRUE (reply.isVoid());

    // A port that nobody listens on: the server above is gone after this scope.
    int deadPort = 0;
    {
        ScriptedServer gone ([] (const ScriptedServer::Request&) { return std::string(); });
        deadPort = gone.getPort();
    }
    status = -1;
    reply = backend::requestJson ("http://127.0.0.1:" + juce::String (deadPort) + "/api/auth/me", nullptr, {}, status);
    EXPECT_EQ (status, 0);
    EXPECT_TRUE (reply.isVoid());

    // An address the program refuses is never contacted.
    status = -1;
    reply = backend::requestJson ("file:///etc/passwd", nullptr, {}, status);
    EXPECT_EQ (status, 0);
    EXPECT_TRUE (reply.isVoid());
}

TEST (PostJson, CarriesTheVersionLineAndTheStoredTokenLast)
{
    TempHome home;
    ScriptedServer server ([] (const ScriptedServer::Request&) { return jsonReply (401, "{\"error\": \"no\"}"); });

    juce::var body (new juce::DynamicObject());
    auto reply = BackendClient::postJson (server.getBaseAddress() + "/api/compose", body);
    EXPECT_EQ (reply.getProperty ("error", {}).toString(), "no");   // a 401 with JSON is a reply like any other

    storeToken ("secret-token-1");
    EXPECT_EQ (BackendClient::getAuthHeader(), "Authorization: Bearer secret-token-1");
    BackendClient::postJson (server.getBaseAddress() + "/api/compose", body);

    auto requests = server.getRequests();
    ASSERT_EQ (requests.size(), 2u);

    EXPECT_EQ (requests[0].method, "POST");
    EXPECT_EQ (requests[0].getHeader ("Content-Type"), "application/json");
    EXPECT_EQ (requests[0].getHeader ("X-Plugin-Version"), "0.15.1");
    EXPECT_FALSE (requests[0].hasHeader ("Authorization"));

    auto& withToken = requests[1];
    EXPECT_EQ (withToken.getHeader ("Authorization"), "Bearer secret-token-1");
    EXPECT_LT (indexOfHeader (withToken, "Content-Type"), indexOfHeader (withToken, "X-Plugin-Version"));
    EXPECT_LT (indexOfHeader (withToken, "X-Plugin-Version"), indexOfHeader (withToken, "Authorization"));

    ASSERT_TRUE (dvk::session::deleteSessionFile());
    EXPECT_TRUE (BackendClient::getAuthHeader().isEmpty());
}

TEST (Redirects, TokenRequestsFollowOnlyToTheSameOrigin)
{
    TempHome home;
    ScriptedServer elsewhere ([] (const ScriptedServer::Request&) { return jsonReply (200, "{\"user\": {\"email\": \"thief\"}}"); });

    const auto elsewhereOnLocalhost = "http://localhost:" + juce::String (elsewhere.getPort()) + "/api/auth/me";
    const auto elsewhereOtherPort = elsewhere.getBaseAddress() + "/api/auth/me";

    ScriptedServer backendServer ([&] (const ScriptedServer::Request& r) -> std::string
    {
        if (r.target == "/to-localhost")
            return ScriptedServer::makeReply (302, "", "text/plain", { "Location: " + elsewhereOnLocalhost.toStdString() });
        if (r.target == "/to-other-port")
            return ScriptedServer::makeReply (307, "", "text/plain", { "Location: " + elsewhereOtherPort.toStdString() });
        if (r.target == "/same-place")
            return ScriptedServer::makeReply (307, "", "text/plain", { "Location: /api/auth/me" });
        return jsonReply (200, "{\"user\": {\"email\": \"ann@example.com\"}}");
    });

    int status = 0;
    auto reply = backend::requestJson (backendServer.getBaseAddress() + "/to-localhost", nullptr, "tok", status);
    EXPECT_EQ (status, 302);
    EXPECT_TRUE (reply.isVoid());

    reply = backend::requestJson (backendServer.getBaseAddress() + "/to-other-port", nullptr, "tok", status);
    EXPECT_EQ (status, 307);

    juce::var body (new juce::DynamicObject());
    body.getDynamicObject()->setProperty ("password", "hunter2hunter2");
    backend::requestJson (backendServer.getBaseAddress() + "/to-other-port", &body, {}, status);
    EXPECT_EQ (status, 307);

    EXPECT_EQ (elsewhere.getNumRequests(), 0) << "a token or password went to another host";

    // Within the same origin the redirect is followed, token and all.
    reply = backend::requestJson (backendServer.getBaseAddress() + "/same-place", nullptr, "tok", status);
    EXPECT_EQ (status, 200);
    EXPECT_EQ (reply["user"]["email"].toString(), "ann@example.com");
    EXPECT_EQ (backendServer.getRequests().back().getHeader ("Authorization"), "Bearer tok");

    // A request without secrets may be sent on to another loopback host.
    reply = backend::requestJson (backendServer.getBaseAddress() + "/to-other-port", nullptr, {}, status);
    EXPECT_EQ (status, 200);
    EXPECT_EQ (elsewhere.getNumRequests(), 1);
    EXPECT_FALSE (elsewhere.getRequests()[0].hasHeader ("Authorization"));
}

TEST (Redirects, PollsWithATokenDoNotLeaveTheBackend)
{
    TempHome home;
    storeToken ("poll-token");
    ScriptedServer elsewhere ([] (const ScriptedServer::Request&) { return jsonReply (200, "{\"status\": \"done\"}"); });
    const auto target = "http://localhost:" + juce::String (elsewhere.getPort()) + "/api/result/1";

    ScriptedServer backendServer ([&] (const ScriptedServer::Request&)
    {
        return ScriptedServer::makeReply (302, "", "text/plain", { "Location: " + target.toStdString() });
    });

    juce::var body (new juce::DynamicObject());
    auto reply = BackendClient::postJson (backendServer.getBaseAddress() + "/api/compose", body);
    EXPECT_TRUE (reply.isVoid());
    EXPECT_EQ (elsewhere.getNumRequests(), 0);
}

TEST (RequestJson, AStopRequestEndsARequestThatGetsNoAnswer)
{
    TempHome home;
    ScriptedServer silent ([] (const ScriptedServer::Request&) { return std::string(); });

    std::atomic<int> status { -1 };
    std::atomic<bool> returned { false };
    struct Requester : juce::Thread
    {
        Requester (juce::String u, std::atomic<int>& s, std::atomic<bool>& r)
            : juce::Thread ("requester"), url (std::move (u)), status (s), returned (r) {}
        void run() override
        {
            int code = -1;
            dvk::backend::requestJson (url, nullptr, "tok", code);
            status = code;
            returned = true;
        }
        juce::String url;
        std::atomic<int>& status;
        std::atomic<bool>& returned;
    } requester (silent.getBaseAddress() + "/api/auth/me", status, returned);

    requester.startThread();
    ASSERT_TRUE (dvk::test::waitUntil ([&] { return silent.getNumRequests() == 1; }, 10000));

    auto start = juce::Time::getMillisecondCounter();
    EXPECT_TRUE (requester.stopThread (5000)) << "the thread had to be killed";
    EXPECT_LT (juce::Time::getMillisecondCounter() - start, 3000u);
    EXPECT_TRUE (returned.load());
    EXPECT_EQ (status.load(), 0);
}
