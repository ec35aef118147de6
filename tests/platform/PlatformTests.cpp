/*
 * Exercises the helpers for private folders, whole-file replacement, checked XML, line splitting
 * and web links on real files in temporary folders. The folder tests create a temporary home
 * first, since the paths are worked out from the home folder and the XDG variables, and then check
 * both where things land and their permission bits. Environment variables and the umask belong to
 * the whole process, so these tests depend on not running side by side in one process. The XML,
 * line and link rules are given as tables of accepted and refused input.
 */
#include <gtest/gtest.h>

#include "platform/Paths.h"
#include "platform/FileOps.h"
#include "platform/WebLink.h"
#include "platform/XmlText.h"
#include "support/TempHome.h"

#include <sys/stat.h>

#include <atomic>
#include <thread>
#include <vector>

using namespace dvk;

namespace
{
    int modeOf (const juce::File& f)
    {
        // Zeroed first, so a path that cannot be read gives mode 0, which matches neither 0700 nor
        // 0600. The mask drops the file type and special bits, leaving the nine permission bits.
        struct stat info {};
        ::stat (f.getFullPathName().toRawUTF8(), &info);
        return (int) (info.st_mode & 0777);
    }
}

TEST (PlatformFolders, AppDataFolderLivesUnderTheUsersConfigFolder)
{
    // The order matters: the path is formed and found absent before ensureAppDataFolder creates
    // it, which shows that only the second call touches the disk.
    test::TempHome home;
    EXPECT_EQ (platform::getAppDataFolder(), home.getHome().getChildFile (".config/Ostrelle/ZOLVA"));
    EXPECT_FALSE (platform::getAppDataFolder().exists()) << "forming the path creates nothing";

    auto made = platform::ensureAppDataFolder();
    ASSERT_TRUE (made.isDirectory());
    EXPECT_EQ (modeOf (made), 0700);
    EXPECT_EQ (platform::getAppDataFile ("plugins.xml"), made.getChildFile ("plugins.xml"));
}

TEST (PlatformFolders, ConfigHomeVariableIsHonouredWhenItIsAnAbsolutePath)
{
    test::TempHome home;
    test::TempFolder elsewhere;

    ::setenv ("XDG_CONFIG_HOME", elsewhere.getFolder().getFullPathName().toRawUTF8(), 1);
    EXPECT_EQ (platform::getAppDataFolder(), elsewhere.getChildFile ("Ostrelle/ZOLVA"));
    // Writing a file shows that the variable governs where data really goes, not only the path
    // that is returned; the old place under the home folder must stay empty.
    ASSERT_TRUE (platform::writeTextReplacing (platform::getAppDataFile ("backend.txt"), "x"));
    EXPECT_TRUE (elsewhere.getChildFile ("Ostrelle/ZOLVA/backend.txt").existsAsFile());
    EXPECT_FALSE (home.getHome().getChildFile (".config/Ostrelle").exists());

    // An empty or relative value counts as not set, so the path must not end up depending on the
    // current directory.
    for (auto* unusable : { "", "relative/config" })
    {
        ::setenv ("XDG_CONFIG_HOME", unusable, 1);
        EXPECT_EQ (platform::getAppDataFolder(), home.getHome().getChildFile (".config/Ostrelle/ZOLVA")) << unusable;
    }
    ::unsetenv ("XDG_CONFIG_HOME");
    EXPECT_EQ (platform::getAppDataFolder(), home.getHome().getChildFile (".config/Ostrelle/ZOLVA"));
}

