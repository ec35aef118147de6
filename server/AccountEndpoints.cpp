/*
 * Answers the HTTP requests that create an account, sign in, sign out and tell who is signed in.
 * Registration and sign-in both read their body through readCredentials and stop when it returns
 * false. Both then make a random token, give the store only its hash and put the plain token in
 * the reply, so the client holds the sole readable copy. Store results are mapped to status codes,
 * with 507 kept apart for a full disk.
 */
#include "server/Endpoints.h"
#include "server/BackendService.h"
#include "server/Credentials.h"
#include "server/HttpJson.h"

namespace dvk::server
{
namespace
{
    const char* const missingFieldsText = "Please enter your e-mail address and password.";
    const char* const wrongCredentialsText = "Wrong e-mail address or password.";
    const char* const diskFullText = "The server's disk is full.";

    /** 507 Insufficient Storage: the account data could not be written. */
    constexpr int diskFullStatus = 507;

    juce::int64 nowMs()   { return juce::Time::currentTimeMillis(); }

    juce::var makeSignedInReply (const std::string& token, const Account& account)
    {
        auto* object = new juce::DynamicObject();
        // Wrapped in a var at once: its reference count is what frees the object.
        juce::var reply (object);
        object->setProperty ("token", juce::String (token));
        object->setProperty ("user", BackendService::makeUserJson (account));
        return reply;
    }

    /** The e-mail and password of a sign-in or account-creation body; answers 400 when
        they are not both strings. */
    bool readCredentials (const httplib::Request& request, httplib::Response& response,
                          juce::String& email, juce::String& password)
    {
        juce::var body;
        if (! readJsonObject (request, response, body))
            return false;

        // Only the e-mail is trimmed for the test, so a password made of spaces counts as given.
        // The e-mail is handed on untrimmed.
        if (! getStringMember (body, "email", email) || ! getStringMember (body, "password", password)
             || email.trim().isEmpty() || password.isEmpty())
        {
            sendError (response, 400, missingFieldsText);
            return false;
        }
        return true;
    }

    void handleRegister (BackendService& service, const httplib::Request& request, httplib::Response& response)
    {
        juce::String email, password;
        if (! readCredentials (request, response, email, password))
            return;

        if (! isValidEmail (email))
            return sendError (response, 400, "Please enter a valid e-mail address.");

        if (password.length() < minPasswordLength)
            return sendError (response, 400, "Your password must be at least "
                                                 + juce::String (minPasswordLength) + " characters long.");

        auto key = makeEmailKey (email);
        // Spares the password hashing for an address already known. It does not settle the matter:
        // two requests can both pass here, and the duplicate result of addAccount then refuses the
        // second.
        if (service.getAccounts().findByEmailKey (key))
            return sendError (response, 409, "An account with this e-mail address already exists. Please sign in.");

        auto hash = hashPassword (password);
        auto token = makeToken();
        // Checked before the store is touched, so a failure here leaves no account behind.
        if (hash.empty() || token.empty())
            return sendError (response, 500, getDefaultErrorText (500));

        Account account;
        // The account is filled in only for the result "added"; "failed" leaves the switch and
        // ends in the 500 below.
        switch (service.getAccounts().addAccount (cleanEmail (email), key, hash, hashToken (token), account))
        {
            case AccountStore::AddResult::added:
                return sendJson (response, 200, makeSignedInReply (token, account));
            case AccountStore::AddResult::duplicate:
                return sendError (response, 409, "An account with this e-mail address already exists. Please sign in.");
            case AccountStore::AddResult::diskFull:
                return sendError (response, diskFullStatus, diskFullText);
            case AccountStore::AddResult::failed:
                break;
        }
        sendError (response, 500, getDefaultErrorText (500));
    }

    void handleLogin (BackendService& service, const httplib::Request& request, httplib::Response& response)
    {
        juce::String email, password;
        if (! readCredentials (request, response, email, password))
            return;

        // Guesses are slowed down per account and per address; a refused attempt costs
        // no password check.
        auto& throttle = service.getLoginThrottle();
        const auto key = makeEmailKey (email);
        // Asked before the account is looked up, so unknown addresses are held back just like
        // known ones and a 429 does not tell them apart.
        if (auto wait = throttle.beginAttempt (key, request.remote_addr, nowMs()); wait > 0)
        {
            // Retry-After is in whole seconds and is rounded up, so a client does not return too
            // early: 1500 ms gives (1500 + 999) / 1000 = 2, and 1 ms gives 1.
            response.set_header ("Retry-After", std::to_string ((wait + 999) / 1000));
            return sendError (response, 429, LoginThrottle::getWaitText (wait));
        }

        auto stored = service.getAccounts().findByEmailKey (key);
        if (! stored)
        {
            // Takes as long as a wrong password, and says the same.
            verifyAgainstNothing (password);
            return sendError (response, 401, wrongCredentialsText);
        }

        if (! verifyPassword (stored->passwordHash, password))
            return sendError (response, 401, wrongCredentialsText);
        // Noted as soon as the password has matched, so a token that cannot be made or stored
        // afterwards does not count as a wrong guess.
        throttle.recordSuccess (key, request.remote_addr);

        auto token = makeToken();
        if (token.empty())
            return sendError (response, 500, getDefaultErrorText (500));

        // Adds a token beside those of earlier sign-ins, so signing in on one device does not sign
        // out another.
        switch (service.getAccounts().addToken (stored->account.id, hashToken (token)))
        {
            case AccountStore::WriteResult::written:
                return sendJson (response, 200, makeSignedInReply (token, stored->account));
            case AccountStore::WriteResult::diskFull:
                return sendError (response, diskFullStatus, diskFullText);
            case AccountStore::WriteResult::failed:
                break;
        }
        sendError (response, 500, getDefaultErrorText (500));
    }

    /** Ends the token the request carries; answers the same whether it was known or not. */
    void handleLogout (BackendService& service, const httplib::Request& request, httplib::Response& response)
    {
        auto token = getBearerToken (request);
        // Text that cannot be a token is not hashed or looked up, and the reply below stays the
        // same.
        if (looksLikeToken (token))
            service.getAccounts().revokeToken (hashToken (token));

        auto* object = new juce::DynamicObject();
        juce::var reply (object);
        object->setProperty ("ok", true);
        sendJson (response, 200, reply);
    }

    void handleMe (BackendService& service, const httplib::Request& request, httplib::Response& response)
    {
        // The response goes along with the request, and nothing is added to it here when no
        // account comes back.
        auto account = service.requireAccount (request, response);
        if (! account)
            return;

        auto* object = new juce::DynamicObject();
        juce::var reply (object);
        object->setProperty ("user", BackendService::makeUserJson (*account));
        sendJson (response, 200, reply);
    }
}

void addAccountEndpoints (BackendService& service)
{
    // The handlers hold the service by reference, so it must outlive the serving of requests. The
    // server runs them on several threads at once; they keep their own state in locals and share
    // only what the service holds.
    auto& http = service.getHttp();
    http.Post ("/api/auth/register", [&service] (const httplib::Request& q, httplib::Response& r) { handleRegister (service, q, r); });
    http.Post ("/api/auth/login",    [&service] (const httplib::Request& q, httplib::Response& r) { handleLogin (service, q, r); });
    http.Post ("/api/auth/logout",   [&service] (const httplib::Request& q, httplib::Response& r) { handleLogout (service, q, r); });
    http.Get  ("/api/auth/me",       [&service] (const httplib::Request& q, httplib::Response& r) { handleMe (service, q, r); });
}
}
