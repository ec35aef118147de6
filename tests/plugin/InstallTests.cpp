// The install step as a new user runs it, into a temporary home: everything lands where the
// user is told it does, a second run changes nothing, the user's own files survive install
// and uninstall, the backend's user unit is valid, and a host then loads the plug-in from
// ~/.vst3 and plays a starter preset, chosen through the saved state, at the pitch of the
// host's MIDI.
#include <gtest/gtest.h>

#include "HostedZolva.h"
#include "engine/instrument/InstrumentLibrary.h"
#include "support/SpectrumMeasures.h"
#include "support/AudioFiles.h"
#include "support/Signals.h"
#include "support/TempHome.h"

#include <functional>
#include <map>
#include <string>

#include <sys/stat.h>

using namespace dvk::test::hosted;

namespace
{
    struct Run
    {
        int exitCode = -1;
        juce::String output;
    };

    Run runCommand (const juce::StringArray& args)
    {
        juce::ChildProcess process;
        Run run;
        if (! process.start (args))
            return run;
        run.output = process.readAllProcessOutput();
        if (process.waitForProcessToFinish (300000))
            run.exitCode = (int) process.getExitCode();
        return run;
    }

    /** scripts/install.sh from this build, with no way to reach a real session bus (the
        temporary home has its own runtime folder, so no systemd user manager is found). */
    Run runInstall (const juce::StringArray& extra = {})
    {
        juce::StringArray args { "env", "-u", "DBUS_SESSION_BUS_ADDRESS", "bash",
                                 ZOLVA_SOURCE_DIR "/scripts/install.sh", "--build-dir", ZOLVA_BUILD_DIR };
        args.addArray (extra);
        return runCommand (args);
    }

    int modeOf (const juce::File& f)
    {
        struct stat st {};
        return ::stat (f.getFullPathName().toRawUTF8(), &st) == 0 ? (int) (st.st_mode & 07777) : -1;
    }

    bool sameBytes (const juce::File& a, const juce::File& b)
    {
        juce::MemoryBlock x, y;
        return a.loadFileAsData (x) && b.loadFileAsData (y) && x == y;
    }

    /** Everything below a folder (or only its files): path -> size, modification time, mode
        and content hash. */
    std::map<juce::String, juce::String> snapshot (const juce::File& folder, bool filesOnly = false)
    {
        std::map<juce::String, juce::String> s;
        for (auto& f : folder.findChildFiles (filesOnly ? juce::File::findFiles : juce::File::findFilesAndDirectories,
                                              true, "*", juce::File::FollowSymlinks::no))
        {
            juce::String state = juce::String (f.getSize()) + " " + juce::String (f.getLastModificationTime().toMilliseconds())
                                 + " " + juce::String (modeOf (f));
            if (f.existsAsFile())
            {
                juce::MemoryBlock bytes;
                f.loadFileAsData (bytes);
                state << " " << juce::String::toHexString ((juce::int64) std::hash<std::string> {} (
                                    std::string ((const char*) bytes.getData(), bytes.getSize())));
            }
            s[f.getRelativePathFrom (folder)] = state;
        }
        return s;
    }

    /** The entries in which two snapshots differ, for failure messages. */
    juce::String differences (const std::map<juce::String, juce::String>& a, const std::map<juce::String, juce::String>& b)
    {
        juce::StringArray d;
        for (auto& [path, state] : a)
            if (b.count (path) == 0 || b.at (path) != state)
                d.add (path + ": " + state + " -> " + (b.count (path) != 0 ? b.at (path) : juce::String ("gone")));
        for (auto& [path, state] : b)
            if (a.count (path) == 0)
                d.add (path + ": new");
        return d.joinIntoString ("\n");
    }

    struct ListedPreset
    {
        juce::String category, path, name;
        int root = 60;
    };

    std::vector<ListedPreset> starterListing()
    {
        std::vector<ListedPreset> listed;
        juce::StringArray lines;
        lines.addLines (juce::File (ZOLVA_STARTER_LIBRARY).getChildFile ("starter_library.txt").loadFileAsString());
        for (auto& line : lines)
        {
            const auto fields = juce::StringArray::fromTokens (line, "\t", {});
            if (fields.size() == 5)
                listed.push_back ({ fields[0], fields[1], fields[2], fields[3].getIntValue() });
        }
        return listed;
    }

