// Sample mode through the processor: the chop job, the pack's waveforms, auditions and
// drag-out files, and the pack written as a folder of WAV files.
#include "../../engine/analysis/SynthSignals.h"
#include "support/AudioFiles.h"
#include "support/TakeInstall.h"
#include "engine/pack/DrumHitAnalysis.h"
#include "engine/pack/LoopChopper.h"
#include "processor/DravikAudioProcessor.h"
#include "platform/Paths.h"
#include "support/SmallDisk.h"
#include "support/TempHome.h"
#include "support/Waits.h"

#include <juce_audio_formats/juce_audio_formats.h>
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <set>

using dvk::test::TempFolder;
using dvk::test::TempHome;
using namespace dvk::test::signals;
using dvk::test::installTake;

namespace
{
    constexpr double rate = 48000.0;
    // Samples in a bar: 4 beats x 0.5 s x 48000 = 96000.
    constexpr int bar = 96000;   // 120 BPM at 48 kHz

    /** Eight bars of a rock beat after half a second, a bass riff, silent other stems. */
    std::array<juce::AudioBuffer<float>, 6> makeBeatTake()
    {
        std::array<juce::AudioBuffer<float>, 6> stems;
        const int lead = 24000;
        // Half a second of lead, eight bars and half a bar of tail: 24000 + 768000 + 48000 =
        // 840000 samples. The lead means the first downbeat is not at sample 0, so bar positions
        // have to be found rather than assumed.
        const int length = lead + 8 * bar + bar / 2;
        stems[0] = drumStem (rockBeat (8, 120.0, lead / rate), length / rate, rate, 2);

        stems[1] = makeBuffer (2, length);
        const int beat = bar / 4;
        const int pitches[] = { 36, 36, 43, 41 };
        // One note a beat, 22000 samples long in a beat of 24000, so a short gap separates it from
        // the next. The loop runs on through the tail: 34 notes, the last ending at sample 838000,
        // still inside the buffer.
        for (int k = 0; lead + k * beat < length; ++k)
            addHarmonicTone (stems[1].getWritePointer (0), length, lead + k * beat, beat - 2000,
                             midiToHz (pitches[k % 4]), rate, 0.4f);
        // The tones went into the first channel only; this makes the stem the same on both sides.
        copyToAllChannels (stems[1]);

        for (int s = 2; s < 6; ++s)
            stems[(size_t) s] = makeBuffer (2, length);
        return stems;
    }

    /** A stem of n samples whose value at i is (i + 1) / 1000, on every channel. */
    juce::AudioBuffer<float> ramp (int n, int channels = 2)
    {
        // A sample's value gives away its position, so a wrong offset shows up as a wrong value.
        // Index 999 reaches 1.0, and longer ramps go past full scale; the tests that use those do
        // not compare their sample values.
        juce::AudioBuffer<float> b (channels, n);
        for (int c = 0; c < channels; ++c)
            for (int i = 0; i < n; ++i)
                b.setSample (c, i, (float) (i + 1) / 1000.0f);
        return b;
    }

    /** A one-bar ramp as a WAV file in the folder, to import over a stem. */
    juce::File writeRiff (const TempFolder& folder)
    {
        const auto wav = folder.getChildFile ("riff.wav");
        // EXPECT and not ASSERT: a fatal assertion returns without a value, which does not compile
        // in a function that returns a file.
        EXPECT_TRUE (dvk::test::writeAudioFile (wav, ramp (bar), rate));
        return wav;
    }

    /** A pack made by hand, ready as a chop of the installed audio leaves it. */
    void setReadyPack (DravikAudioProcessor& p, const dvk::SamplePack& pack)
    {
        {
            // The pack and the version of the audio it belongs to are written under one lock, so a
            // reader holding the lock never sees one without the other. The flag is raised after
            // both. Install the take before calling this: the version is read here, and a later
            // install would leave the pack out of step with the audio.
            const juce::ScopedLock sl (p.statusLock);
            p.samplePack = pack;
            p.samplePackSources = p.takeAudio.getSourceVersion();
        }
        p.packReady.store (true);
    }

