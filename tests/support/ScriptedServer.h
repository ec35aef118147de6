#pragma once

#include <juce_core/juce_core.h>

#include <atomic>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace dvk::test
{
    /** A small HTTP server on a free loopback port whose answers a test writes by hand:
        odd statuses, HTML pages, redirects, or no answer at all. It records every request
        it receives. */
    class ScriptedServer
    {
    public:
        struct Request
        {
            juce::String method, target;
            juce::StringArray headerLines;   // in the order they came
            std::string body;

            juce::String getHeader (const juce::String& name) const;
            bool hasHeader (const juce::String& name) const;
        };

        /** Returns the raw reply to send; an empty reply keeps the connection open
            without ever answering, until the server goes. */
        using Handler = std::function<std::string (const Request&)>;

        explicit ScriptedServer (Handler handler);
        ~ScriptedServer();

        int getPort() const noexcept          { return port; }
        juce::String getBaseAddress() const   { return "http://127.0.0.1:" + juce::String (port); }

        std::vector<Request> getRequests() const;
        int getNumRequests() const;

        /** A complete reply with Content-Length and "Connection: close". */
        static std::string makeReply (int status, const std::string& body,
                                      const std::string& contentType = "application/json",
                                      const std::vector<std::string>& extraHeaders = {});

    private:
        void acceptLoop();
        void serve (int client);

        Handler handler;
        int listener = -1;
        int wakePipe[2] { -1, -1 };
        int port = 0;
        std::atomic<bool> stopping { false };
        std::thread acceptThread;

        mutable std::mutex mutex;
        std::vector<Request> requests;
        std::vector<std::thread> connections;
    };
}
