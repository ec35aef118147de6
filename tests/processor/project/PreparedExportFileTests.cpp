/*
 * Checks how export files are written away from the asking thread, above all the drag-out file
 * that is prepared ahead of a drag. PreparedRig ties a processor to a PreparedExportFile whose
 * write callback stops at a gate, so a test can act at a known point inside a write. Asking
 * isReady starts a write on the processor's pool, a stamp of the audio tells whether the result is
 * still current, and take hands the file over. The last two tests leave the rig aside and call the
 * processor's export methods directly, for completion callbacks and for unique names under
 * concurrency.
 */
#include <gtest/gtest.h>

#include "processor/DravikAudioProcessor.h"
#include "platform/Paths.h"
#include "processor/project/PreparedExportFile.h"
#include "support/TakeInstall.h"
#include "support/TempHome.h"
#include "support/Waits.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <atomic>
#include <optional>

using dvk::test::TempHome;

namespace
{
    // Stereo audio of one level, so the first sample of an exported file is enough to tell which
    // audio it was made from.
    juce::AudioBuffer<float> constant (float value, int samples = 4800)
    {
        juce::AudioBuffer<float> b (2, samples);
        for (int ch = 0; ch < 2; ++ch)
            juce::FloatVectorOperations::fill (b.getWritePointer (ch), value, samples);
        return b;
    }

    /** From 0.25 up to 0.5 over its length: a reversed render starts elsewhere. */
    juce::AudioBuffer<float> rising (int samples = 4800)
    {
        // Sample i is 0.25 + 0.25 * i / samples: with 4800 samples the first is 0.25 and the last
        // about 0.49995, so forward and reversed renders differ clearly at sample 0.
        juce::AudioBuffer<float> b (2, samples);
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < samples; ++i)
                b.setSample (ch, i, 0.25f + 0.25f * (float) i / (float) samples);
        return b;
    }

    // Returns -1 when the file can't be opened, isn't a readable WAV or holds no samples. The
    // tests export only levels of zero or above, so -1 can't be mistaken for audio.
    float firstSample (const juce::File& file)
    {
        auto in = file.createInputStream();
        if (in == nullptr)
            return -1.0f;
        juce::WavAudioFormat wav;
        // The reader takes over the stream, hence the release; the true argument also has the
        // stream deleted when no reader can be made.
        std::unique_ptr<juce::AudioFormatReader> reader (wav.createReaderFor (in.release(), true));
        if (reader == nullptr || reader->lengthInSamples < 1)
            return -1.0f;
        juce::AudioBuffer<float> audio ((int) reader->numChannels, 1);
        reader->read (&audio, 0, 1, 0, true, true);
        return audio.getSample (0, 0);
    }

    // Counts only files directly in the drag-out folder. TempHome is set up before the processor
    // in these tests, and the counts expect a folder with no WAV files from earlier runs.
    int dragOutWavs()
    {
        return dvk::platform::getDragOutFolder().getNumberOfChildFiles (juce::File::findFiles, "*.wav");
    }

    /** A processor with a separated take of two stems, and a drag-out file of stem 0 or of the
        instrumental whose writes wait for the gate while it is closed, counted and checked
        to run away from this thread. */
    struct PreparedRig
    {
        explicit PreparedRig (bool instrumental)
        {
            dvk::test::TakeContent take;
            take.stems[0] = rising();
            take.stems[1] = constant (0.125f);
            dvk::test::installTake (p, std::move (take));
            p.stemsReady.store (true);
            p.hasTake.store (true);

            // The stamp stands for the state of the audio behind the file. It has to match the
            // kind of export below: the instrumental also depends on mixer settings, a single stem
            // on its own audio.
            auto stamp = [this, instrumental] { return instrumental ? p.getInstrumentalExportStamp() : p.getStemAudioExportStamp (0); };
            file = std::make_unique<dvk::PreparedExportFile> (p.pool, stamp, [this, instrumental] {
                ++writes;
                // Once false this stays false, so one write on the test thread is remembered
                // whatever later writes do.
                offThisThread = offThisThread && juce::Thread::getCurrentThreadId() != testThread;
                // The wait is limited to 20 seconds, so a test that ends early can't block the
                // pool's thread for good.
                gate.wait (20000);
                return instrumental ? p.exportInstrumentalFile() : p.exportStemAudioFile (0);
            });
        }

        // The order matters. Opening the gate lets a waiting write go on, dropping the owner comes
        // next, and the pool is then drained while the processor and the counters used by the
        // callback still exist.
        ~PreparedRig()
        {
            gate.signal();
            file.reset();
            p.pool.removeAllJobs (false, 20000);
        }

        /** Asks until a write has ended, the gate open. */
        bool waitReady()
        {
            // Polling isReady is also what starts a write when none is under way, so this works
            // both for a running write and for a new one.
            gate.signal();
            return dvk::test::waitUntil ([this] { return file->isReady(); });
        }

        TempHome home;
        DravikAudioProcessor p;
        // Manual reset: once signalled the gate stays open for later writes until reset is called.
        // It starts closed, so the first write of a new rig waits.
        juce::WaitableEvent gate { true };
        std::atomic<int> writes { 0 };
        std::atomic<bool> offThisThread { true };
        const juce::Thread::ThreadID testThread = juce::Thread::getCurrentThreadId();
        std::unique_ptr<dvk::PreparedExportFile> file;
    };
}

