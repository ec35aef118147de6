// Compose, remix and one-stem regeneration against the project's own backend, run on a
// loopback port with a data folder of its own.

#include "GenerationTestSupport.h"

#include "processor/takes/TakeStore.h"
#include "processor/generation/TakeFiles.h"
#include "model/options/CustomGrooves.h"
#include "model/options/Options.h"

#include <sys/stat.h>

using namespace dvk::test;

namespace
{
    /** Half a step of a 24-bit file, for audio up to the given peak. */
    float flacTolerance (const juce::AudioBuffer<float>& audio)
    {
        // An empty buffer counts as peak 0 and gets the plain tolerance. 8388608 is 2 to the 23rd,
        // the steps of a 24-bit sample on one side of zero, so half a step is about 6.0e-8. A peak
        // of 2.0 doubles that and adds 5.0e-7 for the rounding, about 6.2e-7 in all.
        const float peak = audio.getNumSamples() > 0 ? audio.getMagnitude (0, audio.getNumSamples()) : 0.0f;
        // Audio beyond full scale is stored scaled: add the float rounding of that.
        return peak > 1.0f ? 0.5f / 8388608.0f * peak + 2.5e-7f * peak : 0.5f / 8388608.0f + 1.0e-9f;
    }

    // Starts the backend program on a data folder of its own and registers an account through the
    // processor, so that each test begins signed in and ready to compose.
    class LocalBackendFlow : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            ASSERT_NE (findBackendProgram(), juce::File()) << "zolva-backend is not built";
            // The arguments come from a virtual method. That works because SetUp runs on the
            // finished object; called from this class's constructor, a derived fixture's override
            // would be passed over.
            server = std::make_unique<LocalBackend> (serverFolder.getChildFile ("data"), getServerArguments());
            ASSERT_TRUE (server->isRunning()) << server->getOutput();
            // No session is written here; the registration below has to bring one.
            pointAt (home, server->getBaseAddress(), false);

