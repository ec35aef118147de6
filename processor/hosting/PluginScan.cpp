/*
 * Finds VST3 instruments on a background thread and adds them to the processor's list of known
 * plug-ins. A scan starts on the message thread, which claims a running flag and queues a pool
 * job; the job searches folders into a result of its own and posts that back, and the completion
 * step on the message thread merges it, saves it and reports. The processor's lists are therefore
 * changed on the message thread alone, while the job works from copies and files. A marker file
 * naming the plug-in under examination carries the memory of a crash over to the next scan.
 */
#include "processor/DravikAudioProcessor.h"
#include "platform/FileOps.h"
#include "platform/Paths.h"
#include "platform/XmlText.h"
#include "platform/MessageThreadCheck.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace
{
    // Limit on remembered folders; addScanFolder drops the oldest beyond it.
    constexpr int maxScanFolders = 16;

    // Worded to fit after "found in" in makeScanMessage, where a folder's path can stand instead.
    const juce::String systemFoldersText ("your system plug-in folders");

    // The bytes are UTF-8, which String must be told through CharPointer_UTF8, since its plain
    // char constructor expects ASCII.
    juce::String arrow()   { return juce::String (juce::CharPointer_UTF8 ("\xe2\x86\x92")); }

    // The order of the tests matters: juce::File expects an absolute path, so an empty or relative
    // one is turned away before a File is made from it.
    bool isExistingFolder (const juce::String& path)
    {
        return path.isNotEmpty() && juce::File::isAbsolutePath (path) && juce::File (path).isDirectory();
    }
}

//==============================================================================
juce::String DravikAudioProcessor::getScanMessage() const
{
    const juce::ScopedLock sl (scanMessageLock);
    return scanMessage;
}

// Shares its lock with getScanMessage, which returns a copy, so a reader on another thread never
// sees the string half replaced.
void DravikAudioProcessor::setScanMessage (const juce::String& text)
{
    const juce::ScopedLock sl (scanMessageLock);
    scanMessage = text;
}

//==============================================================================
void DravikAudioProcessor::scanForInstruments (const juce::String& extraFolder)
{
    DVK_ASSERT_MESSAGE_THREAD;

    // Testing and setting in one step means a second request during a scan returns at once and
    // leaves the message alone. The flag stays set until pluginScanFinished clears it.
    if (scanRunning.exchange (true))
        return;

    setScanMessage ("Scanning for VST3 instruments...");

    // The job runs on the processor's pool, whose shutdown in the destructor stops it
    // between two plug-in files and waits for it; the completion step finds the
    // processor through a weak reference, so a late one does nothing. The reference's
    // shared block is made here, on the message thread, so the job only copies it.
    const juce::WeakReference<DravikAudioProcessor> primed (this);
    juce::ignoreUnused (primed);

    // Copied on the message thread, because addScanFolder may change the member while the job is
    // reading.
    const auto folders = scanFolders;
    pool.addJob (std::function<juce::ThreadPoolJob::JobStatus()> ([this, extraFolder, folders]
    {
        pluginScanJob (extraFolder, folders);
        return juce::ThreadPoolJob::jobHasFinished;
    }));
}

void DravikAudioProcessor::pluginScanJob (const juce::String& extraFolder, const juce::StringArray& folders)
{
    // Null when the caller is not a pool thread; shouldStop then answers false and the scan runs
    // to its end.
    auto* job = juce::ThreadPoolJob::getCurrentThreadPoolJob();
    auto shouldStop = [job] { return job != nullptr && job->shouldExit(); };

    auto result = scanPluginFolders (extraFolder, folders, shouldStop);
    if (result.aborted)
        return;

    juce::WeakReference<DravikAudioProcessor> weak (this);
    juce::MessageManager::callAsync ([weak, result, extraFolder]
    {
        if (auto* processor = weak.get())
            processor->pluginScanFinished (result.descriptions, result.filesFound, extraFolder, result.foldersText,
                                           result.crashedFiles);
    });
}