    bool waitForChop (DravikAudioProcessor& p, int timeoutMs = 60000)
    {
        // Polls the running flag and gives up after the timeout. With no chop marked as running it
        // returns true at once, so it says that nothing is running, not that a pack was made;
        // callers check packReady for that.
        const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;
        while (p.chopRunning.load())
        {
            if (juce::Time::getMillisecondCounter() > end)
                return false;
            juce::Thread::sleep (5);
        }
        return true;
    }

    // What a test needs to know of a WAV file. When the file cannot be opened as WAV, ok stays
    // false and the other fields keep their zeros, so check ok before the rest.
    struct WavInfo
    {
        bool ok = false;
        double rate = 0.0;
        int bits = 0, channels = 0;
        juce::int64 length = 0;
        juce::AudioBuffer<float> audio;
    };

    WavInfo readWav (const juce::File& file)
    {
        WavInfo info;
        juce::WavAudioFormat wav;
        // The stream is released to the format, which passes it on to the reader; the true
        // argument has it deleted if no reader can be made.
        std::unique_ptr<juce::AudioFormatReader> reader (wav.createReaderFor (file.createInputStream().release(), true));
        if (reader == nullptr)
            return info;
        info.ok = true;
        info.rate = reader->sampleRate;
        info.bits = (int) reader->bitsPerSample;
        info.channels = (int) reader->numChannels;
        info.length = reader->lengthInSamples;
        info.audio.setSize ((int) reader->numChannels, (int) reader->lengthInSamples);
        reader->read (&info.audio, 0, (int) reader->lengthInSamples, 0, true, true);
        return info;
    }

    juce::StringArray namesIn (const juce::File& folder)
    {
        juce::StringArray names;
        // Direct children only, files and folders alike. The order of a directory listing is not
        // defined, so the names are sorted, with case counting, before they are compared with a
        // list sorted the same way.
        for (const auto& f : folder.findChildFiles (juce::File::findFilesAndDirectories, false))
            names.add (f.getFileName());
        names.sort (false);
        return names;
    }
}

//==============================================================================
TEST (SampleChop, NeedsATakeAndQueuesOneJobAtATime)
{
    TempHome home;
    DravikAudioProcessor p;

    // Without a take the call does nothing: no job is queued and the running flag stays down.
    p.startSampleChop();
    EXPECT_FALSE (p.chopRunning.load());
    EXPECT_EQ (p.pool.getNumJobs(), 0);

    installTake (p, makeBeatTake());
    // Raised by hand so that the check below can see the start lower it.
    p.packReady.store (true);
    p.startSampleChop();
    p.startSampleChop();
    // At most one, not exactly one: the job may already have left the pool by the time it is
    // counted.
    EXPECT_LE (p.pool.getNumJobs(), 1);
    EXPECT_FALSE (p.packReady.load());   // off while the chop runs

    ASSERT_TRUE (waitForChop (p));
    EXPECT_TRUE (p.packReady.load());
}

TEST (SampleChop, UsesTheTempoAndRateOfTheMomentItStarted)
{
    TempHome home;
    DravikAudioProcessor p;
    p.spec.bpm = 120;
    installTake (p, makeBeatTake());

    p.startSampleChop();
    // Tempo and rate change while the job may still be running. Had it read these fields late, a
    // bar would be 4 x 60 / 90 x 44100 = 117600 samples instead of 96000.
    p.spec.bpm = 90;
    p.sampleRate = 44100.0;
    ASSERT_TRUE (waitForChop (p));

    const auto pack = p.getSamplePack();
    ASSERT_TRUE (pack.valid);
    EXPECT_EQ (pack.bpm, 120);
    EXPECT_DOUBLE_EQ (pack.barLength, (double) bar);
    EXPECT_FALSE (pack.loops.empty());
    EXPECT_FALSE (pack.oneShots.empty());
    // The other four stems are silent, and silence yields no loops.
    for (const auto& loop : pack.loops)
        EXPECT_TRUE (loop.stem == 0 || loop.stem == 1) << loop.stem;
}

