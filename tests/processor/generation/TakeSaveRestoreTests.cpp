/*
 * Checks that a take saved by one processor comes back in another with its audio, settings, notes
 * and displayed values. Takes are made in two ways: by handing a processor an instrumental and
 * stems as a generation would, or by writing the files into the store by hand. Saving and
 * restoring run on the processor's takeJobs queue, so a test waits until that queue is idle before
 * it reads files or restored state. The take tests make their TempHome before the processors, so
 * the store outlasts them. The TakeTree tests cover the texts and the tree of take.xml without any
 * audio.
 */
#include "GenerationSupport.h"
#include "../hosting/HostingFixture.h"

#include "backend/BackendClient.h"
#include "processor/generation/TakeFiles.h"
#include "processor/takes/TakeStore.h"

#include <functional>
#include <thread>

#include <sys/stat.h>

using namespace dvk::test;
using namespace dvk::test::generation;

namespace
{
    // An idle queue alone is not enough: the restore must also have lowered its flag. The result
    // is false when the queue is still busy after 30 seconds or the flag is still up, and it says
    // nothing about whether the take was restored, so callers check the status text as well.
    bool waitForRestore (DravikAudioProcessor& p)
    {
        return p.takeJobs.waitUntilIdle (30000) && ! p.restoringTake.load();
    }

    void expectSameSettings (const dvk::StemState& a, const dvk::StemState& b)
    {
        EXPECT_EQ (a.gain.load(), b.gain.load());
        EXPECT_EQ (a.pan.load(), b.pan.load());
        EXPECT_EQ (a.mute.load(), b.mute.load());
        EXPECT_EQ (a.solo.load(), b.solo.load());
        EXPECT_EQ (a.locked.load(), b.locked.load());
        EXPECT_EQ (a.halftime.load(), b.halftime.load());
        EXPECT_EQ (a.pitch.load(), b.pitch.load());
        // Effects and bands are compared as the texts take.xml holds, so they need to agree only
        // to the written precision: three decimals for an amount, one for a frequency and two for
        // a gain.
        EXPECT_EQ (dvk::takes::encodeEffectSwitches (a), dvk::takes::encodeEffectSwitches (b));
        EXPECT_EQ (dvk::takes::encodeEffectAmounts (a), dvk::takes::encodeEffectAmounts (b));
        EXPECT_EQ (dvk::takes::encodeEqBands (a), dvk::takes::encodeEqBands (b));
    }

    /** Writes a take folder by hand: a full mix at a rate and an optional take.xml text. */
    juce::String writeTake (const juce::AudioBuffer<float>& mix, double rate, const juce::String& xml = {})
    {
        const auto id = dvk::takes::createTakeId();
        dvk::takes::getTakeFolder (id).createDirectory();
        // Index -1 names the full mix; 0 to 5 name the stems. No stem files are written, and a
        // restore accepts such a take as an instrumental alone.
        EXPECT_TRUE (dvk::takes::writeFlac (dvk::takes::getTakeAudioFile (id, -1), mix, rate));
        // The default is a bare Take element, so whatever it does not state has to come from the
        // restoring processor's own defaults.
        dvk::takes::getTakeXmlFile (id).replaceWithText (xml.isNotEmpty() ? xml : juce::String ("<Take version=\"1\"/>"));
        return id;
    }
}

TEST (TakeSaveRestore, AGeneratedTakeComesBackInANewProcessorWithItsAudioAndSettings)
{
    TempHome home;
    juce::String id;
    std::array<juce::AudioBuffer<float>, 6> sources;
    juce::AudioBuffer<float> mix;
    // Lives to the end of the test, because its stems are compared with the restored ones setting
    // by setting.
    DravikAudioProcessor first;
    // Set before the take is saved, so that the id travels with it. The second processor can remix
    // only if it gets this id back, as the checks below show.
    first.backend->setSongId ("song-9");

    beginJob (first);
    auto instrumental = sine (220.0, 40000, 48000.0, 2, 0.3f, 0.5);
    // The first of two saves: the full mix exists from here on, the stems do not.
    first.handleInstrumentalReady (instrumental, {});

    // Settings the user makes while the stems are separated are part of the second save.
    first.stems[1].gain.store (0.7f);
    first.stems[1].pan.store (-0.3f);
    first.stems[1].mute.store (true);
    first.stems[1].pitch.store (3);
    first.stems[2].eqBands[2].frequency.store (3000.0f);
    first.stems[2].eqBands[2].gainDb.store (-4.0f);
    first.stems[4].effectFlag (dvk::fx::reverb).store (true);
    first.stems[5].halftime.store (true);
    first.stems[0].locked.store (true);
    first.masterGain.store (0.8f);

    auto stems = sixStems (40000);
    first.handleGenerationComplete (stems);
    // The second save runs on the queue. Without this wait the take could be incomplete when the
    // next processor opens it.
    ASSERT_TRUE (first.takeJobs.waitUntilIdle (30000));

    id = first.getTakeId();
    ASSERT_TRUE (dvk::takes::isTakeComplete (id));
    // The references are the buffers in memory, not the files, so the comparison below covers
    // writing and reading together.
    mix.makeCopyOf (first.fullMix.get());
    for (size_t i = 0; i < 6; ++i)
        sources[i].makeCopyOf (first.stems[i].source.get());

    DravikAudioProcessor second;
    ASSERT_TRUE (second.startTakeRestore (id));
    EXPECT_TRUE (second.restoringTake.load());
    EXPECT_EQ (second.getStatusText(), "Restoring your last take...");
    ASSERT_TRUE (waitForRestore (second));

    EXPECT_EQ (second.getStatusText(), "Your last take is back.");
    EXPECT_EQ (second.generationStage.load(), 4);
    EXPECT_TRUE (second.hasTake.load());
    EXPECT_TRUE (second.stemsReady.load());
    EXPECT_FALSE (second.degraded.load());
    EXPECT_EQ (second.getTakeId(), id);
    EXPECT_EQ (second.backend->getSongId(), "song-9");
    EXPECT_TRUE (second.canRemix());
    EXPECT_FLOAT_EQ (second.masterGain.load(), 0.8f);
    // The Reverb render of stem 4 lengthens the take beyond the audio read back.
    EXPECT_EQ (second.fullMix.getNumSamples(), 40000);
    EXPECT_EQ (second.takeLength.load(), second.stems[4].playback.getNumSamples());

    // FLAC holds integer samples, so float audio comes back with a rounding error and is compared
    // within a tolerance instead of exactly.
    EXPECT_LE (maxDifference (mix, second.fullMix), flacTolerance);
    for (size_t i = 0; i < 6; ++i)
    {
        SCOPED_TRACE (i);
        EXPECT_LE (maxDifference (sources[i], second.stems[i].source), flacTolerance);
        EXPECT_EQ (second.stems[i].hasContent.load(), true);
        expectSameSettings (first.stems[i], second.stems[i]);
    }

    // Stems whose settings change the sound are rendered with them; the others play
    // their source as it is.
    EXPECT_GT (maxDifference (second.stems[1].playback, second.stems[1].source), 0.0f);
    EXPECT_GT (second.stems[4].playback.getNumSamples(), second.stems[4].source.getNumSamples());
    // Stem 0 was only locked, which does not touch the sound, so playback and source must match to
    // the last bit.
    EXPECT_EQ (maxDifference (second.stems[0].playback, second.stems[0].source), 0.0f);

    // The same id again restores nothing.
    EXPECT_FALSE (second.startTakeRestore (id));
}

