#pragma once

#include "backend/BackendClient.h"
#include "backend/SessionFile.h"
#include "support/TempHome.h"

namespace dvk::test
{
    /** A home whose backend address points at a server, signed in with a token. */
    inline void pointAt (const TempHome& home, const juce::String& baseAddress, bool signedIn = true)
    {
        home.writeAppDataFile ("backend.txt", baseAddress + "\n");
        if (signedIn)
        {
            dvk::session::Session s;
            s.token = "generation-test-token";
            s.email = "test@example.com";
            s.signedIn = true;
            dvk::session::saveSession (s);
        }
    }

    /** Short waits between polls, so that tests do not sit out the protocol's minutes. */
    inline void useShortPolls (BackendClient& client, int giveUpMs = 3000)
    {
        client.timing.pollIntervalMs = 20;
        client.timing.pollGiveUpMs = giveUpMs;
        client.timing.notePollIntervalMs = 20;
        client.timing.notePollGiveUpMs = giveUpMs;
    }
}
