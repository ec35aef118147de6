#pragma once

#include <juce_core/juce_core.h>

namespace dvk::session
{
    /** The signed-in account: its token and e-mail. Default-constructed signed out. */
    struct Session
    {
        bool signedIn = false;     // true exactly when token is not empty
        juce::String token;
        juce::String email;
    };
}
