#pragma once

#include <juce_core/juce_core.h>
#include <httplib.h>

#include <sys/types.h>

namespace dvk::test
{
    /** A real zolva-backend for one test: its own free loopback port (--port 0), its own
        data folder and any extra options; stopped with SIGTERM when the object goes. */
    class BackendProgram
    {
    public:
        explicit BackendProgram (const juce::File& dataFolder, const juce::StringArray& extraArgs = {});
        ~BackendProgram();

        bool isRunning() const noexcept        { return pid > 0 && port > 0; }
        bool hasExited();
        int getPort() const noexcept           { return port; }
        juce::String getOutput() const;

        httplib::Client makeClient() const;

        /** Registers an account and returns its token. */
        std::string registerAccount (const juce::String& email);

        /** Sends SIGTERM and waits; true when the program ended with status 0. */
        bool stop();

    private:
        juce::File dataFolder, outputFile;
        pid_t pid = -1;
        int port = 0;

        JUCE_DECLARE_NON_COPYABLE (BackendProgram)
    };

    /** The built program: <build>/server/zolva-backend, found from this test program's place. */
    juce::File findBackendExecutable();

    juce::var parseJson (const httplib::Result& result);
}
