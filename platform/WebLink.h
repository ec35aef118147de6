#pragma once

#include <juce_core/juce_core.h>

namespace dvk::platform
{
    /** True for http:// and https:// links only. */
    bool isWebLink (const juce::String& url);

    /** Opens a web link in the user's browser through xdg-open, with an argument list and
        never through a shell. Anything but an http or https link is refused. Returns
        false when the link was refused or no opener could be started. */
    bool openWebLink (const juce::String& url);
}