TEST (PlatformFolders, FilesBelowThePrivateRootsArePrivateAndOldOnesAreTightened)
{
    test::TempHome home;
    test::TempFolder outside;

    // Left open by an older version: folders 0755, a file 0644.
    auto appData = home.getAppData();
    // The modes are then set with chmod because the umask would otherwise decide them, and the
    // test needs folders and a file that start out too open.
    ASSERT_TRUE (appData.getChildFile ("ChordDNA").createDirectory());
    ::chmod (home.getHome().getChildFile (".config/Ostrelle").getFullPathName().toRawUTF8(), 0755);
    ::chmod (appData.getFullPathName().toRawUTF8(), 0755);
    ::chmod (appData.getChildFile ("ChordDNA").getFullPathName().toRawUTF8(), 0755);
    auto old = appData.getChildFile ("ChordDNA/recent.txt");
    old.replaceWithText ("old");
    ::chmod (old.getFullPathName().toRawUTF8(), 0644);

    // Rewriting an existing file has to tighten the file and also the folders above it, up to
    // .config/Ostrelle. The calls after it cover new nested folders, the drag-out folder, a bare
    // folder and a copy, so each way of creating something is checked for the same modes.
    ASSERT_TRUE (platform::writeTextReplacing (old, "new"));
    ASSERT_TRUE (platform::writeTextReplacing (appData.getChildFile ("takes/t1/take.xml"), "<t/>"));
    ASSERT_TRUE (platform::writeTextReplacing (platform::getDragOutFolder().getChildFile ("ZOLVA-Mix.wav"), "wav"));
    ASSERT_TRUE (platform::createPrivateFolder (appData.getChildFile ("Instruments/Keys")));
    ASSERT_TRUE (platform::copyFileReplacing (old, appData.getChildFile ("Instruments/Keys/copy.txt")));

    // Folders need the execute bit to be entered, hence 0700 here and 0600 for the files below.
    // The last entry lies under the runtime folder, outside .config, and is private too.
    for (auto* path : { ".config/Ostrelle", ".config/Ostrelle/ZOLVA", ".config/Ostrelle/ZOLVA/ChordDNA",
                        ".config/Ostrelle/ZOLVA/takes", ".config/Ostrelle/ZOLVA/takes/t1",
                        ".config/Ostrelle/ZOLVA/Instruments/Keys", "run/ZOLVA" })
        EXPECT_EQ (modeOf (home.getHome().getChildFile (path)), 0700) << path;

    for (auto* path : { ".config/Ostrelle/ZOLVA/ChordDNA/recent.txt", ".config/Ostrelle/ZOLVA/takes/t1/take.xml",
                        ".config/Ostrelle/ZOLVA/Instruments/Keys/copy.txt", "run/ZOLVA/ZOLVA-Mix.wav" })
        EXPECT_EQ (modeOf (home.getHome().getChildFile (path)), 0600) << path;

    // A place the user chose keeps the usual mode.
    auto exported = outside.getChildFile ("Song.zolva");
    ASSERT_TRUE (platform::writeTextReplacing (exported, "x"));
    // The umask can only be read by setting it, so it is set to 0 and put back at once. With a
    // mask of 022 the expected mode is 0666 & ~022 = 0644.
    const auto mask = ::umask (0);
    ::umask (mask);
    EXPECT_EQ (modeOf (exported), 0666 & ~(int) mask);
    EXPECT_FALSE (platform::isPrivateLocation (exported));
}

TEST (PlatformXml, OnlyClosedAndShallowTextGoesToTheParser)
{
    // Depth is counted in elements still open, and 8 is the most allowed. Markup inside quotes,
    // comments, CDATA or a doctype does not count as a tag. After the root element closes only
    // white space may follow, so even a complete comment there is refused.
    struct Case { const char* label; juce::String text; bool accepted; };
    // Builds balanced text, so a refused row fails for its depth alone: nested (3) is three
    // opening tags followed by three closing ones.
    const auto nested = [] (int depth) { return juce::String::repeatedString ("<a>", depth) + juce::String::repeatedString ("</a>", depth); };
    const Case cases[] = {
        { "empty element",      "<DravikSpec bpm=\"100\"/>", true },
        { "with header",        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n\r\n<TAKE id=\"x\">\r\n  <STEM i=\"0\"/>\r\n</TAKE>\r\n", true },
        { "quoted markup",      "<a text=\"x > y /> <b>\" other='</a>'/>", true },
        { "comment and CDATA",  "<!-- <open> --><a><![CDATA[ <b> ]]></a>", true },
        { "doctype",            "<!DOCTYPE a [ <!ENTITY e \"x\"> ]><a/>", true },
        { "eight deep",         nested (8), true },
        { "nine deep",          nested (9), false },
        { "thirty thousand",    nested (30000), false },
        { "cut in its tag",     "<DravikSpec bpm=\"100\" root=\"3\"", false },
        { "cut in a value",     "<DravikSpec bpm=\"100", false },
        { "never closed",       "<DravikSpec bpm=\"100\">", false },
        { "text after the end", "<a/>trailing", false },
        { "comment at the end", "<a/><!-- note -->", false },
        { "cut comment",        "<a/><!-- note", false },
        { "extra close",        "<a></a></a>", false },
        { "tag in a tag",       "<a <b/>", false },
        { "plain text",         "just words", false },
        { "nothing",            "", false },
    };

    for (auto& c : cases)
    {
        // Both entry points have to agree on each row: the parser must return a document exactly
        // when the check accepts the text, so neither can be loosened alone.
        EXPECT_EQ (platform::isXmlTextAcceptable (c.text), c.accepted) << c.label;
        EXPECT_EQ (platform::parseCheckedXml (c.text) != nullptr, c.accepted) << c.label;
    }

    // Well formed and shallow, but the 9 characters around the value take it past maxXmlBytes, so
    // only the size can be the reason for refusal.
    EXPECT_FALSE (platform::isXmlTextAcceptable ("<a v=\"" + juce::String::repeatedString ("x", (int) platform::maxXmlBytes) + "\"/>"));
}

