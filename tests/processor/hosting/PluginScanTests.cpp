// The VST3 scan: finding our own instrument in the standard and remembered folders,
// plugins.xml across scans and processors, the result texts and scan-folders.txt.
#include "HostingFixture.h"
#include "support/Waits.h"
#include "support/TempHome.h"

using dvk::test::TempHome;
using dvk::test::TempFolder;
using namespace dvk::test::hosting;

namespace
{
    // The bytes are a single UTF-8 character. juce::String takes a plain char pointer as ASCII, so
    // the CharPointer_UTF8 wrapper is needed for the expected texts to compare equal.
    const juce::String arrow (juce::CharPointer_UTF8 ("\xe2\x86\x92"));

    /** Starts a scan the way the INST menu does and waits for its completion step. */
    void scanAndWait (DravikAudioProcessor& p, const juce::String& folder = {})
    {
        p.showScanMessageBox = false;
        p.scanForInstruments (folder);
        // The completion step needs the message loop, so this pumps messages instead of sleeping
        // until scanRunning drops. A failed ASSERT here returns only from this helper: the calling
        // test carries on with its own checks.
        ASSERT_TRUE (dvk::test::pumpUntil ([&] { return ! p.scanRunning.load(); }, 60000, 20)) << "scan did not finish";
    }

    // Counts by name rather than taking the size of the list, so other entries do not matter and a
    // duplicate of the test instrument shows up as 2.
    int countSine (const juce::KnownPluginList& list)
    {
        int n = 0;
        for (auto& d : list.getTypes())
            n += d.name == "ZolvaTestSine" ? 1 : 0;
        return n;
    }
}

//==============================================================================
TEST (PluginScan, FindsTheInstrumentInTheHomeVst3FolderAndKeepsItAcrossRescans)
{
    // Declared before any processor, so the temporary home is in place when a constructor reads
    // its files and is still there when the processor is destroyed.
    TempHome home;
    ASSERT_TRUE (sineBundle().isDirectory()) << "test instrument not built";
    installBundle (home.getHome().getChildFile (".vst3"));

    DravikAudioProcessor p;
    scanAndWait (p);
    // The number in the text is exact, so this needs the standard scan to report one instrument in
    // total, not merely to include ours.
    EXPECT_EQ (p.getScanMessage(), "1 instrument found - open INST " + arrow + " Load instrument.");
    ASSERT_EQ (countSine (p.knownPlugins), 1);

    // plugins.xml is the list's own XML: declaration, CR LF line ends.
    auto file = home.getAppData().getChildFile ("plugins.xml");
    ASSERT_TRUE (file.existsAsFile());
    auto text = file.loadFileAsString();
    EXPECT_TRUE (text.startsWith ("<?xml"));
    EXPECT_TRUE (text.contains ("\r\n"));
    auto xml = juce::parseXML (text);
    ASSERT_NE (xml, nullptr);
    EXPECT_TRUE (xml->hasTagName ("KNOWNPLUGINS"));
    auto* entry = xml->getChildByName ("PLUGIN");
    ASSERT_NE (entry, nullptr);
    EXPECT_EQ (entry->getStringAttribute ("name"), "ZolvaTestSine");
    EXPECT_EQ (entry->getStringAttribute ("format"), "VST3");
    EXPECT_TRUE (entry->getBoolAttribute ("isInstrument"));
    // The entry names the bundle folder itself, not the shared library inside it.
    EXPECT_EQ (entry->getStringAttribute ("file"),
               home.getHome().getChildFile (".vst3/ZolvaTestSine.vst3").getFullPathName());

    // Same folders again: same count, still one entry. A standard-folder scan remembers
    // no folder.
    scanAndWait (p);
    // The text counts what the scan found, not what it added: a rescan with nothing new still says
    // 1.
    EXPECT_EQ (p.getScanMessage(), "1 instrument found - open INST " + arrow + " Load instrument.");
    EXPECT_EQ (countSine (p.knownPlugins), 1);
    EXPECT_FALSE (home.getAppData().getChildFile ("scan-folders.txt").exists());

    // A new processor reads it back and can load it onto a stem.
    DravikAudioProcessor reopened;
    // No scan runs on this processor, so the entry can only come from plugins.xml. The first
    // processor is still alive, which means the file was written by then and not left to its
    // destructor.
    ASSERT_EQ (countSine (reopened.knownPlugins), 1);
    // An empty string is the success result; the comparison prints the returned text if loading
    // fails.
    EXPECT_EQ (reopened.loadStemInstrument (0, reopened.knownPlugins.getTypes()[0]), "");
    EXPECT_EQ (reopened.getStemInstrumentName (0), "ZolvaTestSine");
}