            processor = std::make_unique<DravikAudioProcessor>();
            // A real composition has to be rendered, so the polls may go on for two minutes.
            useShortPolls (*processor, 120000);
            processor->registerAccount ("composer@example.com", "correct horse battery");
            // State 2 is a request still under way and 3 is signed in. Waiting for 2 to end, not
            // for 3 to come, lets a refused registration fail at once with its error text.
            ASSERT_TRUE (waitUntil ([this] { return processor->authState.load() != 2; }, 30000));
            ASSERT_EQ (processor->authState.load(), 3) << processor->getAuthError();
            // Lets the jobs that follow a sign-in run out before a test starts its own.
            waitUntil ([this] { return processor->backend->getNumBackgroundJobsRunning() == 0; }, 30000);
        }

        /** Extra command-line arguments of the backend program. */
        virtual juce::StringArray getServerArguments() const   { return {}; }

        // The processor goes first, so that its threads are gone before the server stops.
        // GoogleTest calls this even after a failed assertion in SetUp, so the server may never
        // have been created.
        void TearDown() override
        {
            processor.reset();
            if (server != nullptr)
                server->stop();
        }

        DravikAudioProcessor& p()   { return *processor; }

        // Runs a job to its very end: the worker, then the note poller it may leave behind, then
        // the saving of the take. A failed ASSERT leaves only this helper and the calling test
        // goes on, so tests still check the stage or the status themselves.
        void runJob (const std::function<void()>& start)
        {
            start();
            ASSERT_TRUE (waitForWorker (p(), 120000));
            ASSERT_TRUE (waitForNotePoll (p(), 120000));
            ASSERT_TRUE (waitForTakeJobs (p()));
        }

        // JUCE reads a note-on with velocity 0 as a note-off, so such events are not counted.
        static int countNotes (const juce::MidiMessageSequence& clip)
        {
            int n = 0;
            for (int i = 0; i < clip.getNumEvents(); ++i)
                n += clip.getEventPointer (i)->message.isNoteOn() ? 1 : 0;
            return n;
        }

        /** A new processor given the take id restores the take as this one holds it. */
        void expectRestoredElsewhere()
        {
            const auto id = p().getTakeId();
            ASSERT_TRUE (dvk::takes::isTakeComplete (id));

            // Shares nothing with the first processor but the home folder, so whatever it shows
            // after the restore was read from disk. The first one stays alive for the comparison.
            DravikAudioProcessor other;
            ASSERT_TRUE (other.startTakeRestore (id));
            ASSERT_TRUE (other.takeJobs.waitUntilIdle (60000));
            EXPECT_EQ (other.getStatusText(), "Your last take is back.");
            EXPECT_EQ (other.generationStage.load(), 4);
            EXPECT_EQ (other.stemsReady.load(), p().stemsReady.load());
            EXPECT_EQ (other.backend->getSongId(), p().backend->getSongId());
            // Audio has passed through a 24-bit file and is compared within a tolerance; the
            // settings below must match exactly.
            EXPECT_LE (maxDifference (other.fullMix, p().fullMix), flacTolerance (p().fullMix));

            for (size_t i = 0; i < 6; ++i)
            {
                SCOPED_TRACE (i);
                const auto& a = p().stems[i];
                const auto& b = other.stems[i];
                if (a.source.getNumSamples() > 0)
                    EXPECT_LE (maxDifference (a.source, b.source), flacTolerance (a.source));
                else
                    EXPECT_EQ (b.source.getNumSamples(), 0);
                EXPECT_EQ (a.gain.load(), b.gain.load());
                EXPECT_EQ (a.pan.load(), b.pan.load());
                EXPECT_EQ (a.locked.load(), b.locked.load());
                // The encoders put a whole group of settings into one value, so a single
                // comparison covers every switch, amount or band they write.
                EXPECT_EQ (dvk::takes::encodeEffectSwitches (a), dvk::takes::encodeEffectSwitches (b));
                EXPECT_EQ (dvk::takes::encodeEffectAmounts (a), dvk::takes::encodeEffectAmounts (b));
                EXPECT_EQ (dvk::takes::encodeEqBands (a), dvk::takes::encodeEqBands (b));
            }
        }

        // Members are destroyed in reverse order, so both folders outlive the server and the
        // processor that use them.
        TempHome home;
        TempFolder serverFolder;
        std::unique_ptr<LocalBackend> server;
        std::unique_ptr<DravikAudioProcessor> processor;
    };
}

namespace
{
    /** The backend holds the notes back from the first stems polls. */
    class LocalBackendLateNotes : public LocalBackendFlow
    {
    protected:
        juce::StringArray getServerArguments() const override   { return { "--late-notes", "2" }; }
    };
}

TEST_F (LocalBackendLateNotes, NotesThatComeLaterArriveThroughTheNotePoller)
{
    runJob ([this] { p().compose(); });

    EXPECT_EQ (p().generationStage.load(), 4) << p().getStatusText();
    EXPECT_EQ (p().getStatusText(), "Generation complete.");
    ASSERT_TRUE (p().stemsReady.load());

    // The stems arrived without notes; the poller fetched them afterwards.
    EXPECT_NE (p().backend->notePoll, nullptr);
    // The clips can be counted at once, because runJob has also waited for the poller to end.
    int withNotes = 0;
    for (size_t i = 0; i < 6; ++i)
        if (p().stems[i].hasContent.load() && countNotes (p().stemClips[i]) > 0)
            ++withNotes;
    // Only a lower bound, since the song decides how many stems sound.
    EXPECT_GE (withNotes, 2);
}

