// Loading and unloading a stem's instrument on the message thread while another thread
// renders blocks through it, as the audio thread does, and while a host saves the state
// from a thread of its own. Also run under ThreadSanitizer (scripts/tsan.sh).
#include "HostingFixture.h"
#include "support/AudioFiles.h"
#include "support/Signals.h"
#include "support/TempHome.h"
#include "support/Waits.h"

#include <thread>

using dvk::test::TempHome;
using dvk::test::pumpFor;
using dvk::test::pumpUntil;
using namespace dvk::test::hosting;

namespace
{
    /** Plays stem 2's hosted instrument block by block on a thread of its own, with the
        render path's own rule: one try of the lock per block. */
    struct BlockPlayer
    {
        explicit BlockPlayer (DravikAudioProcessor& processor) : p (processor), thread ([this] { run(); }) {}
        ~BlockPlayer()   { stop(); }

        void stop()
        {
            stopping.store (true);
            if (thread.joinable())
                thread.join();
        }

        DravikAudioProcessor& p;
        std::atomic<bool> stopping { false };
        std::atomic<int> rendered { 0 }, skipped { 0 }, sounding { 0 }, nonFinite { 0 };

    private:
        void run()
        {
            juce::AudioBuffer<float> out (2, 256);
            const int takeLength = 48000;
            int position = 0;

            while (! stopping.load())
            {
                out.clear();
                {
                    const juce::SpinLock::ScopedTryLockType tl (p.stemsLock);
                    if (! tl.isLocked())
                        skipped.fetch_add (1);
                    else if (p.renderStemInstrumentLocked (2, position, 256, takeLength, out))
                        rendered.fetch_add (1);
                }

                if (out.getMagnitude (0, 0, 256) > 0.01f)
                    sounding.fetch_add (1);
                for (int i = 0; i < 256; ++i)
                    if (! std::isfinite (out.getSample (0, i)))
                        nonFinite.fetch_add (1);

                position = (position + 256) % takeLength;
                std::this_thread::sleep_for (std::chrono::microseconds (100));   // the rest of the block's time
            }
        }

        std::thread thread;
    };

    /** A note every 50 ms, so every stretch of blocks has something to play. */
    void setBusyClip (DravikAudioProcessor& p, int stem)
    {
        juce::MidiMessageSequence clip;
        for (int i = 0; i < 20; ++i)
        {
            clip.addEvent (juce::MidiMessage::noteOn (1, 60 + i % 12, (juce::uint8) 100), i * 0.05);
            clip.addEvent (juce::MidiMessage::noteOff (1, 60 + i % 12, (juce::uint8) 0), i * 0.05 + 0.04);
        }
        clip.updateMatchedPairs();
        p.setStemMidiClip (stem, clip);
    }

    /** The "Instrument" children of a saved state, by stem; each must hold the hosted
        instance's own state (the host's wrapped form, which is never empty). */
    std::vector<int> savedInstrumentStems (const juce::MemoryBlock& blob)
    {
        std::vector<int> found;
        const auto state = juce::ValueTree::readFromData (blob.getData(), blob.getSize());
        for (const auto& child : state)
        {
            if (! child.hasType ("Instrument"))
                continue;

            juce::MemoryBlock pluginState;
            const auto text = child["state"].toString();
            if (pluginState.fromBase64Encoding (text) && juce::AudioProcessor::getXmlFromBinary (pluginState.getData(), (int) pluginState.getSize()) != nullptr)
                found.push_back ((int) child["stem"]);
            else
                found.push_back (-1);
        }
        return found;
    }

    /** A thread of its own, as a host may call the processor from. */
    struct HostThread : juce::Thread
    {
        explicit HostThread (std::function<void (HostThread&)> f) : juce::Thread ("host"), body (std::move (f)) {}
        ~HostThread() override   { stopThread (30000); }
        void run() override      { body (*this); }
        std::function<void (HostThread&)> body;
    };
}

TEST (HostingStress, LoadAndUnloadWhileBlocksAreProcessed)
{
    const auto description = describe();
    ASSERT_TRUE (description.isInstrument) << "test instrument not built";

    TempHome home;
    DravikAudioProcessor p;
    p.prepareToPlay (48000.0, 256);
    setBusyClip (p, 2);

    BlockPlayer audio (p);

    for (int i = 0; i < 200; ++i)
    {
        ASSERT_EQ (p.loadStemInstrument (2, description), "") << i;
        if (i % 4 == 0)
        {
            ASSERT_EQ (p.loadStemInstrument (2, description), "") << i;   // replaces a playing one
        }

        // Let the other thread play it for a moment before it goes.
        const int seen = audio.rendered.load();
        for (int wait = 0; wait < 200 && audio.rendered.load() < seen + 4; ++wait)
            std::this_thread::sleep_for (std::chrono::microseconds (200));

        p.unloadStemInstrument (2);
        if (i % 7 == 0)
            p.setStemInstrumentLayered (2, (i % 2) == 0);
    }

    audio.stop();

    EXPECT_FALSE (p.hasStemInstrument (2));
    EXPECT_GT (audio.rendered.load(), 200);
    EXPECT_GT (audio.sounding.load(), 0);
    EXPECT_EQ (audio.nonFinite.load(), 0);
}