TEST (PluginScan, ChosenFolderIsScannedAloneAndRememberedForTheStandardScan)
{
    TempHome home;
    ASSERT_TRUE (sineBundle().isDirectory());
    TempFolder chosen;
    // Installed one level below the chosen folder, so the scan has to descend into subfolders,
    // while the path remembered is the chosen folder and not Synths.
    installBundle (chosen.getFolder().getChildFile ("Synths"));

    DravikAudioProcessor p;
    scanAndWait (p, chosen.getFolder().getFullPathName());
    EXPECT_EQ (countSine (p.knownPlugins), 1);
    EXPECT_EQ (p.scanFolders, juce::StringArray (chosen.getFolder().getFullPathName()));
    EXPECT_EQ (home.getAppData().getChildFile ("scan-folders.txt").loadFileAsString(),
               chosen.getFolder().getFullPathName());

    // A fresh processor with an empty list finds it through scan-folders.txt.
    home.getAppData().getChildFile ("plugins.xml").deleteFile();
    // Constructed only after plugins.xml is gone. Otherwise the list would already hold the
    // instrument and the scan below would prove nothing about scan-folders.txt.
    DravikAudioProcessor next;
    ASSERT_EQ (next.knownPlugins.getNumTypes(), 0);
    EXPECT_EQ (next.scanFolders.size(), 1);
    scanAndWait (next);
    EXPECT_EQ (countSine (next.knownPlugins), 1);
}

TEST (PluginScan, APlugInThatCrashedTheLastScanIsSkippedAndBlacklisted)
{
    TempHome home;
    ASSERT_TRUE (sineBundle().isDirectory());
    TempFolder chosen;
    auto bundle = installBundle (chosen.getFolder());

    // The last scan died while it examined this file and left its marker behind.
    home.writeAppDataFile ("scan-in-progress.txt", bundle.getFullPathName());

    DravikAudioProcessor p;
    scanAndWait (p, chosen.getFolder().getFullPathName());
    // The bundle is a working copy of the instrument, so the marker is the only reason for it to
    // be absent from the list.
    EXPECT_EQ (countSine (p.knownPlugins), 0);
    EXPECT_TRUE (p.knownPlugins.getBlacklistedFiles().contains (bundle.getFullPathName()));
    // The marker is gone once the scan completes; the blacklist carries the information from here
    // on.
    EXPECT_FALSE (DravikAudioProcessor::getScanInProgressFile().exists());

    // The blacklist is kept in plugins.xml for the next start, and the next scan does not
    // examine the file again.
    DravikAudioProcessor next;
    EXPECT_TRUE (next.knownPlugins.getBlacklistedFiles().contains (bundle.getFullPathName()));
    scanAndWait (next, chosen.getFolder().getFullPathName());
    EXPECT_EQ (countSine (next.knownPlugins), 0);
}

TEST (PluginScan, ResultTexts)
{
    const juce::String noneFound =
        "No VST3 plug-ins found in your system plug-in folders. If your instruments are in another folder, use INST "
        + arrow + " Scan a folder... (e.g. /usr/lib/vst3). Note: ZOLVA hosts VST3 only - not VST2 (.so) plug-ins.";

    // n is the number of instruments and files the number of plug-ins found. A positive n decides
    // the text alone: with 3, 2 and "/x" neither the 2 nor the folder appears. With n at 0, files
    // chooses between the hint to scan another folder and the text about plug-ins that could not
    // be loaded.
    struct Case { int n, files; juce::String folders, expected; };
    const Case cases[] {
        { 1, 1, "your system plug-in folders", "1 instrument found - open INST " + arrow + " Load instrument." },
        { 3, 2, "/x", "3 instruments found - open INST " + arrow + " Load instrument." },
        { 0, 0, "your system plug-in folders", noneFound },
        { 0, 2, "your system plug-in folders",
          "2 plug-ins found in your system plug-in folders, but none could be loaded (they may be an incompatible "
          "format or architecture). ZOLVA hosts 64-bit VST3 only." },
        { 0, 1, "/home/u/Plugins",
          "1 plug-in found in /home/u/Plugins, but none could be loaded (they may be an incompatible format or "
          "architecture). ZOLVA hosts 64-bit VST3 only." },
    };

    for (auto& c : cases)
        EXPECT_EQ (DravikAudioProcessor::makeScanMessage (c.n, c.files, c.folders), c.expected);
}

TEST (PluginScan, PlugInsThatDoNotLoadAreCountedAndLeaveTheListAlone)
{
    TempHome home;
    TempFolder chosen;
    writeBrokenBundle (chosen.getFolder(), "One.vst3");
    writeBrokenBundle (chosen.getFolder(), "Two.vst3");

    DravikAudioProcessor p;
    // Taken before the scan, so the later comparison holds whatever the list starts with.
    const auto before = p.knownPlugins.getNumTypes();
    scanAndWait (p, chosen.getFolder().getFullPathName());

    EXPECT_EQ (p.getScanMessage(),
               "2 plug-ins found in " + chosen.getFolder().getFullPathName()
               + ", but none could be loaded (they may be an incompatible format or architecture). ZOLVA hosts 64-bit VST3 only.");
    EXPECT_EQ (p.knownPlugins.getNumTypes(), before);
    EXPECT_TRUE (p.scanFolders.isEmpty());   // nothing loaded: the folder is not remembered
}

