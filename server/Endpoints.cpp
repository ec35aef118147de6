/*
 * Picks a worker lane from the request line and registers the endpoint groups.
 */
#include "server/Endpoints.h"

namespace dvk::server
{
GuardedHttpServer::LaneKind chooseRequestLane (const std::string& line)
{
    for (auto* path : { "POST /api/auth/login", "POST /api/auth/register" })
    {
        const auto length = std::char_traits<char>::length (path);
        // A space or "?" must follow, so "POST /api/auth/loginx" stays in the general lane.
        if (line.compare (0, length, path) == 0 && line.size() > length && (line[length] == ' ' || line[length] == '?'))
            return GuardedHttpServer::LaneKind::signIn;
    }
    // 15 is the length of the prefix.
    if (line.compare (0, 15, "GET /api/audio/") == 0)
        return GuardedHttpServer::LaneKind::download;
    return GuardedHttpServer::LaneKind::general;
}

void addAllEndpoints (BackendService& service)
{
    addAccountEndpoints (service);
    addReleaseEndpoints (service);
    addJobEndpoints (service);
}
}
