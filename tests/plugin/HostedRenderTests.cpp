// The built ZOLVA.vst3 rendering through JUCE's VST3 hosting: a layer preset chosen in the
// saved state plays host MIDI at the event's sample and pitch, at every block size the
// host picks, and nothing unclean ever comes out.
#include <gtest/gtest.h>

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_audio_formats/juce_audio_formats.h>

#include "HostedZolva.h"
#include "support/AudioFiles.h"
#include "support/Signals.h"
#include "support/TempHome.h"

#include <cmath>
#include <limits>

using namespace dvk::test::hosted;

namespace
{
    constexpr double rate = 48000.0;

    void writeSinePreset (const juce::File& file, double frequency, double seconds)
    {
        ASSERT_TRUE (dvk::test::writeAudioFile (file, dvk::test::signals::sine (frequency, (int) (seconds * rate), rate), rate));
    }

    /** The first sample from `from` on that rises above the tail left before it (the
        preset's effects may still ring faintly from an earlier note). */
    int firstSound (const juce::AudioBuffer<float>& b, int from)
    {
        const float floor = juce::jmax (1.0e-6f, 4.0f * b.getMagnitude (0, 0, from));
        for (int i = from; i < b.getNumSamples(); ++i)
            if (std::abs (b.getSample (0, i)) > floor)
                return i;
        return -1;
    }

    /** Rising zero crossings per second, with a little hysteresis so that the faint noise
        of the preset's effects does not count. */
    double frequency (const juce::AudioBuffer<float>& b, int from, int to)
    {
        int rising = 0;
        bool below = false;
        for (int i = from; i < to; ++i)
        {
            const float x = b.getSample (0, i);
            if (x < -0.01f)
                below = true;
            else if (below && x > 0.01f)
            {
                ++rising;
                below = false;
            }
        }
        return rising * rate / (to - from);
    }
}

TEST (HostedRender, LayerPresetPlaysHostMidiAtItsSampleAndPitchAtEveryBlockSize)
{
    dvk::test::TempHome home;
    writeSinePreset (home.getAppData().getChildFile ("Instruments/Keys/Sine 069.wav"), 440.0, 2.0);

    HostedZolva host;
    ASSERT_NE (host.instance, nullptr) << host.loadError;
    auto& p = *host.instance;

    // A VST3 host never passes more than the prepared maximum; longer blocks than the
    // prepared size reach the processor directly in its own tests.
    p.prepareToPlay (rate, 4096);

    ASSERT_TRUE (setLayerPresetThroughState (p, "Keys/Sine"));

    // The preset loads in the background; until then the layer is silent.
    bool sounding = false;
    for (int attempt = 0; attempt < 200 && ! sounding; ++attempt)
    {
        juce::Thread::sleep (25);
        sounding = renderNote (p, 69, 0, 2000, 4800, 512).getMagnitude (0, 0, 4800) > 0.01f;
        renderNote (p, 69, -1, -1, 48000, 4096);   // let the release end
    }
    ASSERT_TRUE (sounding) << "the preset never loaded";

    for (int blockLength : { 1, 17, 64, 512, 4096 })
    {
        SCOPED_TRACE (blockLength);
        const auto out = renderNote (p, 69, 1000, 13000, 24000, blockLength);
        EXPECT_NEAR (firstSound (out, 900), 1000, 2);
        EXPECT_NEAR (frequency (out, 2000, 12000), 440.0, 5.0);
        EXPECT_GT (out.getMagnitude (0, 2000, 10000), 0.05f);
        EXPECT_TRUE (allClean (out));

        // Silence again before the next block size.
        const auto tail = renderNote (p, 69, -1, -1, 6 * 48000, 4096);
        EXPECT_TRUE (allClean (tail));
    }

    // A flood of extreme MIDI stays clean.
    juce::AudioBuffer<float> big (2, 4096);
    juce::MidiBuffer flood;
    for (int note = 0; note < 128; ++note)
        flood.addEvent (juce::MidiMessage::noteOn (1, note, (juce::uint8) 127), note * 7);
    flood.addEvent (juce::MidiMessage::pitchWheel (1, 16383), 100);
    flood.addEvent (juce::MidiMessage::pitchWheel (1, 0), 3000);
    flood.addEvent (juce::MidiMessage::controllerEvent (1, 64, 127), 200);
    for (int k = 0; k < 4; ++k)
    {
        p.processBlock (big, flood);
        EXPECT_TRUE (allClean (big));
    }

    p.releaseResources();
}