    void writeUserPreset (const juce::File& file)
    {
        dvk::test::writeAudioFile (file, dvk::test::signals::sine (382.0, 4800, 48000.0, 1, 0.3f), 48000.0, 16);
    }

    class Install : public ::testing::Test
    {
    protected:
        juce::File inHome (const juce::String& path) const   { return home.getHome().getChildFile (path); }
        juce::File instruments() const                       { return home.getAppData().getChildFile ("Instruments"); }
        juce::File unitFile() const                          { return inHome (".config/systemd/user/zolva-backend.service"); }

        dvk::test::TempHome home;
        const juce::File build { ZOLVA_BUILD_DIR };
        const juce::File library { ZOLVA_STARTER_LIBRARY };
        const std::vector<ListedPreset> listing = starterListing();
    };
}

TEST_F (Install, PutsEverythingInPlaceOnceKeepsTheUsersFilesAndUninstallsOnlyWhatItInstalled)
{
    ASSERT_FALSE (listing.empty());

    // What the user has before: a preset of their own, a file of their own that happens to
    // carry a starter preset's name, and account data.
    const auto ownPreset = instruments().getChildFile ("Pads/My Own Pad 062.wav");
    writeUserPreset (ownPreset);
    const auto clash = instruments().getChildFile (listing.front().path);
    writeUserPreset (clash);
    const auto account = home.writeAppDataFile ("session.json", "{\"user\":\"someone\"}");
    const auto ownFiles = snapshot (instruments(), true);

    const auto first = runInstall();
    ASSERT_EQ (first.exitCode, 0) << first.output;

    // The plug-in, the programs and the unit, where the user is told they are.
    EXPECT_TRUE (sameBytes (inHome (".vst3/ZOLVA.vst3/Contents/x86_64-linux/ZOLVA.so"),
                            juce::File (ZOLVA_VST3_BUNDLE).getChildFile ("Contents/x86_64-linux/ZOLVA.so")));
    EXPECT_TRUE (sameBytes (inHome (".local/bin/ZOLVA"), juce::File (ZOLVA_STANDALONE_EXE)));
    EXPECT_TRUE (sameBytes (inHome (".local/bin/zolva-backend"), build.getChildFile ("server/zolva-backend")));
    EXPECT_EQ (modeOf (inHome (".local/bin/zolva-backend")), 0755);
    EXPECT_TRUE (unitFile().loadFileAsString().contains ("ExecStart=\"" + inHome (".local/bin/zolva-backend").getFullPathName() + "\" --port 8787"));
    EXPECT_TRUE (first.output.contains ("runs as the user service") || first.output.contains ("systemctl --user enable --now zolva-backend.service"))
        << first.output;

    // The starter library, private, beside the user's files, which are untouched.
    for (auto& l : listing)
    {
        SCOPED_TRACE (l.path);
        const auto installed = instruments().getChildFile (l.path);
        if (installed == clash)
            continue;
        EXPECT_TRUE (sameBytes (installed, library.getChildFile (l.path)));
        EXPECT_EQ (modeOf (installed), 0600);
        const auto folder = installed.getParentDirectory();
        if (folder != ownPreset.getParentDirectory() && folder != clash.getParentDirectory())
        {
            EXPECT_EQ (modeOf (folder), 0700) << "a category folder the install made";
        }
    }
    const auto afterInstall = snapshot (instruments(), true);
    for (auto& [path, state] : ownFiles)
        EXPECT_EQ (afterInstall.count (path) != 0 ? afterInstall.at (path) : juce::String(), state) << path;
    EXPECT_TRUE (first.output.contains ("kept 1 file(s) of your own"));

    dvk::InstrumentLibrary found;
    found.rescan();
    EXPECT_EQ (found.presets.size(), (int) listing.size() + 1);
    ASSERT_NE (found.findPreset ("Pads/My Own Pad"), nullptr);
    EXPECT_EQ (found.findPreset ("Pads/My Own Pad")->rootNote, 62);

    // Again: nothing changes, not even a modification time.
    const auto before = snapshot (home.getHome());
    const auto second = runInstall();
    ASSERT_EQ (second.exitCode, 0) << second.output;
    EXPECT_EQ (differences (before, snapshot (home.getHome())), juce::String()) << second.output;

    // Uninstall: what the install put there goes, the user's files and account stay.
    const auto removed = runInstall ({ "--uninstall" });
    ASSERT_EQ (removed.exitCode, 0) << removed.output;
    EXPECT_FALSE (inHome (".vst3/ZOLVA.vst3").exists());
    EXPECT_FALSE (inHome (".local/bin/ZOLVA").exists());
    EXPECT_FALSE (inHome (".local/bin/zolva-backend").exists());
    EXPECT_FALSE (unitFile().exists());
    EXPECT_FALSE (inHome (".local/share/Ostrelle/ZOLVA/install-manifest.txt").exists());
    EXPECT_FALSE (instruments().getChildFile ("Bells").exists()) << "a folder only the install used stays behind";
    EXPECT_EQ (differences (ownFiles, snapshot (instruments(), true)), juce::String());
    EXPECT_EQ (account.loadFileAsString(), "{\"user\":\"someone\"}");

    // And an uninstall with nothing installed is harmless.
    EXPECT_EQ (runInstall ({ "--uninstall" }).exitCode, 0);
    EXPECT_EQ (differences (ownFiles, snapshot (instruments(), true)), juce::String());
}