TEST (PluginScan, MissingChosenFolderFallsBackToTheStandardFolders)
{
    TempHome home;
    DravikAudioProcessor p;
    // Called directly and without pumping messages. The path is absolute but does not exist; the
    // relative path below goes through the whole scan request instead.
    const auto result = p.scanPluginFolders (home.getHome().getChildFile ("nowhere").getFullPathName(), {});
    EXPECT_EQ (result.foldersText, "your system plug-in folders");

    scanAndWait (p, "relative/folder");
    EXPECT_TRUE (p.scanFolders.isEmpty());
    EXPECT_TRUE (p.getScanMessage().contains ("your system plug-in folders"));
}

TEST (PluginScan, SecondRequestWhileScanningChangesNothing)
{
    TempHome home;
    DravikAudioProcessor p;
    p.showScanMessageBox = false;

    // Set by hand, with no job behind it, so the refusal can be checked without racing a real
    // scan.
    p.scanRunning.store (true);   // as while a scan runs
    p.setScanMessage ("Scanning for VST3 instruments...");
    p.scanForInstruments ({});
    // The refused request returned before it queued a job.
    EXPECT_EQ (p.pool.getNumJobs(), 0);
    EXPECT_EQ (p.getScanMessage(), "Scanning for VST3 instruments...");
    // No job will clear the flag set above, and while it stays set the next request would be
    // refused as well.
    p.scanRunning.store (false);

    p.scanForInstruments ({});
    // No messages have been pumped since the request, so the completion step has not replaced the
    // text yet.
    EXPECT_EQ (p.getScanMessage(), "Scanning for VST3 instruments...");
    ASSERT_TRUE (dvk::test::pumpUntil ([&] { return ! p.scanRunning.load(); }, 60000, 20));
    EXPECT_NE (p.getScanMessage(), "Scanning for VST3 instruments...");
}

TEST (PluginScan, ProcessorDestroyedDuringAScanIsSafe)
{
    TempHome home;
    ASSERT_TRUE (sineBundle().isDirectory());
    installBundle (home.getHome().getChildFile (".vst3"));

    {
        // The inner scope destroys the processor straight after the request, with the scan still
        // queued or under way, while the temporary home outlives both.
        DravikAudioProcessor p;
        p.showScanMessageBox = false;
        p.scanForInstruments ({});
    }
    // Whatever completion was posted finds no processor.
    juce::MessageManager::getInstance()->runDispatchLoopUntil (200);
}

//==============================================================================
TEST (ScanFolders, SixteenAreKeptOldestDroppedRepeatsIgnored)
{
    TempHome home;
    TempFolder root;
    std::vector<juce::String> folders;
    for (int i = 0; i < 18; ++i)
    {
        auto f = root.getChildFile ("F" + juce::String (i));
        // The folders must exist, because addScanFolder ignores a path that is not a folder.
        f.createDirectory();
        folders.push_back (f.getFullPathName());
    }

    DravikAudioProcessor p;
    for (int i = 0; i < 16; ++i)
        p.addScanFolder (folders[(size_t) i]);
    // The list is full at this point, so if either of these two calls added an entry, folders[0]
    // would be pushed out. Checking the first entry as well as the size catches that.
    p.addScanFolder (folders[3]);                                     // already listed
    p.addScanFolder (root.getChildFile ("missing").getFullPathName()); // not a folder
    EXPECT_EQ (p.scanFolders.size(), 16);
    EXPECT_EQ (p.scanFolders[0], folders[0]);

    p.addScanFolder (folders[16]);
    ASSERT_EQ (p.scanFolders.size(), 16);
    // The seventeenth folder drops F0 from the front and goes to the end, so the list now runs
    // from F1 to F16.
    EXPECT_EQ (p.scanFolders[0], folders[1]);
    EXPECT_EQ (p.scanFolders[15], folders[16]);

    // CR LF between lines, none after the last, read back in the same order.
    auto text = home.getAppData().getChildFile ("scan-folders.txt").loadFileAsString();
    EXPECT_EQ (text, p.scanFolders.joinIntoString ("\r\n"));
    DravikAudioProcessor reopened;
    EXPECT_EQ (reopened.scanFolders, p.scanFolders);
}

TEST (ScanFolders, BlankLinesDroppedAndExactRepeatsOnlyOnce)
{
    TempHome home;
    // Linux paths are case-sensitive: /A and /a are two folders.
    home.writeAppDataFile ("scan-folders.txt", "/A\r\n\r\n  \n\t\r/a\r\n/A");
    // The file mixes CR LF, lone LF and lone CR line ends. It splits into /A, an empty line, two
    // spaces, a tab, /a and /A; the blank ones and the second /A go. Neither folder has to exist,
    // since reading the list does not check for that as addScanFolder does.
    DravikAudioProcessor p;
    EXPECT_EQ (p.scanFolders, juce::StringArray ("/A", "/a"));
}