TEST (HostingStress, TheHostSavesFromItsThreadWhileInstrumentsComeAndGo)
{
    const auto description = describe();
    ASSERT_TRUE (description.isInstrument) << "test instrument not built";

    TempHome home;
    DravikAudioProcessor p;
    p.prepareToPlay (48000.0, 256);
    setBusyClip (p, 2);
    ASSERT_EQ (p.loadStemInstrument (2, description), "");

    BlockPlayer audio (p);

    {
        // Saving never costs the audio thread a block: the host's thread reads the
        // instruments without the lock the audio thread tries.
        HostThread host ([&p] (HostThread& self)
        {
            for (int i = 0; i < 20 && ! self.threadShouldExit(); ++i)
            {
                juce::MemoryBlock blob;
                p.getStateInformation (blob);
                EXPECT_EQ (savedInstrumentStems (blob), std::vector<int> { 2 });
            }
        });
        host.startThread();
        ASSERT_TRUE (pumpUntil ([&host] { return ! host.isThreadRunning(); }, 60000));
        EXPECT_EQ (audio.skipped.load(), 0);
    }

    {
        // The hosted instrument's own state call waits for the message thread. While the
        // host's thread waits inside it, the message thread unloads that instrument: the
        // unload must not wait for the host, and the host must finish reading a live one.
        std::atomic<bool> asking { false };
        juce::MemoryBlock blob;
        HostThread host ([&] (HostThread&)
        {
            asking.store (true);
            p.getStateInformation (blob);
        });
        std::weak_ptr<juce::AudioPluginInstance> unloaded = p.takeAudio.getInstruments()[2].instance;
        host.startThread();

        while (! asking.load())
            juce::Thread::sleep (1);
        juce::Thread::sleep (100);   // well inside the instrument's state call by now

        p.unloadStemInstrument (2);
        EXPECT_FALSE (p.hasStemInstrument (2));

        ASSERT_TRUE (pumpUntil ([&host] { return ! host.isThreadRunning(); }, 60000));
        EXPECT_EQ (savedInstrumentStems (blob), std::vector<int> { 2 });
        EXPECT_TRUE (unloaded.expired());
        pumpFor (20);   // the instance is deleted here
    }

    {
        // Many rounds of both, with the audio thread playing: no deadlock, every saved
        // instrument state is whole, and each save holds at most the one stem.
        std::atomic<int> rounds { 0 }, broken { 0 };
        HostThread host ([&] (HostThread& self)
        {
            for (; rounds.load() < 200 && ! self.threadShouldExit(); ++rounds)
            {
                juce::MemoryBlock blob;
                p.getStateInformation (blob);
                const auto stems = savedInstrumentStems (blob);
                if (stems.size() > 1 || (stems.size() == 1 && stems[0] != 2))
                    broken.fetch_add (1);
            }
        });
        host.startThread();

        for (int i = 0; host.isThreadRunning() && i < 20000; ++i)
        {
            if (i % 2 == 0)
                ASSERT_EQ (p.loadStemInstrument (2, description), "") << i;
            else
                p.unloadStemInstrument (2);
            pumpFor (1);
        }

        ASSERT_TRUE (pumpUntil ([&host] { return ! host.isThreadRunning(); }, 60000));
        EXPECT_EQ (rounds.load(), 200);
        EXPECT_EQ (broken.load(), 0);
    }

    audio.stop();
    EXPECT_GT (audio.rendered.load(), 0);
    EXPECT_EQ (audio.nonFinite.load(), 0);
}

TEST (HostingStress, WorkersAskForTheInstrumentWhileTheMessageThreadSwapsIt)
{
    const auto description = describe();
    ASSERT_TRUE (description.isInstrument) << "test instrument not built";

    TempHome home;
    DravikAudioProcessor p;
    p.prepareToPlay (48000.0, 256);
    const auto file = home.getHome().getChildFile ("stem.wav");
    ASSERT_TRUE (dvk::test::writeAudioFile (file, dvk::test::signals::sine (220.0, 4800, 48000.0, 2, 0.3f), 48000.0));

    // A generation's worker, a restore or an import job asks whether a stem hosts an
    // instrument (to give it the new notes) while the message thread loads and unloads it.
    std::atomic<bool> stop { false };
    std::atomic<int> seenHosted { 0 }, seenEmpty { 0 };
    std::thread worker ([&] {
        while (! stop.load())
            ++(p.hasStemInstrument (2) ? seenHosted : seenEmpty);
    });
    for (int i = 0; i < 20; ++i)
    {
        p.startStemImport (2, file);
        ASSERT_EQ (p.loadStemInstrument (2, description), "") << i;
        pumpFor (2);
        p.unloadStemInstrument (2);
        ASSERT_TRUE (pumpUntil ([&p] { return p.getStemImportProgress (2) < 0.0f; }, 30000)) << i;
    }
    stop.store (true);
    worker.join();
    EXPECT_GT (seenHosted.load(), 0);
    EXPECT_GT (seenEmpty.load(), 0);

    // With the instrument in place, the import gives it the notes of the new audio.
    ASSERT_EQ (p.loadStemInstrument (2, description), "");
    p.startStemImport (2, file);
    ASSERT_TRUE (pumpUntil ([&p] { return p.getStemImportProgress (2) < 0.0f; }, 30000));
    EXPECT_TRUE (p.stemClipCurrent[2].load());
    EXPECT_TRUE (p.getStatusText().endsWith ("replaced by stem.wav.")) << p.getStatusText();
}