// Works on local lists and returns everything by value, so it touches no plug-in list of the
// processor. An existing extraFolder is searched instead of the system and remembered folders, not
// in addition to them; an empty or vanished one falls back to those.
DravikAudioProcessor::PluginScanResult DravikAudioProcessor::scanPluginFolders (const juce::String& extraFolder,
                                                                                const juce::StringArray& folders,
                                                                                std::function<bool()> shouldStop) const
{
    PluginScanResult result;
    juce::KnownPluginList found;
    const bool useExtraFolder = isExistingFolder (extraFolder);

    // A marker left by a scan that never finished names the file it was examining: that
    // plug-in crashed the program, so it is skipped and blacklisted instead of examined.
    const auto marker = getScanInProgressFile();
    juce::String crashed;
    if (marker.existsAsFile())
        crashed = marker.loadFileAsString().trim();
    // An empty marker names no file, and without this test an empty name would go on the
    // blacklist.
    if (crashed.isNotEmpty())
        result.crashedFiles.add (crashed);

    // Files blacklisted before (as saved in plugins.xml) are not examined again.
    juce::StringArray blacklisted;
    if (auto xml = dvk::platform::parseCheckedXmlFile (getKnownPluginsFile()))
    {
        // Loaded into a separate list so that only the blacklist is taken over; types saved
        // earlier must not count as found by this scan.
        juce::KnownPluginList saved;
        saved.recreateFromXml (*xml);
        blacklisted = saved.getBlacklistedFiles();
    }

    for (auto* format : pluginFormats.getFormats())
    {
        juce::FileSearchPath path;

        if (useExtraFolder)
        {
            path.add (juce::File (extraFolder));
        }
        else
        {
            // ~/.vst3, /usr/lib/vst3 and /usr/local/lib/vst3, then the remembered folders.
            path = format->getDefaultLocationsToSearch();

            // Full paths already in the search, kept to avoid searching a folder twice. A
            // remembered "/usr/lib/vst3/" becomes "/usr/lib/vst3" as a full path and is skipped if
            // the defaults hold it.
            juce::StringArray listed;
            for (int i = 0; i < path.getNumPaths(); ++i)
                listed.add (path[i].getFullPathName());

            for (auto& folder : folders)
            {
                if (! isExistingFolder (folder))
                    continue;

                auto full = juce::File (folder).getFullPathName();
                if (listed.contains (folder) || listed.contains (full))
                    continue;

                path.add (juce::File (folder));
                listed.add (full);
            }
        }

        // The first flag makes the search enter subfolders; the second admits plug-ins that need
        // asynchronous creation.
        for (auto& file : format->searchPathsForPlugins (path, true, true))
        {
            if (shouldStop && shouldStop())
            {
                result.aborted = true;
                return result;
            }

            // Counted before the skip below, so crashed and blacklisted files are included and the
            // final message can tell "nothing there" from "nothing loaded".
            ++result.filesFound;

            if (file == crashed || blacklisted.contains (file))
                continue;

            if (marker != juce::File())
            {
                // Must be written before the file is examined: if the plug-in brings the process
                // down, no later line runs and only this text tells which file it was.
                dvk::platform::writeTextReplacing (marker, file);
            }

            // A plug-in that throws while it is examined counts as one that did not load.
            juce::OwnedArray<juce::PluginDescription> types;
            try
            {
                // The results are read from found afterwards; types is just the output the call
                // requires. One file may hold several plug-ins, so the instrument count can exceed
                // the file count.
                found.scanAndAddFile (file, true, types, *format);
            }
            catch (...)
            {
            }
        }
    }

    // With the search complete, the marker must go, or the next scan would take the last file
    // examined for one that crashed.
    marker.deleteFile();

    // Only instruments can play a stem's notes.
    for (auto& description : found.getTypes())
        if (description.isInstrument)
            result.descriptions.add (description);

    result.foldersText = useExtraFolder ? juce::File (extraFolder).getFullPathName() : systemFoldersText;
    return result;
}