TEST (PreparedExportFile, IsWrittenOffTheAskingThreadOnceAtATimeAndHandedOverOnce)
{
    PreparedRig r (false);

    EXPECT_FALSE (r.file->isReady());   // the write starts and waits
    // The counter rises before the callback waits at the gate, so a count of 1 means the write is
    // inside the callback and not merely queued.
    ASSERT_TRUE (dvk::test::waitUntil ([&] { return r.writes.load() == 1; }));
    for (int i = 0; i < 5; ++i)
        EXPECT_FALSE (r.file->isReady());   // presses meanwhile start no second write
    EXPECT_TRUE (r.file->isWriting());
    EXPECT_EQ (r.file->take(), juce::File());   // nothing to drag before it is written

    ASSERT_TRUE (r.waitReady());
    EXPECT_EQ (r.writes.load(), 1);
    EXPECT_TRUE (r.offThisThread.load());

    const auto first = r.file->take();
    ASSERT_TRUE (first.existsAsFile());
    EXPECT_TRUE (first.isAChildOf (dvk::platform::getDragOutFolder()));
    EXPECT_EQ (firstSample (first), 0.25f);
    EXPECT_EQ (r.file->take(), juce::File());   // handed over: the next drag gets its own

    // The first file was handed over, so this starts the second write; the gate is still open and
    // the write runs straight through.
    ASSERT_TRUE (r.waitReady());
    const auto second = r.file->take();
    EXPECT_EQ (r.writes.load(), 2);
    EXPECT_TRUE (first.existsAsFile());   // the drop target may still read the first
    EXPECT_NE (second, first);
    EXPECT_EQ (firstSample (second), 0.25f);
}

