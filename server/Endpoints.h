#pragma once

namespace dvk::server
{
    class BackendService;

    /** /api/auth/register, /api/auth/login, /api/auth/me. */
    void addAccountEndpoints (BackendService& service);

    /** /api/app/latest. */
    void addReleaseEndpoints (BackendService& service);

    /** Every endpoint of the service. */
    void addAllEndpoints (BackendService& service);
}
