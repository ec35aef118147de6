/*
 * Decides whether a version reply deserves an update banner and remembers which version the user
 * dismissed. The reply passes through findUpdateOffer, which compares versions by number but
 * matches the dismissed one as text. The dismissed version lives in a one-value text file, trimmed
 * when read so that it equals the trimmed version of a later reply. An offer's link is not checked
 * when the offer is made, so isOpenableUpdateLink has to be asked before opening it.
 */
#include "backend/UpdateCheck.h"
#include "backend/SessionFile.h"
#include "backend/BackendRequests.h"
#include "platform/FileOps.h"
#include "platform/WebLink.h"

#include <climits>

namespace dvk
{
namespace
{
    /** The leading decimal integer of a part, read as atoi does, limited to the int range. */
    int leadingInteger (const juce::String& part)
    {
        auto p = part.getCharPointer();
        while (*p == ' ' || *p == '\t' || *p == '\n' || *p == '\r' || *p == '\f' || *p == '\v')
            ++p;

        bool negative = false;
        if (*p == '+' || *p == '-')
            negative = (p.getAndAdvance() == '-');

        long long value = 0;
        while (*p >= '0' && *p <= '9')
        {
            // Capping at INT_MAX + 1 on every digit keeps the next multiplication far inside long
            // long, however long the number is. The extra one leaves room for INT_MIN after
            // negation; a positive 99999999999 ends as 2147483647.
            value = value * 10 + (long long) (p.getAndAdvance() - '0');
            if (value > (long long) INT_MAX + 1)
                value = (long long) INT_MAX + 1;
        }

        if (negative)
            value = -value;
        return (int) juce::jlimit ((long long) INT_MIN, (long long) INT_MAX, value);
    }
}

VersionNumber parseVersion (const juce::String& text)
{
    auto trimmed = text.trim();
    int values[3] = { 0, 0, 0 };

    int start = 0;
    for (int index = 0; index < 3; ++index)
    {
        if (start > trimmed.length())
            break;
        auto dot = trimmed.indexOfChar (start, '.');
        auto end = dot < 0 ? trimmed.length() : dot;
        // An empty part reads as 0, so "1..3" becomes {1, 0, 3}. Anything after a third dot is
        // ignored.
        values[index] = leadingInteger (trimmed.substring (start, end));
        if (dot < 0)
            break;
        start = dot + 1;
    }

    return { values[0], values[1], values[2] };
}

// Compares numbers, not text, so 1.10.0 is newer than 1.9.0. Suffixes do not count: "2.0.1-beta"
// and "2.0.1" are equal, and neither is newer.
bool isNewerVersion (const juce::String& a, const juce::String& b)
{
    auto va = parseVersion (a);
    auto vb = parseVersion (b);
    if (va.major != vb.major) return va.major > vb.major;
    if (va.minor != vb.minor) return va.minor > vb.minor;
    return va.patch > vb.patch;
}

std::optional<UpdateOffer> findUpdateOffer (int statusCode, const juce::var& reply,
                                            const juce::String& runningVersion,
                                            const juce::String& dismissedVersion)
{
    if (statusCode != dvk::backend::HttpStatus::ok || ! dvk::backend::isJsonObject (reply))
        return std::nullopt;

    auto version = reply.getProperty ("version", {}).toString().trim();
    if (version.isEmpty() || ! isNewerVersion (version, runningVersion))
        return std::nullopt;

    // This is an exact text match: dismissing "1.2" does not silence an offer spelled "1.2.0".
    if (version == dismissedVersion)
        return std::nullopt;

    auto link = reply.getProperty ("linux", {}).toString();
    if (link.isEmpty())
        link = reply.getProperty ("url", {}).toString();
    if (link.isEmpty())
        return std::nullopt;

    return UpdateOffer { version, reply.getProperty ("notes", {}).toString(), link };
}

juce::String readDismissedVersion()
{
    auto file = dvk::session::getUpdateDismissedFile();
    // An empty File means there is no location for the record, which reads as nothing dismissed.
    if (file == juce::File() || ! file.existsAsFile())
        return {};
    return file.loadFileAsString().trim();
}

bool writeDismissedVersion (const juce::String& version)
{
    auto file = dvk::session::getUpdateDismissedFile();
    if (file == juce::File())
        return false;
    // A version holds no line break, so the CR LF text form is the version alone.
    return dvk::platform::writeTextReplacing (file, version);
}

bool isOpenableUpdateLink (const juce::String& link)
{
    return link.startsWith ("http") && dvk::platform::isWebLink (link);
}
}
