#include "server/BackendService.h"
#include "server/Credentials.h"
#include "server/Endpoints.h"
#include "server/HttpJson.h"
#include "platform/Paths.h"

#include <cstdio>
#include <ctime>

#include <cerrno>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

namespace dvk::server
{
namespace
{
    /** ISO 8601 in UTC ("2026-12-21T16:15:11.000Z"), from gmtime_r: juce::Time's own form
        asks the C library for the time zone, which replies built on many threads at once
        must not do. */
    juce::String formatUtcTime (juce::int64 secondsSince1970)
    {
        const auto t = (time_t) secondsSince1970;
        struct tm parts {};
        if (gmtime_r (&t, &parts) == nullptr)
            return {};
        char text[80];
        std::snprintf (text, sizeof (text), "%04d-%02d-%02dT%02d:%02d:%02d.000Z", parts.tm_year + 1900,
                       parts.tm_mon + 1, parts.tm_mday, parts.tm_hour, parts.tm_min, parts.tm_sec);
        return text;
    }

    /** Connections that may wait to be accepted; the library's own queue of 5 turns
        away clients that arrive together. */
    constexpr int listenQueueLength = 1024;

    /** Whether another socket is bound to the address: a plain bind says EADDRINUSE. */
    bool isPortTaken (const juce::String& host, int port)
    {
        const int probe = ::socket (AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (probe < 0)
            return false;
        sockaddr_in address {};
        address.sin_family = AF_INET;
        address.sin_port = htons ((uint16_t) port);
        const bool parsed = ::inet_pton (AF_INET, host.toRawUTF8(), &address.sin_addr) == 1;
        const bool taken = parsed && ::bind (probe, reinterpret_cast<sockaddr*> (&address), sizeof (address)) != 0
                        && errno == EADDRINUSE;
        ::close (probe);
        return taken;
    }
}

BackendService::BackendService (ServiceOptions o) : options (std::move (o))
{
    http.set_payload_max_length (maxBodyBytes);
    http.chooseLane = chooseRequestLane;

    // The library's own options would let a second service share the port (SO_REUSEPORT):
    // only SO_REUSEADDR, so that a restart need not wait for old connections to end.
    http.set_socket_options ([this] (int socket)
    {
        int yes = 1;
        ::setsockopt (socket, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof (yes));
        listeningSocket.store (socket);
    });

    // Refuses a body that is too large before it is sent.
    http.set_expect_100_continue_handler ([] (const httplib::Request& request, httplib::Response& response)
    {
        auto length = request.get_header_value ("Content-Length");
        if (! length.empty() && juce::String (length).getLargeIntValue() > (juce::int64) maxBodyBytes)
        {
            response.status = 413;   // answered as it is, without reading the body
            return 413;
        }
        return 100;
    });

    // Errors without a body of their own (unknown paths, too large, malformed HTTP) get
    // a JSON object with a text. A job request that is too large is a bad blueprint.
    http.set_error_handler ([] (const httplib::Request& request, httplib::Response& response)
    {
        if (response.status == 413 && isJobStartPath (request.path))
            return sendError (response, 400, "The blueprint is too large (at most "
                                                 + juce::String ((int) (maxBodyBytes / 1024))
                                                 + " KB). Please shorten the lyrics or the prompt.");
        if (response.body.empty())
            sendError (response, response.status, getDefaultErrorText (response.status));
    });

    http.set_exception_handler ([] (const httplib::Request&, httplib::Response& response, std::exception_ptr)
    {
        sendError (response, 500, getDefaultErrorText (500));
    });

    addAllEndpoints (*this);
}

BackendService::~BackendService()
{
    stop();
}

juce::File BackendService::getDatabaseFile (const juce::File& dataFolder)
{
    return dataFolder.getChildFile ("accounts.sqlite3");
}

bool BackendService::open (juce::String& error)
{
    if (! initialiseCrypto())
    {
        error = "libsodium could not be started.";
        return false;
    }

    auto folder = options.dataFolder;
    if (folder == juce::File() || ! dvk::platform::createPrivateFolder (folder))
    {
        error = "Couldn't create the data folder " + folder.getFullPathName() + ".";
        return false;
    }
    ::chmod (folder.getFullPathName().toRawUTF8(), 0700);

    // Claimed before anything in it is touched: another service may be serving from it.
    switch (folderLock.lock (folder, error))
    {
        case InstanceLock::Result::locked: break;
        case InstanceLock::Result::inUse:  folderInUse = true; return false;
        case InstanceLock::Result::failed: return false;
    }

    accounts.setTokenLifetime (options.tokenLifetimeSeconds);
    if (! accounts.open (getDatabaseFile (folder), error))
        return false;

    GenerationService::Settings settings;
    settings.audioFolder = folder.getChildFile ("audio");
    settings.lateNotePolls = options.lateNotePolls;
    generation = std::make_unique<GenerationService> (settings);
    return true;
}

int BackendService::bind()
{
    if (options.port == 0)
        port = http.bind_to_any_port (options.host.toStdString());
    else
        port = http.bind_to_port (options.host.toStdString(), options.port) ? options.port : -1;

    if (port <= 0)
    {
        port = -1;
        portInUse = options.port != 0 && isPortTaken (options.host, options.port);
    }
    else if (auto socket = listeningSocket.load(); socket >= 0)
        ::listen (socket, listenQueueLength);   // a listening socket takes the longer queue
    return port;
}

bool BackendService::run()
{
    if (port <= 0 || stopRequested.load())
        return port > 0;
    return http.listen_after_bind();
}

void BackendService::stop()
{
    stopRequested.store (true);
    http.stop();
}

juce::String BackendService::getBaseAddress() const
{
    return "http://" + options.host + ":" + juce::String (port);
}

juce::var BackendService::makeUserJson (const Account& account)
{
    auto* user = new juce::DynamicObject();
    juce::var json (user);
    user->setProperty ("id", account.id);
    user->setProperty ("email", account.email);
    user->setProperty ("createdAt", formatUtcTime (account.createdAt));
    return json;
}

std::optional<Account> BackendService::requireAccount (const httplib::Request& request, httplib::Response& response)
{
    auto token = getBearerToken (request);
    if (token.empty())
    {
        sendError (response, 401, "Please sign in to ZOLVA.");
        return std::nullopt;
    }

    std::optional<Account> account;
    if (looksLikeToken (token))
        account = accounts.findByTokenHash (hashToken (token));

    if (! account)
        sendError (response, 401, "Your sign-in has expired. Please sign in again.");
    return account;
}
}
