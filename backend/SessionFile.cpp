/*
 * Keeps the signed-in account in session.json with its token encrypted by libsodium's secretbox,
 * under a key held in a separate file. Saving passes the token through protectToken, which makes
 * the key when there is none, and writes the JSON as a private file. Loading goes back through
 * unprotectToken, which only reads the key. Failures on the way to a token show up as an empty
 * string, and an empty token means signed out.
 */
#include "backend/SessionFile.h"
#include "backend/PrivateFile.h"
#include "backend/BackendRequests.h"
#include "platform/Paths.h"
#include "platform/StateRead.h"

#include <sodium.h>

#include <cstring>
#include <vector>

namespace dvk::session
{
namespace
{
    constexpr const char* protectedPrefix = "secretbox:";

    // The names in the session file.
    const juce::Identifier tokenKey { "token" };
    const juce::Identifier emailKey { "email" };

    bool sodiumReady()
    {
        // sodium_init returns 1 when it has already run, so only a negative value is a failure.
        // The static runs it once, even with several threads calling.
        static const bool ready = sodium_init() >= 0;
        return ready;
    }

    /** The key in memory, wiped when it goes. */
    struct Key
    {
        unsigned char bytes[crypto_secretbox_KEYBYTES] {};
        // Unlike a plain memset, sodium_memzero is not dropped by the optimiser when the memory is
        // about to go.
        ~Key() { sodium_memzero (bytes, sizeof (bytes)); }
    };

    bool readKey (Key& key)
    {
        auto file = getSessionKeyFile();
        // A key file of any other length is rejected before it is loaded, and the size is tested
        // again on the bytes actually read.
        if (! file.existsAsFile() || file.getSize() != (juce::int64) sizeof (key.bytes))
            return false;

        juce::MemoryBlock block;
        if (! file.loadFileAsData (block) || block.getSize() != sizeof (key.bytes))
            return false;

        std::memcpy (key.bytes, block.getData(), sizeof (key.bytes));
        // The loaded block is a second copy of the key and would otherwise stay in freed memory.
        sodium_memzero (block.getData(), block.getSize());
        return true;
    }

    bool readOrCreateKey (Key& key)
    {
        if (readKey (key))
            return true;

        Key fresh;
        randombytes_buf (fresh.bytes, sizeof (fresh.bytes));
        auto file = getSessionKeyFile();

        if (file.exists())
        {
            // An unreadable key protects nothing that can still be opened: replace it.
            if (! dvk::backend::writePrivateFile (file, fresh.bytes, sizeof (fresh.bytes)))
                return false;
        }
        else if (! dvk::backend::createPrivateFileOnce (file, fresh.bytes, sizeof (fresh.bytes)))
        {
            // Another instance may have made the key meanwhile: use that one.
            return readKey (key);
        }

        std::memcpy (key.bytes, fresh.bytes, sizeof (key.bytes));
        return true;
    }

