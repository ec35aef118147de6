#pragma once

#include "server/AccountStore.h"
#include "server/GuardedHttpServer.h"
#include "server/InstanceLock.h"
#include "server/LoginThrottle.h"
#include "server/ServiceOptions.h"
#include "server/jobs/GenerationService.h"

#include <httplib.h>

#include <atomic>
#include <memory>
#include <optional>

namespace dvk::server
{
    /** The local backend: one HTTP service on the loopback address with its account
        store. Endpoints are added by the add...Endpoints functions (see Endpoints.h);
        each finds here what it needs: the HTTP server, the accounts, the data folder and
        the signed-in account of a request. */
    class BackendService
    {
    public:
        explicit BackendService (ServiceOptions options);
        ~BackendService();

        /** Creates the data folder (mode 0700), claims it for this service (see
            isFolderInUse) and opens the account database in it. */
        bool open (juce::String& error);

        /** After a failed open(): true when another running service holds the data folder. */
        bool isFolderInUse() const noexcept            { return folderInUse; }

        /** Binds the listening socket; returns the port (the chosen one for port 0), or -1.
            The port is never shared: when another program listens on it, this fails. */
        int bind();

        /** After a failed bind(): true when the port was in use. */
        bool wasPortInUse() const noexcept             { return portInUse; }

        /** Serves until stop(); returns false when it could not serve. */
        bool run();

        /** Ends run(); safe from any thread, also before run() has started. */
        void stop();

        int getPort() const noexcept                  { return port; }
        juce::String getBaseAddress() const;
        const ServiceOptions& getOptions() const      { return options; }
        juce::File getDataFolder() const              { return options.dataFolder; }
        httplib::Server& getHttp()                    { return http; }
        AccountStore& getAccounts()                   { return accounts; }
        LoginThrottle& getLoginThrottle()             { return loginThrottle; }

        /** The generation jobs; null until open() has succeeded. */
        GenerationService* getGeneration()            { return generation.get(); }

        /** The account whose token the request carries. Otherwise answers 401 with a
            text that asks the user to sign in, and returns nothing. */
        std::optional<Account> requireAccount (const httplib::Request& request, httplib::Response& response);

        /** The "user" object of replies. */
        static juce::var makeUserJson (const Account& account);

        static juce::File getDatabaseFile (const juce::File& dataFolder);

    private:
        ServiceOptions options;
        InstanceLock folderLock;            // released last, after the audio folder is gone
        GuardedHttpServer http;
        AccountStore accounts;
        LoginThrottle loginThrottle;
        std::unique_ptr<GenerationService> generation;
        int port = -1;
        std::atomic<int> listeningSocket { -1 };
        std::atomic<bool> stopRequested { false };
        bool folderInUse = false, portInUse = false;

        JUCE_DECLARE_NON_COPYABLE (BackendService)
    };
}