TEST (SampleChop, SilentStemsGiveNoPackAndNoFolder)
{
    TempHome home;
    TempFolder out;
    DravikAudioProcessor p;
    std::array<juce::AudioBuffer<float>, 6> silent;
    for (auto& b : silent)
        b = makeBuffer (2, 4 * bar);
    installTake (p, std::move (silent));

    p.startSampleChop();
    ASSERT_TRUE (waitForChop (p));
    EXPECT_FALSE (p.packReady.load());
    EXPECT_FALSE (p.getSamplePack().valid);

    // With no valid pack the export counts zero files and does not create the pack's folder
    // either.
    EXPECT_EQ (p.exportSamplePack (out.getFolder()), 0);
    EXPECT_EQ (out.getFolder().getNumberOfChildFiles (juce::File::findFilesAndDirectories), 0);
}

TEST (SampleChop, APackOfAReplacedTakeIsDropped)
{
    TempHome home;
    DravikAudioProcessor p;
    installTake (p, makeBeatTake(), "20260101-120000-00002");

    // The job of a chop started for another take (or before the take went away).
    p.chopRunning.store (true);
    // The job is run on this thread, so its result is there when the call returns. The running
    // flag was raised by hand because startSampleChop was not used; the job has to lower it even
    // when it throws its pack away, or a later wait for the chop would last until its timeout.
    p.runSampleChopJob (120, rate, "20260101-120000-00001");
    EXPECT_FALSE (p.chopRunning.load());
    EXPECT_FALSE (p.packReady.load());
    EXPECT_FALSE (p.getSamplePack().valid);

    // The id matches this time, but there is no take, which is enough to drop the pack. The last
    // run has both the matching id and the take, and its pack is kept.
    p.hasTake.store (false);
    p.runSampleChopJob (120, rate, "20260101-120000-00002");
    EXPECT_FALSE (p.packReady.load());

    p.hasTake.store (true);
    p.runSampleChopJob (120, rate, "20260101-120000-00002");
    EXPECT_TRUE (p.packReady.load());
    EXPECT_TRUE (p.getSamplePack().valid);
}

