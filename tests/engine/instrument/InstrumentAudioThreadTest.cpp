/*
 * Runs the sampler layer, the effect chain and the arpeggiator under load and counts the heap and
 * mutex use of the test thread, which plays the part of the audio thread. Each test prepares its
 * object, starts helper threads that keep changing it, then steps through settings and hands the
 * render calls to measure. The guard counts the calling thread alone, so what the helpers allocate
 * or lock does not show. MIDI input and labels are built outside the measured lambda, because
 * their own allocations would be counted. Helpers are told to stop and joined before a test ends.
 */
#include "engine/instrument/Arpeggiator.h"
#include "engine/instrument/InstrumentFx.h"
#include "engine/instrument/SamplerLayer.h"
#include "support/AudioThreadGuard.h"
#include "InstrumentTestUtils.h"
#include "support/TempHome.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace ti = dvk::test::instrument;

/*  The render calls run on the host's audio thread: they must not allocate, free or wait on
    a mutex, whatever the settings, and also while other threads change settings, hand over
    notes or load presets. */

namespace
{
    struct Counts
    {
        long long allocations, frees, locks;
    };

    /** What the calling thread does while running fn. */
    template <typename Fn>
    Counts measure (Fn&& fn)
    {
        // Counting starts at construction, so the guard comes right before fn and must still be
        // alive when its totals are read below.
        dvk::test::AudioThreadGuard guard;
        fn();
        return { guard.allocations(), guard.frees(), guard.locks() };
    }

    void expectClean (const Counts& c, const juce::String& what)
    {
        EXPECT_EQ (c.allocations, 0) << what;
        EXPECT_EQ (c.frees, 0) << what;
        EXPECT_EQ (c.locks, 0) << what;
    }

    /** Every kind of message the layers and the arpeggiator meet, spread over a block. */
    juce::MidiBuffer busyMidi (int block, int seed)
    {
        juce::MidiBuffer midi;
        // Room is reserved up front, so the buffer need not grow as events go in while they fit.
        midi.ensureSize (8192);
        juce::Random r (seed);
        for (int i = 0; i < 24; ++i)
        {
            const int pos = r.nextInt (block);
            const int note = 36 + r.nextInt (60);
            // Of eight equally likely draws three are note-ons, two note-offs, and one each a
            // pitch bend, a sustain pedal change and an all-notes-off (123) or all-sound-off
            // (120). Velocities start at 1, since a note-on with velocity 0 counts as a note-off.
            switch (r.nextInt (8))
            {
                case 0: case 1: case 2: midi.addEvent (juce::MidiMessage::noteOn (1 + r.nextInt (16), note, (juce::uint8) (1 + r.nextInt (127))), pos); break;
                case 3: case 4: midi.addEvent (juce::MidiMessage::noteOff (1, note), pos); break;
                case 5: midi.addEvent (juce::MidiMessage::pitchWheel (1, r.nextInt (16384)), pos); break;
                case 6: midi.addEvent (juce::MidiMessage::controllerEvent (1, 64, r.nextBool() ? 127 : 0), pos); break;
                default: midi.addEvent (juce::MidiMessage::controllerEvent (1, r.nextBool() ? 123 : 120, 0), pos); break;
            }
        }
        // At 19 bytes this is too long for the storage inside a juce::MidiMessage, so code that
        // turns it into one allocates and shows up in the counts.
        const juce::uint8 sysex[] = { 0xf0, 0x7d, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 0xf7 };
        midi.addEvent (sysex, (int) sizeof (sysex), 0);
        return midi;
    }
}

TEST (InstrumentAudioThread, SamplerLayerRendersWithoutAllocatingOrLocking)
{
    dvk::test::TempFolder folder;
    dvk::InstrumentLibrary::Preset preset;
    preset.category = "Keys";
    preset.name = "Sine";
    preset.rootNote = 69;
    preset.file = folder.getChildFile ("Sine.wav");
    ASSERT_TRUE (ti::writeAudioFile (preset.file, ti::sine (440.0, 44100, 44100.0, 2), 44100.0));
    auto other = preset;
    other.name = "Other";
    other.file = folder.getChildFile ("Other.flac");
    ASSERT_TRUE (ti::writeAudioFile (other.file, ti::sine (220.0, 30000, 48000.0, 1), 48000.0));

    dvk::SamplerLayer layer;
    layer.prepare (48000.0, 512);
    ASSERT_TRUE (layer.loadPreset (preset));

    std::atomic<bool> stop { false };
    // Notes go on and off at random without pairing up, and with no pause, so calls from here keep
    // overlapping the render calls.
    std::thread keyboard ([&]
    {
        juce::Random r (3);
        while (! stop)
        {
            layer.noteOn (40 + r.nextInt (40), 0.8f);
            layer.noteOff (40 + r.nextInt (40));
            if (r.nextInt (20) == 0)
                layer.allNotesOff();
        }
    });
    // Starts with the preset that is not loaded yet, so each load asks for a different file than
    // the one before. The two files differ in format, length, sample rate and channel count.
    std::thread loader ([&]
    {
        for (int i = 0; i < 6 && ! stop; ++i)
            layer.loadPreset (i % 2 == 0 ? other : preset);
    });

    struct Mode { bool mono, legato; float glide, attack, release; };
    const Mode modes[] = { { false, false, 0.0f, 0.001f, 0.005f }, { false, false, 0.08f, 0.5f, 2.0f },
                           { true, false, 0.05f, 0.01f, 0.3f }, { true, true, 0.2f, 0.004f, 0.4f },
                           { true, true, 0.0f, 0.0f, 0.0f } };

    juce::AudioBuffer<float> stereo (2, 512), mono (1, 512);
    int seed = 0;
    for (auto& m : modes)
    {
        auto s = layer.getSettings();
        s.mono = m.mono;
        s.legato = m.legato;
        s.glide = m.glide;
        s.attack = m.attack;
        s.release = m.release;
        s.bendRange = 12;
        layer.setSettings (s);

        // The seed runs on across the modes: the first gets 1 to 60, the second 61 to 120, so each
        // mode meets new but repeatable input.
        std::vector<juce::MidiBuffer> blocks;
        for (int b = 0; b < 60; ++b)
            blocks.push_back (busyMidi (512, ++seed));

        const auto counts = measure ([&]
        {
            for (auto& midi : blocks)
            {
                stereo.clear();
                layer.renderNextBlock (stereo, midi);
                mono.clear();
                layer.renderNextBlock (mono, midi);
            }
            layer.allNotesOff();                      // a disabled layer, every block
        });
        expectClean (counts, "mono " + juce::String ((int) m.mono) + " legato " + juce::String ((int) m.legato));
    }

    // The keyboard loop ends only when it sees the flag, so the flag is set before the joins. Both
    // joins are needed, as destroying a std::thread that is still joinable terminates the program.
    stop = true;
    keyboard.join();
    loader.join();
}

