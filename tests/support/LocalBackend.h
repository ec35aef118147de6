#pragma once

#include <juce_core/juce_core.h>

#include "support/Waits.h"

#include <functional>

#include <sys/types.h>

namespace dvk::test
{
    /** The built zolva-backend program: <build>/server/zolva-backend, found from this
        test program's own place (<build>/tests/...). */
    juce::File findBackendProgram();

    /** A real zolva-backend run for one test: its own free loopback port (--port 0), its
        own data folder, its output kept in a file. Stopped with SIGTERM when it goes. */
    class LocalBackend
    {
    public:
        explicit LocalBackend (const juce::File& dataFolder, const juce::StringArray& extraArguments = {});
        ~LocalBackend();

        bool isRunning() const noexcept        { return pid > 0 && port > 0; }
        int getPort() const noexcept           { return port; }
        juce::String getBaseAddress() const    { return "http://127.0.0.1:" + juce::String (port); }
        juce::File getDataFolder() const       { return dataFolder; }

        /** Everything the program wrote to its standard output and error so far. */
        juce::String getOutput() const;

        /** Writes release.json, the version information the service reports. */
        void writeRelease (const juce::String& json) const;

        /** Stops the program and waits for it; true when it ended by itself on SIGTERM
            with exit status 0. */
        bool stop();

        /** True once the program is no longer running (or never started). */
        bool hasExited();

    private:
        juce::File dataFolder, outputFile;
        pid_t pid = -1;
        int port = 0;

        JUCE_DECLARE_NON_COPYABLE (LocalBackend)
    };
}