TEST (TakeSaveRestore, ATakeSavedBeforeItsStemsRestoresAsTheInstrumentalAlone)
{
    TempHome home;
    juce::String id;
    {
        // The processor is gone before the restore begins; only the take's id leaves this scope,
        // so everything checked below was read from the store.
        DravikAudioProcessor first;
        beginJob (first);
        auto instrumental = sine (220.0, 30000, 48000.0, 2, 0.3f, 0.5);
        first.handleInstrumentalReady (instrumental, {});
        ASSERT_TRUE (first.takeJobs.waitUntilIdle (30000));
        id = first.getTakeId();
    }

    // Proves that the save really happened before the stems, so the restore has nothing but the
    // full mix to work with.
    EXPECT_FALSE (dvk::takes::getTakeAudioFile (id, 0).exists());

    DravikAudioProcessor second;
    ASSERT_TRUE (second.startTakeRestore (id));
    ASSERT_TRUE (waitForRestore (second));
    EXPECT_EQ (second.getStatusText(), "Your last take is back.");
    EXPECT_FALSE (second.stemsReady.load());
    EXPECT_TRUE (second.hasTake.load());
    EXPECT_EQ (second.takeLength.load(), 30000);
    // Stems without a file stay empty rather than being filled from the mix or making the restore
    // fail.
    for (auto& s : second.stems)
        EXPECT_EQ (s.source.getNumSamples(), 0);
}

