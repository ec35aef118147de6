#pragma once

#include <juce_core/juce_core.h>

#include <string>

/** Passwords, tokens and e-mail addresses as the service checks and keeps them. */
namespace dvk::server
{
    inline constexpr int minPasswordLength = 8;

    /** Starts libsodium; false when it cannot be used. */
    bool initialiseCrypto();

    /** The e-mail address as stored: trimmed. */
    juce::String cleanEmail (const juce::String& email);

    /** The form accounts are told apart by: trimmed and lower case, so that
        "Ann@Example.com" and "ann@example.com" are one account. */
    juce::String makeEmailKey (const juce::String& email);

    /** One "@" with a local part and a dotted domain, no white space or control
        characters, at most 254 characters. */
    bool isValidEmail (const juce::String& email);

    /** An Argon2id hash string of the password (libsodium crypto_pwhash_str), or empty
        when hashing failed. At most a few hashes run at once, so that many sign-ins at
        once cannot exhaust the memory. */
    std::string hashPassword (const juce::String& password);

    /** Whether the password matches the stored hash. */
    bool verifyPassword (const std::string& storedHash, const juce::String& password);

    /** Costs as much as verifyPassword, for an e-mail address that has no account, so
        that a failed sign-in takes the same time either way. */
    void verifyAgainstNothing (const juce::String& password);

    /** A new random token: 32 random bytes as 64 lower-case hex digits. */
    std::string makeToken();

    /** What is stored of a token: its BLAKE2b-256 hash as hex. */
    std::string hashToken (const std::string& token);

    /** True for text of the form makeToken gives. */
    bool looksLikeToken (const std::string& token);
}
