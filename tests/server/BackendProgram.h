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
    };

    juce::var parseJson (const httplib::Result& result);
}
