// Round trips of sign-in and account check against the service, 32 clients at once.
// Reports requests per second; any failed request marks the run as failed.

#include "server/BackendService.h"

#include <benchmark/benchmark.h>
#include <httplib.h>

#include <thread>

namespace
{
    // Both strings are pasted into the JSON bodies as they are, so they must not hold quotes or
    // backslashes. Registration and sign-in share them, which is why each sign-in finds its
    // account.
    const char* const benchEmail = "bench@example.com";
    const char* const benchPassword = "bench-password-1";

    /** One service on a free loopback port with one account, for the whole run. */
    class LocalService
    {
    public:
        // Brings the service up in order: open, bind, serve on a thread, then register the account
        // over HTTP. A fault at any of these steps leaves the token empty, which is what isReady()
        // tests.
        LocalService()
        {
            folder = juce::File::getSpecialLocation (juce::File::tempDirectory)
                         .getNonexistentChildFile ("zolva-bench-", {}, false);
            dvk::server::ServiceOptions options;
            options.port = 0;
            options.dataFolder = folder;
            service = std::make_unique<dvk::server::BackendService> (options);

            juce::String error;
            if (! service->open (error) || service->bind() <= 0)
                return;

            thread = std::thread ([this] { service->run(); });
            // run() works on the other thread, so the registration below waits until the server
            // reports that it is running.
            while (! service->getHttp().is_running())
                std::this_thread::sleep_for (std::chrono::milliseconds (5));

            httplib::Client client ("127.0.0.1", service->getPort());
            auto body = std::string ("{\"email\":\"") + benchEmail + "\",\"password\":\"" + benchPassword + "\"}";
            if (auto reply = client.Post ("/api/auth/register", body, "application/json"); reply && reply->status == 200)
                token = juce::JSON::parse (juce::String (reply->body)).getProperty ("token", {}).toString().toStdString();
        }

        // The order matters: stop() lets run() return, the join ends the last use of the service
        // by the thread, and only then are the service and its folder removed. The thread is not
        // joinable when open() or bind() failed.
        ~LocalService()
        {
            service->stop();
            if (thread.joinable())
                thread.join();
            service.reset();
            folder.deleteRecursively();
        }

        int getPort() const { return service->getPort(); }
        bool isReady() const { return ! token.empty(); }
        const std::string& getToken() const { return token; }

    private:
        juce::File folder;
        std::unique_ptr<dvk::server::BackendService> service;
        std::thread thread;
        std::string token;
    };

    LocalService& getService()
    {
        // The 32 benchmark threads may arrive here together. A local static is constructed once,
        // and the others wait until the constructor has finished.
        static LocalService service;
        return service;
    }

    // Runs on every benchmark thread with a client of its own. A missing reply and any status but
    // 200 both count as failures, and the loop goes on after them.
    template <typename Request>
    void runRoundTrips (benchmark::State& state, Request&& request)
    {
        auto& service = getService();
        if (! service.isReady())
        {
            state.SkipWithError ("the service did not start");
            return;
        }

        httplib::Client client ("127.0.0.1", service.getPort());
        client.set_connection_timeout (15);
        client.set_read_timeout (15);
        int failures = 0;

        for (auto _ : state)
        {
            auto reply = request (client, service);
            if (! reply || reply->status != 200)
                ++failures;
        }

        // The library adds up the counters of all threads, so this is the rate of the 32 clients
        // together.
        state.counters["requests/s"] = benchmark::Counter ((double) state.iterations(), benchmark::Counter::kIsRate);
        state.counters["failures"] = failures;
        if (failures > 0)
            state.SkipWithError ("some requests failed");
    }
}

static void BM_LoginRoundTrip (benchmark::State& state)
{
    const auto body = std::string ("{\"email\":\"") + benchEmail + "\",\"password\":\"" + benchPassword + "\"}";
    runRoundTrips (state, [&] (httplib::Client& client, LocalService&)
    {
        return client.Post ("/api/auth/login", body, "application/json");
    });
}
// Real time is measured because a client thread spends most of a round trip waiting, which its CPU
// time would not show.
BENCHMARK (BM_LoginRoundTrip)->Threads (32)->UseRealTime();

static void BM_AccountCheckRoundTrip (benchmark::State& state)
{
    runRoundTrips (state, [] (httplib::Client& client, LocalService& service)
    {
        return client.Get ("/api/auth/me", { { "Authorization", "Bearer " + service.getToken() } });
    });
}
BENCHMARK (BM_AccountCheckRoundTrip)->Threads (32)->UseRealTime();
