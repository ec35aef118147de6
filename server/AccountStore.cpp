/*
 * Keeps accounts and the hashes of their sign-in tokens in an SQLite database. Writes use the
 * connection db under mutex, while lookups and counts use the connection reader under readMutex.
 * Before open has succeeded both are null, so statements fail to prepare and callers get a
 * failure, nothing or zero. A token's age runs from the later of its creation and its last noted
 * use; lookups refresh that note, and expired rows go when the database is opened, at sign-ins, on
 * lookup or through removeExpiredTokens.
 */
#include "server/AccountStore.h"

#include <sqlite3.h>

namespace dvk::server
{
namespace
{
    /** One prepared statement, finalised when it goes. */
    class Statement
    {
    public:
        Statement (sqlite3* db, const char* sql)
        {
            // On a null connection or bad SQL the statement stays null: bind then does nothing and
            // step returns SQLITE_MISUSE, so checking the result of step is enough.
            if (db == nullptr || sqlite3_prepare_v2 (db, sql, -1, &stmt, nullptr) != SQLITE_OK)
                stmt = nullptr;
        }

        ~Statement() { sqlite3_finalize (stmt); }

        bool ok() const { return stmt != nullptr; }

        Statement& bind (int index, const juce::String& text)
        {
            if (stmt != nullptr)
                sqlite3_bind_text (stmt, index, text.toRawUTF8(), (int) text.getNumBytesAsUTF8(), SQLITE_TRANSIENT);
            return *this;
        }

        Statement& bind (int index, const std::string& text)
        {
            if (stmt != nullptr)
                sqlite3_bind_text (stmt, index, text.data(), (int) text.size(), SQLITE_TRANSIENT);
            return *this;
        }

        Statement& bind (int index, juce::int64 value)
        {
            if (stmt != nullptr)
                sqlite3_bind_int64 (stmt, index, (sqlite3_int64) value);
            return *this;
        }

        int step() { return stmt != nullptr ? sqlite3_step (stmt) : SQLITE_MISUSE; }

        /** Ends a statement that is being read, so that the connection may write. */
        void reset() { if (stmt != nullptr) sqlite3_reset (stmt); }

        // The column getters need a step that returned SQLITE_ROW. Columns count from 0, whereas
        // bind counts from 1.
        juce::int64 getInt (int column) const   { return (juce::int64) sqlite3_column_int64 (stmt, column); }

        std::string getText (int column) const
        {
            // The text is fetched before its byte count, because fetching may convert the value
            // and change that count. An SQL NULL becomes an empty string.
            auto* text = reinterpret_cast<const char*> (sqlite3_column_text (stmt, column));
            return text != nullptr ? std::string (text, (size_t) sqlite3_column_bytes (stmt, column)) : std::string();
        }

        juce::String getString (int column) const   { return juce::String::fromUTF8 (getText (column).c_str()); }

    private:
        sqlite3_stmt* stmt = nullptr;
        JUCE_DECLARE_NON_COPYABLE (Statement)
    };