TEST (TakeSaveRestore, SavingTwiceWritesTheFullMixOnceAndReplacesTakeXml)
{
    TempHome home;
    DravikAudioProcessor p;
    beginJob (p);
    auto instrumental = sine (220.0, 20000, 48000.0, 2, 0.3f, 0.5);
    p.handleInstrumentalReady (instrumental, {});
    ASSERT_TRUE (p.takeJobs.waitUntilIdle (30000));

    const auto id = p.getTakeId();
    auto master = dvk::takes::getTakeAudioFile (id, -1);
    // Size and time are read now and compared after the second save. A master written again with
    // the same audio could keep its size, so the time is needed too.
    const auto firstSize = master.getSize();
    const auto firstTime = master.getLastModificationTime();
    auto firstXml = dvk::takes::getTakeXmlFile (id).loadFileAsString();
    EXPECT_TRUE (firstXml.contains ("stemsReady=\"0\""));

    // Longer than a second, so that a rewritten file would show a new time even where the file
    // system keeps whole seconds.
    juce::Thread::sleep (1100);
    auto stems = sixStems (20000);
    p.handleGenerationComplete (stems);
    ASSERT_TRUE (p.takeJobs.waitUntilIdle (30000));

    EXPECT_EQ (master.getSize(), firstSize);
    EXPECT_EQ (master.getLastModificationTime(), firstTime);
    auto secondXml = dvk::takes::getTakeXmlFile (id).loadFileAsString();
    EXPECT_TRUE (secondXml.contains ("stemsReady=\"1\""));
    // Fixes the declaration and the CRLF after it byte for byte, so a change in how the XML is
    // written shows up here.
    EXPECT_TRUE (secondXml.startsWith ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n"));
    for (int i = 0; i < 6; ++i)
        EXPECT_TRUE (dvk::takes::getTakeAudioFile (id, i).existsAsFile()) << i;
}

TEST (TakeSaveRestore, ATakeWrittenFirstIntoAFreshHomeIsPrivate)
{
    // The take is the first thing the program writes: every folder it makes on the way,
    // up to the maker's folder, is the user's alone, and so are the take's files.
    TempHome home;
    DravikAudioProcessor p;
    const auto maker = home.getHome().getChildFile (".config/Ostrelle");
    // Comes after the processor is constructed, so that folders made by its constructor are gone
    // too and the save has to create the whole chain itself.
    ASSERT_TRUE (maker.deleteRecursively());

    beginJob (p);
    auto instrumental = sine (220.0, 20000, 48000.0, 2, 0.3f, 0.5);
    p.handleInstrumentalReady (instrumental, {});
    auto stems = sixStems (20000);
    p.handleGenerationComplete (stems);
    ASSERT_TRUE (p.takeJobs.waitUntilIdle (30000));

    const auto modeOf = [] (const juce::File& f)
    {
        struct stat info {};
        // The mask drops the file type bits and leaves the permissions. A failed stat gives -1,
        // which equals no mode, so a missing folder fails the check as well.
        return ::stat (f.getFullPathName().toRawUTF8(), &info) == 0 ? (int) (info.st_mode & 0777) : -1;
    };

    const auto folder = dvk::takes::getTakeFolder (p.getTakeId());
    // Goes from the outermost folder inwards: a private take folder under a parent with wider
    // permissions would still fail.
    for (const auto& made : { maker, home.getAppData(), dvk::takes::getTakesFolder(), folder })
        EXPECT_EQ (modeOf (made), 0700) << made.getFullPathName();

    int files = 0;
    for (const auto& entry : juce::RangedDirectoryIterator (folder, false, "*", juce::File::findFiles))
    {
        EXPECT_EQ (modeOf (entry.getFile()), 0600) << entry.getFile().getFileName();
        ++files;
    }
    EXPECT_EQ (files, 8);   // take.xml, the full mix and six stems
}

TEST (TakeSaveRestore, ATakeIsBroughtToTheProcessorsRate)
{
    struct Case
    {
        const char* what;
        double fileRate;
        double processorRate;   // 0: not prepared
        // In samples, from 44100 in the file: length times processor rate over file rate. 44100 *
        // 48000 / 44100 gives 48000, and 44100 * 96000 / 48000 gives 88200. At 47999 Hz a
        // conversion would come to about 44100.9, so exactly 44100 shows that none took place.
        int expectedLength;
    };

    const Case cases[] = {
        { "44.1 kHz into 48 kHz", 44100.0, 48000.0, 48000 },
        { "44.1 kHz before the host prepared the processor", 44100.0, 0.0, 48000 },
        { "exactly 1 Hz apart is left alone", 47999.0, 48000.0, 44100 },
        { "48 kHz into 96 kHz", 48000.0, 96000.0, 88200 },
    };

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        TempHome home;
        const int n = 44100;
        const auto id = writeTake (sine (440.0, n, c.fileRate, 2, 0.3f, 0.5), c.fileRate);

        DravikAudioProcessor p;
        // Rate 0 skips the call, and the take must then arrive at the 48 kHz default.
        if (c.processorRate > 0.0)
            p.prepareToPlay (c.processorRate, 512);
        ASSERT_TRUE (p.startTakeRestore (id));
        ASSERT_TRUE (waitForRestore (p));
        EXPECT_EQ (p.getStatusText(), "Your last take is back.");
        EXPECT_EQ (p.fullMix.getNumSamples(), c.expectedLength);
        EXPECT_EQ (p.takeLength.load(), c.expectedLength);
    }
}

TEST (TakeSaveRestore, ATakeFollowsTheHostToANewRate)
{
    TempHome home;
    const auto id = writeTake (sine (440.0, 48000, 48000.0, 2, 0.3f, 0.5), 48000.0);

    // Restored before the host prepared the processor: at the 48 kHz default.
    DravikAudioProcessor p;
    ASSERT_TRUE (p.startTakeRestore (id));
    ASSERT_TRUE (waitForRestore (p));
    EXPECT_EQ (p.fullMix.getNumSamples(), 48000);

    // The new rate is set first because conformTakeToSampleRate takes its target from the
    // processor. One second of audio goes from 48000 to 44100 samples.
    p.prepareToPlay (44100.0, 256);
    p.conformTakeToSampleRate();
    ASSERT_TRUE (p.takeJobs.waitUntilIdle (30000));
    EXPECT_EQ (p.fullMix.getNumSamples(), 44100);
    EXPECT_EQ (p.takeLength.load(), 44100);
    // The recorded rate must move together with the audio. It is what a further call can compare
    // with the processor's rate to see that nothing is left to do.
    EXPECT_EQ (p.takeAudioRate.load(), 44100.0);

    // A second call at the same rate changes nothing.
    p.conformTakeToSampleRate();
    ASSERT_TRUE (p.takeJobs.waitUntilIdle (30000));
    EXPECT_EQ (p.fullMix.getNumSamples(), 44100);
}

TEST (TakeSaveRestore, AFailedRestoreSaysSoAndInstallsNothing)
{
    TempHome home;
    const auto id = writeTake (sine (440.0, 1000, 48000.0, 2, 0.3f, 0.5), 48000.0);
    // The file still exists, so the take counts as complete and startTakeRestore accepts it. The
    // failure comes later, when the job tries to decode the audio.
    dvk::takes::getTakeAudioFile (id, -1).replaceWithText ("no FLAC here");

    DravikAudioProcessor p;
    ASSERT_TRUE (p.startTakeRestore (id));
    ASSERT_TRUE (waitForRestore (p));
    EXPECT_FALSE (p.restoringTake.load());
    EXPECT_EQ (p.getStatusText(), "Couldn't restore your last take.");
    EXPECT_FALSE (p.hasTake.load());
    EXPECT_EQ (p.fullMix.getNumSamples(), 0);

    // A take.xml cut short or nested too deep for the parser fails the same way.
    for (auto& xml : { juce::String ("<Take version=\"1\" bpm=\"100\""),
                       "<Take version=\"1\">" + juce::String::repeatedString ("<s>", 30000)
                           + juce::String::repeatedString ("</s>", 30000) + "</Take>" })
    {
        // The audio is good this time, so only the XML can make the restore fail. The nested text
        // is well formed; its depth of 30000 elements is what must be refused.
        const auto damaged = writeTake (sine (440.0, 1000, 48000.0, 2, 0.3f, 0.5), 48000.0, xml);
        // A new processor for each text, so that its empty state and status cannot be left over
        // from the restore before.
        DravikAudioProcessor other;
        ASSERT_TRUE (other.startTakeRestore (damaged));
        ASSERT_TRUE (waitForRestore (other));
        EXPECT_EQ (other.getStatusText(), "Couldn't restore your last take.");
        EXPECT_FALSE (other.hasTake.load());
    }

    // An incomplete take or an id of another form is not even started.
    EXPECT_FALSE (p.startTakeRestore ("20261219-151148-00042"));
    // A relative path must be turned down as an id, before a restore can look for a folder with
    // it.
    EXPECT_FALSE (p.startTakeRestore ("../../etc"));
    EXPECT_FALSE (p.startTakeRestore ({}));
}