TEST (SampleChop, APackGoesWithItsTakeOrWhenAStemsAudioChanges)
{
    TempHome home;
    TempFolder files;
    const auto wav = files.getChildFile ("riff.wav");
    ASSERT_TRUE (dvk::test::writeAudioFile (wav, ramp (2 * bar), rate));

    struct Case
    {
        const char* name;
        std::function<void (DravikAudioProcessor&)> change;
        bool audioChanged;   // the pack no longer matches the installed audio
    };

    const auto imported = [&wav] (DravikAudioProcessor& p) { EXPECT_TRUE (p.importStemFile (1, wav)); };
    const auto regenerated = [] (DravikAudioProcessor& p) {
        auto audio = ramp (bar);
        // Marks stem 1 as the one being regenerated before its result is handed in, since no
        // regeneration was started here.
        p.regeneratingStem.store (1);
        p.handleStemRegenerated (1, audio);
    };
    const auto newInstrumental = [] (DravikAudioProcessor& p) {
        auto mix = ramp (4 * bar);
        p.handleInstrumentalReady (mix, { 50, 50 });
    };
    const auto cancelled = [] (DravikAudioProcessor& p) {
        p.generationStage.store (2);
        p.cancelGeneration();
    };

    // Each change must take the ready flag down. The last two leave the installed audio as it was,
    // so the pack would still match it; for those the test stops at the flag.
    const Case cases[] {
        { "a stem imported", imported, true },
        { "a stem regenerated", regenerated, true },
        { "a new instrumental", newInstrumental, true },
        { "a new project", [] (DravikAudioProcessor& p) { p.resetProject(); }, true },
        { "a new song begins", [] (DravikAudioProcessor& p) { p.stopTakeForNewJob(); }, false },
        { "a generation cancelled", cancelled, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        TempFolder out;
        // A new processor and output folder for each case, so a change made by one cannot hide a
        // failure in the next.
        DravikAudioProcessor p;
        p.sampleRate = rate;
        installTake (p, makeBeatTake());
        p.runSampleChopJob (120, rate, p.getTakeId());
        ASSERT_TRUE (p.packReady.load());

        c.change (p);
        EXPECT_FALSE (p.packReady.load());

        // Even a flag raised again by mistake cuts nothing from audio the pack was not
        // found in.
        if (c.audioChanged)
        {
            // With the flag forced up, what stops the export is that the audio the pack was found
            // in is no longer the audio installed.
            p.packReady.store (true);
            EXPECT_EQ (p.exportSamplePack (out.getFolder()), 0);
            EXPECT_EQ (out.getFolder().getNumberOfChildFiles (juce::File::findFilesAndDirectories), 0);
        }
    }
}

TEST (SampleChop, AStemImportedWhileTheChopRunsLeavesOnlyAPackOfTheNewAudio)
{
    TempHome home;
    TempFolder files;
    const auto wav = writeRiff (files);

    // However the import and the chop interleave, a pack shown ready is one of the audio
    // now installed: the export cuts it.
    for (int round = 0; round < 4; ++round)
    {
        TempFolder out;
        DravikAudioProcessor p;
        p.sampleRate = rate;
        installTake (p, makeBeatTake());
        p.startSampleChop();
        // Called straight after the start, so the import may land before, during or after the
        // chop's work. Several rounds give the two threads a chance to meet in different orders.
        EXPECT_TRUE (p.importStemFile (0, wav));
        ASSERT_TRUE (waitForChop (p));
        // Both outcomes are accepted, a ready pack that exports or no pack and no files. What
        // fails is a mismatch: a ready pack that writes nothing, or files written from a pack not
        // shown as ready.
        EXPECT_EQ (p.packReady.load(), p.exportSamplePack (out.getFolder()) > 0) << round;
    }
}

//==============================================================================
TEST (SamplePackExport, WritesLoopsAndOneShotsAs24BitWavsAndReplacesThemOnASecondExport)
{
    TempHome home;
    TempFolder out;
    DravikAudioProcessor p;
    // Deliberately not the tempo given to the chop below. Folder and file names follow the
    // processor's current setting, 145, while the slices were cut at 120.
    p.spec.bpm = 145;
    p.spec.root = 5;   // F
    p.spec.scale = 1;  // Phrygian
    installTake (p, makeBeatTake());

    p.runSampleChopJob (120, rate, p.getTakeId());
    const auto pack = p.getSamplePack();
    ASSERT_TRUE (p.packReady.load());
    ASSERT_FALSE (pack.loops.empty());
    ASSERT_FALSE (pack.oneShots.empty());

    const int written = p.exportSamplePack (out.getFolder());
    // One file per slice, and the return value counts them.
    EXPECT_EQ (written, (int) (pack.loops.size() + pack.oneShots.size()));

    const auto packFolder = out.getChildFile ("ZOLVA-Pack-145bpm-Fphr");
    ASSERT_TRUE (packFolder.isDirectory());
    EXPECT_EQ (namesIn (packFolder), juce::StringArray ({ "Loops", "One-Shots" }));

    juce::StringArray expectedLoops, expectedShots;
    for (const auto& loop : pack.loops)
    {
        const auto name = "ZOLVA-" + dvk::pack::makeLoopName (loop) + "-145bpm-Fphr.wav";
        expectedLoops.add (name);

        const auto wav = readWav (packFolder.getChildFile ("Loops").getChildFile (name));
        ASSERT_TRUE (wav.ok) << name;
        EXPECT_EQ (wav.bits, 24);
        EXPECT_EQ (wav.rate, rate);
        EXPECT_EQ (wav.channels, 2);
        // The fades shape the audio inside the slice; they do not lengthen or shorten it.
        EXPECT_EQ (wav.length, (juce::int64) loop.length);
        EXPECT_EQ (wav.audio.getSample (0, 0), 0.0f);   // faded in
    }

    // A counter for each drum class, used and then raised, so the first hit of a class passes 0 to
    // the name. The hits must be walked in the pack's order, or the numbers would not match those
    // of the export.
    std::array<int, 11> perClass {};
    for (const auto& hit : pack.oneShots)
    {
        const auto name = "ZOLVA-" + dvk::pack::makeOneShotName (hit, perClass[(size_t) hit.drumClass]++) + "-145bpm-Fphr.wav";
        expectedShots.add (name);
        const auto wav = readWav (packFolder.getChildFile ("One-Shots").getChildFile (name));
        ASSERT_TRUE (wav.ok) << name;
        EXPECT_EQ (wav.bits, 24);
        EXPECT_EQ (wav.length, (juce::int64) hit.length);
    }
    expectedLoops.sort (false);
    expectedShots.sort (false);
    EXPECT_EQ (namesIn (packFolder.getChildFile ("Loops")), expectedLoops);
    EXPECT_EQ (namesIn (packFolder.getChildFile ("One-Shots")), expectedShots);

    // A second export replaces the files: no numbered copies appear.
    EXPECT_EQ (p.exportSamplePack (out.getFolder()), written);
    EXPECT_EQ (namesIn (out.getFolder()), juce::StringArray ({ "ZOLVA-Pack-145bpm-Fphr" }));
    EXPECT_EQ (namesIn (packFolder.getChildFile ("Loops")), expectedLoops);
    EXPECT_EQ (namesIn (packFolder.getChildFile ("One-Shots")), expectedShots);
}

TEST (SamplePackExport, OneShotsAreNumberedPerDrumClass)
{
    TempHome home;
    TempFolder out;
    DravikAudioProcessor p;
    p.spec.bpm = 120;
    p.spec.scale = 8;   // Custom: no key part
    // Stem 0 is long enough for the slices below, which end at sample 2200 at the latest. Stems 2
    // to 5 are empty.
    installTake (p, { ramp (4000), ramp (10), {}, {}, {}, {} });

    dvk::SamplePack pack;
    // Stem, start, length and drum class come first in each hit. Two kicks and a snare lie in stem
    // 0; the second snare points at an empty stem.
    pack.oneShots = { { 0, 0, 200, dvk::pack::kick, 0.9f, 0.5f },
                      { 0, 1000, 300, dvk::pack::kick, 0.8f, 0.5f },
                      { 0, 2000, 200, dvk::pack::snare, 0.8f, 0.5f },
                      { 2, 0, 200, dvk::pack::snare, 0.8f, 0.5f } };       // a stem without audio: nothing to write
    pack.valid = true;
    setReadyPack (p, pack);

    // Three of the four hits are written: the one without audio is skipped and does not fail the
    // export. The snare is numbered 01 although it comes third, because numbering restarts for
    // each class.
    EXPECT_EQ (p.exportSamplePack (out.getFolder()), 3);
    EXPECT_EQ (namesIn (out.getChildFile ("ZOLVA-Pack-120bpm").getChildFile ("One-Shots")),
               juce::StringArray ({ "ZOLVA-Kick-01-120bpm.wav", "ZOLVA-Kick-02-120bpm.wav", "ZOLVA-Snare-01-120bpm.wav" }));
}

TEST (SamplePackExport, OnThePoolWhileAStemIsImportedItWritesThePacksOwnAudioOrNothing)
{
    TempHome home;
    TempFolder files;
    const auto wav = writeRiff (files);

    // However the import and the export interleave, the export writes every slice, cut
    // from the audio the pack was found in, or nothing at all.
    for (int round = 0; round < 4; ++round)
    {
        SCOPED_TRACE (round);
        TempFolder out;
        DravikAudioProcessor p;
        p.sampleRate = rate;
        // Kept by the test so that the expected slices can be cut from the audio the pack was
        // found in, whatever is installed in the processor by then.
        const auto take = makeBeatTake();
        installTake (p, take);
        p.runSampleChopJob (120, rate, p.getTakeId());
        const auto pack = p.getSamplePack();
        ASSERT_TRUE (p.packReady.load());

        // Starts at -1 so that an export that never ran cannot pass for one that wrote nothing.
        int written = -1;
        bool ended = false;
        const auto write = [&] {
            written = p.exportSamplePack (out.getFolder());
            return written > 0;
        };
        p.exportOnPool (write, [&] (bool) { ended = true; });
        EXPECT_TRUE (p.importStemFile (0, wav));
        // The wait pumps messages while it polls, so a completion callback posted to the message
        // thread can arrive. The captured locals are used by the export and its callback, so the
        // round must not go on before it has ended.
        ASSERT_TRUE (dvk::test::pumpUntil ([&] { return ended; }, 60000));

        // The import won: the pack no longer matched the audio, and not even a folder was made.
        if (written == 0)
        {
            EXPECT_EQ (out.getFolder().getNumberOfChildFiles (juce::File::findFilesAndDirectories), 0);
            continue;
        }

        EXPECT_EQ (written, (int) (pack.loops.size() + pack.oneShots.size()));
        const auto loops = out.getChildFile (p.makeExportFileName ("Pack")).getChildFile ("Loops");
        for (const auto& loop : pack.loops)
        {
            const auto expected = dvk::pack::extractLoop (take[(size_t) loop.stem], loop, rate);
            const auto file = readWav (loops.getChildFile (p.makeExportFileName (dvk::pack::makeLoopName (loop)) + ".wav"));
            ASSERT_TRUE (file.ok);
            ASSERT_EQ (file.audio.getNumSamples(), expected.getNumSamples());
            // Every 97th sample is compared. A 24-bit step is about 1.2e-7, so the tolerance
            // leaves room for rounding but not for audio from the imported file.
            for (int i = 0; i < expected.getNumSamples(); i += 97)
                ASSERT_NEAR (file.audio.getSample (0, i), expected.getSample (0, i), 1.0e-5f) << i;
        }
    }
}

TEST (SamplePackExport, ADiskThatFillsUpCountsOnlyTheFilesWrittenWhole)
{
    TempHome home;
    TempFolder folder;
    dvk::test::SmallDisk disk (folder.getChildFile ("disk"));
    if (! disk.mounted)
        GTEST_SKIP() << "A small filesystem cannot be mounted here (" << disk.reason << "); this needs root.";

    DravikAudioProcessor p;
    p.spec.bpm = 120;
    p.spec.scale = 8;
    installTake (p, { ramp (40000), {}, {}, {}, {}, {} });

    // Three one-shots of 6 kB each (two pages) on a disk with five pages left.
    dvk::SamplePack pack;
    // Starts at 0, 10000 and 20000, all inside the 40000 samples of the stem. The audio of each is
    // 1000 samples x 2 channels x 3 bytes = 6000 bytes, and the WAV header comes on top.
    for (int i = 0; i < 3; ++i)
        pack.oneShots.push_back ({ 0, 10000 * i, 1000, dvk::pack::kick, 0.9f, 0.5f });
    pack.valid = true;
    setReadyPack (p, pack);

    const auto target = disk.where.getChildFile ("out");
    // Made before the disk is filled, while there is still room for a directory.
    ASSERT_TRUE (target.createDirectory());
    disk.fill();
    disk.leaveRoom (5 * 4096);

    const int written = p.exportSamplePack (target);
    const auto shots = target.getChildFile ("ZOLVA-Pack-120bpm").getChildFile ("One-Shots");
    // Hidden files are included in this listing, so a part-file left behind would be found and
    // would upset the count.
    const auto found = shots.findChildFiles (juce::File::findFiles, false, "*", juce::File::FollowSymlinks::no);

    // What is counted is what is there, whole; the rest left nothing behind, not even a
    // hidden part-file.
    EXPECT_GE (written, 1);   // the disk had room for some
    // Two files of two pages take four of the five pages left, so a third cannot fit.
    EXPECT_LT (written, 3);
    EXPECT_EQ (written, found.size());
    for (const auto& f : found)
    {
        SCOPED_TRACE (f.getFileName().toStdString());
        EXPECT_FALSE (f.getFileName().startsWithChar ('.'));
        const auto wav = readWav (f);
        EXPECT_TRUE (wav.ok);
        EXPECT_EQ (wav.length, 1000);
    }

    disk.empty();
}

//==============================================================================
TEST (SamplePackSlices, DragFilesFadeAsTheirKindAsks)
{
    TempHome home;
    DravikAudioProcessor p;
    // A constant 0.5 makes the fades readable: a sample divided by 0.5 is the gain applied at that
    // point.
    auto flat = makeBuffer (2, 20000);
    for (int c = 0; c < 2; ++c)
        juce::FloatVectorOperations::fill (flat.getWritePointer (c), 0.5f, 20000);
    installTake (p, { flat, {}, {}, {}, {}, {} });

    // A loop: 3 ms (144 samples) in and out.
    const auto loopFile = p.renderLoopToTempFile ({ 0, 1000, 10000, 4, 3, 0.5f, 0.5f });
    ASSERT_TRUE (loopFile.existsAsFile());
    EXPECT_EQ (loopFile.getParentDirectory(), dvk::platform::getDragOutFolder());
    EXPECT_EQ (loopFile.getFileName(), p.makeExportFileName ("Drums-Loop-4bar-03") + ".wav");
    auto loop = readWav (loopFile);
    ASSERT_EQ (loop.length, 10000);
    EXPECT_EQ (loop.bits, 24);
    EXPECT_NEAR (loop.audio.getSample (0, 0), 0.0f, 1e-6f);
    EXPECT_LT (loop.audio.getSample (0, 100), 0.45f);
    EXPECT_NEAR (loop.audio.getSample (0, 144), 0.5f, 1e-4f);
    // The last sample before the fade-out: 10000 - 1 - 144 = 9855. It is read from the second
    // channel, so both channels are seen to be faded.
    EXPECT_NEAR (loop.audio.getSample (1, 9855), 0.5f, 1e-4f);
    EXPECT_LT (loop.audio.getSample (1, 9990), 0.1f);

    // A one-shot of 200 samples: no fade-in, a fade-out over its last 100 samples.
    const auto shotFile = p.renderOneShotToTempFile ({ 0, 5000, 200, dvk::pack::snare, 0.9f, 0.5f }, 1);
    ASSERT_TRUE (shotFile.existsAsFile());
    EXPECT_EQ (shotFile.getFileName(), p.makeExportFileName ("Snare-02") + ".wav");
    auto shot = readWav (shotFile);
    ASSERT_EQ (shot.length, 200);
    EXPECT_NEAR (shot.audio.getSample (0, 0), 0.5f, 1e-4f);
    // Index 99 is the last sample before the fade of 100. A straight fade would be at about 0.25
    // by index 150, under the 0.3 allowed.
    EXPECT_NEAR (shot.audio.getSample (0, 99), 0.5f, 1e-4f);
    EXPECT_LT (shot.audio.getSample (0, 150), 0.3f);
    EXPECT_LT (shot.audio.getSample (0, 199), 0.01f);

    // A stem without audio, or a stem index outside 0..5, gives no file.
    EXPECT_EQ (p.renderLoopToTempFile ({ 3, 0, 1000, 4, 1, 0.5f, 0.5f }), juce::File());
    EXPECT_EQ (p.renderOneShotToTempFile ({ 6, 0, 100, 0, 0.5f, 0.5f }, 0), juce::File());
}

TEST (SamplePackSlices, WaveformOfARange)
{
    TempHome home;
    DravikAudioProcessor p;
    auto stem = ramp (1000);
    // This peak lies inside the ten-sample range read below and doubles its scale, so a waveform
    // that looked at the first channel alone, or ignored the sign, would come out wrong.
    stem.setSample (1, 5, -2.0f);   // the loudest sample is on the second channel
    installTake (p, { stem, makeBuffer (2, 1000), {}, {}, {}, {} });

    // A waveform has 64 points whatever the range. With silence the peak is zero, and the points
    // stay zero instead of being divided by it.
    EXPECT_EQ (p.getStemWaveform (1, 0, 1000), std::vector<float> (64, 0.0f));   // silence
    EXPECT_TRUE (p.getStemWaveform (6, 0, 10).empty());
    EXPECT_TRUE (p.getStemWaveform (0, 0, 0).empty());
    EXPECT_EQ (p.getStemWaveform (2, 0, 10), std::vector<float> (64, 0.0f));      // no audio at all

    // Ten samples: their absolute values, scaled, then 54 zeros.
    const auto ten = p.getStemWaveform (0, 0, 10);
    ASSERT_EQ (ten.size(), 64u);
    // Scaled by the loudest sample in the range, 2.0: index 5 becomes 1.0, and index 0 becomes
    // 0.001 / 2 = 0.0005.
    for (int i = 0; i < 10; ++i)
        EXPECT_FLOAT_EQ (ten[(size_t) i], i == 5 ? 1.0f : (float) (i + 1) / 1000.0f / 2.0f) << i;
    for (int i = 10; i < 64; ++i)
        EXPECT_EQ (ten[(size_t) i], 0.0f);

    // 640 samples from 100: steps of ten, each the peak of its step.
    const auto steps = p.getStemWaveform (0, 100, 640);
    for (int i = 0; i < 64; ++i)
        EXPECT_NEAR (steps[(size_t) i], (float) (100 + 10 * i + 10) / 740.0f, 1e-6f);

    // A start beyond the end is moved to the last sample; a negative one to the first.
    const auto last = p.getStemWaveform (0, 5000, 100);
    EXPECT_FLOAT_EQ (last[0], 1.0f);
    EXPECT_EQ (last[1], 0.0f);
    // The start moves to 0 and the length stays at 10, so the result equals the first range.
    EXPECT_EQ (p.getStemWaveform (0, -50, 10), ten);

    EXPECT_EQ (p.getStemBuffer (6).getNumSamples(), 0);
    EXPECT_EQ (p.getStemBuffer (0).getNumSamples(), 1000);

    // The stem's audio is shared, never copied, and a handle keeps reading what it took
    // after a newer take is installed.
    const auto held = p.getStemBuffer (0);
    EXPECT_TRUE (held.sharesWith (p.getStemBuffer (0)));
    installTake (p, { makeBuffer (2, 200), {}, {}, {}, {}, {} });
    EXPECT_EQ (p.getStemBuffer (0).getNumSamples(), 200);
    EXPECT_EQ (held.getNumSamples(), 1000);
    EXPECT_FLOAT_EQ (held.getSample (1, 5), -2.0f);
}

TEST (SamplePackSlices, AuditionInstallsTheRangeWithShortFades)
{
    TempHome home;
    DravikAudioProcessor p;
    auto flat = makeBuffer (2, 48000);
    for (int c = 0; c < 2; ++c)
        juce::FloatVectorOperations::fill (flat.getWritePointer (c), 0.5f, 48000);
    installTake (p, { flat, {}, {}, {}, {}, {} });

    // A zero length, a stem index out of range and a stem without audio are refused in turn. The
    // position stays at -1, so no preview has been set going.
    p.auditionStemRange (0, 1000, 0);
    p.auditionStemRange (7, 1000, 100);
    p.auditionStemRange (2, 0, 100);
    EXPECT_EQ (p.previewPosition.load(), -1);

    // 10000 samples are asked for from 46000, but the stem ends at 48000.
    p.auditionStemRange (0, 46000, 10000);   // cut at the end: 2000 samples
    EXPECT_EQ (p.previewPosition.load(), 0);
    ASSERT_EQ (p.previewBuffer.getNumSamples(), 2000);
    EXPECT_EQ (p.previewBuffer.getNumChannels(), 2);
    EXPECT_NEAR (p.previewBuffer.getSample (0, 0), 0.0f, 1e-6f);
    EXPECT_NEAR (p.previewBuffer.getSample (1, 192), 0.5f, 1e-4f);   // 4 ms at 48 kHz
    // The middle of the range passes at full level: the fades touch the two ends only, and the
    // last sample is down near zero.
    EXPECT_NEAR (p.previewBuffer.getSample (1, 1000), 0.5f, 1e-6f);
    EXPECT_LT (p.previewBuffer.getSample (0, 1999), 0.01f);
}
