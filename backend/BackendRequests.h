#pragma once

#include <juce_core/juce_core.h>

/** The request layer every exchange with the generation backend goes through: the base
    address, the header lines, one HTTP request with its redirect rule, and the JSON request
    that the account and version requests use. Everything here blocks its thread and runs
    only on background threads. */
namespace dvk::backend
{
    /** The HTTP status codes the program tells apart; noAnswer stands for a request that
        nothing answered. */
    struct HttpStatus
    {
        static constexpr int noAnswer = 0, ok = 200, unauthorised = 401;
        static constexpr int movedPermanently = 301, found = 302, seeOther = 303, temporaryRedirect = 307,
                             permanentRedirect = 308;
    };

    /** Cancels a web stream when its thread is told to stop. Listening starts before the
        request is sent and ends before the stream goes away; the thread's listener lock
        makes sure no cancel is under way once the listener has been removed. */
    class CancelOnStop : private juce::Thread::Listener
    {
    public:
        CancelOnStop (juce::Thread* t, juce::WebInputStream& s) : thread (t), stream (s)
        {
            if (thread != nullptr)
                thread->addListener (this);
        }

        ~CancelOnStop() override
        {
            if (thread != nullptr)
                thread->removeListener (this);
        }

        bool stopRequested() const   { return thread != nullptr && thread->threadShouldExit(); }

    private:
        void exitSignalSent() override   { stream.cancel(); }

        juce::Thread* thread;
        juce::WebInputStream& stream;
    };

    /** 301, 302, 303, 307 and 308. */
    inline bool isRedirectStatus (int status)
    {
        return status == HttpStatus::movedPermanently || status == HttpStatus::found || status == HttpStatus::seeOther
            || status == HttpStatus::temporaryRedirect || status == HttpStatus::permanentRedirect;
    }

    /** The version the program reports to the backend and compares updates against. */
    juce::String getProgramVersion();

    /** The local backend, used when backend.txt names no other. */
    inline constexpr const char* defaultBaseAddress = "http://127.0.0.1:8787";

    /** backend.txt in the application-data folder: its first line is the base address. */
    juce::File getBackendAddressFile();

    /** The base address: the first line of backend.txt, trimmed and without trailing
        slashes, or the default when the file is missing or its first line is empty.
        Empty when the configured address is not acceptable (see isAllowedBackendAddress),
        so that every request to it fails as unreachable instead of going elsewhere. */
    juce::String getBaseAddress();

    /** Why the address in backend.txt is refused, as the user is told it
        ("backend.txt: plain http is allowed only for this machine; use https for <host>."),
        or empty when it is used (or names no address that could be fixed so). */
    juce::String getBaseAddressProblem();

    /** Replies larger than this (JSON of the account and job requests, notes included)
        are refused unread. */
    inline constexpr juce::int64 maxReplyBytes = 16 * 1024 * 1024;

    /** The parts of an address that decide where a request goes. */
    struct Origin
    {
        bool valid = false;
        juce::String scheme;   // lower case, "http" or "https"
        juce::String host;     // lower case; an IPv6 literal without its brackets
        int port = 0;          // the scheme's default when the address gives none
    };

    /** Parses "scheme://host[:port][/path...]". Only http and https parse as valid; an
        address with user information ("user:pass@host") is refused. */
    Origin parseOrigin (const juce::String& url);

    /** localhost, 127.0.0.0/8 and ::1. */
    bool isLoopbackHost (const juce::String& host);

    /** https to any host, or plain http to a loopback host only. */
    bool isAllowedBackendAddress (const juce::String& url);

    /** Same scheme, host and port. */
    bool isSameOrigin (const juce::String& a, const juce::String& b);

    /** The address a Location header points to, relative to the address that sent it. */
    juce::String resolveLocation (const juce::String& from, const juce::String& location);

    /** A JSON object (juce::var counts arrays as objects too; these are not). */
    inline bool isJsonObject (const juce::var& value)   { return value.getDynamicObject() != nullptr; }

    /** Header lines joined with CR LF, no line end after the last. */
    juce::String joinHeaderLines (const juce::StringArray& lines);

    /** "Authorization: Bearer " + token, or empty for an empty token. */
    juce::String makeAuthorizationLine (const juce::String& token);

    //==============================================================================
    struct HttpRequest
    {
        juce::String url;
        juce::String headers;              // header lines joined with CR LF
        bool post = false;                 // POST with `body`, else GET
        juce::MemoryBlock body;
        int timeoutMs = 15000;             // connection time-out
        int maxRedirects = 5;
        /** Requests that carry a secret (a token, a password) follow a redirect only to
            the same scheme, host and port; any other redirect ends the request with the
            redirect reply itself. */
        bool sameOriginRedirectsOnly = false;
        /** The thread whose stop request cancels this request in flight; by default the
            calling thread when it is a juce::Thread. */
        juce::Thread* cancelWith = nullptr;
        /** A reply body larger than this is not read: the reply counts as not received. */
        juce::int64 maxBodyBytes = maxReplyBytes;
    };

    struct HttpReply
    {
        bool opened = false;       // an answer was received and read
        int statusCode = HttpStatus::noAnswer;
        bool tooLarge = false;     // the body was over the request's limit and not read
        juce::String body;
    };

    /** Sends one request. Every address on the way, the first and each redirect target,
        must pass isAllowedBackendAddress. Redirects (301, 302, 303, 307, 308) are
        followed here, at most maxRedirects of them: 301, 302 and 303 continue as a GET
        without the body, 307 and 308 repeat the request. A body over maxBodyBytes is
        refused (opened stays false, tooLarge is set). When the thread named by
        cancelWith (or the calling juce::Thread) is told to stop, the request is given
        up at once and the reply is empty. */
    HttpReply performRequest (const HttpRequest& request);

    /** The account and version request: POST of *body when body is given, else GET;
        header lines "Content-Type: application/json" and, for a non-empty token, the
        Authorization line; connection time-out 15000 ms. Stores the reply's HTTP status
        in statusCode (0 when nothing answered) and returns the parsed reply body (void
        when there was none or it was not JSON). */
    juce::var requestJson (const juce::String& url, const juce::var* body,
                           const juce::String& token, int& statusCode);
}
