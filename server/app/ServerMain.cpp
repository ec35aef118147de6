// zolva-backend: the local backend service of ZOLVA.

#include "server/BackendService.h"
#include "server/ServiceOptions.h"

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <iostream>
#include <thread>

#include <pthread.h>
#include <sys/stat.h>

int main (int argc, char** argv)
{
    ::umask (077);   // the account database and everything beside it stay private
    std::signal (SIGPIPE, SIG_IGN);

    juce::StringArray args;
    for (int i = 1; i < argc; ++i)
        args.add (juce::String::fromUTF8 (argv[i]));

    dvk::server::ServiceOptions options;
    juce::String error;

    switch (dvk::server::parseCommandLine (args, options, error))
    {
        case dvk::server::CommandLineAction::showHelp:
            std::cout << dvk::server::getUsageText();
            return 0;
        case dvk::server::CommandLineAction::fail:
            std::cerr << "zolva-backend: " << error << "\nRun zolva-backend --help for the options.\n";
            return 2;
        case dvk::server::CommandLineAction::run:
            break;
    }

    // Termination signals are taken by one thread of their own, which stops the service.
    sigset_t signals;
    sigemptyset (&signals);
    sigaddset (&signals, SIGINT);
    sigaddset (&signals, SIGTERM);
    sigaddset (&signals, SIGHUP);
    pthread_sigmask (SIG_BLOCK, &signals, nullptr);

    dvk::server::BackendService service (options);

    // Exit status 2: another service (or program) holds the data folder or the port.
    if (! service.open (error))
    {
        std::cerr << "zolva-backend: " << error << "\n";
        return service.isFolderInUse() ? 2 : 1;
    }

    if (service.bind() <= 0)
    {
        if (service.wasPortInUse())
        {
            std::cerr << "zolva-backend: Port " << options.port << " is in use.\n";
            return 2;
        }
        std::cerr << "zolva-backend: couldn't listen on " << options.host << ":" << options.port << ".\n";
        return 1;
    }

    std::cout << "zolva-backend listening on " << service.getBaseAddress()
              << " (data folder " << options.dataFolder.getFullPathName() << ")" << std::endl;

    std::atomic<bool> finished { false };
    std::thread signalWaiter ([&]
    {
        int received = 0;
        sigwait (&signals, &received);
        // The service may not be listening yet: ask until it has ended.
        while (! finished.load())
        {
            service.stop();
            std::this_thread::sleep_for (std::chrono::milliseconds (50));
        }
    });

    const bool served = service.run();
    finished.store (true);

    if (signalWaiter.joinable())
    {
        pthread_kill (signalWaiter.native_handle(), SIGTERM);   // wakes it when no signal came
        signalWaiter.join();
    }

    if (! served)
    {
        std::cerr << "zolva-backend: the service stopped unexpectedly.\n";
        return 1;
    }
    return 0;
}