TEST (TakeSaveRestore, TheAnalysisATakeShowedIsReadWithinItsRanges)
{
    TempHome home;
    DravikAudioProcessor p;
    // What the default specification gives. The restoring processors below are left at the same
    // defaults, so this is what they fall back to for values the take lacks.
    const auto derived = dvk::makeProducerAnalysis (p.spec);

    struct Case
    {
        const char* name;
        juce::String analysisXml;
        std::function<void (const dvk::ProducerAnalysis&)> check;
    };

    const Case cases[] {
        { "as saved",
          "<Analysis bpm=\"97\" key=\"A#\" scale=\"Major\" groove=\"Lo-Fi\" mood=\"Calm\" chordType=\"Triads\""
          " humanInput=\"40\" complexity=\"High\" promptMode=\"1\"/>",
          [] (const dvk::ProducerAnalysis& a)
          {
              EXPECT_EQ (a.bpm, 97);
              EXPECT_EQ (a.key, "A#");
              EXPECT_EQ (a.scale, "Major");
              EXPECT_EQ (a.groove, "Lo-Fi");
              EXPECT_EQ (a.mood, "Calm");
              EXPECT_EQ (a.chordType, "Triads");
              EXPECT_EQ (a.humanInput, 40);
              EXPECT_EQ (a.complexity, "High");
              EXPECT_TRUE (a.promptMode);
          } },
        { "out of range and on several lines",
          "<Analysis bpm=\"100000\" humanInput=\"-5\" groove=\"Lo&#10;Fi\" mood=\"" + juce::String::repeatedString ("x", 500) + "\"/>",
          [] (const dvk::ProducerAnalysis& a)
          {
              // Numbers are clamped: 100000 becomes 999 and -5 becomes 0. The character reference
              // &#10; is a line break after parsing and is turned into a space, and the 500
              // letters are cut to 120, so each text stays a short single line.
              EXPECT_EQ (a.bpm, 999);
              EXPECT_EQ (a.humanInput, 0);
              EXPECT_EQ (a.groove, "Lo Fi");
              EXPECT_EQ (a.mood.length(), 120);
          } },
        { "not numbers",
          "<Analysis bpm=\"fast\" humanInput=\"nan\"/>",
          [derived] (const dvk::ProducerAnalysis& a)
          {
              // Text that is no number counts as missing: the derived value stays, rather than 0
              // or the nearest limit.
              EXPECT_EQ (a.bpm, derived.bpm);
              EXPECT_EQ (a.humanInput, derived.humanInput);
          } },
        { "a take saved without it",
          {},
          [derived] (const dvk::ProducerAnalysis& a)
          {
              // Without an Analysis element, the fields are derived from the specification, except
              // swing and energy, which come from the attributes of the Take element itself.
              auto expected = derived;
              expected.swing = 10;
              expected.energy = 20;
              EXPECT_EQ (a, expected);
          } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto id = writeTake (sine (440.0, 1000, 48000.0, 2, 0.3f, 0.5), 48000.0,
                                   "<Take version=\"1\" swing=\"10\" energy=\"20\">" + c.analysisXml + "</Take>");
        DravikAudioProcessor restored;
        ASSERT_TRUE (restored.startTakeRestore (id));
        ASSERT_TRUE (waitForRestore (restored));
        // Damaged analysis values must not cost the user the take, so the restore has to succeed
        // in every case before the values are looked at.
        ASSERT_EQ (restored.getStatusText(), "Your last take is back.");
        c.check (restored.getProducerAnalysis());
    }
}

TEST (TakeSaveRestore, ARestoreOvertakenByANewGenerationInstallsNothing)
{
    TempHome home;
    const auto id = writeTake (sine (440.0, 1000, 48000.0, 2, 0.3f, 0.5), 48000.0);

    DravikAudioProcessor p;
    {
        // The restore job waits behind this one while a generation starts.
        std::atomic<bool> release { false };
        // Keeps the queue busy until release is set. The jobs run in turn, so the restore is
        // certain to start after the generation below has installed its instrumental.
        p.takeJobs.post ([&] { while (! release.load()) juce::Thread::sleep (5); });
        ASSERT_TRUE (p.startTakeRestore (id));

        beginJob (p, 2);
        // 777 samples against the 1000 of the saved take, so the length of the full mix tells
        // which of the two was installed.
        auto instrumental = sine (220.0, 777, 48000.0, 2, 0.3f, 0.5);
        p.handleInstrumentalReady (instrumental, {});
        release = true;
    }
    ASSERT_TRUE (p.takeJobs.waitUntilIdle (30000));

    // An overtaken restore still has to lower its flag, although it leaves audio, status text and
    // take id to the newer generation.
    EXPECT_FALSE (p.restoringTake.load());
    EXPECT_EQ (p.fullMix.getNumSamples(), 777);
    EXPECT_EQ (p.getStatusText(), "Instrumental ready - separating stems...");
    EXPECT_NE (p.getTakeId(), id);
}

TEST (TakeSaveRestore, HostedStemsGetClipsOfTheRestoredAudio)
{
    TempHome home;
    juce::String id;
    {
        DravikAudioProcessor first;
        deliverTake (first, 96000);
        ASSERT_TRUE (first.takeJobs.waitUntilIdle (30000));
        id = first.getTakeId();
    }

    DravikAudioProcessor second;
    second.prepareToPlay (48000.0, 512);
    auto description = hosting::describe();
    // An empty string means that the instrument was loaded; otherwise the text is the error.
    ASSERT_EQ (second.loadStemInstrument (2, description), "");
    ASSERT_TRUE (second.stemClipCurrent[2].load());   // transcribed from nothing
    EXPECT_EQ (second.stemClips[2].getNumEvents(), 0);

    ASSERT_TRUE (second.startTakeRestore (id));
    ASSERT_TRUE (waitForRestore (second));
    EXPECT_TRUE (second.stemClipCurrent[2].load());
    // The clip was already marked current before the restore, so the flag alone proves nothing.
    // The events show that it was built again from the restored audio.
    EXPECT_GT (second.stemClips[2].getNumEvents(), 0);
    EXPECT_FALSE (second.stemClipCurrent[1].load());   // built when it is first asked for
    second.unloadStemInstrument (2);
}

//==============================================================================
TEST (TakeSaveRestore, AHostedInstrumentPlaysTheSameNotesAfterTheTakeIsReopened)
{
    TempHome home;
    const auto description = hosting::describe();
    ASSERT_TRUE (description.isInstrument);

    // The backend's notes for the piano, off any grid, and a hosted instrument playing them.
    const auto backendNotes = notes ({ { 60, 0.1234567, 0.4, 100 }, { 64, 0.5000001, 0.9, 90 }, { 67, 1.3333333, 1.7, 80 } });
    auto renderHosted = [] (DravikAudioProcessor& p)
    {
        constexpr int block = 512, total = 48000 * 2;
        juce::AudioBuffer<float> out (2, total);
        out.clear();
        for (int start = 0; start < total; start += block)
            EXPECT_TRUE (p.tryRenderStemInstrument (2, start, block, p.takeLength.load(), out, start));
        return out;
    };
    // Collects each position where sound follows a sample of exact silence. It relies on the notes
    // leaving gaps between them; sound already present at sample 0 is not counted, because the
    // search begins at 1.
    auto onsets = [] (const juce::AudioBuffer<float>& audio)
    {
        std::vector<int> at;
        for (int i = 1; i < audio.getNumSamples(); ++i)
            if (audio.getSample (0, i) != 0.0f && audio.getSample (0, i - 1) == 0.0f)
                at.push_back (i);
        return at;
    };

    juce::String id;
    juce::AudioBuffer<float> before;
    juce::MidiMessageSequence played;   // the notes as snapped to the key
    {
        DravikAudioProcessor first;
        first.prepareToPlay (48000.0, 512);
        deliverTake (first, 48000 * 3);
        ASSERT_EQ (first.loadStemInstrument (2, description), "");
        std::array<juce::MidiMessageSequence, 6> delivered;
        // The other five sequences stay empty: only the stem with the hosted instrument is given
        // notes.
        delivered[2] = backendNotes;
        first.applyGeneratedNotes (delivered);
        ASSERT_TRUE (first.takeJobs.waitUntilIdle (30000));
        id = first.getTakeId();
        // Taken from the processor instead of from backendNotes, since the delivered notes are
        // changed on the way in.
        played = first.getStemMidiClip (2);
        before = renderHosted (first);
        first.unloadStemInstrument (2);
    }

    DravikAudioProcessor second;
    second.prepareToPlay (48000.0, 512);
    ASSERT_TRUE (second.startTakeRestore (id));
    ASSERT_TRUE (waitForRestore (second));
    // Loaded after the restore, so the clip has to come from the notes saved with the take.
    // Transcribing the audio again would give other times and fail the comparison.
    ASSERT_EQ (second.loadStemInstrument (2, description), "");

    EXPECT_EQ (listNotes (second.getStemMidiClip (2)), listNotes (played));
    // Guards the comparison above, which two empty lists would also pass.
    EXPECT_EQ (listNotes (played).size(), 3u);
    const auto after = renderHosted (second);
    EXPECT_EQ (onsets (after), onsets (before));
    EXPECT_EQ (onsets (before).size(), 3u);
    // No tolerance here: both renders come from the instrument and not from FLAC audio, so note
    // times that lost precision in the file could already shift a sample and show.
    EXPECT_EQ (maxDifference (before, after), 0.0f);
    second.unloadStemInstrument (2);
}

TEST (TakeSaveRestore, AnEffectKeptOnIntoANewTakeIsHeardLiveAsAfterARestore)
{
    TempHome home;
    juce::String id;
    juce::AudioBuffer<float> live;
    {
        DravikAudioProcessor first;
        first.prepareToPlay (48000.0, 512);
        // Both processors get the same tempo, so a difference between the two renders cannot come
        // from the specification.
        first.spec.bpm = 100;
        first.stems[1].effectFlag (dvk::fx::tempoDelay).store (true);   // stays on into the next take
        deliverTake (first, 48000);
        ASSERT_TRUE (first.takeJobs.waitUntilIdle (30000));
        // The arriving take must not have switched the effect off; otherwise the test would
        // compare two dry stems.
        ASSERT_TRUE (first.isStemFxOn (1, dvk::fx::tempoDelay));
        live.makeCopyOf (first.stems[1].playback.get());
        EXPECT_GT (live.getNumSamples(), 48000);   // the delay's tail: rendered, not dry
        id = first.getTakeId();
    }

    DravikAudioProcessor second;
    second.prepareToPlay (48000.0, 512);
    second.spec.bpm = 100;
    ASSERT_TRUE (second.startTakeRestore (id));
    ASSERT_TRUE (waitForRestore (second));
    EXPECT_EQ (second.stems[1].playback.getNumSamples(), live.getNumSamples());
    // Wider than an exact match, because the second render starts from a source that went through
    // FLAC, and the effect carries that rounding along.
    EXPECT_LE (maxDifference (second.stems[1].playback, live), 1.0e-4f);
}

TEST (TakeTree, TheStemTextsAreWrittenAsTakeXmlKeepsThem)
{
    dvk::StemState s;
    s.reset();
    s.effectFlag (dvk::fx::reverb).store (true);
    s.effectFlag (dvk::fx::removeBleed).store (true);
    // One character for each of the 15 effects, placed by effect id: the two that are on stand at
    // positions 0 and 10, counted from 0.
    EXPECT_EQ (dvk::takes::encodeEffectSwitches (s), "100000000010000");

    for (int id = 0; id < dvk::fx::numEffects; ++id)
        s.setEffectAmount (id, 0.5f);
    for (int id : { dvk::fx::reverb, dvk::fx::delay, dvk::fx::vinyl, dvk::fx::tempoDelay })
        s.setEffectAmount (id, 0.4f);
    // Each amount has three decimals and a comma after it, the last one included. Positions 3 and
    // 11 read 0.000 although the loop set 0.5 for every id: those two effects keep no amount.
    EXPECT_EQ (dvk::takes::encodeEffectAmounts (s),
               "0.400,0.400,0.500,0.000,0.500,0.400,0.500,0.500,0.500,0.500,0.500,0.000,0.500,0.500,0.400,");

    s.eqBands[3].gainDb.store (-3.5f);
    // Frequency and gain of each band, joined by a colon. The first three bands show the values
    // reset() gives them.
    EXPECT_EQ (dvk::takes::encodeEqBands (s), "90.0:0.00,400.0:0.00,2500.0:0.00,9000.0:-3.50,");
}

TEST (TakeTree, StemTextsAreReadBackAsTheyCome)
{
    // Each case fills one of the three texts and leaves the other two empty, so its checks concern
    // a single reader.
    struct Case
    {
        const char* what;
        const char* fx;
        const char* fxAmt;
        const char* eq;
        std::function<void (const dvk::StemState&)> check;
    };

    const Case cases[] = {
        { "one switch", "1", "", "", [] (const dvk::StemState& s)
          {
              EXPECT_TRUE (s.isEffectOn (0));
              EXPECT_TRUE (s.isEffectOn (1));   // switches past the text stay as they were
          } },
        { "any other character is off", "10x", "", "", [] (const dvk::StemState& s)
          {
              EXPECT_TRUE (s.isEffectOn (0));
              // Only "1" switches on: "0" and "x" both clear their effect. Switch 3 lies past the
              // three characters and keeps the value set beforehand.
              EXPECT_FALSE (s.isEffectOn (1));
              EXPECT_FALSE (s.isEffectOn (2));
              EXPECT_TRUE (s.isEffectOn (3));
          } },
        { "empty items keep their place", "", ",,0.8,", "", [] (const dvk::StemState& s)
          {
              // The two empty items count as places, so 0.8 lands on amount 2. Amount 0 keeps its
              // 0.1 instead of dropping to 0.
              EXPECT_FLOAT_EQ (s.getEffectAmount (2), 0.8f);
              EXPECT_FLOAT_EQ (s.getEffectAmount (0), 0.1f);
          } },
        { "amounts are kept in range", "", "7,-2,nan", "", [] (const dvk::StemState& s)
          {
              // 7 is cut to 1 and -2 raised to 0.
              EXPECT_FLOAT_EQ (s.getEffectAmount (0), 1.0f);
              EXPECT_FLOAT_EQ (s.getEffectAmount (1), 0.0f);
          } },
        { "bands of two parts", "", "", "120:2,bad,3000:-4", [] (const dvk::StemState& s)
          {
              EXPECT_FLOAT_EQ (s.eqBands[0].frequency.load(), 120.0f);
              EXPECT_FLOAT_EQ (s.eqBands[0].gainDb.load(), 2.0f);
              // "bad" has no colon and leaves band 1 alone, but still uses up its place, so
              // 3000:-4 goes to band 2. Band 3 has no item at all.
              EXPECT_FLOAT_EQ (s.eqBands[1].frequency.load(), 111.0f);
              EXPECT_FLOAT_EQ (s.eqBands[2].frequency.load(), 3000.0f);
              EXPECT_FLOAT_EQ (s.eqBands[2].gainDb.load(), -4.0f);
              EXPECT_FLOAT_EQ (s.eqBands[3].frequency.load(), 111.0f);
          } },
        { "bands are kept in range", "", "", "5:40,99999:-99", [] (const dvk::StemState& s)
          {
              // Frequencies are held between 20 and 20000 and gains between -15 and 15, so 5:40
              // becomes 20 and 15, and 99999:-99 becomes 20000 and -15.
              EXPECT_FLOAT_EQ (s.eqBands[0].frequency.load(), 20.0f);
              EXPECT_FLOAT_EQ (s.eqBands[0].gainDb.load(), 15.0f);
              EXPECT_FLOAT_EQ (s.eqBands[1].frequency.load(), 20000.0f);
              EXPECT_FLOAT_EQ (s.eqBands[1].gainDb.load(), -15.0f);
          } },
    };

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        dvk::StemState s;
        for (int id = 0; id < dvk::fx::numEffects; ++id)
        {
            // Switches on, amounts at 0.1 and frequencies at 111 are chosen to differ from what
            // the texts set, so that an untouched value can be told from one that was read.
            s.effectFlag (id).store (true);
            s.setEffectAmount (id, 0.1f);
        }
        for (auto& band : s.eqBands)
            band.frequency.store (111.0f);

        dvk::takes::applyEffectSwitches (s, c.fx);
        dvk::takes::applyEffectAmounts (s, c.fxAmt);
        dvk::takes::applyEqBands (s, c.eq);
        c.check (s);
    }
}