    juce::int64 nowSeconds()
    {
        return juce::Time::currentTimeMillis() / 1000;
    }
}

AccountStore::~AccountStore()
{
    close();
}

bool AccountStore::execute (const char* sql)
{
    return sqlite3_exec (db, sql, nullptr, nullptr, nullptr) == SQLITE_OK;
}

bool AccountStore::open (const juce::File& databaseFile, juce::String& error)
{
    std::lock_guard<std::mutex> lock (mutex);

    // A second call keeps the connections already open, whatever file it names.
    if (db != nullptr)
        return true;

    auto path = databaseFile.getFullPathName();
    if (sqlite3_open_v2 (path.toRawUTF8(), &db,
                         SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX, nullptr) != SQLITE_OK)
    {
        error = "Couldn't open the account database " + path + ": "
              + juce::String::fromUTF8 (db != nullptr ? sqlite3_errmsg (db) : "out of memory");
        // SQLite can hand back a handle even when opening fails; it supplies the message above and
        // still has to be closed.
        sqlite3_close (db);
        db = nullptr;
        return false;
    }

    // Waits up to five seconds for a lock held by another connection instead of failing at once.
    sqlite3_busy_timeout (db, 5000);

    // The chain stops at the first failure. Foreign keys are set per connection, and the tokens'
    // reference to accounts is enforced only with them on; the reader needs no such setting
    // because it does not write.
    const bool ok = execute ("PRAGMA journal_mode=WAL;")
                 && execute ("PRAGMA foreign_keys=ON;")
                 && execute ("CREATE TABLE IF NOT EXISTS accounts ("
                             " id INTEGER PRIMARY KEY,"
                             " email TEXT NOT NULL,"
                             " email_key TEXT NOT NULL UNIQUE,"
                             " password_hash TEXT NOT NULL,"
                             " created_at INTEGER NOT NULL);")
                 && execute ("CREATE TABLE IF NOT EXISTS tokens ("
                             " token_hash TEXT PRIMARY KEY,"
                             " account_id INTEGER NOT NULL REFERENCES accounts(id) ON DELETE CASCADE,"
                             " created_at INTEGER NOT NULL,"
                             " last_used INTEGER NOT NULL DEFAULT 0);")
                 && execute ("CREATE INDEX IF NOT EXISTS tokens_by_account ON tokens(account_id);");

    // Databases made before tokens expired have no last_used column: it is added (0 means
    // "not used since it was made"); older builds read such a database as before.
    if (ok)
    {
        bool hasLastUsed = false;
        {
            // Column 1 of table_info is the column's name. The inner block finalises this
            // statement before ALTER TABLE, which a read still in progress could block.
            Statement columns (db, "PRAGMA table_info(tokens);");
            while (columns.step() == SQLITE_ROW)
                hasLastUsed = hasLastUsed || columns.getText (1) == "last_used";
        }
        if (! hasLastUsed)
            execute ("ALTER TABLE tokens ADD COLUMN last_used INTEGER NOT NULL DEFAULT 0;");
        // The variant without locking, because mutex is already held here and cannot be locked
        // twice by one thread.
        removeExpiredTokensLocked (nowSeconds());
    }

    if (! ok)
    {
        // The message belongs to the connection, so it is read before the close.
        error = "Couldn't set up the account database " + path + ": " + juce::String::fromUTF8 (sqlite3_errmsg (db));
        sqlite3_close (db);
        db = nullptr;
        return false;
    }

    // Reads have a connection of their own: in WAL mode they go on while a sign-in's
    // write waits for the disk, so that polls are not held up behind it.
    const std::lock_guard<std::mutex> readLock (readMutex);
    // Opened last and without the create flag: by now the file and its tables exist.
    if (sqlite3_open_v2 (path.toRawUTF8(), &reader, SQLITE_OPEN_READWRITE | SQLITE_OPEN_FULLMUTEX, nullptr) != SQLITE_OK)
    {
        error = "Couldn't open the account database " + path + " for reading.";
        sqlite3_close (reader);
        reader = nullptr;
        sqlite3_close (db);
        db = nullptr;
        return false;
    }
    sqlite3_busy_timeout (reader, 5000);
    return true;
}

void AccountStore::close()
{
    std::lock_guard<std::mutex> lock (mutex);
    {
        const std::lock_guard<std::mutex> readLock (readMutex);
        // Closing a null connection does nothing, so close may run again from the destructor.
        sqlite3_close (reader);
        reader = nullptr;
    }
    if (db != nullptr)
    {
        sqlite3_close (db);
        db = nullptr;
    }
}

AccountStore::AddResult AccountStore::addAccount (const juce::String& email, const juce::String& emailKey,
                                                  const std::string& passwordHash, const std::string& tokenHash,
                                                  Account& added)
{
    std::lock_guard<std::mutex> lock (mutex);
    // The account and its first token are written in one transaction, so neither exists without
    // the other. IMMEDIATE takes the write lock now instead of at the first insert.
    if (db == nullptr || ! execute ("BEGIN IMMEDIATE;"))
        return getWriteFailure() == WriteResult::diskFull ? AddResult::diskFull : AddResult::failed;

    const auto now = nowSeconds();
    Statement insert (db, "INSERT INTO accounts (email, email_key, password_hash, created_at) VALUES (?1, ?2, ?3, ?4);");
    insert.bind (1, email).bind (2, emailKey).bind (3, passwordHash).bind (4, now);
    const int rc = insert.step();

    if (rc != SQLITE_DONE)
    {
        // Both results are read before ROLLBACK, which would replace the connection's error code.
        // The UNIQUE rule on email_key is what settles two registrations for the same address.
        const bool duplicate = sqlite3_extended_errcode (db) == SQLITE_CONSTRAINT_UNIQUE;
        const auto failure = getWriteFailure();
        execute ("ROLLBACK;");
        return duplicate ? AddResult::duplicate
                         : (failure == WriteResult::diskFull ? AddResult::diskFull : AddResult::failed);
    }

    // Still the row just inserted, because mutex keeps other inserts off this connection.
    const auto id = (juce::int64) sqlite3_last_insert_rowid (db);
    Statement token (db, "INSERT INTO tokens (token_hash, account_id, created_at, last_used) VALUES (?1, ?2, ?3, ?3);");
    token.bind (1, tokenHash).bind (2, id).bind (3, now);

    if (token.step() != SQLITE_DONE || ! execute ("COMMIT;"))
    {
        const auto failure = getWriteFailure();
        execute ("ROLLBACK;");
        return failure == WriteResult::diskFull ? AddResult::diskFull : AddResult::failed;
    }

    // Built from the values just written; on the other results the caller's account stays
    // untouched.
    added = { id, email, now };
    return AddResult::added;
}

std::optional<AccountStore::StoredCredentials> AccountStore::findByEmailKey (const juce::String& emailKey)
{
    const std::lock_guard<std::mutex> lock (readMutex);
    Statement query (reader, "SELECT id, email, created_at, password_hash FROM accounts WHERE email_key = ?1;");
    query.bind (1, emailKey);

    if (query.step() != SQLITE_ROW)
        return std::nullopt;

    return StoredCredentials { { query.getInt (0), query.getString (1), query.getInt (2) }, query.getText (3) };
}

void AccountStore::setTokenLifetime (juce::int64 seconds)
{
    // At least one second, so zero or a negative value cannot make new tokens expire at once. The
    // value is atomic because it is read under either of the two locks.
    tokenLifetime.store (juce::jmax ((juce::int64) 1, seconds));
}

AccountStore::WriteResult AccountStore::getWriteFailure() const
{
    // Reports the connection's latest error, so it has to be called before another statement runs
    // on db.
    const auto code = db != nullptr ? sqlite3_errcode (db) : SQLITE_MISUSE;
    return code == SQLITE_FULL ? WriteResult::diskFull : WriteResult::failed;
}

AccountStore::WriteResult AccountStore::addToken (juce::int64 accountId, const std::string& tokenHash)
{
    const std::lock_guard<std::mutex> lock (mutex);
    const auto now = nowSeconds();

    // Sign-ins add rows: the expired ones go now and then (at most once a minute).
    if (now - lastPrune >= juce::jmin ((juce::int64) 60, tokenLifetime.load()))
        removeExpiredTokensLocked (now);

    // An account id that no longer exists breaks the foreign key, so the insert fails instead of
    // leaving a token without an owner.
    Statement insert (db, "INSERT INTO tokens (token_hash, account_id, created_at, last_used) VALUES (?1, ?2, ?3, ?3);");
    insert.bind (1, tokenHash).bind (2, accountId).bind (3, now);
    return insert.step() == SQLITE_DONE ? WriteResult::written : getWriteFailure();
}

std::optional<Account> AccountStore::findByTokenHash (const std::string& tokenHash)
{
    std::optional<Account> account;
    // Copied out of the block so that the query is finalised and readMutex released before mutex
    // is needed below.
    juce::int64 lastUse = 0, lifetime = 0;
    {
        const std::lock_guard<std::mutex> lock (readMutex);
        Statement query (reader, "SELECT a.id, a.email, a.created_at, MAX(t.created_at, t.last_used)"
                                 " FROM tokens t JOIN accounts a ON a.id = t.account_id WHERE t.token_hash = ?1;");
        query.bind (1, tokenHash);
        if (query.step() != SQLITE_ROW)
            return std::nullopt;

        account = Account { query.getInt (0), query.getString (1), query.getInt (2) };
        lastUse = query.getInt (3);
        lifetime = tokenLifetime.load();
    }

    const auto now = nowSeconds();
    // A token exactly as old as the lifetime still counts. With a lifetime of 100 and a last use
    // at 1000, it works at 1100 and is refused at 1101, the same boundary
    // removeExpiredTokensLocked uses.
    if (now - lastUse > lifetime)
    {
        const std::lock_guard<std::mutex> lock (mutex);
        Statement remove (db, "DELETE FROM tokens WHERE token_hash = ?1;");
        // The result is not looked at: the token is refused even if its row could not be deleted.
        remove.bind (1, tokenHash).step();
        return std::nullopt;
    }

    // Uses are noted at most every tenth of the lifetime (an hour at most), so that polls
    // do not write on every request. On a full disk the note is skipped.
    if (now - lastUse > juce::jmin ((juce::int64) 3600, lifetime / 10))
    {
        const std::lock_guard<std::mutex> lock (mutex);
        Statement touch (db, "UPDATE tokens SET last_used = ?1 WHERE token_hash = ?2;");
        touch.bind (1, now).bind (2, tokenHash).step();
    }

    return account;
}

void AccountStore::removeExpiredTokens()
{
    const std::lock_guard<std::mutex> lock (mutex);
    removeExpiredTokensLocked (nowSeconds());
}

void AccountStore::removeExpiredTokensLocked (juce::int64 now)
{
    // Needs mutex held by the caller. The time is set even if the delete fails, so sign-ins do not
    // retry it each time.
    lastPrune = now;
    Statement remove (db, "DELETE FROM tokens WHERE MAX(created_at, last_used) < ?1;");
    remove.bind (1, now - tokenLifetime.load()).step();
}

int AccountStore::countTokens()
{
    // Expired tokens that have not been deleted yet are counted too; a failed query gives 0.
    const std::lock_guard<std::mutex> lock (readMutex);
    Statement query (reader, "SELECT COUNT(*) FROM tokens;");
    return query.step() == SQLITE_ROW ? (int) query.getInt (0) : 0;
}

bool AccountStore::revokeToken (const std::string& tokenHash)
{
    std::lock_guard<std::mutex> lock (mutex);
    Statement remove (db, "DELETE FROM tokens WHERE token_hash = ?1;");
    remove.bind (1, tokenHash);
    // A DELETE that matches no row also ends in SQLITE_DONE, so the change count tells whether the
    // token existed.
    return remove.step() == SQLITE_DONE && sqlite3_changes (db) > 0;
}

int AccountStore::countAccounts()
{
    // Zero can mean an empty table or a query that failed.
    const std::lock_guard<std::mutex> lock (readMutex);
    Statement query (reader, "SELECT COUNT(*) FROM accounts;");
    return query.step() == SQLITE_ROW ? (int) query.getInt (0) : 0;
}
}