    juce::String toCrLf (const juce::String& text)
    {
        // Everything is brought to LF first; replacing LF directly would turn an existing CR LF
        // into CR CR LF.
        return text.replace ("\r\n", "\n").replace ("\r", "\n").replace ("\n", "\r\n");
    }
}

juce::File getSessionFile()
{
    return dvk::platform::getAppDataFile ("session.json");
}

juce::File getSessionKeyFile()
{
    auto dataHome = juce::SystemStats::getEnvironmentVariable ("XDG_DATA_HOME", {});
    // A relative XDG_DATA_HOME is ignored, so the key's place never depends on the working
    // directory.
    juce::File base = dataHome.isNotEmpty() && juce::File::isAbsolutePath (dataHome)
                          ? juce::File (dataHome)
                          : juce::File ("~/.local/share");
    return base.getChildFile ("Ostrelle").getChildFile ("ZOLVA").getChildFile ("session.key");
}

juce::File getUpdateDismissedFile()
{
    return dvk::platform::getAppDataFile ("update_dismissed.txt");
}

bool isProtectedToken (const juce::String& stored)
{
    return stored.startsWith (protectedPrefix);
}

juce::String protectToken (const juce::String& token)
{
    if (token.isEmpty() || ! sodiumReady())
        return {};

    Key key;
    if (! readOrCreateKey (key))
        return {};

    const auto plainSize = token.getNumBytesAsUTF8();
    // Layout: nonce (24 bytes), then authentication tag (16), then the encrypted token. A 32-byte
    // token gives 24 + 16 + 32 = 72 bytes before Base64.
    std::vector<unsigned char> sealed (crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES + plainSize);
    // Every call needs a new nonce, as using one twice with the same key would break the
    // encryption. It is no secret and is stored in front.
    randombytes_buf (sealed.data(), crypto_secretbox_NONCEBYTES);

    if (crypto_secretbox_easy (sealed.data() + crypto_secretbox_NONCEBYTES,
                               reinterpret_cast<const unsigned char*> (token.toRawUTF8()),
                               (unsigned long long) plainSize, sealed.data(), key.bytes) != 0)
        return {};

    return juce::String (protectedPrefix) + juce::Base64::toBase64 (sealed.data(), sealed.size());
}

juce::String unprotectToken (const juce::String& stored)
{
    // A stored value without the prefix is taken as a plain token and returned unchanged.
    if (! isProtectedToken (stored))
        return stored;

    if (! sodiumReady())
        return {};

    juce::MemoryOutputStream decoded;
    if (! juce::Base64::convertFromBase64 (decoded, stored.substring ((int) std::strlen (protectedPrefix))))
        return {};

    const auto size = decoded.getDataSize();
    const auto overhead = (size_t) (crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES);
    // Without this test the unsigned subtraction below would wrap round for short data.
    if (size < overhead)
        return {};

    Key key;
    // No key is created here, since a new one could not open a token sealed with another.
    if (! readKey (key))
        return {};

    auto* data = static_cast<const unsigned char*> (decoded.getData());
    // The extra byte keeps the buffer from being empty when the sealed token has no content.
    std::vector<unsigned char> plain (size - overhead + 1, 0);

    // The tag is checked during opening, so a wrong key or altered data ends here instead of
    // giving garbage.
    if (crypto_secretbox_open_easy (plain.data(), data + crypto_secretbox_NONCEBYTES,
                                    (unsigned long long) (size - crypto_secretbox_NONCEBYTES),
                                    data, key.bytes) != 0)
        return {};

    auto token = juce::String::fromUTF8 (reinterpret_cast<const char*> (plain.data()), (int) (size - overhead));
    sodium_memzero (plain.data(), plain.size());
    return token;
}

Session loadSession()
{
    Session record;
    auto file = getSessionFile();

    if (file != juce::File() && file.existsAsFile())
    {
        auto parsed = juce::JSON::parse (file.loadFileAsString());
        if (dvk::backend::isJsonObject (parsed))
        {
            // When the token cannot be opened the e-mail is still loaded, but the record counts as
            // signed out.
            record.token = unprotectToken (state::readText (parsed.getProperty (tokenKey, {})));
            record.email = state::readText (parsed.getProperty (emailKey, {}));
            record.signedIn = record.token.isNotEmpty();
        }
    }
    return record;
}

juce::String loadSessionToken()
{
    return loadSession().token;
}

bool saveSession (const Session& record)
{
    auto file = getSessionFile();
    if (file == juce::File())
        return false;

    juce::String stored;
    // The token alone decides what is stored; signedIn is not consulted. An empty token is saved
    // as an empty string.
    if (record.token.isNotEmpty())
    {
        stored = protectToken (record.token);
        // Returning here leaves the earlier session file untouched.
        if (stored.isEmpty())
            return false;   // never in the clear
    }

    auto* object = new juce::DynamicObject();
    // The var takes shared ownership of the object, so the raw pointer must not be deleted.
    juce::var json (object);
    object->setProperty (tokenKey, stored);
    object->setProperty (emailKey, record.email);

    auto text = toCrLf (juce::JSON::toString (json));
    return dvk::backend::writePrivateFile (file, text.toRawUTF8(), text.getNumBytesAsUTF8());
}

bool deleteSessionFile()
{
    auto file = getSessionFile();
    // A file that is already absent counts as deleted. The key file stays and serves the next
    // sign-in.
    return file == juce::File() || file.deleteFile();
}
}
