/*
 * Carries requests to the backend and decides which addresses may be contacted at all. The base
 * address is read from backend.txt on every call, and a refused one becomes an empty string, which
 * performRequest turns away because it does not parse. parseOrigin supplies the scheme, host and
 * port on which the allowed-address and same-origin checks rest. performRequest applies those
 * checks again at each redirect, opening a new stream per hop, and requestJson wraps it with JSON
 * going out and coming back. No state is kept between calls.
 */
#include "backend/BackendRequests.h"
#include "platform/Paths.h"
#include "platform/FileOps.h"
#include "ZolvaIdentity.h"

namespace dvk::backend
{
namespace
{
    bool isDecimal (const juce::String& text)
    {
        // containsOnly is true for an empty string, so the first test is what refuses a missing
        // number.
        return text.isNotEmpty() && text.containsOnly ("0123456789");
    }

    /** Where the authority of an absolute address ends (the start of its path), or -1. */
    int findPathStart (const juce::String& url)
    {
        auto sep = url.indexOf ("://");
        if (sep < 0)
            return -1;
        auto rest = url.substring (sep + 3);
        auto end = rest.indexOfAnyOf ("/?#");
        return end < 0 ? url.length() : sep + 3 + end;
    }
}

juce::String getProgramVersion()
{
    return dvk::identity::version;
}

juce::File getBackendAddressFile()
{
    return dvk::platform::getAppDataFile ("backend.txt");
}

juce::String getBaseAddress()
{
    auto file = getBackendAddressFile();
    juce::String first;

    if (file.existsAsFile())
    {
        auto lines = dvk::platform::splitLines (file.loadFileAsString());
        if (! lines.isEmpty())
            first = lines[0].trim();
    }

    if (first.isEmpty())
        return defaultBaseAddress;

    while (first.endsWithChar ('/'))
        first = first.dropLastCharacters (1);

    return isAllowedBackendAddress (first) ? first : juce::String();
}

juce::String getBaseAddressProblem()
{
    auto file = getBackendAddressFile();
    if (! file.existsAsFile())
        return {};

    auto lines = dvk::platform::splitLines (file.loadFileAsString());
    auto first = lines.isEmpty() ? juce::String() : lines[0].trim();
    auto origin = parseOrigin (first);

    // Only the plain http case gets a message. A line that does not parse yields none here,
    // although getBaseAddress refuses it too.
    if (origin.valid && origin.scheme == "http" && ! isLoopbackHost (origin.host))
        return "backend.txt: plain http is allowed only for this machine; use https for " + origin.host + ".";
    return {};
}

Origin parseOrigin (const juce::String& url)
{
    Origin origin;

    // A backslash is refused because some URL parsers read it as a slash and would end the host at
    // a different place.
    if (url.isEmpty() || url.containsAnyOf (" \t\r\n\\"))
        return origin;

    auto sep = url.indexOf ("://");
    if (sep <= 0)
        return origin;

    auto scheme = url.substring (0, sep).toLowerCase();
    if (scheme != "http" && scheme != "https")
        return origin;

    auto pathStart = findPathStart (url);
    auto authority = url.substring (sep + 3, pathStart);
    // Text before an @ is not the host that gets contacted, so such an authority is refused rather
    // than split.
    if (authority.isEmpty() || authority.containsChar ('@'))
        return origin;

    juce::String host, portText;
    bool hasPort = false;

    // The brackets keep the colons of an IPv6 literal apart from the port's: "[::1]:8787" gives
    // host "::1" and port text "8787".
    if (authority.startsWithChar ('['))
    {
        auto close = authority.indexOfChar (']');
        if (close < 0)
            return origin;
        host = authority.substring (1, close);
        auto after = authority.substring (close + 1);
        if (after.isNotEmpty())
        {
            if (! after.startsWithChar (':'))
                return origin;
            hasPort = true;
            portText = after.substring (1);
        }
        if (host.isEmpty() || ! host.containsOnly ("0123456789abcdefABCDEF:."))
            return origin;
    }
    else
    {
        // Splitting at the first colon also refuses an IPv6 literal without brackets, since the
        // remaining text then holds colons and is no decimal port.
        auto colon = authority.indexOfChar (':');
        host = colon < 0 ? authority : authority.substring (0, colon);
        if (colon >= 0)
        {
            hasPort = true;
            portText = authority.substring (colon + 1);
        }
        if (host.isEmpty()
             || ! host.containsOnly ("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789.-_"))
            return origin;
    }

    int port = scheme == "https" ? 443 : 80;
    if (hasPort)
    {
        // Five digits at most keep getIntValue from overflowing; the range test below then refuses
        // 65536 to 99999. A colon with nothing after it fails as well.
        if (! isDecimal (portText) || portText.length() > 5)
            return origin;
        port = portText.getIntValue();
        if (port < 1 || port > 65535)
            return origin;
    }

    // valid is set only after every check has passed, so each early return above hands back an
    // invalid origin.
    origin.valid = true;
    origin.scheme = scheme;
    origin.host = host.toLowerCase();
    origin.port = port;
    return origin;
}

bool isLoopbackHost (const juce::String& hostText)
{
    // The decision rests on the text alone, with no name lookup: a name that merely resolves to
    // this machine does not count.
    auto host = hostText.toLowerCase();
    if (host == "localhost" || host == "::1" || host == "0:0:0:0:0:0:0:1")
        return true;

    juce::StringArray parts;
    parts.addTokens (host, ".", {});
    if (parts.size() != 4)
        return false;

    // Four decimal parts are required, so a host name that just begins with "127." is not taken
    // for loopback, and neither is the short form "127.1".
    for (auto& part : parts)
        if (! isDecimal (part) || part.length() > 3 || part.getIntValue() > 255)
            return false;

    return parts[0].getIntValue() == 127;
}

bool isAllowedBackendAddress (const juce::String& url)
{
    auto origin = parseOrigin (url);
    if (! origin.valid)
        return false;
    return origin.scheme == "https" || isLoopbackHost (origin.host);
}

bool isSameOrigin (const juce::String& a, const juce::String& b)
{
    auto oa = parseOrigin (a);
    auto ob = parseOrigin (b);
    return oa.valid && ob.valid && oa.scheme == ob.scheme && oa.host == ob.host && oa.port == ob.port;
}

juce::String resolveLocation (const juce::String& from, const juce::String& locationText)
{
    auto location = locationText.trim();
    if (location.isEmpty() || location.contains ("://"))
        return location;

    auto pathStart = findPathStart (from);
    if (pathStart < 0)
        return location;

    if (location.startsWith ("//"))
        return from.upToFirstOccurrenceOf ("://", false, false) + ":" + location;

    auto prefix = from.substring (0, pathStart);
    if (location.startsWithChar ('/'))
        return prefix + location;

    // Query and fragment are cut first, so that a slash inside them cannot be mistaken for the
    // last folder below.
    auto path = from.substring (pathStart).upToFirstOccurrenceOf ("?", false, false)
                                          .upToFirstOccurrenceOf ("#", false, false);
    if (location.startsWithChar ('?'))
        return prefix + path + location;

    auto folder = path.upToLastOccurrenceOf ("/", true, false);
    if (folder.isEmpty())
        folder = "/";
    return prefix + folder + location;
}

juce::String joinHeaderLines (const juce::StringArray& lines)
{
    return lines.joinIntoString ("\r\n");
}

juce::String makeAuthorizationLine (const juce::String& token)
{
    return token.isEmpty() ? juce::String() : "Authorization: Bearer " + token;
}

//==============================================================================
HttpReply performRequest (const HttpRequest& request)
{
    // getCurrentThread gives null on a thread that JUCE did not start; the guard accepts that and
    // then never reports a stop.
    auto* watched = request.cancelWith != nullptr ? request.cancelWith : juce::Thread::getCurrentThread();
    auto address = request.url;
    bool post = request.post;

    if (! isAllowedBackendAddress (address))
        return {};

    // Each pass is one request. With maxRedirects at 5 up to six are sent, as the last redirect
    // allowed still needs its answer.
    for (int redirects = 0;; ++redirects)
    {
        juce::URL url (address);
        if (post)
            url = url.withPOSTData (request.body);

        juce::WebInputStream stream (url, post);
        if (request.headers.isNotEmpty())
            stream.withExtraHeaders (request.headers);
        stream.withConnectionTimeout (request.timeoutMs);
        // Built-in following would contact a target before the address and same-origin checks
        // below had seen it.
        stream.withNumRedirectsToFollow (0);   // followed below, hop by hop

        // Declared after the stream, so it is destroyed first and the listener is gone before the
        // stream is.
        CancelOnStop guard (watched, stream);
        // A stop signalled before the listener was added sends it no notice, so the flag has to be
        // checked once here.
        if (guard.stopRequested())
            return {};

        const bool connected = stream.connect (nullptr);
        if (guard.stopRequested())
            return {};

        HttpReply reply;
        reply.statusCode = juce::jmax (0, stream.getStatusCode());

        if (! connected || stream.isError())
            return reply;

        // A redirect that is not followed falls through: its own body is read and returned with
        // opened set, so callers must look at the status.
        if (isRedirectStatus (reply.statusCode) && redirects < request.maxRedirects)
        {
            // A Location that the framework could not recover from the reply leaves the
            // redirect reply as the answer.
            auto location = stream.getResponseHeaders()["Location"].trim();
            auto target = resolveLocation (address, location);

            // The header lines go out again on every hop, the Authorization line included, which
            // is why the origin of the target matters here.
            const bool allowed = location.isNotEmpty()
                                  && isAllowedBackendAddress (target)
                                  && (! request.sameOriginRedirectsOnly || isSameOrigin (address, target));
            if (allowed)
            {
                if (post && reply.statusCode != HttpStatus::temporaryRedirect && reply.statusCode != HttpStatus::permanentRedirect)
                    post = false;
                address = target;
                continue;
            }
        }

        // The length the reply announces, and then what actually comes, stay within the limit.
        const auto announced = stream.getTotalLength();
        // An unknown length is reported as -1 and passes this test; the count in the read loop
        // then enforces the limit.
        if (announced > request.maxBodyBytes)
        {
            reply.tooLarge = true;
            return reply;
        }

        juce::MemoryOutputStream body;
        char chunk[16384];
        while (! stream.isExhausted())
        {
            const int got = stream.read (chunk, (int) sizeof (chunk));
            if (got <= 0 || guard.stopRequested())
                break;
            // Checked before the write, so the buffer never grows past the limit; a body of
            // exactly maxBodyBytes is accepted.
            if ((juce::int64) body.getDataSize() + got > request.maxBodyBytes)
            {
                reply.tooLarge = true;
                return reply;
            }
            body.write (chunk, (size_t) got);
        }
        if (guard.stopRequested())
            return {};

        // The cast to int holds as long as maxBodyBytes stays below 2 GiB, as the 16 MiB default
        // does.
        reply.body = juce::String::createStringFromData (body.getData(), (int) body.getDataSize());

        // This says only that a body was read. An error status can come with opened set.
        reply.opened = true;
        return reply;
    }
}

juce::var requestJson (const juce::String& url, const juce::var* body,
                       const juce::String& token, int& statusCode)
{
    HttpRequest request;
    request.url = url;
    request.timeoutMs = 15000;

    juce::StringArray lines { "Content-Type: application/json" };
    if (token.isNotEmpty())
        lines.add (makeAuthorizationLine (token));
    request.headers = joinHeaderLines (lines);

    // The pointer decides, not the value: a void var behind a non-null pointer is still posted.
    if (body != nullptr)
    {
        auto text = juce::JSON::toString (*body);
        request.post = true;
        request.body.append (text.toRawUTF8(), text.getNumBytesAsUTF8());
    }

    // A token or a body (the account requests carry the password) never follows a
    // redirect to another place.
    request.sameOriginRedirectsOnly = token.isNotEmpty() || body != nullptr;

    auto reply = performRequest (request);
    // Stored before the early return, so the caller gets a status even when no body could be read.
    statusCode = reply.statusCode;

    if (! reply.opened)
        return {};
    return juce::JSON::parse (reply.body);
}
}