TEST_F (Install, TheBackendUnitPassesSystemdVerification)
{
    const juce::File analyze ("/usr/bin/systemd-analyze");
    if (! analyze.existsAsFile())
        GTEST_SKIP() << "systemd-analyze is not installed here; the unit file is not verified";

    ASSERT_EQ (runInstall().exitCode, 0);
    const auto verified = runCommand ({ analyze.getFullPathName(), "verify", unitFile().getFullPathName() });
    EXPECT_EQ (verified.exitCode, 0) << verified.output;
}

TEST_F (Install, AHostLoadsTheInstalledPluginAndPlaysAStarterPresetAtTheHostsPitch)
{
    ASSERT_EQ (runInstall().exitCode, 0);

    constexpr double rate = 48000.0;
    HostedZolva host (rate, 512, inHome (".vst3/ZOLVA.vst3").getFullPathName());
    ASSERT_NE (host.instance, nullptr) << host.loadError;
    auto& p = *host.instance;
    p.prepareToPlay (rate, 512);

    const juce::String key ("Keys/Felt Upright");
    ASSERT_TRUE (setLayerPresetThroughState (p, key));

    // The preset loads in the background; until then the layer is silent.
    bool sounding = false;
    for (int attempt = 0; attempt < 200 && ! sounding; ++attempt)
    {
        juce::Thread::sleep (25);
        sounding = renderNote (p, 60, 0, 2000, 4800, 512).getMagnitude (0, 0, 4800) > 0.01f;
        renderNote (p, 60, -1, -1, 3 * 48000, 512);
    }
    ASSERT_TRUE (sounding) << "the starter preset never loaded";

    // Its root and a fifth above.
    std::vector<std::pair<int, juce::AudioBuffer<float>>> heard;
    for (int note : { 60, 67 })
    {
        heard.emplace_back (note, renderNote (p, note, 0, 40000, 48000, 512));
        EXPECT_TRUE (allClean (heard.back().second));
        renderNote (p, note, -1, -1, 4 * 48000, 512);
    }

    // The host keeps the choice in its saved state.
    juce::String saved;
    for (const auto& child : readHostedState (p).tree)
        if (child.hasType ("Instrument2") && (int) child.getProperty ("layer") == 0)
            saved = child.getProperty ("preset").toString();
    EXPECT_EQ (saved, key);
    p.releaseResources();

    // Measured once the plug-in is gone: its own copy of the framework plans transforms on
    // its threads with the same FFT library, whose planner must not be entered twice.
    host.instance.reset();
    for (auto& [note, out] : heard)
    {
        SCOPED_TRACE (note);
        const dvk::test::spectrum::Spectrum spectrum (out.getReadPointer (0), 2400, 32768, rate);
        const double expected = 440.0 * std::pow (2.0, (note - 69) / 12.0);
        EXPECT_NEAR (dvk::test::spectrum::centsBetween (spectrum.fundamental(), expected), 0.0, 5.0)
            << spectrum.fundamental() << " Hz";
    }
}
