#include "server/Endpoints.h"

namespace dvk::server
{
bool isSignInRequestLine (const std::string& line)
{
    for (auto* path : { "POST /api/auth/login", "POST /api/auth/register" })
    {
        const auto length = std::char_traits<char>::length (path);
        if (line.compare (0, length, path) == 0 && line.size() > length && (line[length] == ' ' || line[length] == '?'))
            return true;
    }
    return false;
}

void addAllEndpoints (BackendService& service)
{
    addAccountEndpoints (service);
    addReleaseEndpoints (service);
    addJobEndpoints (service);
}
}
