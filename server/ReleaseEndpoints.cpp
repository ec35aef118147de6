/*
 * Registers the GET route that reports the latest release, without an account check; its handler
 * holds a reference to the service, which must outlive it.
 */
#include "server/Endpoints.h"
#include "server/BackendService.h"
#include "server/HttpJson.h"
#include "server/ReleaseInfo.h"

namespace dvk::server
{
void addReleaseEndpoints (BackendService& service)
{
    service.getHttp().Get ("/api/app/latest", [&service] (const httplib::Request&, httplib::Response& response)
    {
        juce::var reply;
        // Read anew for each request, so an edited release.json shows without a restart.
        if (! readReleaseInfo (service.getDataFolder(), reply))
            return sendError (response, 500, "The release information on the server could not be read.");
        sendJson (response, 200, reply);
    });
}
}
