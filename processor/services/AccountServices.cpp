// The processor's account and update operations: sign-in, account creation, the account
// check, sign-out, the restoring of the session, and the update offer.

#include "processor/DravikAudioProcessor.h"
#include "backend/BackendClient.h"
#include "backend/BackendRequests.h"
#include "backend/SessionFile.h"
#include "backend/UpdateCheck.h"
#include "platform/WebLink.h"
#include "platform/MessageThreadCheck.h"

using HttpStatus = dvk::backend::HttpStatus;

namespace
{
    const char* const unreachableText = "Couldn't reach ZOLVA. Is the server running?";
    const char* const signInFailedText = "Sign-in failed.";
    const char* const notSavedText = "Couldn't save your sign-in.";
    const char* const sessionEndedText = "Your session has ended. Please sign in again.";

    /** A sign-out that is not answered within this long is left to end on the server. */
    constexpr int logoutTimeoutMs = 5000;

    /** Asks the backend to end a token (best effort: a backend without sign-out answers
        404, one that is down not at all). Blocks for the request: call it off the message
        thread. */
    void endTokenOnServer (const juce::String& baseAddress, const juce::String& token)
    {
        dvk::backend::HttpRequest request;
        request.url = baseAddress + "/api/auth/logout";
        request.post = true;
        request.headers = dvk::backend::joinHeaderLines ({ "Content-Type: application/json",
                                                           dvk::backend::makeAuthorizationLine (token) });
        request.timeoutMs = logoutTimeoutMs;
        request.sameOriginRedirectsOnly = true;
        dvk::backend::performRequest (request);
    }
}

void DravikAudioProcessor::login (const juce::String& email, const juce::String& password)
{
    submitCredentials (dvk::backend::getBaseAddress() + "/api/auth/login", email, password);
}

void DravikAudioProcessor::registerAccount (const juce::String& email, const juce::String& password)
{
    submitCredentials (dvk::backend::getBaseAddress() + "/api/auth/register", email, password);
}

void DravikAudioProcessor::submitCredentials (const juce::String& url, const juce::String& email,
                                              const juce::String& password)
{
    DVK_ASSERT_MESSAGE_THREAD;

    // One sign-in at a time: a second submission while one is on its way is ignored.
    if (authState.exchange (AuthState::pending) == AuthState::pending)
        return;

    const auto problem = dvk::backend::getBaseAddressProblem();
    {
        const juce::ScopedLock sl (accountLock);
        authError = problem;
    }
    if (problem.isNotEmpty())
    {
        authState.store (AuthState::signedOut);
        return;
    }

    const bool started = backend != nullptr
        && backend->launchBackgroundJob ("DravikSignIn", [this, url, email, password]
                                         { credentialRequestJob (url, email, password); });
    if (! started)
    {
        {
            const juce::ScopedLock sl (accountLock);
            authError = unreachableText;
        }
        authState.store (AuthState::signedOut);
    }
}

void DravikAudioProcessor::credentialRequestJob (const juce::String& url, const juce::String& email,
                                                 const juce::String& password)
{
    auto* object = new juce::DynamicObject();
    juce::var body (object);
    object->setProperty ("email", email);
    object->setProperty ("password", password);

    int status = 0;
    auto reply = dvk::backend::requestJson (url, &body, {}, status);

    if (juce::Thread::currentThreadShouldExit())
        return;   // the processor is going away

    auto token = reply.getProperty ("token", {}).toString();
    if (status == HttpStatus::ok && token.isNotEmpty())
    {
        // A reply without an account object still signs in with its token, so that the
        // requests that follow find it.
        auto user = reply.getProperty ("user", {});
        if (! dvk::backend::isJsonObject (user))
            user = juce::var (new juce::DynamicObject());

        applyAccountJson (user, token);

        // Without the session file every job would ask for a sign-in again.
        if (dvk::session::loadSessionToken() != token)
        {
            endTokenOnServer (url.upToLastOccurrenceOf ("/api/auth/", false, false), token);
            {
                const juce::ScopedLock sl (accountLock);
                account = {};
                authError = notSavedText;
            }
            authState.store (AuthState::signedOut);
            return;
        }

        authState.store (AuthState::signedIn);
        return;
    }

    auto message = reply.getProperty ("error", {}).toString();
    if (message.isEmpty())
        message = status != HttpStatus::noAnswer ? signInFailedText : unreachableText;

    {
        const juce::ScopedLock sl (accountLock);
        authError = message;
    }
    authState.store (AuthState::signedOut);
}

