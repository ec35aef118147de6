#include <gtest/gtest.h>

#include "platform/Paths.h"
#include "platform/FileOps.h"
#include "platform/WebLink.h"
#include "support/TempHome.h"

#include <sys/stat.h>

using namespace dvk;

namespace
{
    int modeOf (const juce::File& f)
    {
        struct stat info {};
        ::stat (f.getFullPathName().toRawUTF8(), &info);
        return (int) (info.st_mode & 0777);
    }
}

TEST (PlatformFolders, AppDataFolderLivesUnderTheUsersConfigFolder)
{
    test::TempHome home;
    EXPECT_EQ (platform::getAppDataFolder(), home.getHome().getChildFile (".config/Ostrelle/ZOLVA"));
    EXPECT_FALSE (platform::getAppDataFolder().exists()) << "forming the path creates nothing";

    auto made = platform::ensureAppDataFolder();
    ASSERT_TRUE (made.isDirectory());
    EXPECT_EQ (modeOf (made), 0700);
    EXPECT_EQ (platform::getAppDataFile ("plugins.xml"), made.getChildFile ("plugins.xml"));
}

TEST (PlatformFolders, AppDataFolderFailsRatherThanFallingBackWhenItCannotBeMade)
{
    test::TempHome home;
    // A file where the folder should be: nothing may be made anywhere else.
    home.getHome().getChildFile (".config").replaceWithText ("not a folder");
    EXPECT_EQ (platform::ensureAppDataFolder(), juce::File());
    EXPECT_FALSE (juce::File::getCurrentWorkingDirectory().getChildFile ("Ostrelle").exists());
}

TEST (PlatformFolders, DragOutFolderIsPrivateAndPrefersTheRuntimeFolder)
{
    test::TempHome home;
    auto folder = platform::getDragOutFolder();
    ASSERT_TRUE (folder.isDirectory());
    EXPECT_EQ (folder, home.getHome().getChildFile ("run/ZOLVA"));
    EXPECT_EQ (modeOf (folder), 0700);
}

TEST (PlatformFolders, DragOutFolderFallsBackToTheCacheWhenTheRuntimeFolderIsNotUsable)
{
    test::TempHome home;
    for (auto* runtime : { "", "relative/path", "/nonexistent-zolva-runtime" })
    {
        ::setenv ("XDG_RUNTIME_DIR", runtime, 1);
        auto folder = platform::getDragOutFolder();
        EXPECT_EQ (folder, home.getHome().getChildFile (".cache/ZOLVA")) << runtime;
        EXPECT_TRUE (folder.isDirectory());
    }
}

TEST (PlatformFiles, WriteReplacingCreatesParentsAndReplacesWhole)
{
    test::TempFolder temp;
    auto target = temp.getChildFile ("a/b/list.txt");
    ASSERT_TRUE (platform::writeTextReplacing (target, "first\r\nsecond"));
    EXPECT_EQ (target.loadFileAsString(), "first\r\nsecond");

    ASSERT_TRUE (platform::writeTextReplacing (target, "x"));
    EXPECT_EQ (target.loadFileAsString(), "x");

    // Only the target is left: the temporary file was renamed over it.
    EXPECT_EQ (target.getParentDirectory().getNumberOfChildFiles (juce::File::findFilesAndDirectories
                                                                  | juce::File::ignoreHiddenFiles, "*"), 1);
    EXPECT_FALSE (platform::writeTextReplacing (temp.getFolder(), "folder in the way"));
}

TEST (PlatformFiles, CopyReplacingNeverLosesTheTargetOnFailure)
{
    test::TempFolder temp;
    auto source = temp.getChildFile ("source.wav");
    auto target = temp.getChildFile ("target.wav");
    source.replaceWithText ("new data");
    target.replaceWithText ("user data");

    EXPECT_FALSE (platform::copyFileReplacing (temp.getChildFile ("missing.wav"), target));
    EXPECT_EQ (target.loadFileAsString(), "user data");

    ASSERT_TRUE (platform::copyFileReplacing (source, target));
    EXPECT_EQ (target.loadFileAsString(), "new data");
    EXPECT_EQ (source.loadFileAsString(), "new data");
}

TEST (PlatformFiles, SplitLinesAcceptsEveryLineEnd)
{
    struct Case { const char* text; juce::StringArray expected; };
    const Case cases[] = {
        { "a\r\nb\r\nc", { "a", "b", "c" } },
        { "a\nb\rc", { "a", "b", "c" } },
        { "a\r\n\r\nb\n", { "a", "", "b" } },
        { "\n", { "" } },
        { "", {} },
    };
    for (auto& c : cases)
        EXPECT_EQ (platform::splitLines (c.text), c.expected) << c.text;

    EXPECT_EQ (platform::joinLinesCrLf ({ "a", "b" }), "a\r\nb");
}

TEST (PlatformWebLinks, OnlyHttpAndHttpsLinksAreOpened)
{
    struct Case { const char* url; bool ok; };
    const Case cases[] = {
        { "https://example.org/download", true },
        { "HTTP://127.0.0.1:8787/app", true },
        { "file:///etc/passwd", false },
        { "javascript:alert(1)", false },
        { "https://", false },
        { "https:///path", false },
        { " https://example.org", false },
        { "https://example.org/a b", false },
        { "--help", false },
        { "", false },
    };
    for (auto& c : cases)
        EXPECT_EQ (platform::isWebLink (c.url), c.ok) << c.url;

    EXPECT_FALSE (platform::openWebLink ("file:///etc/passwd"));
}

TEST (PlatformFiles, SplitLinesHandlesAHugeSingleLine)
{
    // A hostile list file of one enormous line must not stall the reader.
    juce::String huge = juce::String::repeatedString ("x", 4'000'000) + "\r\nend";
    auto lines = platform::splitLines (huge);
    ASSERT_EQ (lines.size(), 2);
    EXPECT_EQ (lines[0].length(), 4'000'000);
    EXPECT_EQ (lines[1], "end");
}
