#pragma once

#include <juce_core/juce_core.h>

namespace dvk::session
{
    /** The signed-in account: its token and e-mail. Default-constructed signed out. */
    struct Session
    {
        juce::String token;
        juce::String email;

        bool isSignedIn() const noexcept { return token.isNotEmpty(); }
    };
}
