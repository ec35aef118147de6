// Loading and unloading a stem's instrument on the message thread while another thread
// renders blocks through it, as the audio thread does. Also run under ThreadSanitizer
// (scripts/tsan.sh).
#include "HostingFixture.h"
#include "support/TempHome.h"

#include <thread>

using dvk::test::TempHome;
using namespace dvk::test::hosting;

TEST (HostingStress, LoadAndUnloadWhileBlocksAreProcessed)
{
    const auto description = describe();
    ASSERT_TRUE (description.isInstrument) << "test instrument not built";

    TempHome home;
    DravikAudioProcessor p;
    p.prepareToPlay (48000.0, 256);

    // A note every 50 ms, so every stretch of blocks has something to play.
    juce::MidiMessageSequence clip;
    for (int i = 0; i < 20; ++i)
    {
        clip.addEvent (juce::MidiMessage::noteOn (1, 60 + i % 12, (juce::uint8) 100), i * 0.05);
        clip.addEvent (juce::MidiMessage::noteOff (1, 60 + i % 12, (juce::uint8) 0), i * 0.05 + 0.04);
    }
    clip.updateMatchedPairs();
    p.setStemMidiClip (2, clip);

    std::atomic<bool> stop { false };
    std::atomic<int> rendered { 0 }, skipped { 0 }, sounding { 0 }, nonFinite { 0 };

    std::thread audio ([&]
    {
        juce::AudioBuffer<float> out (2, 256);
        const int takeLength = 48000;
        int position = 0;

        while (! stop.load())
        {
            out.clear();
            {
                // The render path's own rule: one try of the lock per block.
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
    });

    for (int i = 0; i < 200; ++i)
    {
        ASSERT_EQ (p.loadStemInstrument (2, description), "") << i;
        if (i % 4 == 0)
        {
            ASSERT_EQ (p.loadStemInstrument (2, description), "") << i;   // replaces a playing one
        }

        // Let the other thread play it for a moment before it goes.
        const int seen = rendered.load();
        for (int wait = 0; wait < 200 && rendered.load() < seen + 4; ++wait)
            std::this_thread::sleep_for (std::chrono::microseconds (200));

        p.unloadStemInstrument (2);
        if (i % 7 == 0)
            p.setStemInstrumentLayered (2, (i % 2) == 0);
    }

    stop.store (true);
    audio.join();

    EXPECT_FALSE (p.hasStemInstrument (2));
    EXPECT_GT (rendered.load(), 200);
    EXPECT_GT (sounding.load(), 0);
    EXPECT_EQ (nonFinite.load(), 0);
}
