/*
 * Checks how a login record survives on disk: written, read back, damaged, parted from its key and
 * deleted. The session calls take no path, so a TempHome has to be alive before the first of them
 * for the files to land in a temporary home. The record and its key are two separate files, and a
 * token can be read back only while both match. makeRecord supplies the input and modeOf reads the
 * permissions the saves leave behind.
 */
#include <gtest/gtest.h>

#include "backend/SessionFile.h"
#include "support/TempHome.h"

#include <sys/stat.h>

using dvk::test::TempHome;
namespace session = dvk::session;

namespace
{
    // Masks st_mode down to the nine permission bits, so the file type bits do not disturb a
    // comparison with 0600. The -1 for a failed stat equals no real mode, so a missing file fails
    // the expectation.
    int modeOf (const juce::File& f)
    {
        struct stat info {};
        if (::stat (f.getFullPathName().toRawUTF8(), &info) != 0)
            return -1;
        return (int) (info.st_mode & 0777);
    }

    // signedIn follows from the token, so a record cannot claim a login without one.
    session::Session makeRecord (const juce::String& token, const juce::String& email)
    {
        session::Session s;
        s.token = token;
        s.email = email;
        s.signedIn = token.isNotEmpty();
        return s;
    }
}

TEST (SessionFile, KeepsTheTokenEncryptedInPrivateFiles)
{
    TempHome home;
    const juce::String token = "9f2c1e-very-secret-token";
    ASSERT_TRUE (session::saveSession (makeRecord (token, "ann@example.com")));

    auto file = session::getSessionFile();
    auto key = session::getSessionKeyFile();
    EXPECT_EQ (file, home.getAppData().getChildFile ("session.json"));
    EXPECT_EQ (key, home.getHome().getChildFile (".local/share/Ostrelle/ZOLVA/session.key"));

    juce::MemoryBlock bytes;
    ASSERT_TRUE (file.loadFileAsData (bytes));
    auto text = bytes.toString();
    EXPECT_FALSE (text.contains (token));
    EXPECT_TRUE (text.contains ("ann@example.com"));
    EXPECT_TRUE (text.contains ("\r\n"));
    // With every CRLF pair taken out, a newline that is left would be a bare one.
    EXPECT_FALSE (text.replace ("\r\n", "").containsChar ('\n'));
    // MemoryBlock hands out char, which may be signed. Without the cast the byte 0xef would read
    // as -17, and the check could not fail.
    EXPECT_NE ((unsigned char) bytes[0], 0xef);   // no byte-order mark

    auto json = juce::JSON::parse (text);
    EXPECT_TRUE (session::isProtectedToken (json.getProperty ("token", {}).toString()));

    EXPECT_EQ (modeOf (file), 0600);
    EXPECT_EQ (modeOf (key), 0600);
    // The directories carry the execute bit as well, since the owner could not enter them without
    // it.
    EXPECT_EQ (modeOf (file.getParentDirectory()), 0700);
    EXPECT_EQ (modeOf (key.getParentDirectory()), 0700);
    EXPECT_EQ (key.getSize(), 32);

    auto loaded = session::loadSession();
    EXPECT_TRUE (loaded.signedIn);
    EXPECT_EQ (loaded.token, token);
    EXPECT_EQ (loaded.email, "ann@example.com");
    EXPECT_EQ (session::loadSessionToken(), token);

    // No temporary file is left beside it.
    EXPECT_EQ (file.getParentDirectory().getNumberOfChildFiles (juce::File::findFilesAndDirectories | juce::File::ignoreHiddenFiles, "*"), 1);
    // The count above skips hidden entries, so names that start with a dot are counted separately.
    EXPECT_EQ (file.getParentDirectory().getNumberOfChildFiles (juce::File::findFiles, ".*"), 0);
}

TEST (SessionFile, APlainTokenIsReadAndEncryptedAtTheNextWrite)
{
    TempHome home;
    // The token has no protection prefix here, and "extra" is a field that the reader has to
    // tolerate.
    auto file = home.writeAppDataFile ("session.json", "{\"token\": \"plain-old-token\", \"email\": \"old@example.com\", \"extra\": 1}");

    auto loaded = session::loadSession();
    EXPECT_TRUE (loaded.signedIn);
    EXPECT_EQ (loaded.token, "plain-old-token");
    EXPECT_EQ (loaded.email, "old@example.com");

    ASSERT_TRUE (session::saveSession (loaded));
    EXPECT_FALSE (file.loadFileAsString().contains ("plain-old-token"));
    // The helper created this file with a mode of its own, so the save has to tighten an existing
    // file too.
    EXPECT_EQ (modeOf (file), 0600);
    EXPECT_EQ (session::loadSessionToken(), "plain-old-token");
}

TEST (SessionFile, UnusableFilesReadAsSignedOut)
{
    const char* contents[] = {
        "{\"token\": \"\", \"email\": \"ann@example.com\"}",
        "{\"email\": \"ann@example.com\"}",
        "not json at all",
        "[\"token\", \"abc\"]",
        "",
        // Protected with a key that is not this user's, or damaged.
        "{\"token\": \"secretbox:AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA\", \"email\": \"x\"}",
        "{\"token\": \"secretbox:%%%\", \"email\": \"x\"}",
    };

    for (auto* text : contents)
    {
        // Built inside the loop, so no record or key from one text is there for the next.
        TempHome home;
        home.writeAppDataFile ("session.json", text);
        auto loaded = session::loadSession();
        EXPECT_FALSE (loaded.signedIn) << text;
        EXPECT_TRUE (loaded.token.isEmpty()) << text;
    }

    TempHome home;
    // A directory under the file's name exists but cannot be read as a file.
    home.getAppData().getChildFile ("session.json").createDirectory();
    EXPECT_FALSE (session::loadSession().signedIn);
}

TEST (SessionFile, ALostKeySignsOutAndTheNextSignInMakesANewOne)
{
    TempHome home;
    ASSERT_TRUE (session::saveSession (makeRecord ("first-token", "a@example.com")));
    ASSERT_TRUE (session::getSessionKeyFile().deleteFile());

    // The encrypted record is still there, so this is a failure to decrypt, not a missing file.
    EXPECT_FALSE (session::loadSession().signedIn);

    ASSERT_TRUE (session::saveSession (makeRecord ("second-token", "a@example.com")));
    EXPECT_EQ (session::loadSessionToken(), "second-token");

    // A key file of the wrong size is replaced rather than used.
    session::getSessionKeyFile().replaceWithText ("short");
    // "short" is 5 bytes, not the 32 of a key that a save creates.
    EXPECT_FALSE (session::loadSession().signedIn);
    ASSERT_TRUE (session::saveSession (makeRecord ("third-token", "a@example.com")));
    EXPECT_EQ (session::loadSessionToken(), "third-token");
    EXPECT_EQ (modeOf (session::getSessionKeyFile()), 0600);
}

TEST (SessionFile, DeletingRemovesTheFileAndKeepsTheKey)
{
    TempHome home;
    ASSERT_TRUE (session::saveSession (makeRecord ("tok", "a@example.com")));
    ASSERT_TRUE (session::deleteSessionFile());
    EXPECT_FALSE (session::getSessionFile().exists());
    // The key outlives a sign-out; only the record goes.
    EXPECT_TRUE (session::getSessionKeyFile().existsAsFile());
    EXPECT_TRUE (session::loadSessionToken().isEmpty());
    EXPECT_TRUE (session::deleteSessionFile());   // nothing to delete is fine
}