juce::File DravikAudioProcessor::getScanInProgressFile()
{
    return dvk::platform::getAppDataFile ("scan-in-progress.txt");
}

// Merges before it saves, and saves before it lets another scan start, since that scan reads its
// blacklist from the saved file.
void DravikAudioProcessor::pluginScanFinished (const juce::Array<juce::PluginDescription>& descriptions, int filesFound,
                                               const juce::String& extraFolder, const juce::String& foldersText,
                                               const juce::StringArray& crashedFiles)
{
    DVK_ASSERT_MESSAGE_THREAD;

    for (auto& file : crashedFiles)
        knownPlugins.addToBlacklist (file);

    // Adds to what earlier scans found: a plug-in already listed is updated rather than doubled,
    // and one not found this time stays.
    for (auto& description : descriptions)
        knownPlugins.addType (description);

    const int n = descriptions.size();
    saveKnownPlugins();

    // A folder is remembered only once it has yielded an instrument, so a wrong choice does not
    // join later scans.
    if (n >= 1 && isExistingFolder (extraFolder))
        addScanFolder (extraFolder);

    scanRunning.store (false);

    const auto message = makeScanMessage (n, filesFound, foldersText);
    setScanMessage (message);
    noticeText = message;

    // The box is asynchronous and has no callback, so this returns without waiting for the button.
    if (showScanMessageBox)
        juce::AlertWindow::showAsync (juce::MessageBoxOptions()
                                          .withIconType (juce::MessageBoxIconType::InfoIcon)
                                          .withTitle ("Plug-in scan complete")
                                          .withMessage (message)
                                          .withButton ("OK"),
                                      nullptr);
}

// Picks one of three texts. With 3 instruments from 40 files it reads "3 instruments found" and
// ignores the file count; 0 and 0 gives the advice on folders; 0 instruments from 5 files gives "5
// plug-ins found in", the folders, and the note on formats.
juce::String DravikAudioProcessor::makeScanMessage (int numDescriptions, int filesFound, const juce::String& foldersText)
{
    if (numDescriptions >= 1)
        return juce::String (numDescriptions) + (numDescriptions == 1 ? " instrument" : " instruments")
             + " found - open INST " + arrow() + " Load instrument.";

    if (filesFound <= 0)
        return "No VST3 plug-ins found in " + foldersText
             + ". If your instruments are in another folder, use INST " + arrow()
             + " Scan a folder... (e.g. /usr/lib/vst3). Note: ZOLVA hosts VST3 only - not VST2 (.so) plug-ins.";

    return juce::String (filesFound) + (filesFound == 1 ? " plug-in" : " plug-ins") + " found in " + foldersText
         + ", but none could be loaded (they may be an incompatible format or architecture). ZOLVA hosts 64-bit VST3 only.";
}

//==============================================================================
void DravikAudioProcessor::addScanFolder (const juce::String& folder)
{
    if (! isExistingFolder (folder))
        return;

    if (! scanFolders.contains (folder))
        scanFolders.add (folder);

    // New folders are appended, so index 0 is the oldest: a 17th entry pushes out the first and
    // leaves 16.
    while (scanFolders.size() > maxScanFolders)
        scanFolders.remove (0);

    dvk::platform::writeTextReplacing (getScanFoldersFile(), dvk::platform::joinLinesCrLf (scanFolders));
}

void DravikAudioProcessor::saveKnownPlugins() const
{
    // The XML holds the blacklist along with the types, which is how a crashed file stays excluded
    // in later scans.
    if (auto xml = knownPlugins.createXml())
        dvk::platform::writeTextReplacing (getKnownPluginsFile(), xml->toString());
}