TEST_F (LocalBackendFlow, AGuidedComposeInstallsSixStemsWithNotesAndComesBackFromDisk)
{
    runJob ([this] { p().compose(); });

    EXPECT_EQ (p().generationStage.load(), 4) << p().getStatusText();
    EXPECT_EQ (p().getStatusText(), "Generation complete.");
    EXPECT_TRUE (p().hasTake.load());
    EXPECT_TRUE (p().stemsReady.load());
    EXPECT_FALSE (p().degraded.load());
    EXPECT_TRUE (p().canRemix());
    EXPECT_TRUE (p().getStemsNote().isNotEmpty());
    EXPECT_GT (p().fullMix.getNumSamples(), 48000);

    // Every stem the song plays sounds and carries its notes (the default blueprint has
    // drums, bass and keys at least; vocals only come with lyrics).
    int sounding = 0;
    // Silent stems are skipped, so the count below is needed: without it the loop would pass for a
    // take with no sound at all.
    for (int i = 0; i < 6; ++i)
    {
        SCOPED_TRACE (i);
        if (! p().stems[(size_t) i].hasContent.load())
            continue;
        ++sounding;
        EXPECT_GT (countNotes (p().stemClips[(size_t) i]), 0);
        EXPECT_TRUE (p().stemClipCurrent[(size_t) i].load());
    }
    EXPECT_GE (sounding, 3);
    EXPECT_TRUE (p().stems[0].hasContent.load());
    EXPECT_TRUE (p().stems[1].hasContent.load());

    expectRestoredElsewhere();
}

TEST_F (LocalBackendFlow, APromptModeComposeEndsWithItsTake)
{
    // Mode 1 makes the take a prompt's take. The mode and the text must be set before the job
    // starts, because a job works with its own copy of the specification.
    p().spec.composeMode = 1;
    p().spec.prompt = "a slow dark trap beat with an 808 and a lonely piano";
    runJob ([this] { p().compose(); });

    EXPECT_EQ (p().getStatusText(), "Generation complete.");
    EXPECT_EQ (p().generationStage.load(), 4);
    EXPECT_TRUE (p().stemsReady.load());
    EXPECT_TRUE (dvk::takes::isTakeComplete (p().getTakeId()));
}

TEST_F (LocalBackendFlow, ARemixMakesANewTakeOfTheSong)
{
    runJob ([this] { p().compose(); });
    // The id and the mix are copied now, because the remix replaces both.
    const auto firstTake = p().getTakeId();
    const auto firstSong = p().backend->getSongId();
    juce::AudioBuffer<float> firstMix;
    firstMix.makeCopyOf (p().fullMix.get());

    runJob ([this] { p().startRemix ("darker and slower, more bass"); });
    EXPECT_EQ (p().getStatusText(), "Generation complete.");
    EXPECT_EQ (p().generationStage.load(), 4);
    EXPECT_TRUE (p().stemsReady.load());
    EXPECT_NE (p().getTakeId(), firstTake);
    // Some song id is enough; whether the remix keeps the first song's id is left open.
    EXPECT_TRUE (p().backend->getSongId().isNotEmpty());
    EXPECT_GT (maxDifference (firstMix, p().fullMix), 0.0f);
    juce::ignoreUnused (firstSong);

    expectRestoredElsewhere();
}

// After a normal compose the song id is swapped for one the fresh server has given to no song. The
// job must fail with a text that tells the user what to do, and the take in memory must stay as it
// was.
TEST_F (LocalBackendFlow, ARegenerationOfATakeTheServerNoLongerKeepsSaysSoAndKeepsTheTake)
{
    runJob ([this] { p().compose(); });
    juce::AudioBuffer<float> bassBefore;
    bassBefore.makeCopyOf (p().stems[1].source.get());

    // A take restored from a song the server does not know (made elsewhere, or long gone).
    p().backend->setSongId (juce::String::repeatedString ("0f", 32));
    runJob ([this] { p().regenerateStem (1); });
    EXPECT_EQ (p().getStatusText(), "That take is no longer on the server; compose again to regenerate its stems.");
    // The marker must be cleared after a failure too, or the stem would go on showing as being
    // regenerated.
    EXPECT_EQ (p().regeneratingStem.load(), -1);
    EXPECT_TRUE (p().stemsReady.load());
    EXPECT_EQ (maxDifference (bassBefore, p().stems[1].source), 0.0f);
}