TEST (PreparedExportFile, AFileOfAudioThatChangedIsNeverOfferedAndGoes)
{
    struct Case
    {
        const char* name;
        bool instrumental;
        std::function<void (DravikAudioProcessor&)> change;
    };
    // The changes either replace the audio or alter only a setting that the stamp must cover. The
    // rate case leaves the samples alone, yet a file written for the old rate must not be offered.
    const Case cases[] = {
        { "the stem replaced", false, [] (DravikAudioProcessor& p) { dvk::test::installStem (p, 0, constant (0.5f)); } },
        { "the stem re-rendered", false, [] (DravikAudioProcessor& p) {
              p.stems[0].effectFlag (dvk::fx::reverse).store (true);
              p.renderStem (0); } },
        { "another take", false, [] (DravikAudioProcessor& p) {
              dvk::test::TakeContent take;
              take.stems[0] = constant (0.0625f);
              dvk::test::installTake (p, std::move (take)); } },
        { "the take cleared", false, [] (DravikAudioProcessor& p) { p.takeAudio.clear(); } },
        { "the rate changed", false, [] (DravikAudioProcessor& p) { p.sampleRate.store (44100.0); } },
        { "a stem muted", true, [] (DravikAudioProcessor& p) { p.stems[1].mute.store (true); } },
        { "a stem soloed", true, [] (DravikAudioProcessor& p) { p.stems[1].solo.store (true); } },
        { "a gain moved", true, [] (DravikAudioProcessor& p) { p.stems[0].gain.store (0.0f); } },
        { "a pan moved", true, [] (DravikAudioProcessor& p) { p.stems[0].pan.store (1.0f); p.stems[1].pan.store (1.0f); } },
        { "a stem re-rendered", true, [] (DravikAudioProcessor& p) {
              p.stems[0].effectFlag (dvk::fx::reverse).store (true);
              p.renderStem (0); } },
        { "a stem replaced", true, [] (DravikAudioProcessor& p) { dvk::test::installStem (p, 1, constant (0.0f)); } },
    };

    // The first sample of the audio as it is now: the stem's playback or the instrumental.
    const auto present = [] (DravikAudioProcessor& p, bool instrumental) {
        // The expected level is read back from the processor rather than written into the table,
        // so the cases need no knowledge of the mixing law. No value means there is no audio left,
        // as after clearing the take.
        juce::AudioBuffer<float> audio;
        if (instrumental)
            p.mixInstrumental (audio);
        else
            audio.makeCopyOf (p.takeAudio.getPlayback (0).get());
        return audio.getNumSamples() > 0 ? std::optional<float> (audio.getSample (0, 0)) : std::nullopt;
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);

        // Changed while the file was being written, and changed after it was written.
        for (const bool whileWriting : { true, false })
        {
            SCOPED_TRACE (whileWriting ? "while writing" : "after writing");
            PreparedRig r (c.instrumental);

            r.gate.reset();
            EXPECT_FALSE (r.file->isReady());
            ASSERT_TRUE (dvk::test::waitUntil ([&] { return r.writes.load() == 1; }));
            // The callback has been entered but is held before its export, so the change falls
            // between the start and the end of the write. The file must still be refused, which
            // requires comparing with the stamp from before the write.
            if (whileWriting)
                c.change (r.p);
            r.gate.signal();
            // Waits on isWriting and not on isReady, because asking isReady could start a second
            // write and upset the count checked below.
            ASSERT_TRUE (dvk::test::waitUntil ([&] { return ! r.file->isWriting(); }));
            if (! whileWriting)
                c.change (r.p);

            const auto now = present (r.p, c.instrumental);
            EXPECT_EQ (r.file->take(), juce::File());
            EXPECT_EQ (dragOutWavs(), 0);   // the old audio's file is gone

            // The next press writes the audio as it is now.
            ASSERT_TRUE (r.waitReady());
            const auto fresh = r.file->take();
            EXPECT_EQ (r.writes.load(), 2);
            // Being ready means only that a write has ended. With the take cleared the second
            // write produces no file, so waitReady succeeds and take still returns an empty File.
            if (! now.has_value())
            {
                EXPECT_EQ (fresh, juce::File());   // nothing left to write
                continue;
            }
            ASSERT_TRUE (fresh.existsAsFile());
            // The tolerance allows for rounding on the way through the WAV file and the mix.
            EXPECT_NEAR (firstSample (fresh), *now, 1.0e-5f);
        }
    }
}

TEST (PreparedExportFile, AFileNeverTakenGoesWithItsOwnerAlsoWhenItsWriteEndsLater)
{
    for (const bool writing : { true, false })
    {
        SCOPED_TRACE (writing ? "still writing" : "written");
        PreparedRig r (false);
        if (writing)
        {
            r.gate.reset();
            // Called only to start the write; its answer is of no interest here.
            r.file->isReady();
            ASSERT_TRUE (dvk::test::waitUntil ([&] { return r.writes.load() == 1; }));
        }
        else
        {
            ASSERT_TRUE (r.waitReady());
            ASSERT_EQ (dragOutWavs(), 1);
        }

        // The owner goes before the gate opens, so in the writing case the export finishes with
        // nobody left to take its file. Its job must then remove the file itself.
        r.file.reset();
        r.gate.signal();
        // An empty pool shows that the job has ended with its clean-up; counting files earlier
        // could miss one that is still to be written.
        ASSERT_TRUE (dvk::test::waitUntil ([&] { return r.p.pool.getNumJobs() == 0; }));
        EXPECT_EQ (dragOutWavs(), 0);
    }
}

