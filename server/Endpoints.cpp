#include "server/Endpoints.h"

namespace dvk::server
{
void addAllEndpoints (BackendService& service)
{
    addAccountEndpoints (service);
    addReleaseEndpoints (service);
    addJobEndpoints (service);
}
}