TEST (InstrumentAudioThread, EffectChainProcessesWithoutAllocatingOrLocking)
{
    dvk::InstrumentFx fx;
    fx.prepare (48000.0, 512);

    std::atomic<bool> stop { false };
    std::thread ui ([&]
    {
        juce::Random r (5);
        while (! stop)
        {
            auto s = fx.getSettings();
            s.room = r.nextInt (5);
            s.size = r.nextFloat();
            fx.setSettings (s);
            juce::Thread::sleep (15);
        }
    });

    juce::AudioBuffer<float> buffer (2, 2048), mono (1, 512);
    juce::Random r (11);

    for (int combo = 0; combo < 8; ++combo)
    {
        // The three low bits of combo switch the stages, so all eight on/off combinations occur:
        // combo 5 is binary 101, with analog and reverb on and the delay off.
        auto s = fx.getSettings();
        s.analogOn = (combo & 1) != 0;
        s.delayOn = (combo & 2) != 0;
        s.reverbOn = (combo & 4) != 0;
        s.analogAmount = 1.0f;
        s.wobble = s.drive = s.noise = s.hfLoss = 1.0f;
        s.sync = combo % 8;
        s.pingPong = (combo % 3) == 0;
        s.feedback = 0.9f;
        s.predelay = combo * 30.0f;
        fx.setSettings (s);

        const auto counts = measure ([&]
        {
            for (int block = 0; block < 100; ++block)
            {
                const int n = block % 10 == 0 ? 2048 : 512;     // now and then longer than prepared
                // The view points into buffer without copying, and a two-channel view keeps its
                // channel pointers inside the object, so making one here adds nothing to the
                // counts.
                juce::AudioBuffer<float> view (buffer.getArrayOfWritePointers(), 2, 0, n);
                for (int i = 0; i < n; ++i)
                    view.setSample (0, i, r.nextFloat() - 0.5f);
                fx.setHostBpm (block % 2 == 0 ? 90.0 : 0.0);
                fx.process (view);
                fx.process (mono);
            }
        });
        expectClean (counts, "combination " + juce::String (combo));
    }

    stop = true;
    ui.join();
}

TEST (InstrumentAudioThread, ArpeggiatorProcessesWithoutAllocatingOrLocking)
{
    dvk::Arpeggiator arp;
    arp.prepare (48000.0);

    std::atomic<bool> stop { false };
    std::thread ui ([&]
    {
        juce::Random r (9);
        while (! stop)
        {
            auto s = arp.getSettings();
            s.swing = r.nextFloat();
            arp.setSettings (s);
        }
    });

    for (int mode = 0; mode < 6; ++mode)
    {
        for (int rate = 0; rate < 7; ++rate)
        {
            dvk::ArpSettings s;
            // Rate 3 runs with the arpeggiator disabled, so that path is measured in every mode
            // too.
            s.enabled = rate != 3;
            s.mode = mode;
            s.rate = rate;
            s.octaves = 1 + rate % 4;
            s.repeats = 1 + mode % 4;
            s.gate = rate % 2 == 0 ? 1.0f : 0.05f;
            s.latch = mode == 2;
            s.chordMode = rate == 5;
            s.followKey = mode % 2 == 0;
            s.velocity = mode == 1 ? 99 : 0;
            arp.setSettings (s);

            std::vector<juce::MidiBuffer> blocks;
            for (int b = 0; b < 40; ++b)
                blocks.push_back (busyMidi (256, mode * 100 + rate * 10 + b));

            const auto counts = measure ([&]
            {
                // Rate 6 passes a tempo of 0, the other rates 174.
                for (auto& midi : blocks)
                    arp.process (midi, 256, rate == 6 ? 0.0 : 174.0);
            });
            expectClean (counts, "mode " + juce::String (mode) + " rate " + juce::String (rate));
        }
    }

    stop = true;
    ui.join();
}