void DravikAudioProcessor::applyAccountJson (const juce::var& user, const juce::String& token)
{
    if (! dvk::backend::isJsonObject (user))
        return;

    dvk::session::Session record;
    record.token = token.isNotEmpty() ? token : dvk::session::loadSessionToken();
    record.email = user.getProperty ("email", {}).toString();
    record.signedIn = record.token.isNotEmpty();

    {
        const juce::ScopedLock sl (accountLock);
        account = record;
    }

    dvk::session::saveSession (record);   // a sign-in checks that it was written
}

void DravikAudioProcessor::signOut()
{
    // The token is ended on the server too, in the background; locally the sign-out
    // takes effect at once.
    const auto token = dvk::session::loadSessionToken();
    const auto baseAddress = dvk::backend::getBaseAddress();
    dvk::session::deleteSessionFile();
    {
        const juce::ScopedLock sl (accountLock);
        account = {};
    }
    authState.store (AuthState::signedOut);

    if (token.isNotEmpty() && backend != nullptr)
        backend->launchBackgroundJob ("DravikSignOut", [token, baseAddress] { endTokenOnServer (baseAddress, token); });
}

void DravikAudioProcessor::restoreSession()
{
    DVK_ASSERT_MESSAGE_THREAD;

    auto record = dvk::session::loadSession();
    {
        const juce::ScopedLock sl (accountLock);
        account = record;
    }

    if (record.signedIn)
    {
        authState.store (AuthState::signedIn);
        refreshAccount();
    }
    else
    {
        authState.store (AuthState::signedOut);
    }
}

void DravikAudioProcessor::refreshAccount()
{
    auto token = dvk::session::loadSessionToken();
    if (token.isEmpty() || backend == nullptr)
        return;

    backend->launchBackgroundJob ("DravikAccount", [this, token] { accountRefreshJob (token); });
}

void DravikAudioProcessor::accountRefreshJob (const juce::String& token)
{
    int status = 0;
    auto reply = dvk::backend::requestJson (dvk::backend::getBaseAddress() + "/api/auth/me",
                                            nullptr, token, status);

    if (juce::Thread::currentThreadShouldExit())
        return;

    // The answer is about this token only: when the user has signed out or signed in
    // again meanwhile, it must neither bring the old token back nor sign out the new one.
    if (dvk::session::loadSessionToken() != token)
        return;

    if (status == HttpStatus::ok && dvk::backend::isJsonObject (reply))
    {
        applyAccountJson (reply.getProperty ("user", {}), token);
    }
    else if (status == HttpStatus::unauthorised)
    {
        signOut();
        const juce::ScopedLock sl (accountLock);
        authError = sessionEndedText;
    }
}

dvk::session::Session DravikAudioProcessor::getAccount() const
{
    const juce::ScopedLock sl (accountLock);
    return account;
}

juce::String DravikAudioProcessor::getAuthError() const
{
    const juce::ScopedLock sl (accountLock);
    return authError;
}

//==============================================================================
void DravikAudioProcessor::checkForUpdate()
{
    DVK_ASSERT_MESSAGE_THREAD;

    if (backend != nullptr)
        backend->launchBackgroundJob ("DravikUpdate", [this] { updateCheckJob(); });
}

void DravikAudioProcessor::updateCheckJob()
{
    int status = 0;
    auto reply = dvk::backend::requestJson (dvk::backend::getBaseAddress() + "/api/app/latest",
                                            nullptr, {}, status);

    if (juce::Thread::currentThreadShouldExit())
        return;

    auto offer = dvk::findUpdateOffer (status, reply, dvk::backend::getProgramVersion(),
                                       dvk::readDismissedVersion());
    if (! offer)
        return;

    {
        const juce::ScopedLock sl (updateLock);
        updateVersion = offer->version;
        updateNotes = offer->notes;
        updateUrl = offer->link;
    }
    updateAvailable.store (true);
}

juce::String DravikAudioProcessor::getUpdateVersion() const
{
    const juce::ScopedLock sl (updateLock);
    return updateVersion;
}

juce::String DravikAudioProcessor::getUpdateNotes() const
{
    const juce::ScopedLock sl (updateLock);
    return updateNotes;
}

void DravikAudioProcessor::openUpdateDownload()
{
    DVK_ASSERT_MESSAGE_THREAD;

    juce::String link;
    {
        const juce::ScopedLock sl (updateLock);
        link = updateUrl;
    }

    if (dvk::isOpenableUpdateLink (link))
        dvk::platform::openWebLink (link);
}

void DravikAudioProcessor::dismissUpdate()
{
    DVK_ASSERT_MESSAGE_THREAD;

    juce::String version;
    {
        const juce::ScopedLock sl (updateLock);
        version = updateVersion;
    }

    dvk::writeDismissedVersion (version);   // a failed write is not reported
    updateAvailable.store (false);
}