TEST (TakeTree, ChildrenAreChosenByTheirIndexAndValuesKeptInRange)
{
    TempHome home;
    DravikAudioProcessor p;

    juce::ValueTree tree ("Anything");   // the root's name does not matter
    tree.setProperty ("masterGain", 9.0, nullptr);
    auto add = [&tree] (const char* type, juce::var index, double gain, int pitch)
    {
        juce::ValueTree child (type);
        // A void index leaves the property out altogether, which makes a child that names no stem.
        if (! index.isVoid())
            child.setProperty ("i", index, nullptr);
        child.setProperty ("gain", gain, nullptr);
        child.setProperty ("pitch", pitch, nullptr);
        tree.appendChild (child, nullptr);
    };
    // Stems run from 0 to 5, so 6 is the first index past the end and must be ignored.
    add ("Stem", 6, 0.1, 0);
    add ("Stem", {}, 0.2, 0);
    add ("Other", 1, 0.3, 0);
    add ("Stem", 2, 0.4, 40);
    add ("Stem", 2, 0.6, -5);    // a later child for the same stem wins
    add ("Stem", 3, 99.0, 0);
    add ("Stem", "4", 0.8, 0);   // as take.xml holds it: text
    add ("Stem", "nan", 0.7, 0); // a damaged index names no stem

    p.applyTakeStemSettings (tree);
    EXPECT_FLOAT_EQ (p.masterGain.load(), 2.0f);
    // Stem 1 was named only by a child of type "Other", so it keeps its default gain.
    EXPECT_FLOAT_EQ (p.stems[1].gain.load(), 1.0f);
    EXPECT_FLOAT_EQ (p.stems[2].gain.load(), 0.6f);
    EXPECT_EQ (p.stems[2].pitch.load(), -5);
    // Gains are limited as well: 99 ends at 1.5 for a stem, and 9 at 2 for the master.
    EXPECT_FLOAT_EQ (p.stems[3].gain.load(), 1.5f);
    EXPECT_FLOAT_EQ (p.stems[4].gain.load(), 0.8f);
    // A plain conversion of "nan" to an integer gives 0, which would hand stem 0 the gain 0.7. The
    // default shows that the text was refused as an index.
    EXPECT_FLOAT_EQ (p.stems[0].gain.load(), 1.0f);

    juce::ValueTree only ("Take");
    p.masterGain.store (0.9f);
    // A tree without masterGain must leave the value in place, not reset it to 1.
    p.applyTakeStemSettings (only);
    EXPECT_FLOAT_EQ (p.masterGain.load(), 0.9f);
}