TEST (PlatformXml, FilesAreCheckedBeforeTheyAreRead)
{
    test::TempFolder temp;
    auto good = temp.getChildFile ("plugins.xml");
    good.replaceWithText ("<KNOWNPLUGINS><PLUGIN name=\"x\"/></KNOWNPLUGINS>");
    auto deep = temp.getChildFile ("deep.xml");
    // 50000 elements are opened and never closed, so this text breaks both the depth rule and the
    // closing rule.
    deep.replaceWithText ("<KNOWNPLUGINS>" + juce::String::repeatedString ("<p>", 50000) + "</KNOWNPLUGINS>");

    // Fatal, because the next line uses the returned document without checking it again.
    ASSERT_NE (platform::parseCheckedXmlFile (good), nullptr);
    EXPECT_EQ (platform::parseCheckedXmlFile (good)->getTagName(), "KNOWNPLUGINS");
    EXPECT_EQ (platform::parseCheckedXmlFile (deep), nullptr);
    // A missing file and a folder give the same null result as refused text, so a caller has one
    // failure case to handle.
    EXPECT_EQ (platform::parseCheckedXmlFile (temp.getChildFile ("missing.xml")), nullptr);
    EXPECT_EQ (platform::parseCheckedXmlFile (temp.getFolder()), nullptr);
}

TEST (PlatformFolders, AppDataFolderFailsRatherThanFallingBackWhenItCannotBeMade)
{
    test::TempHome home;
    // A file where the folder should be: nothing may be made anywhere else.
    home.getHome().getChildFile (".config").replaceWithText ("not a folder");
    // Failure is reported as an empty File, so callers have to test the result before building
    // paths from it.
    EXPECT_EQ (platform::ensureAppDataFolder(), juce::File());
    EXPECT_FALSE (juce::File::getCurrentWorkingDirectory().getChildFile ("Ostrelle").exists());
}

TEST (PlatformFolders, DragOutFolderIsPrivateAndPrefersTheRuntimeFolder)
{
    test::TempHome home;
    // Unlike getAppDataFolder, this call creates the folder as well as naming it, so it can be
    // checked straight away.
    auto folder = platform::getDragOutFolder();
    ASSERT_TRUE (folder.isDirectory());
    EXPECT_EQ (folder, home.getHome().getChildFile ("run/ZOLVA"));
    EXPECT_EQ (modeOf (folder), 0700);
}

TEST (PlatformFolders, DragOutFolderFallsBackToTheCacheWhenTheRuntimeFolderIsNotUsable)
{
    test::TempHome home;
    // Three ways of being unusable: empty, relative, and absolute but not there. The home is
    // shared by all rounds, so the first one makes the cache folder and the later ones find it in
    // place.
    for (auto* runtime : { "", "relative/path", "/nonexistent-zolva-runtime" })
    {
        ::setenv ("XDG_RUNTIME_DIR", runtime, 1);
        auto folder = platform::getDragOutFolder();
        EXPECT_EQ (folder, home.getHome().getChildFile (".cache/ZOLVA")) << runtime;
        EXPECT_TRUE (folder.isDirectory());
    }
}

