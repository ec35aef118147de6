#include "platform/QuitSignals.h"

#include <juce_events/juce_events.h>

#include <cerrno>
#include <csignal>
#include <mutex>
#include <thread>

#include <fcntl.h>
#include <unistd.h>

namespace dvk::platform
{
namespace
{
    // A signal handler may do next to nothing: it writes one byte into a pipe, and a
    // thread that waits on the pipe hands the request to the message thread.
    int quitPipe[2] = { -1, -1 };

    extern "C" void onQuitSignal (int)
    {
        const auto savedErrno = errno;
        const char byte = 'q';
        [[maybe_unused]] const auto written = ::write (quitPipe[1], &byte, 1);
        errno = savedErrno;
    }

    void waitForQuitRequests()
    {
        for (;;)
        {
            char byte = 0;
            const auto n = ::read (quitPipe[0], &byte, 1);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                return;

            juce::MessageManager::callAsync ([]
            {
                if (auto* app = juce::JUCEApplicationBase::getInstance())
                    app->systemRequestedQuit();
            });
        }
    }
}

void routeQuitSignalsToTheApplication()
{
    static std::once_flag once;
    std::call_once (once, []
    {
        if (::pipe2 (quitPipe, O_CLOEXEC) != 0)
            return;

        // Blocked in read() for the life of the process; it touches nothing that the
        // process's end takes down.
        std::thread (waitForQuitRequests).detach();

        struct sigaction action {};
        action.sa_handler = onQuitSignal;
        sigemptyset (&action.sa_mask);
        action.sa_flags = SA_RESTART | SA_RESETHAND;
        for (const int signalNumber : { SIGINT, SIGTERM, SIGHUP })
            ::sigaction (signalNumber, &action, nullptr);
    });
}
}
