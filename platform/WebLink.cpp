#include "platform/WebLink.h"

namespace dvk::platform
{
bool isWebLink (const juce::String& url)
{
    auto trimmed = url.trim();
    if (trimmed != url || url.containsAnyOf (" \t\r\n"))
        return false;

    auto lower = url.toLowerCase();
    auto rest = lower.startsWith ("https://") ? url.substring (8)
              : lower.startsWith ("http://")  ? url.substring (7)
                                              : juce::String();
    return rest.isNotEmpty() && ! rest.startsWithChar ('/');
}

bool openWebLink (const juce::String& url)
{
    if (! isWebLink (url))
        return false;

    juce::ChildProcess opener;
    juce::StringArray args { "xdg-open", url };
    // The opener hands the link over and exits; we do not wait for the browser.
    return opener.start (args, 0);
}
}
