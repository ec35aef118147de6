#pragma once

#include "server/GuardedHttpServer.h"

#include <string>

namespace dvk::server
{
    class BackendService;

    /** /api/auth/register, /api/auth/login, /api/auth/logout, /api/auth/me. */
    void addAccountEndpoints (BackendService& service);

    /** /api/app/latest. */
    void addReleaseEndpoints (BackendService& service);

    /** /api/compose, /api/remix, /api/result/<job>, /api/stems, /api/stems/<job> and the
        audio links /api/audio/<token>.wav. */
    void addJobEndpoints (BackendService& service);

    /** The lane a request is served in, from its request line: sign-ins and account
        creations, audio downloads, or the general lane. */
    GuardedHttpServer::LaneKind chooseRequestLane (const std::string& requestLine);

    /** True for the paths that start a job (their bodies are blueprints). */
    bool isJobStartPath (const std::string& path);

    /** Every endpoint of the service. */
    void addAllEndpoints (BackendService& service);
}
