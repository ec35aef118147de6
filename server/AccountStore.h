#pragma once

#include <juce_core/juce_core.h>

#include <atomic>
#include <mutex>
#include <optional>
#include <string>

struct sqlite3;

namespace dvk::server
{
    struct Account
    {
        juce::int64 id = 0;
        juce::String email;          // as the user gave it, trimmed
        juce::int64 createdAt = 0;   // seconds since 1970
    };

    /** The accounts in an SQLite database: e-mail, Argon2id password hash, and the hashes
        of the tokens handed out (a token itself is never stored). A token ends after a
        lifetime without use; each use starts it anew. Every statement binds its values.
        Two connections, each used by one request at a time: one writes, one reads (in
        WAL mode a read does not wait for a write to reach the disk). */
    class AccountStore
    {
    public:
        AccountStore() = default;
        ~AccountStore();

        /** Opens (or creates) the database and its tables. */
        bool open (const juce::File& databaseFile, juce::String& error);
        void close();

        /** A token unused this long no longer signs anyone in (30 days unless set). */
        static constexpr juce::int64 defaultTokenLifetimeSeconds = 30 * 24 * 60 * 60;
        void setTokenLifetime (juce::int64 seconds);

        enum class AddResult { added, duplicate, diskFull, failed };
        enum class WriteResult { written, diskFull, failed };

        /** Adds an account and its first token in one transaction; duplicate when an
            account with the same e-mail key exists. */
        AddResult addAccount (const juce::String& email, const juce::String& emailKey,
                              const std::string& passwordHash, const std::string& tokenHash,
                              Account& added);

        struct StoredCredentials
        {
            Account account;
            std::string passwordHash;
        };

        std::optional<StoredCredentials> findByEmailKey (const juce::String& emailKey);

        WriteResult addToken (juce::int64 accountId, const std::string& tokenHash);

        /** The account of a live token; its use is noted (when that cannot be written, the
            token still counts). An expired token is removed and gives nothing. */
        std::optional<Account> findByTokenHash (const std::string& tokenHash);

        /** Removes the tokens whose lifetime has run out; also done now and then by addToken. */
        void removeExpiredTokens();

        int countTokens();

        /** Ends a token: it no longer signs anyone in. False when it was not known. */
        bool revokeToken (const std::string& tokenHash);

        int countAccounts();

    private:
        bool execute (const char* sql);
        void removeExpiredTokensLocked (juce::int64 now);
        WriteResult getWriteFailure() const;

        std::mutex mutex;                 // the writing connection
        sqlite3* db = nullptr;
        std::mutex readMutex;             // the reading connection
        sqlite3* reader = nullptr;
        std::atomic<juce::int64> tokenLifetime { defaultTokenLifetimeSeconds };
        juce::int64 lastPrune = 0;

        JUCE_DECLARE_NON_COPYABLE (AccountStore)
    };
}
