#pragma once

#include "support/LocalBackend.h"

#include <juce_core/juce_core.h>
#include <httplib.h>

namespace dvk::test
{
    /** The local backend of a service test, with a plain HTTP client of its own for
        speaking the protocol directly. */
    class BackendProgram : public LocalBackend
    {
    public:
        using LocalBackend::LocalBackend;

        httplib::Client makeClient() const;

        /** Registers an account and returns its token. */
        std::string registerAccount (const juce::String& email);

        struct FinishedSong
        {
            std::string jobId, mixPath;   // the path of the mix link: "/api/audio/<token>.wav"
            juce::var reply;               // the last result poll
        };

        /** Composes a short song for the account of the token and waits until its job has
            ended (mixPath stays empty when it failed). */
        FinishedSong composeSong (const std::string& token);

        /** "Authorization: Bearer <token>". */
        static httplib::Headers authorise (const std::string& token);
    };

    juce::var parseJson (const httplib::Result& result);
}