TEST (PlatformFolders, APrivateFolderMadeOnSeveralThreadsAtOnceIsThereForEachOfThem)
{
    test::TempHome home;
    constexpr int makers = 8;

    // Each round a new folder, asked for by every thread at the same moment.
    for (int round = 0; round < 1000; ++round)
    {
        const auto folder = home.getHome().getChildFile ("made").getChildFile (juce::String (round));
        // The counters are atomic and live outside the threads, which use them by reference;
        // joining all threads before the round ends keeps those references valid.
        std::atomic<int> waiting { 0 }, refused { 0 };
        std::vector<std::thread> threads;
        for (int i = 0; i < makers; ++i)
            threads.emplace_back ([&] {
                // A simple starting gate: each thread adds itself and then yields until all 8 have
                // arrived, so the calls below overlap as much as possible.
                for (++waiting; waiting.load() < makers;)
                    std::this_thread::yield();
                // Of several threads making one folder, only one can succeed in creating it. The
                // others find it already there and must still report success, or refused goes
                // above 0.
                if (! platform::createPrivateFolder (folder))
                    ++refused;
            });
        for (auto& t : threads)
            t.join();

        // Checked only after the joins: leaving the test early with threads still joinable would
        // end the whole program.
        ASSERT_EQ (refused.load(), 0) << "round " << round;
        ASSERT_TRUE (folder.isDirectory());
    }

    // A file in the folder's place is still refused.
    const auto file = home.getHome().getChildFile ("a file");
    // Tolerating something that already exists must not go so far as to accept an ordinary file,
    // so existence alone is not enough.
    file.replaceWithText ("x");
    EXPECT_FALSE (platform::createPrivateFolder (file));
}

TEST (PlatformFiles, WriteReplacingCreatesParentsAndReplacesWhole)
{
    test::TempFolder temp;
    auto target = temp.getChildFile ("a/b/list.txt");
    // Neither a nor a/b exists yet, so the write has to create both. The text must come back with
    // its CR LF unchanged.
    ASSERT_TRUE (platform::writeTextReplacing (target, "first\r\nsecond"));
    EXPECT_EQ (target.loadFileAsString(), "first\r\nsecond");

    // Shorter than the first text, so anything left over from the old content would show.
    ASSERT_TRUE (platform::writeTextReplacing (target, "x"));
    EXPECT_EQ (target.loadFileAsString(), "x");

    // Only the target is left: the temporary file was renamed over it.
    EXPECT_EQ (target.getParentDirectory().getNumberOfChildFiles (juce::File::findFilesAndDirectories
                                                                  | juce::File::ignoreHiddenFiles, "*"), 1);
    // A folder cannot be replaced by a file, and the call has to say so instead of removing it.
    EXPECT_FALSE (platform::writeTextReplacing (temp.getFolder(), "folder in the way"));
}

TEST (PlatformFiles, CopyReplacingNeverLosesTheTargetOnFailure)
{
    test::TempFolder temp;
    auto source = temp.getChildFile ("source.wav");
    auto target = temp.getChildFile ("target.wav");
    source.replaceWithText ("new data");
    target.replaceWithText ("user data");

    // The failing copy comes first, while the target still holds its old content: a missing source
    // must be noticed before the target is touched.
    EXPECT_FALSE (platform::copyFileReplacing (temp.getChildFile ("missing.wav"), target));
    EXPECT_EQ (target.loadFileAsString(), "user data");

    ASSERT_TRUE (platform::copyFileReplacing (source, target));
    EXPECT_EQ (target.loadFileAsString(), "new data");
    // The source is still there with its content, so this is a copy and not a move.
    EXPECT_EQ (source.loadFileAsString(), "new data");
}

TEST (PlatformFiles, SplitLinesAcceptsEveryLineEnd)
{
    // CR LF counts as one line end, and a lone CR or LF as one each. An end closes a line but does
    // not open another: a single LF is one empty line, and empty text has no lines at all. Two
    // ends in a row keep the empty line between them.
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

    // The separator goes only between lines, so the joined text has no line end after the last
    // one.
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

    // Opening applies the same rule and returns false, so a caller that skips isWebLink still
    // cannot open such a link.
    EXPECT_FALSE (platform::openWebLink ("file:///etc/passwd"));
}

TEST (PlatformFiles, SplitLinesHandlesAHugeSingleLine)
{
    // A hostile list file of one enormous line must not stall the reader.
    juce::String huge = juce::String::repeatedString ("x", 4'000'000) + "\r\nend";
    // The work has to grow in step with the length. Indexing a juce::String walks its UTF-8 text
    // from the start, so looking up each of 4,000,000 characters that way would take trillions of
    // steps. No time limit is asserted; a slow split shows only as a very long run.
    auto lines = platform::splitLines (huge);
    ASSERT_EQ (lines.size(), 2);
    EXPECT_EQ (lines[0].length(), 4'000'000);
    EXPECT_EQ (lines[1], "end");
}