TEST (PreparedExportFile, ExportsOnThePoolTellTheMessageThreadHowTheyEnded)
{
    TempHome home;
    DravikAudioProcessor p;
    dvk::test::installStem (p, 0, constant (0.25f));
    const auto folder = home.getHome().getChildFile ("Exports");
    folder.createDirectory();

    struct Case
    {
        int stem;
        bool written;
    };
    // Stem 0 was given audio and stem 3 was not, so the second export fails. The callback must
    // come in both cases, with false and no file for the failure.
    for (const auto& c : { Case { 0, true }, Case { 3, false } })
    {
        SCOPED_TRACE (c.stem);
        const auto target = folder.getChildFile ("stem" + juce::String (c.stem) + ".wav");
        std::atomic<bool> workedOffThisThread { false };
        int ends = 0;
        // Starts as the opposite of the expected result, so a callback that never passes its
        // result on fails the test.
        bool written = ! c.written;
        bool endedOnMessageThread = false;

        const auto testThread = juce::Thread::getCurrentThreadId();
        p.exportOnPool ([&, stem = c.stem] {
                            workedOffThisThread = juce::Thread::getCurrentThreadId() != testThread;
                            return p.exportStemAudioTo (target, stem); },
                        [&] (bool ok) {
                            ++ends;
                            written = ok;
                            endedOnMessageThread = juce::MessageManager::getInstance()->isThisTheMessageThread();
                        });

        ASSERT_TRUE (dvk::test::pumpUntil ([&] { return ends > 0; }, 30000));
        // Keeps the message loop running a little longer, so that a second, unwanted callback
        // would be counted.
        dvk::test::pumpFor (20);
        EXPECT_EQ (ends, 1);
        EXPECT_EQ (written, c.written);
        EXPECT_TRUE (workedOffThisThread.load());
        EXPECT_TRUE (endedOnMessageThread);
        EXPECT_EQ (target.existsAsFile(), c.written);
    }
}

TEST (PreparedExportFile, ExportsOnSeveralThreadsAtOnceNeverShareAName)
{
    TempHome home;
    DravikAudioProcessor p;
    // Ten times the usual length makes each write last longer, and so makes overlapping writes
    // more likely.
    dvk::test::installStem (p, 0, constant (0.25f, 48000));

    constexpr int writers = 4;
    std::array<juce::File, writers> files;
    {
        juce::ThreadPool writersPool (writers);
        juce::WaitableEvent start (true);
        std::atomic<int> waiting { 0 }, written { 0 };
        // The index is captured by value and each job fills only its own element, so the array
        // needs no lock.
        for (size_t i = 0; i < files.size(); ++i)
            writersPool.addJob ([&, i] {
                ++waiting;
                start.wait (20000);
                files[i] = p.exportStemAudioFile (0);
                ++written;
            });
        // The writers are released only once they have all arrived, so they look for a free name
        // at nearly the same moment.
        ASSERT_TRUE (dvk::test::waitUntil ([&] { return waiting.load() == writers; }));
        start.signal();
        ASSERT_TRUE (dvk::test::waitUntil ([&] { return written.load() == writers; }));
    }

    // A repeated name is not added, so the list reaches 4 entries only if the 4 names differ.
    // Equal sizes and first samples further show that no writer spoiled another's file.
    juce::StringArray names;
    for (auto& f : files)
    {
        names.addIfNotAlreadyThere (f.getFileName());
        EXPECT_EQ (firstSample (f), 0.25f);
        EXPECT_EQ (f.getSize(), files[0].getSize());
    }
    EXPECT_EQ (names.size(), writers);
    EXPECT_EQ (dragOutWavs(), writers);
}