TEST (TakeSaveRestore, AudioBeyondFullScaleComesBackUnclipped)
{
    TempHome home;
    juce::String id;
    juce::AudioBuffer<float> loud;
    {
        DravikAudioProcessor first;
        beginJob (first);
        // Peaks at 1.8, while the integer samples of a FLAC file end at full scale. Stored as it
        // is, the top of the wave would be cut off.
        auto instrumental = sine (220.0, 20000, 48000.0, 2, 1.8f, 0.5);
        first.handleInstrumentalReady (instrumental, {});
        auto stems = sixStems (20000);
        stems[0].applyGain (5.0f);   // peaks at 1.5
        first.handleGenerationComplete (stems);
        ASSERT_TRUE (first.takeJobs.waitUntilIdle (30000));
        id = first.getTakeId();
        loud.makeCopyOf (first.stems[0].source.get());
        // Makes sure that the stem was still too loud when it was saved; a source already brought
        // below 1 would let the test pass without testing anything.
        ASSERT_GT (loud.getMagnitude (0, loud.getNumSamples()), 1.2f);
    }

    auto xml = juce::parseXML (dvk::takes::getTakeXmlFile (id));
    ASSERT_NE (xml, nullptr);
    EXPECT_TRUE (xml->hasAttribute ("mixPeak"));
    // The peak is written only where audio passes full scale: stem 0 has one, stem 1 does not.
    EXPECT_TRUE (xml->getChildElement (0)->hasAttribute ("peak"));
    EXPECT_FALSE (xml->getChildElement (1)->hasAttribute ("peak"));

    DravikAudioProcessor second;
    ASSERT_TRUE (second.startTakeRestore (id));
    ASSERT_TRUE (waitForRestore (second));
    // Undoing the scaling enlarges the rounding error by the same factor, here the peak of 1.5, so
    // the tolerance grows with it.
    EXPECT_LE (maxDifference (loud, second.stems[0].source), flacTolerance * 1.6f + 3.0e-7f);   // and float rounding of the scaling
    EXPECT_NEAR (second.fullMix.getMagnitude (0, second.fullMix.getNumSamples()), 1.8f, 1.0e-3f);
}

