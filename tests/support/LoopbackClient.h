#pragma once

#include <string>
#include <vector>

namespace dvk::test
{
    /** Plain HTTP/1.1 over TCP to a service on 127.0.0.1, from any loopback address
        (127.x.y.z), so that one test can be many peers. Every call blocks at most its
        time-out. */
    namespace loopback
    {
        /** A connected socket from sourceAddress ("127.0.0.2") to 127.0.0.1:port, or -1. */
        int connectFrom (const std::string& sourceAddress, int port);

        /** Sends all of text; false when the connection failed. */
        bool sendAll (int socket, const std::string& text);

        /** Reads until the service closes the connection or the time runs out. */
        std::string readUntilClosed (int socket, int timeoutMs);

        struct Reply
        {
            int status = 0;       // 0: no reply (refused, reset or timed out)
            std::string head, body;
        };

        /** Splits a raw reply into its status, head and body. */
        Reply parseReply (const std::string& raw);

        /** One request on a connection of its own ("Connection: close"). */
        Reply request (const std::string& sourceAddress, int port, const std::string& method,
                       const std::string& path, const std::string& body = {},
                       const std::vector<std::string>& headers = {}, int timeoutMs = 30000);

        /** The p-th percentile (0..100) of the values; 0 for none. */
        double percentile (std::vector<double> values, double p);

        /** Milliseconds of a steady clock. */
        double nowMs();
    }
}