TEST_F (LocalBackendFlow, AOneStemRegenerationChangesOnlyThatStem)
{
    runJob ([this] { p().compose(); });

    std::array<juce::AudioBuffer<float>, 6> before;
    // All six sources are copied, as the job must be shown to leave five of them exactly alike,
    // not merely close.
    for (size_t i = 0; i < 6; ++i)
        before[i].makeCopyOf (p().stems[i].source.get());
    juce::AudioBuffer<float> mixBefore;
    mixBefore.makeCopyOf (p().fullMix.get());

    runJob ([this] { p().regenerateStem (2); });
    EXPECT_EQ (p().getStatusText(), "Stem regenerated.");
    EXPECT_EQ (p().generationStage.load(), 4);
    EXPECT_EQ (p().regeneratingStem.load(), -1);

    for (size_t i = 0; i < 6; ++i)
    {
        SCOPED_TRACE (i);
        if (i == 2)
            EXPECT_GT (maxDifference (before[i], p().stems[i].source), 0.0f);
        else
            EXPECT_EQ (maxDifference (before[i], p().stems[i].source), 0.0f);
    }
    // The instrumental is not rebuilt from the new stem; it stays sample for sample as composed.
    EXPECT_EQ (maxDifference (mixBefore, p().fullMix), 0.0f);
    EXPECT_GT (countNotes (p().stemClips[2]), 0);
}

TEST_F (LocalBackendFlow, AJobRefusedBecauseTheSessionEndedSignsOut)
{
    // The token is ended behind the program's back (signed out elsewhere, or expired).
    int status = 0;
    juce::var none;
    // Logs out with the processor's own token but past the processor, which therefore still
    // believes it is signed in and sends the job. The 200 makes sure that the session has really
    // ended.
    dvk::backend::requestJson (server->getBaseAddress() + "/api/auth/logout", &none, dvk::session::loadSessionToken(), status);
    ASSERT_EQ (status, 200);

    p().compose();
    ASSERT_TRUE (waitForWorker (p(), 120000));
    EXPECT_EQ (p().getStatusText(), "Your sign-in has expired. Please sign in again.");
    // The sign-out may follow a little after the worker has ended, so it is waited for; state 1 is
    // signed out.
    EXPECT_TRUE (waitUntil ([this] { return p().authState.load() == 1; }, 30000));
    EXPECT_EQ (p().getAuthError(), "Your session has ended. Please sign in again.");
    EXPECT_FALSE (dvk::session::getSessionFile().exists());
    waitUntil ([this] { return processor->backend->getNumBackgroundJobsRunning() == 0; }, 30000);
}