TEST (TakeSaveRestore, AReopenedTakeShowsWhatItShowedBefore)
{
    TempHome home;
    DravikAudioProcessor first;
    // Set before the job begins, because the take keeps the tempo and key its generation started
    // with.
    first.editSpec()->bpm = 97;
    first.editSpec()->root = 10;    // A#
    first.editSpec()->scale = 4;    // Major
    beginJob (first);
    auto instrumental = sine (220.0, 30000, 48000.0, 2, 0.3f, 0.5);
    first.handleInstrumentalReady (instrumental, { 63, 41 });   // what the backend reported

    // Stem 2 comes back silent, stem 4 as a whisper below the content threshold.
    auto stems = sixStems (30000);
    stems[2].clear();
    stems[4].applyGain (0.001f);
    first.handleGenerationComplete (stems);
    ASSERT_TRUE (first.takeJobs.waitUntilIdle (30000));

    // Edits of the Build page after the take leave its tempo and key alone.
    first.editSpec()->bpm = 140;
    first.editSpec()->root = 2;
    const auto id = first.getTakeId();
    const auto exportName = first.makeExportFileName ("Instrumental");
    // The key is part of the file name: root 10 with scale 4 gives "Asmaj", where the sharp is
    // written as "s" instead of "#".
    EXPECT_EQ (exportName, "ZOLVA-Instrumental-97bpm-Asmaj");

    // An old take left in the store since, as pruning sees it.
    const auto takeXml = dvk::takes::getTakeXmlFile (id);
    ASSERT_TRUE (takeXml.setLastModificationTime (juce::Time::getCurrentTime() - juce::RelativeTime::days (30)));

    DravikAudioProcessor second;
    ASSERT_TRUE (second.startTakeRestore (id));
    ASSERT_TRUE (waitForRestore (second));
    ASSERT_EQ (second.getStatusText(), "Your last take is back.");

    // Restoring renews the file's time. Otherwise a take still in use would keep counting as 30
    // days old when the store is pruned.
    EXPECT_GT (takeXml.getLastModificationTime(), juce::Time::getCurrentTime() - juce::RelativeTime::minutes (5));

    for (int i = 0; i < 6; ++i)
        EXPECT_EQ (second.stems[(size_t) i].hasContent.load(), first.stems[(size_t) i].hasContent.load()) << i;
    EXPECT_FALSE (second.stems[2].hasContent.load());
    EXPECT_FALSE (second.stems[4].hasContent.load());

    // These are the two reported values, 63 and 41, which the specification does not hold, so they
    // can only come from the saved take.
    EXPECT_EQ (second.getProducerAnalysis().swing, 63);
    EXPECT_EQ (second.getProducerAnalysis().energy, 41);
    EXPECT_EQ (second.getProducerAnalysis().swing, first.getProducerAnalysis().swing);
    EXPECT_EQ (second.getProducerAnalysis().energy, first.getProducerAnalysis().energy);

    // The restored take names its files and sets its grid by its own tempo and key,
    // whatever the specification says now.
    EXPECT_EQ (second.getTakeTempoAndKey().bpm, 97);
    EXPECT_EQ (second.makeExportFileName ("Instrumental"), exportName);

    // A stem marked empty in take.xml stays empty although its file holds audio; a take
    // saved without tempo and key follows the specification.
    auto xml = juce::parseXML (takeXml);
    ASSERT_NE (xml, nullptr);
    // Child 1 belongs to stem 1, which was saved with audible audio, so only this mark can make it
    // come back empty.
    xml->getChildElement (1)->setAttribute ("hasContent", 0);
    for (auto* name : { "bpm", "root", "scale" })
        xml->removeAttribute (name);
    ASSERT_TRUE (takeXml.replaceWithText (xml->toString()));

    DravikAudioProcessor third;
    // Differs from the 97 of the saved take, so the tempo read at the end shows where it came
    // from.
    third.editSpec()->bpm = 123;
    ASSERT_TRUE (third.startTakeRestore (id));
    ASSERT_TRUE (waitForRestore (third));
    EXPECT_FALSE (third.stems[1].hasContent.load());
    EXPECT_TRUE (third.stems[0].hasContent.load());
    EXPECT_EQ (third.getTakeTempoAndKey().bpm, 123);
}

