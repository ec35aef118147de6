#pragma once

#include <juce_core/juce_core.h>

#include <optional>

/** The update check: version numbers, their comparison, and what a version reply offers. */
namespace dvk
{
    struct VersionNumber
    {
        int major = 0;
        int minor = 0;
        int patch = 0;
    };

    /** The first three dot-separated parts of the trimmed text, each read as its leading
        decimal integer (leading white space and a sign allowed; 0 when it starts with no
        digit); missing parts are 0. "1.2" is {1, 2, 0}, "2.0.1-beta" {2, 0, 1},
        "v1.2.3" {0, 2, 3}. */
    VersionNumber parseVersion (const juce::String& text);

    /** True when a is a newer version than b (major, then minor, then patch). */
    bool isNewerVersion (const juce::String& a, const juce::String& b);

    /** A newer version on offer. */
    struct UpdateOffer
    {
        juce::String version;   // trimmed
        juce::String notes;
        juce::String link;      // exactly as the backend gave it
    };

    /** What a reply of /api/app/latest offers: only a 200 reply that is an object, whose
        trimmed "version" is newer than the running version and differs from the dismissed
        one, and that gives a download link, "linux" first, else "url". */
    std::optional<UpdateOffer> findUpdateOffer (int statusCode, const juce::var& reply,
                                                const juce::String& runningVersion,
                                                const juce::String& dismissedVersion);

    /** The version whose banner the user dismissed: the whole of update_dismissed.txt,
        trimmed; empty when there is none. */
    juce::String readDismissedVersion();

    /** Records the dismissed version as the whole content of update_dismissed.txt. */
    bool writeDismissedVersion (const juce::String& version);

    /** Whether the banner's Update button may open the link: it must begin with "http"
        (case-sensitive) and be an http:// or https:// link. */
    bool isOpenableUpdateLink (const juce::String& link);
}