TEST_F (LocalBackendFlow, EverythingWrittenForTheUserIsPrivate)
{
    // A fresh home: the account, a compose with its take, a saved project, the drag-out
    // exports, a plug-in scan, the Chord DNA and custom-genre lists.
    runJob ([this] { p().compose(); });
    ASSERT_TRUE (p().hasTake.load());

    TempFolder chosen;   // a place the user picks outside the program's folders
    ASSERT_TRUE (p().saveProject (chosen.getChildFile ("Song.zolva")));
    EXPECT_NE (p().exportInstrumentalFile(), juce::File());
    EXPECT_NE (p().exportStemAudioFile (0), juce::File());
    EXPECT_NE (p().exportStemMidiFile (0), juce::File());

    // Nobody is there to close a message box.
    p().showScanMessageBox = false;
    // The folder holds no plug-in, but finishing the scan still writes the plug-in list that is
    // expected below.
    const auto scan = p().scanPluginFolders (chosen.getFolder().getFullPathName(), {});
    p().pluginScanFinished (scan.descriptions, scan.filesFound, chosen.getFolder().getFullPathName(), scan.foldersText);

    p().catalogue.load();
    ASSERT_FALSE (p().catalogue.studies.empty());
    // Selecting a study writes the recent list, marking it writes the favourites.
    p().selectStudy (p().catalogue.studies.front().id);
    p().catalogue.setFavourite (p().catalogue.studies.front().id, true);
    ASSERT_TRUE (dvk::options::getCustomGrooves().add ("Night Drive"));
    ASSERT_TRUE (dvk::options::getCustomGrooves().save());

    // Shows that the steps above really wrote their files; otherwise the walk below could pass for
    // want of anything to check.
    for (auto* expected : { ".config/Ostrelle/ZOLVA/plugins.xml", ".config/Ostrelle/ZOLVA/ChordDNA/recent.txt",
                            ".config/Ostrelle/ZOLVA/ChordDNA/favourites.txt", ".config/Ostrelle/ZOLVA/custom_grooves.txt",
                            ".config/Ostrelle/ZOLVA/takes", "run/ZOLVA" })
        EXPECT_TRUE (home.getHome().getChildFile (expected).exists()) << expected;

    // The standard folders above the program's own, and what the test itself wrote, are
    // not the program's.
    const auto base = home.getHome();
    const juce::File notOurs[] = { base, base.getChildFile ("run"), base.getChildFile (".config"),
                                   base.getChildFile (".local"), base.getChildFile (".local/share"),
                                   base.getChildFile (".cache"), home.getAppData().getChildFile ("backend.txt") };

    int checked = 0;
    // Hidden entries have to be included, since the settings lie under .config. Folders are
    // checked as well as files.
    for (const auto& entry : juce::RangedDirectoryIterator (base, true, "*", juce::File::findFilesAndDirectories
                                                                           ))
    {
        const auto f = entry.getFile();
        // stat follows a symbolic link and would report the mode of its target, so links are left
        // out.
        if (std::find (std::begin (notOurs), std::end (notOurs), f) != std::end (notOurs) || f.isSymbolicLink())
            continue;

        struct stat info {};
        ASSERT_EQ (::stat (f.getFullPathName().toRawUTF8(), &info), 0) << f.getFullPathName();
        // The mask 077 keeps the bits of the group and of others. Mode 0600 gives 0 and passes, as
        // does 0700 for a folder; 0644 leaves 044 and fails.
        EXPECT_EQ (info.st_mode & 077, 0u) << f.getFullPathName().fromFirstOccurrenceOf (base.getFullPathName(), false, false)
                                           << " is mode " << juce::String::formatted ("%o", (unsigned) (info.st_mode & 0777));
        ++checked;
    }
    // Guards against a walk that found next to nothing.
    EXPECT_GT (checked, 20);
}

TEST_F (LocalBackendFlow, APromptsTakeIsInTheTempoAndKeyTheServerChose)
{
    // The blueprint says 145 BPM in F Phrygian; the prompt's words choose otherwise.
    p().spec.composeMode = 1;
    // The tempo and the key both differ from the blueprint's, so a match below cannot come from
    // the blueprint.
    p().spec.prompt = "a dark trap beat at 92 bpm in D minor";
    runJob ([this] { p().compose(); });
    ASSERT_EQ (p().getStatusText(), "Generation complete.");

    const auto take = p().getTakeTempoAndKey();
    EXPECT_EQ (take.bpm, 92);
    EXPECT_EQ (take.root, 2);   // D
    EXPECT_EQ (dvk::options::getScaleNames()[take.scale], "Natural Minor");

    // The card shows a dash for every fact of a prompt's take.
    EXPECT_TRUE (p().getProducerAnalysis().promptMode);

    // Reopened, it is in the same tempo and key.
    DravikAudioProcessor other;
    // This processor never saw the prompt; the mode, tempo and key can only come from the saved
    // take.
    ASSERT_TRUE (other.startTakeRestore (p().getTakeId()));
    ASSERT_TRUE (other.takeJobs.waitUntilIdle (60000));
    EXPECT_TRUE (other.getProducerAnalysis().promptMode);
    EXPECT_EQ (other.getTakeTempoAndKey().bpm, 92);
    EXPECT_EQ (other.getTakeTempoAndKey().root, 2);
    EXPECT_EQ (dvk::options::getScaleNames()[other.getTakeTempoAndKey().scale], "Natural Minor");
}