TEST (TakeSaveRestore, ARestoreRunsWhileTheHostPreparesAgain)
{
    // Hosts call prepareToPlay from their own threads: the restore job reads the rate
    // while it changes, and the take ends at one of the rates it was given.
    TempHome home;
    const auto id = writeTake (sine (440.0, 24000, 48000.0, 2, 0.3f, 0.5), 48000.0);

    DravikAudioProcessor p;
    p.prepareToPlay (48000.0, 512);
    std::atomic<bool> stop { false };
    std::thread host ([&]
    {
        // The count ends the loop even if stop is set late, and the changing rates make it likely
        // that one changes while the restore is reading it.
        for (int i = 0; ! stop.load() && i < 2000; ++i)
            p.prepareToPlay (i % 2 == 0 ? 44100.0 : 48000.0, 512);
    });

    ASSERT_TRUE (p.startTakeRestore (id));
    // Kept in a variable so that the thread is joined before the result is asserted: a failing
    // ASSERT returns at once, and destroying a thread that was not joined ends the whole program.
    const bool restored = waitForRestore (p);
    stop.store (true);
    host.join();
    ASSERT_TRUE (restored);
    // A second wait, for jobs that were queued while the thread was still calling prepareToPlay.
    ASSERT_TRUE (p.takeJobs.waitUntilIdle (30000));

    EXPECT_EQ (p.getStatusText(), "Your last take is back.");
    // Which rate wins depends on where the thread stopped, so both are accepted, but nothing in
    // between.
    const double rate = p.takeAudioRate.load();
    EXPECT_TRUE (rate == 44100.0 || rate == 48000.0) << rate;
}
