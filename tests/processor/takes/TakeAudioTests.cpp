// The take's audio shared between the threads: playback never skips while the other
// threads save, export and copy it, and nothing the window asks for waits on a render.
#include <gtest/gtest.h>

#include "../generation/GenerationSupport.h"
#include "processor/DravikAudioProcessor.h"
#include "support/TempHome.h"

#include <atomic>
#include <chrono>
#include <thread>

using namespace dvk::test;
using namespace dvk::test::generation;

namespace
{
    using Clock = std::chrono::steady_clock;

    double secondsSince (Clock::time_point start)
    {
        return std::chrono::duration<double> (Clock::now() - start).count();
    }

    /** A host's audio thread: processBlock at real-time pace, counting the blocks in which
        the playing take was not heard. */
    class RealTimePlayer
    {
    public:
        explicit RealTimePlayer (DravikAudioProcessor& p) : processor (p), thread ([this] { run(); }) {}

        ~RealTimePlayer()
        {
            stop.store (true);
            thread.join();
        }

        int getSilentBlocks() const   { return silent.load(); }
        int getBlocks() const         { return blocks.load(); }

    private:
        void run()
        {
            constexpr int block = 512;
            juce::AudioBuffer<float> out (2, block);
            juce::MidiBuffer midi;
            const auto period = std::chrono::duration<double> (block / 48000.0);
            auto next = Clock::now();

            while (! stop.load())
            {
                out.clear();
                processor.processBlock (out, midi);
                midi.clear();

                // The first blocks ramp the master level up from silence.
                if (++blocks > 8 && out.getMagnitude (0, 0, block) < 1.0e-4f)
                    ++silent;

                next += std::chrono::duration_cast<Clock::duration> (period);
                std::this_thread::sleep_until (next);
            }
        }

        DravikAudioProcessor& processor;
        std::atomic<bool> stop { false };
        std::atomic<int> silent { 0 }, blocks { 0 };
        std::thread thread;
    };


    /** A prepared processor with a take of stems delivered as a compose delivers them. */
    struct TakeRig
    {
        explicit TakeRig (int samples)
        {
            p.prepareToPlay (48000.0, 512);
            deliverTake (p, samples);
            EXPECT_TRUE (p.takeJobs.waitUntilIdle (30000));
        }

        TempHome home;
        DravikAudioProcessor p;
    };

    /** How long one render of the stem with its present settings takes here. */
    double timeOneRender (DravikAudioProcessor& p, int stem)
    {
        const auto start = Clock::now();
        p.renderStem (stem);
        return secondsSince (start);
    }
}

TEST (TakeAudio, PlaybackIsNeverSilentWhileTheTakeIsSavedExportedAndCopied)
{
    TakeRig rig (48000 * 8);
    auto& p = rig.p;
    ASSERT_TRUE (p.stemsReady.load());
    p.setTakePlaying (true);

    for (int run = 0; run < 20; ++run)
    {
        SCOPED_TRACE (run);
        RealTimePlayer player (p);

        p.saveTake (true);
        p.exportInstrumentalFile().deleteFile();
        p.exportStemAudioFile (run % 6).deleteFile();
        EXPECT_EQ (p.getStemBuffer (run % 6).getNumSamples(), 48000 * 8);
        p.stemClipCurrent[(size_t) (run % 6)].store (false);
        p.rebuildStemMidiClip (run % 6);
        p.getStemMidiClip ((run + 1) % 6);
        ASSERT_TRUE (p.takeJobs.waitUntilIdle (30000));

        while (player.getBlocks() < 20)
            std::this_thread::sleep_for (std::chrono::milliseconds (5));

        // Under ThreadSanitizer every short hold of the lock runs many times slower, so a block
        // can meet one now and then; there the run looks for races, not for dropped blocks.
       #if ! defined (__SANITIZE_THREAD__)
        EXPECT_EQ (player.getSilentBlocks(), 0);
       #endif
    }
}

TEST (TakeAudio, AControlReturnsAtOnceAndTheRenderedAudioArrivesLater)
{
    TempHome home;
    DravikAudioProcessor p;
    p.prepareToPlay (48000.0, 512);
    p.takeAudio.setStem (1, dvk::test::signals::noise (1, 48000 * 30, 2, 0.3f), {});
    for (int id : { dvk::fx::reverb, dvk::fx::chorus, dvk::fx::phaser })
        p.stems[1].effectFlag (id).store (true);
    const double renderSeconds = timeOneRender (p, 1);

    p.stems[1].effectFlag (dvk::fx::reverb).store (false);
    p.renderStem (1);
    const auto old = p.takeAudio.getPlayback (1);

    const auto start = Clock::now();
    p.setStemFxOn (1, dvk::fx::reverb, true);
    const double callSeconds = secondsSince (start);

    // The switch shows its state at once; the old audio plays on until the render is in.
    EXPECT_LT (callSeconds, renderSeconds / 4.0) << renderSeconds;
    EXPECT_TRUE (p.isStemFxOn (1, dvk::fx::reverb));
    EXPECT_TRUE (p.isStemRendering (1));
    EXPECT_TRUE (p.takeAudio.getPlayback (1).sharesWith (old));

    // Requests made meanwhile: the newest settings are what is finally installed.
    p.setStemFxAmount (1, dvk::fx::reverb, 1.0f);
    p.setStemPitch (1, 2);
    ASSERT_TRUE (p.waitForStemRenders (120000));
    EXPECT_FALSE (p.isStemRendering (1));

    const auto rendered = p.takeAudio.getPlayback (1);
    EXPECT_FALSE (rendered.sharesWith (old));
    EXPECT_GT (rendered.getNumSamples(), old.getNumSamples());   // the reverb's tail
    p.renderStem (1);
    EXPECT_EQ (maxDifference (p.takeAudio.getPlayback (1), rendered), 0.0f);
}

TEST (TakeAudio, CancelNeverWaitsOnTheRenderOfARegeneratedStem)
{
    TakeRig rig (48000 * 30);
    auto& p = rig.p;
    for (int id : { dvk::fx::reverb, dvk::fx::chorus, dvk::fx::flanger, dvk::fx::phaser })
        p.stems[1].effectFlag (id).store (true);
    const double renderSeconds = timeOneRender (p, 1);
    const auto before = p.takeAudio.getSource (1);

    // A regeneration of the stem delivers its audio, which is then rendered with the
    // stem's effects while the user presses Cancel.
    beginJob (p, 2);
    p.regeneratingStem.store (1);
    std::thread worker ([&p]
    {
        auto audio = dvk::test::signals::noise (7, 48000 * 30, 2, 0.3f);
        p.handleStemRegenerated (1, audio);
    });

    std::this_thread::sleep_for (std::chrono::duration<double> (renderSeconds / 3.0));
    const auto start = Clock::now();
    p.cancelGeneration();
    const double cancelSeconds = secondsSince (start);
    worker.join();

    EXPECT_LT (cancelSeconds, renderSeconds / 4.0) << renderSeconds;
    EXPECT_EQ (p.getStatusText(), "Generation cancelled.");
    EXPECT_TRUE (p.takeAudio.getSource (1).sharesWith (before));   // the take stays as it was
    EXPECT_TRUE (p.hasTake.load());
}
