/*
 * Turns what a user signs in with into what can be stored, and checks it again later: addresses
 * are trimmed and tested, passwords become Argon2id strings, and tokens are random hex of which a
 * hash is made. Password hashing and checking share one process-wide gate, so a caller waits there
 * while enough others are running. hashPassword, verifyPassword and makeToken start libsodium
 * themselves and give an empty or false result if that fails.
 */
#include "server/Credentials.h"

#include <sodium.h>

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace dvk::server
{
namespace
{
    constexpr size_t tokenBytes = 32;

    /** Lets a few hashes run at once; each takes tens of megabytes while it runs. */
    class HashGate
    {
    public:
        // Half the hardware threads, held between 2 and 8: 12 give 6, 32 give 8, and an unknown
        // count, reported as 0, gives 2.
        HashGate() : limit ((int) std::clamp (std::thread::hardware_concurrency() / 2, 2u, 8u)) {}

        void enter()
        {
            std::unique_lock<std::mutex> lock (mutex);
            freed.wait (lock, [this] { return running < limit; });
            ++running;
        }

        void leave()
        {
            {
                std::lock_guard<std::mutex> lock (mutex);
                --running;
            }
            freed.notify_one();
        }

    private:
        std::mutex mutex;
        std::condition_variable freed;
        int running = 0;
        const int limit;
    };

    HashGate& getGate()
    {
        static HashGate gate;
        return gate;
    }

    struct GatePass
    {
        GatePass()  { getGate().enter(); }
        ~GatePass() { getGate().leave(); }
    };

    std::string toHex (const unsigned char* data, size_t size)
    {
        // The extra character is for the zero that sodium_bin2hex writes at the end: 32 bytes need
        // 65, cut back to 64 afterwards.
        std::string hex (size * 2 + 1, '\0');
        sodium_bin2hex (hex.data(), hex.size(), data, size);
        hex.resize (size * 2);
        return hex;
    }
}

bool initialiseCrypto()
{
    // sodium_init gives 0 the first time and 1 when already started; the answer, failure included,
    // is kept for the life of the process.
    static const bool ready = sodium_init() >= 0;
    return ready;
}

juce::String cleanEmail (const juce::String& email)
{
    return email.trim();
}

juce::String makeEmailKey (const juce::String& email)
{
    return cleanEmail (email).toLowerCase();
}

bool isValidEmail (const juce::String& emailText)
{
    auto email = cleanEmail (emailText);
    if (email.length() < 3 || email.length() > 254)
        return false;

    for (auto p = email.getCharPointer(); ! p.isEmpty(); ++p)
    {
        auto c = *p;
        if (c <= 32 || c == 127 || juce::CharacterFunctions::isWhitespace (c))
            return false;
    }

    auto at = email.indexOfChar ('@');
    // The index of "@" is also the length of the local part, so one comparison catches both a
    // missing "@" (-1) and an empty local part (0).
    if (at <= 0 || email.lastIndexOfChar ('@') != at || at > 64)
        return false;

    auto domain = email.substring (at + 1);
    if (domain.length() < 3 || ! domain.containsChar ('.') || domain.contains ("..")
         || domain.startsWithChar ('.') || domain.endsWithChar ('.')
         || domain.startsWithChar ('-') || domain.endsWithChar ('-'))
        return false;

    return true;
}

std::string hashPassword (const juce::String& password)
{
    if (! initialiseCrypto())
        return {};

    char hash[crypto_pwhash_STRBYTES] {};
    const auto* bytes = password.toRawUTF8();
    int result;
    {
        GatePass pass;
        result = crypto_pwhash_str_alg (hash, bytes, (unsigned long long) password.getNumBytesAsUTF8(),
                                        crypto_pwhash_OPSLIMIT_INTERACTIVE,
                                        crypto_pwhash_MEMLIMIT_INTERACTIVE,
                                        crypto_pwhash_ALG_ARGON2ID13);
    }
    return result == 0 ? std::string (hash) : std::string();
}

bool verifyPassword (const std::string& storedHash, const juce::String& password)
{
    // The constant counts the closing zero, so a valid hash string is at least one character
    // shorter.
    if (! initialiseCrypto() || storedHash.empty() || storedHash.size() >= crypto_pwhash_STRBYTES)
        return false;

    GatePass pass;
    return crypto_pwhash_str_verify (storedHash.c_str(), password.toRawUTF8(),
                                     (unsigned long long) password.getNumBytesAsUTF8()) == 0;
}

void verifyAgainstNothing (const juce::String& password)
{
    // Made once, by the same call as real hashes, so checking against it uses the same cost
    // settings; the outcome is dropped.
    static const std::string unusedHash = hashPassword ("no account has this password");
    verifyPassword (unusedHash, password);
}

std::string makeToken()
{
    if (! initialiseCrypto())
        return {};

    unsigned char bytes[tokenBytes];
    randombytes_buf (bytes, sizeof (bytes));
    auto token = toHex (bytes, sizeof (bytes));
    sodium_memzero (bytes, sizeof (bytes));
    return token;
}

std::string hashToken (const std::string& token)
{
    unsigned char digest[crypto_generichash_BYTES];
    // No key is given, so a token always yields the same digest and can be looked up by it.
    crypto_generichash (digest, sizeof (digest),
                        reinterpret_cast<const unsigned char*> (token.data()), token.size(),
                        nullptr, 0);
    return toHex (digest, sizeof (digest));
}

bool looksLikeToken (const std::string& token)
{
    return token.size() == tokenBytes * 2
        && std::all_of (token.begin(), token.end(),
                        [] (char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}
}
