/*
 * Plays a SamplerLayer offline and checks what comes out: pitch, envelope, voice stealing, mono
 * and legato play, loading and calls from other threads. Most tests write a generated signal to a
 * temporary audio file, load it as a preset and render it in blocks with MIDI events attached. The
 * signal is chosen to make one property readable: a sine shows pitch, a flat signal shows gain,
 * and a ramp shows the read position. The usual order is prepare, setSettings, loadPreset, render.
 * A layer keeps its voices and held keys between renders, so tests that reuse one either build on
 * that or call allNotesOff first.
 */
#include "engine/instrument/SamplerLayer.h"
#include "InstrumentTestUtils.h"
#include "support/TempHome.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <thread>
#include <vector>

using dvk::SamplerLayer;
using Preset = dvk::InstrumentLibrary::Preset;
namespace ti = dvk::test::instrument;

namespace
{
    struct TimedMessage
    {
        // Counted in samples from the start of the render, not of the block.
        int position;
        juce::MidiMessage message;
    };

    /** A note of a test chord: its key and velocity, and the blocks it starts and ends in. */
    struct Note
    {
        // Tests turn a block into a position by multiplying with the block size: block 5 at 37
        // samples a block is sample 185. Events therefore sit on block starts, where the layer
        // handles them anyway.
        int note, velocity, onBlock, offBlock;
    };

    /** Renders a layer for numSamples in blocks; each event goes to the block holding its
        position (the layer handles a block's MIDI at the block's start). */
    juce::AudioBuffer<float> render (SamplerLayer& layer, int numSamples, const std::vector<TimedMessage>& events = {},
                                     int blockSize = 64, int channels = 2)
    {
        juce::AudioBuffer<float> out (channels, numSamples);
        // Must start silent, because the layer adds its voices to what the block already holds.
        out.clear();

        for (int start = 0; start < numSamples; start += blockSize)
        {
            // The last block is shorter when blockSize does not divide numSamples: 1024 samples in
            // blocks of 300 end with one of 124.
            const int n = std::min (blockSize, numSamples - start);
            juce::MidiBuffer midi;
            for (auto& e : events)
                if (e.position >= start && e.position < start + n)
                    midi.addEvent (e.message, e.position - start);

            // Refers to out's own memory from sample start onwards, so the layer writes straight
            // into the result and nothing is copied back.
            juce::AudioBuffer<float> block (out.getArrayOfWritePointers(), channels, start, n);
            layer.renderNextBlock (block, midi);
        }
        return out;
    }

    // The cast picks JUCE's 0 to 127 velocity overload; the other one takes a float from 0 to 1.
    juce::MidiMessage on (int note, int velocity = 127)  { return juce::MidiMessage::noteOn (1, note, (juce::uint8) velocity); }
    juce::MidiMessage off (int note)                     { return juce::MidiMessage::noteOff (1, note); }

    // A flat sample has the same value at any playback speed, so the output is the voice's gain
    // times this value whatever key is played.
    juce::AudioBuffer<float> constant (int samples, float value)
    {
        juce::AudioBuffer<float> b (1, samples);
        for (int i = 0; i < samples; ++i)
            b.setSample (0, i, value);
        return b;
    }

    // The value tells the read position: in a ramp of 48000 samples an output of 0.25 means the
    // voice stands at sample 12000, once the envelope is at full level.
    juce::AudioBuffer<float> ramp (int samples)
    {
        juce::AudioBuffer<float> b (1, samples);
        for (int i = 0; i < samples; ++i)
            b.setSample (0, i, (float) i / (float) samples);
        return b;
    }

    // An envelope that gets out of the way: at 48000 Hz it is at full level after 48 samples, the
    // decay changes nothing because sustain is 1, and a released note is silent after 240 samples.
    SamplerLayer::Settings plainEnvelope()
    {
        SamplerLayer::Settings s;
        s.attack = 0.001f;
        s.decay = 0.001f;
        s.sustain = 1.0f;
        s.release = 0.005f;
        s.level = 1.0f;
        return s;
    }
}

class SamplerLayerTest : public ::testing::Test
{
protected:
    dvk::test::TempFolder folder;

    // Builds a preset as the library would: the name and the root note both come from the file
    // name, so "Sine 069.wav" is called "Sine" and has root 69. Files named without a number, such
    // as "Ramp.wav", play at their own speed on key 60, which several tests rely on.
    Preset writePreset (const juce::String& fileName, const juce::AudioBuffer<float>& audio, double rate,
                        const juce::String& category = "Keys")
    {
        Preset p;
        p.file = folder.getChildFile (fileName);
        // EXPECT and not ASSERT, because a failing ASSERT returns without a value and this
        // function must return a preset.
        EXPECT_TRUE (ti::writeAudioFile (p.file, audio, rate)) << fileName;
        p.category = category;
        p.name = dvk::InstrumentLibrary::makeDisplayName (fileName, category);
        p.displayName = p.name;
        p.rootNote = dvk::InstrumentLibrary::rootNoteFromFileName (fileName);
        return p;
    }

    // Starts 2000 samples in to leave the attack out of the measurement. The default window ends
    // at sample 22000, so callers that use it must render at least that many; they render 24000.
    static double frequencyOf (const juce::AudioBuffer<float>& out, int channel, double rate, int from = 2000, int length = 20000)
    {
        return ti::measureFrequency (out.getReadPointer (channel), from, length, rate);
    }
};

//==============================================================================
struct PitchCase
{
    // The rate the file is written at and the rate the layer is prepared with; where they differ,
    // the pitch must still come out right.
    double fileRate, layerRate;
    int note, transpose;
    double expectedHz;
};

// The expected pitch is 440 Hz times 2^((note + transpose - 69) / 12). Key 81 is twelve semitones
// up and gives 880 Hz; key 69 with a transpose of -12 gives 220 Hz.
TEST_F (SamplerLayerTest, MidiNotePlaysAtTheSemitoneDistanceFromTheRootNote)
{
    const PitchCase cases[] = {
        { 44100.0, 44100.0, 69, 0, 440.0 },
        { 44100.0, 44100.0, 81, 0, 880.0 },
        { 44100.0, 44100.0, 57, 0, 220.0 },
        { 44100.0, 48000.0, 64, 0, ti::midiToHz (64) },     // converted to the layer's rate at load
        { 48000.0, 44100.0, 72, 0, ti::midiToHz (72) },
        { 44100.0, 44100.0, 60, 2, ti::midiToHz (62) },     // transpose adds semitones
        { 96000.0, 48000.0, 69, -12, 220.0 },
    };

    for (auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.fileRate) + " -> " + juce::String (c.layerRate) + " note " + juce::String (c.note));
        // Two seconds of sound, so that a voice playing at double speed does not reach the end:
        // 24000 output samples on key 81 use up 48000 of the 88200 in the file.
        auto preset = writePreset ("Sine 069.wav", ti::sine (440.0, (int) (2.0 * c.fileRate), c.fileRate), c.fileRate);
        ASSERT_EQ (preset.rootNote, 69);

        SamplerLayer layer;
        layer.prepare (c.layerRate, 512);
        // Starts from the layer's current settings so that the transpose is the one value changed.
        auto s = layer.getSettings();
        s.transpose = c.transpose;
        layer.setSettings (s);
        ASSERT_TRUE (layer.loadPreset (preset));

        const auto out = render (layer, 24000, { { 0, on (c.note) } });
        EXPECT_NEAR (frequencyOf (out, 0, c.layerRate), c.expectedHz, c.expectedHz * 0.001);
        // The file has one channel, which must sound on both sides. The tolerance of 0.1 percent
        // is under two hundredths of a semitone.
        EXPECT_NEAR (frequencyOf (out, 1, c.layerRate), c.expectedHz, c.expectedHz * 0.001);
    }
}

// The sample stays loaded while prepare is called with new rates. If the layer kept its old speed,
// the 440 Hz tone would come out at about 958 Hz after the change from 44100 to 96000.
TEST_F (SamplerLayerTest, PitchStaysRightAfterTheEngineRateChanges)
{
    auto preset = writePreset ("Sine 069.wav", ti::sine (440.0, 88200, 44100.0), 44100.0);

    SamplerLayer layer;
    layer.prepare (44100.0, 512);
    ASSERT_TRUE (layer.loadPreset (preset));

    for (double rate : { 96000.0, 48000.0, 22050.0 })
    {
        SCOPED_TRACE (rate);
        layer.prepare (rate, 256);
        const auto out = render (layer, (int) (rate * 0.5), { { 0, on (69) } });
        // The window scales with the rate to stay inside the half second rendered: at 22050 Hz it
        // ends at sample 9820 of 11025.
        EXPECT_NEAR (frequencyOf (out, 0, rate, 1000, (int) (rate * 0.4)), 440.0, 0.5);
    }
}

TEST_F (SamplerLayerTest, StereoFilesPlayBothChannelsAndMonoOutputsTakeTheLeft)
{
    // The two sides carry different tones, so swapped, mixed or doubled channels would show up as
    // a wrong frequency.
    juce::AudioBuffer<float> stereo (2, 88200);
    stereo.copyFrom (0, 0, ti::sine (440.0, 88200, 44100.0), 0, 0, 88200);
    stereo.copyFrom (1, 0, ti::sine (660.0, 88200, 44100.0), 0, 0, 88200);
    auto preset = writePreset ("Duo 069.aiff", stereo, 44100.0);

    SamplerLayer layer;
    layer.prepare (44100.0, 512);
    ASSERT_TRUE (layer.loadPreset (preset));

    // Key 81 is an octave above the root, so both tones double, 440 to 880 on the left and 660 to
    // 1320 on the right.
    auto out = render (layer, 24000, { { 0, on (81) } });
    EXPECT_NEAR (frequencyOf (out, 0, 44100.0), 880.0, 1.0);
    EXPECT_NEAR (frequencyOf (out, 1, 44100.0), 1320.0, 1.5);

    // Key 81 is still held from the render above and would sound along with key 69 in the mono
    // render.
    layer.allNotesOff();
    auto mono = render (layer, 24000, { { 0, on (69) } }, 64, 1);
    EXPECT_NEAR (frequencyOf (mono, 0, 44100.0), 440.0, 0.5);
}

TEST_F (SamplerLayerTest, EnvelopeFollowsAttackDecaySustainAndRelease)
{
    const double rate = 48000.0;
    // Three seconds long, so the end of the sample cannot cut into a render of one second.
    auto preset = writePreset ("Flat.flac", constant (3 * 48000, 0.5f), rate);

    SamplerLayer layer;
    layer.prepare (rate, 512);
    // At 48000 Hz these are 4800 samples of attack, 9600 of decay and 14400 of release. With the
    // note-off at 0.6 s, the stages meet at 0.1, 0.3 and 0.9 s.
    SamplerLayer::Settings s;
    s.attack = 0.1f;
    s.decay = 0.2f;
    s.sustain = 0.5f;
    s.release = 0.3f;
    s.level = 1.0f;
    layer.setSettings (s);
    ASSERT_TRUE (layer.loadPreset (preset));

    // Sample 28800 is 450 blocks of 64. Off a boundary the release would start early, at the start
    // of the block holding the event, and the times below would shift.
    const int offAt = 28800;    // 0.6 s, on a block boundary
    const auto out = render (layer, 48000, { { 0, on (60) }, { offAt, off (60) } });
    const auto* x = out.getReadPointer (0);
    // On the flat 0.5 sample a reading is half the envelope level: midway from 1 down to 0.5 the
    // level is 0.75 and the output 0.375.
    auto at = [&] (double seconds) { return x[(int) (seconds * rate)]; };

    EXPECT_NEAR (at (0.05), 0.25f, 0.005f);      // half way up the attack
    EXPECT_NEAR (at (0.1), 0.5f, 0.005f);        // top
    EXPECT_NEAR (at (0.2), 0.375f, 0.005f);      // half way down to the sustain
    EXPECT_NEAR (at (0.3), 0.25f, 0.005f);       // sustain 0.5 of 0.5
    EXPECT_NEAR (at (0.55), 0.25f, 0.005f);
    EXPECT_NEAR (at (0.75), 0.125f, 0.005f);     // half way through the release
    EXPECT_NEAR (at (0.95), 0.0f, 1.0e-6f);
    EXPECT_EQ (layer.getNumActiveVoices(), 0);
}

TEST_F (SamplerLayerTest, EveryVoiceStepsItsEnvelopeAsTheFrameworkEnvelopeDoes)
{
    // On a flat sample each voice sounds as its envelope's level times its gain, so a chord
    // must equal, to the bit, the framework's envelopes stepped one sample at a time and
    // summed in voice order. The stages end at many places within the voices' pieces.
    const double rate = 48000.0;
    const auto preset = writePreset ("Flat.wav", constant (3 * 48000, 0.5f), rate);

    // The held spans run from one block to 59. With blocks of 90, note 65 is let go after 90
    // samples, inside the attack of 144, and note 62 after 270, inside the decay that ends at
    // sample 624.
    const Note notes[] = {
        { 60, 127, 0, 40 },
        { 62, 50, 0, 3 },
        { 64, 90, 0, 25 },
        { 65, 20, 1, 2 },
        { 67, 127, 1, 60 },
        { 69, 70, 2, 11 },
        { 71, 100, 3, 30 },
        { 72, 33, 4, 5 },
        { 74, 64, 5, 50 },
    };

    struct Case
    {
        float attack, decay, sustain, release, level;
        int blockSize;
    };
    const Case cases[] = {
        { 0.003f, 0.01f, 0.6f, 0.02f, 0.8f, 90 },    // released in the attack, in the decay and held
        { 0.004f, 0.006f, 0.0f, 0.01f, 0.8f, 37 },   // decays to silence while held
        { 0.011f, 0.002f, 0.8f, 0.006f, 0.8f, 64 },
        { 0.003f, 0.01f, 0.6f, 0.02f, -0.5f, 64 },   // a level below zero silences the layer
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE ("block " + juce::String (c.blockSize) + ", sustain " + juce::String (c.sustain) + ", level "
                      + juce::String (c.level));
        auto s = plainEnvelope();
        s.attack = c.attack;
        s.decay = c.decay;
        s.sustain = c.sustain;
        s.release = c.release;
        s.level = c.level;

        // The last key goes up in block 60, and the 30 blocks left are longer than the release in
        // each case, so the voices are also checked after they have ended.
        const int length = 90 * c.blockSize;
        std::vector<TimedMessage> events;
        for (const auto& n : notes)
        {
            events.push_back ({ n.onBlock * c.blockSize, on (n.note, n.velocity) });
            events.push_back ({ n.offBlock * c.blockSize, off (n.note) });
        }
        // Stable, so events at one position keep the order of the notes. That order decides which
        // voice each note takes and so the order of summing, and float sums depend on it.
        std::stable_sort (events.begin(), events.end(), [] (const auto& a, const auto& b) { return a.position < b.position; });

        SamplerLayer layer;
        layer.prepare (rate, c.blockSize);
        layer.setSettings (s);
        ASSERT_TRUE (layer.loadPreset (preset));
        const auto chord = render (layer, length, events, c.blockSize, 1);

        std::vector<float> expected ((size_t) length, 0.0f);
        for (const auto& n : notes)
        {
            juce::ADSR envelope;
            envelope.setSampleRate (rate);
            envelope.setParameters ({ c.attack, c.decay, c.sustain, c.release });
            // The velocity gain as the layer has it: velocity / 127, but at least 0.05.
            const float gain = juce::jlimit (0.05f, 1.0f, (float) n.velocity / 127.0f);

            for (int i = n.onBlock * c.blockSize; i < length; ++i)
            {
                if (i == n.onBlock * c.blockSize)
                    envelope.noteOn();
                if (i == n.offBlock * c.blockSize)
                    envelope.noteOff();

                // Multiplied in this order on purpose: another grouping could round differently,
                // and the comparison is exact.
                const float a = envelope.getNextSample() * gain * s.level;
                // A negative level turns the product negative and the term becomes zero, which
                // gives the silence expected of the last case.
                expected[(size_t) i] += 0.5f * (a > 0.0f ? a : 0.0f);
            }
        }

        for (int i = 0; i < length; ++i)
            ASSERT_EQ (chord.getSample (0, i), expected[(size_t) i]) << "sample " << i;
        // Two silent signals would also compare equal. A positive level must therefore peak above
        // 0.5, and the negative one must not.
        EXPECT_EQ (chord.getMagnitude (0, 0, length) > 0.5f, c.level > 0.0f);
    }
}

TEST_F (SamplerLayerTest, VelocityAndLevelScaleTheVoice)
{
    auto preset = writePreset ("Flat.wav", constant (48000, 0.5f), 48000.0);
    SamplerLayer layer;
    layer.prepare (48000.0, 512);
    layer.setSettings (plainEnvelope());
    ASSERT_TRUE (layer.loadPreset (preset));

    struct Case { int velocity; float level; float expected; };
    // Velocity 1 would give a gain of 1/127, about 0.008, but the floor of 0.05 applies, so the
    // 0.5 sample comes out at 0.025. Velocity 64 is above the floor and gives about 0.252.
    for (auto c : { Case { 127, 1.0f, 0.5f }, Case { 64, 1.0f, 0.5f * 64.0f / 127.0f },
                    Case { 1, 1.0f, 0.5f * 0.05f }, Case { 127, 0.25f, 0.125f } })
    {
        auto s = plainEnvelope();
        s.level = c.level;
        layer.setSettings (s);
        // The layer is shared by the cases, and the last one left key 60 held; this gives the next
        // note an empty layer.
        layer.allNotesOff();
        const auto out = render (layer, 2048, { { 0, on (60, c.velocity) } });
        // Sample 1000 lies well past the 96 samples of attack and decay, so the envelope is at
        // full level there.
        EXPECT_NEAR (out.getSample (0, 1000), c.expected, 1.0e-4f) << c.velocity << " " << c.level;
    }

    // A note-on of velocity 0 ends the note.
    const auto out = render (layer, 4096, { { 0, on (60, 0) } });
    // Key 60 was still held from the last case. The message starts its release of 240 samples,
    // which is over long before the window opens at sample 2048.
    EXPECT_NEAR (ti::peak (out.getReadPointer (0), 2048, 2048), 0.0f, 1.0e-6f);
    EXPECT_FALSE (layer.isKeyDown (60));
}

TEST_F (SamplerLayerTest, SixteenVoicesAndStealingPrefersReleasedThenOldest)
{
    const double rate = 44100.0;
    auto preset = writePreset ("Sine 069.wav", ti::sine (440.0, 4 * 44100, rate), rate);
    auto settings = plainEnvelope();
    // Three seconds, so that a released voice is still ringing, and so still takes up a voice,
    // when the seventeenth note arrives.
    settings.release = 3.0f;

    // Measures the strength at one key's frequency, so single keys can be told apart within the
    // chord.
    auto amplitudeOf = [&] (const juce::AudioBuffer<float>& out, int note)
    {
        return ti::toneAmplitude (out.getReadPointer (0), 4000, 22050, ti::midiToHz (note), rate);
    };

    // Seventeen held keys: the seventeenth takes the voice of the key pressed first.
    {
        SamplerLayer layer;
        layer.prepare (rate, 512);
        layer.setSettings (settings);
        ASSERT_TRUE (layer.loadPreset (preset));

        std::vector<TimedMessage> events;
        // Keys 60 to 75 are sixteen notes, which fills the layer; key 60 is pressed first and is
        // the oldest.
        for (int note = 60; note < 76; ++note)
            events.push_back ({ 0, on (note) });
        // Rendered on its own, so that all sixteen voices are sounding before the next note has to
        // take one.
        render (layer, 640, events);
        EXPECT_EQ (layer.getNumActiveVoices(), 16);

        const auto out = render (layer, 30000, { { 0, on (76) } });
        EXPECT_EQ (layer.getNumActiveVoices(), 16);
        // Key 60 must be gone while 61, the next oldest, plays on; the new note has replaced a
        // single voice.
        EXPECT_LT (amplitudeOf (out, 60), 0.002);
        EXPECT_GT (amplitudeOf (out, 61), 0.3);
        EXPECT_GT (amplitudeOf (out, 76), 0.3);
    }

    // A released voice is stolen before any held one.
    {
        SamplerLayer layer;
        layer.prepare (rate, 512);
        layer.setSettings (settings);
        ASSERT_TRUE (layer.loadPreset (preset));

        std::vector<TimedMessage> events;
        for (int note = 60; note < 76; ++note)
            events.push_back ({ 0, on (note) });
        // Sample 128 is the start of the third block. The release is only 512 samples old when key
        // 76 comes, out of the 132300 it lasts.
        events.push_back ({ 128, off (67) });
        render (layer, 640, events);

        const auto out = render (layer, 30000, { { 0, on (76) } });
        EXPECT_LT (amplitudeOf (out, 67), 0.002);
        // Key 60 is older than 67 but still held, so it must survive: being released counts for
        // more than age.
        EXPECT_GT (amplitudeOf (out, 60), 0.3);
        EXPECT_GT (amplitudeOf (out, 76), 0.3);
    }
}

TEST_F (SamplerLayerTest, RepeatedNoteOnRestartsTheSameVoice)
{
    auto preset = writePreset ("Ramp.wav", ramp (48000), 48000.0);
    SamplerLayer layer;
    layer.prepare (48000.0, 512);
    layer.setSettings (plainEnvelope());
    ASSERT_TRUE (layer.loadPreset (preset));

    // The second note-on comes at 12800, which is 200 blocks of 64. On key 60 the ramp plays at
    // speed 1, so just before it the output is 12799 / 48000, about 0.267.
    const auto out = render (layer, 24000, { { 0, on (60) }, { 12800, on (60) } });
    EXPECT_NEAR (out.getSample (0, 12799), 12799.0f / 48000.0f, 1.0e-3f);
    EXPECT_LT (out.getSample (0, 12801), 0.001f);      // back at the start of the sample
    // A second voice would make this 2 and would leave the first one sounding over the restarted
    // ramp.
    EXPECT_EQ (layer.getNumActiveVoices(), 1);
}

TEST_F (SamplerLayerTest, MonoLegatoGlidesWithoutRestartingAndReturnsToTheHeldKey)
{
    const int length = 4 * 48000;
    auto preset = writePreset ("Ramp.wav", ramp (length), 48000.0);
    // Playback speed read off the ramp: the rise per output sample, scaled by the ramp's length.
    // One source sample per output sample gives 1.0, an octave up gives 2.0.
    auto slope = [&] (const juce::AudioBuffer<float>& out, int from, int span)
    {
        return (out.getSample (0, from + span) - out.getSample (0, from)) / (float) span * (float) length;
    };

    // Both modes play the same three events and have the same glide time set; legato decides
    // whether the voice moves on or starts over.
    for (bool legato : { true, false })
    {
        SCOPED_TRACE (legato ? "legato" : "retrigger");
        SamplerLayer layer;
        layer.prepare (48000.0, 512);
        auto s = plainEnvelope();
        s.mono = true;
        s.legato = legato;
        s.glide = 0.05f;
        layer.setSettings (s);
        ASSERT_TRUE (layer.loadPreset (preset));

        // Both are whole numbers of 64-sample blocks, 150 and 600, so the changes fall exactly on
        // these samples.
        const int second = 9600, release = 38400;
        const auto out = render (layer, 60000, { { 0, on (60) }, { second, on (72) }, { release, off (72) } });

        EXPECT_NEAR (slope (out, 2000, 4000), 1.0f, 0.01f);           // root note: speed 1
        if (legato)
        {
            EXPECT_NEAR (out.getSample (0, second), out.getSample (0, second - 1), 0.001f);  // no restart
            // Averaged over the first 480 samples, a fifth of the 2400 samples of glide. The speed
            // must have left 1 but still be well short of 2.
            const float early = slope (out, second, 480);
            EXPECT_GT (early, 1.05f);                                   // on its way up
            EXPECT_LT (early, 1.6f);
            // Measured 14400 samples after the key change, six glide times on, so the speed has
            // settled.
            EXPECT_NEAR (slope (out, second + 14400, 4800), 2.0f, 0.01f);
            // Letting go of 72 turns the voice back towards 60, which is still down, without a
            // jump in the read position.
            EXPECT_NEAR (out.getSample (0, release), out.getSample (0, release - 1), 0.001f);
            EXPECT_NEAR (slope (out, release + 14400, 4800), 1.0f, 0.01f);  // back to the held key
        }
        else
        {
            EXPECT_LT (out.getSample (0, second + 1), 0.001f);          // restarted from position 0
            // Starts 100 samples in to skip the 96 samples of attack and decay, where the envelope
            // would bend the slope.
            EXPECT_NEAR (slope (out, second + 100, 2000), 2.0f, 0.01f); // at the new speed at once
            EXPECT_LT (out.getSample (0, release + 1), 0.001f);         // the held key restarts too
        }
    }
}

TEST_F (SamplerLayerTest, MonoReleaseOfAKeyThatIsNotSoundingLeavesTheNoteAlone)
{
    auto preset = writePreset ("Ramp.wav", ramp (4 * 48000), 48000.0);
    SamplerLayer layer;
    layer.prepare (48000.0, 512);
    auto s = plainEnvelope();
    s.mono = true;
    layer.setSettings (s);
    ASSERT_TRUE (layer.loadPreset (preset));

    // Sample 19200 is block 300. By then key 72 has taken over the single voice, and key 60 is
    // down but not sounding.
    const int releaseOfFirst = 19200;
    const auto out = render (layer, 30000, { { 0, on (60) }, { 9600, on (72) }, { releaseOfFirst, off (60) } });
    EXPECT_NEAR (out.getSample (0, releaseOfFirst + 1), out.getSample (0, releaseOfFirst - 1), 0.001f);
    // The check above would also pass on silence. Key 72 has been playing at double speed for 9600
    // samples, which alone carries the ramp to about 0.1, so a value above 0.05 rules out both
    // silence and a restart.
    EXPECT_GT (out.getSample (0, releaseOfFirst + 1), 0.05f);
}

TEST_F (SamplerLayerTest, SustainPedalHoldsReleasedKeysUntilLifted)
{
    auto preset = writePreset ("Flat.wav", constant (3 * 48000, 0.5f), 48000.0);
    SamplerLayer layer;
    layer.prepare (48000.0, 512);
    auto s = plainEnvelope();
    // At 48000 Hz this is 2400 samples, long enough to catch the release half way, 1200 samples
    // after the pedal is lifted.
    s.release = 0.05f;
    layer.setSettings (s);
    ASSERT_TRUE (layer.loadPreset (preset));

    // Controller 64 is the sustain pedal. It goes down before the key does and comes up at 24000,
    // long after the key has been let go at 4800.
    const auto out = render (layer, 48000, { { 0, juce::MidiMessage::controllerEvent (1, 64, 127) },
                                             { 64, on (60) },
                                             { 4800, off (60) },
                                             { 24000, juce::MidiMessage::controllerEvent (1, 64, 0) } });
    // The key counts as up once its note-off has come, whatever the pedal holds.
    EXPECT_FALSE (layer.isKeyDown (60));
    EXPECT_NEAR (out.getSample (0, 20000), 0.5f, 1.0e-4f);     // key up, pedal down: still sounding
    EXPECT_NEAR (out.getSample (0, 24000 + 1200), 0.25f, 0.01f);
    // The window opens 100 samples after the release has run out and ends inside the render, at
    // sample 46500.
    EXPECT_NEAR (ti::peak (out.getReadPointer (0), 24000 + 2500, 20000), 0.0f, 1.0e-6f);
    EXPECT_EQ (layer.getNumActiveVoices(), 0);
}

TEST_F (SamplerLayerTest, PitchWheelBendsByTheBendRange)
{
    auto preset = writePreset ("Sine 069.wav", ti::sine (440.0, 2 * 44100, 44100.0), 44100.0);

    struct Case { int wheel, range; double expected; };
    // The wheel runs from 0 to 16383 with its centre at 8192, so the top is 8191/8192 of the
    // range, just short of two semitones. The bottom is the full range, and twelve semitones down
    // from 440 Hz is 220 Hz.
    for (auto c : { Case { 16383, 2, 440.0 * std::pow (2.0, 8191.0 / 8192.0 * 2.0 / 12.0) },
                    Case { 0, 12, 220.0 }, Case { 8192, 7, 440.0 } })
    {
        SamplerLayer layer;
        layer.prepare (44100.0, 512);
        auto s = layer.getSettings();
        s.bendRange = c.range;
        layer.setSettings (s);
        ASSERT_TRUE (layer.loadPreset (preset));
        // The wheel message stands before the note-on in the same block, so the note must start
        // out already bent.
        const auto out = render (layer, 24000, { { 0, juce::MidiMessage::pitchWheel (1, c.wheel) }, { 0, on (69) } });
        EXPECT_NEAR (frequencyOf (out, 0, 44100.0), c.expected, c.expected * 0.001) << c.wheel;
    }
}

TEST_F (SamplerLayerTest, EndOfTheSampleIsFadedAndEndsTheVoice)
{
    struct Case { int length, fade; };
    // The fade depends on the sample's length: 12 samples for a sample of 100, 176 for one of
    // 20000.
    for (auto c : { Case { 100, 12 }, Case { 20000, 176 } })
    {
        SCOPED_TRACE (c.length);
        auto preset = writePreset ("Flat.wav", constant (c.length, 0.5f), 44100.0);
        SamplerLayer layer;
        layer.prepare (44100.0, 512);
        layer.setSettings (plainEnvelope());
        ASSERT_TRUE (layer.loadPreset (preset));

        // Key 60 plays at speed 1, so an output sample is also a position in the file. The extra
        // 512 samples show the silence after the end.
        const auto out = render (layer, c.length + 512, { { 0, on (60) } });
        const int fadeStart = c.length - c.fade;
        // The sample just ahead of the fade must be untouched. In the short case that is sample
        // 87, past the attack of about 44 samples.
        EXPECT_NEAR (out.getSample (0, fadeStart - 1), 0.5f, 1.0e-5f);
        // The first faded sample is already one step down: with a fade of 12 it is 0.5 x 11/12,
        // about 0.458. The loop stops two samples before the end, at sample 97 of 100.
        for (int k = 0; k < c.fade - 2; ++k)
            EXPECT_NEAR (out.getSample (0, fadeStart + k), 0.5f * (1.0f - (float) (k + 1) / (float) c.fade), 1.0e-5f) << k;
        // The last two samples of the file are silent, and so is everything after them, exactly
        // and not just nearly.
        EXPECT_EQ (ti::peak (out.getReadPointer (0), c.length - 2, 512), 0.0f);
        EXPECT_EQ (layer.getNumActiveVoices(), 0);
    }
}

// A voice's samples do not depend on where the host cuts its blocks: through the attack,
// the decay, a held level, the release and the sample's end, with a bend on the way.
TEST_F (SamplerLayerTest, EveryBlockCutGivesTheSameSamples)
{
    const double rate = 48000.0;
    // The sides differ so that a mix-up between channels would show in the comparison.
    juce::AudioBuffer<float> tone (2, 30000);
    for (int i = 0; i < tone.getNumSamples(); ++i)
    {
        tone.setSample (0, i, 0.4f * std::sin (0.031f * (float) i));
        tone.setSample (1, i, 0.3f * std::sin (0.017f * (float) i));
    }
    auto preset = writePreset ("Tone.wav", tone, rate);

    struct Envelope
    {
        float attack, decay, sustain, release;
    };
    const Envelope envelopes[] = {
        { 0.01f, 0.02f, 0.6f, 0.05f },      // reaches its held level early
        { 0.001f, 0.001f, 1.0f, 0.005f },   // straight to full level
        { 0.05f, 0.05f, 0.0f, 0.01f },      // decays to silence while held
        { 2.0f, 0.1f, 0.5f, 0.02f },        // still rising when released
    };

    // Events fall on the start of a block in every cut: multiples of 448 = 7 x 64.
    const std::vector<TimedMessage> events = {
        { 0, on (60) },
        { 0, on (67, 90) },
        { 2 * 448, on (48, 70) },
        { 20 * 448, juce::MidiMessage::pitchWheel (1, 12000) },
        { 30 * 448, off (60) },
        { 40 * 448, on (60, 50) },
        { 60 * 448, off (67) },
        { 70 * 448, off (48) },
        { 80 * 448, off (60) },
    };
    // Key 67 reads the tone about 1.5 times as fast, so its 30000 samples are used up by about
    // sample 20000, well before its note-off at 26880.
    const int length = 90 * 448;   // note 67 runs past the sample's end while held

    for (const auto& e : envelopes)
    {
        auto s = plainEnvelope();
        s.attack = e.attack;
        s.decay = e.decay;
        s.sustain = e.sustain;
        s.release = e.release;

        std::vector<juce::AudioBuffer<float>> outs;
        // Each size divides 448, so a block start lands on each event in each cut. A fresh layer
        // per size keeps voices of one cut out of the next.
        for (const int blockSize : { 1, 7, 64, 448 })
        {
            SamplerLayer layer;
            layer.prepare (rate, blockSize);
            layer.setSettings (s);
            EXPECT_TRUE (layer.loadPreset (preset));
            outs.push_back (render (layer, length, events, blockSize));
        }

        // The cut of one sample per block is the yardstick for the others. The comparison is
        // exact, so state carried over a block edge must not be rounded or worked out differently.
        for (size_t k = 1; k < outs.size(); ++k)
            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < length; ++i)
                    ASSERT_EQ (outs[k].getSample (c, i), outs[0].getSample (c, i))
                        << "cut " << k << " channel " << c << " sample " << i << " attack " << e.attack << " sustain " << e.sustain;
    }
}

TEST_F (SamplerLayerTest, AChordSoundsAsTheSumOfItsNotesPlayedAlone)
{
    // The voices are worked out several at a time; each must still sound as it would alone.
    // Fresh voices are taken in the order the notes come and their samples are added in that
    // order, so the sum of the solo renders in that order is the chord to the bit.
    const double rate = 48000.0;
    juce::AudioBuffer<float> tone (2, 24000);
    for (int i = 0; i < tone.getNumSamples(); ++i)
    {
        tone.setSample (0, i, 0.5f * std::sin (0.023f * (float) i) + 0.2f * std::sin (0.29f * (float) i));
        tone.setSample (1, i, 0.4f * std::sin (0.041f * (float) i));
    }
    const auto stereoPreset = writePreset ("Tone.wav", tone, rate);
    // Refers to the left channel of tone without copying, so tone must live on until the file is
    // written.
    juce::AudioBuffer<float> left (tone.getArrayOfWritePointers(), 1, tone.getNumSamples());
    const auto monoPreset = writePreset ("Left.wav", left, rate);

    auto s = plainEnvelope();
    s.attack = 0.003f;
    s.decay = 0.05f;
    s.sustain = 0.7f;
    s.release = 0.03f;

    // Thirteen notes fit into sixteen voices, so none is stolen, which a solo render could not
    // reproduce. The last one starts in block 6 and the first ends in block 9, so none takes over
    // a used voice either.
    const Note notes[] = {
        { 48, 127, 0, 30 },
        { 52, 40, 0, 60 },
        { 55, 90, 0, 9 },
        { 59, 70, 1, 70 },
        { 60, 100, 1, 45 },
        { 62, 20, 2, 50 },
        { 64, 127, 2, 80 },
        { 65, 60, 3, 33 },
        { 67, 80, 3, 70 },
        { 69, 110, 4, 21 },
        { 71, 30, 5, 80 },
        { 72, 127, 5, 66 },
        { 76, 50, 6, 75 },
    };
    // At 512 samples a block this is 46080 samples, longer than the tone, so in that cut held
    // voices run into the sample's end as well.
    const int blocks = 90;

    struct Cut
    {
        int blockSize, channels;
        bool oneChannelSample;
    };
    // Filled by the first cut and compared in the last, so the cut of 64 with the two-channel
    // sample must stay ahead of the one-channel cut in the list.
    std::optional<juce::AudioBuffer<float>> stereoChordAt64;

    for (const auto& [blockSize, channels, oneChannelSample] : { Cut { 64, 2, false }, Cut { 37, 2, false }, Cut { 512, 1, false },
                                                                 Cut { 64, 2, true } })
    {
        SCOPED_TRACE (juce::String (blockSize) + " x " + juce::String (channels) + (oneChannelSample ? ", one-channel sample" : ""));
        const int length = blocks * blockSize;
        const auto& preset = oneChannelSample ? monoPreset : stereoPreset;

        // Null selects the whole chord. A single note is matched by its address, so only must
        // point into notes itself and not at a copy.
        auto eventsOf = [&] (const Note* only) {
            std::vector<TimedMessage> events;
            for (const auto& n : notes)
                if (only == nullptr || only == &n)
                {
                    events.push_back ({ n.onBlock * blockSize, on (n.note, n.velocity) });
                    events.push_back ({ n.offBlock * blockSize, off (n.note) });
                }
            // Added to the solo renders too, because the bend at block 40 changes the pitch of
            // whatever is sounding.
            events.push_back ({ 40 * blockSize, juce::MidiMessage::pitchWheel (1, 10000) });
            std::stable_sort (events.begin(), events.end(), [] (const auto& a, const auto& b) { return a.position < b.position; });
            return events;
        };

        // A new layer for each render, so a solo note finds the same fresh state as the chord
        // does.
        auto play = [&] (const Note* only) {
            SamplerLayer layer;
            layer.prepare (rate, blockSize);
            layer.setSettings (s);
            EXPECT_TRUE (layer.loadPreset (preset));
            return render (layer, length, eventsOf (only), blockSize, channels);
        };

        const auto chord = play (nullptr);
        // Built up from zero in the order of notes, just as the layer adds its voices to a cleared
        // block; another order could differ in the last bits.
        juce::AudioBuffer<float> sum (channels, length);
        sum.clear();
        for (const auto& n : notes)
        {
            const auto alone = play (&n);
            for (int c = 0; c < channels; ++c)
                for (int i = 0; i < length; ++i)
                    sum.getWritePointer (c)[i] += alone.getSample (c, i);
        }

        for (int c = 0; c < channels; ++c)
            for (int i = 0; i < length; ++i)
                ASSERT_EQ (chord.getSample (c, i), sum.getSample (c, i)) << "channel " << c << " sample " << i;
        // Keeps the exact comparison from passing on silence.
        EXPECT_GT (chord.getMagnitude (0, 0, length), 0.5f);

        // A one-channel sample sounds on both sides as the left of the two-channel one.
        if (! oneChannelSample && blockSize == 64)
            stereoChordAt64 = chord;
        if (oneChannelSample)
        {
            // Fails here with a clear message if the cuts are reordered and nothing has been kept
            // to compare with.
            ASSERT_TRUE (stereoChordAt64.has_value());
            for (int i = 0; i < length; ++i)
            {
                ASSERT_EQ (chord.getSample (0, i), stereoChordAt64->getSample (0, i)) << "sample " << i;
                ASSERT_EQ (chord.getSample (1, i), chord.getSample (0, i)) << "sample " << i;
            }
        }
    }
}

//==============================================================================
TEST_F (SamplerLayerTest, LoadsThatFinishOutOfOrderNeverInstallAStaleSample)
{
    auto older = writePreset ("Low 069.wav", ti::sine (440.0, 3 * 44100, 44100.0), 44100.0);
    auto newer = writePreset ("High 069.wav", ti::sine (660.0, 44100, 44100.0), 44100.0);

    SamplerLayer layer;
    layer.prepare (44100.0, 512);

    // Chosen in this order on the message thread; the newer load finishes first.
    const auto first = layer.beginLoadRequest();
    // The later request is the one the user wants, whichever load ends first.
    const auto second = layer.beginLoadRequest();
    EXPECT_TRUE (layer.isLoadPending());

    // Each starts as the opposite of what is expected, so a load whose result was never stored
    // would fail the test.
    bool newerResult = false, olderResult = true;
    // Joined before the older job starts, which fixes the order of finishing and makes the test
    // repeatable although the loads run on other threads.
    std::thread newerJob ([&] { newerResult = layer.loadPreset (newer, second); });
    newerJob.join();
    // The older request has not been served at this point, yet nothing counts as pending once the
    // newest one is in.
    EXPECT_FALSE (layer.isLoadPending());
    std::thread olderJob ([&] { olderResult = layer.loadPreset (older, first); });
    olderJob.join();

    EXPECT_TRUE (newerResult);
    // The late load reports false and leaves the installed sample alone.
    EXPECT_FALSE (olderResult);
    EXPECT_EQ (layer.getPresetKey(), "Keys/High");
    EXPECT_FALSE (layer.isLoadPending());

    // The name could be right while the sound is wrong, so the pitch is checked too: 660 Hz is the
    // newer file, 440 Hz the older.
    const auto out = render (layer, 24000, { { 0, on (69) } });
    EXPECT_NEAR (frequencyOf (out, 0, 44100.0), 660.0, 0.7);
}

TEST_F (SamplerLayerTest, FailedLoadsChangeNothing)
{
    auto good = writePreset ("Sine 069.wav", ti::sine (440.0, 44100, 44100.0), 44100.0);
    SamplerLayer layer;
    layer.prepare (44100.0, 512);

    // A default preset names no file, so the load must fail and must not stay marked as pending.
    Preset none;
    EXPECT_FALSE (layer.loadPreset (none));
    EXPECT_FALSE (layer.hasSampleLoaded());
    EXPECT_FALSE (layer.isLoadPending());

    // Note-ons before the first load only mark the keys.
    render (layer, 512, { { 0, on (64) } });
    EXPECT_TRUE (layer.isKeyDown (64));
    EXPECT_EQ (layer.getNumActiveVoices(), 0);

    ASSERT_TRUE (layer.loadPreset (good));
    EXPECT_EQ (layer.getPresetName(), "Sine");

    auto text = folder.getChildFile ("Broken.wav");
    text.replaceWithText ("this is not audio at all");
    auto empty = folder.getChildFile ("Empty.flac");
    empty.create();
    // Four ways to fail: content that is not audio, an empty file, a file that does not exist, and
    // a folder in place of a file.
    for (auto file : { text, empty, folder.getChildFile ("Missing.wav"), folder.getFolder() })
    {
        Preset bad = good;
        // Renamed so that the key check below would notice if the layer took on the name of a
        // preset it could not load.
        bad.name = "Bad";
        bad.file = file;
        EXPECT_FALSE (layer.loadPreset (bad)) << file.getFileName();
    }

    EXPECT_EQ (layer.getPresetKey(), "Keys/Sine");
    // The first sample must still be in place and playable after the four failures.
    const auto out = render (layer, 24000, { { 0, on (69) } });
    EXPECT_NEAR (frequencyOf (out, 0, 44100.0), 440.0, 0.5);
}

TEST_F (SamplerLayerTest, LoadingSilencesTheLayerAndClearsHeldKeys)
{
    auto a = writePreset ("Sine 069.wav", ti::sine (440.0, 44100, 44100.0), 44100.0);
    auto b = writePreset ("Other 069.wav", ti::sine (330.0, 44100, 44100.0), 44100.0);
    SamplerLayer layer;
    layer.prepare (44100.0, 512);
    ASSERT_TRUE (layer.loadPreset (a));

    render (layer, 1024, { { 0, on (60) }, { 0, on (64) } });
    // Confirms that two notes are sounding, without which the silence checked below would prove
    // nothing.
    ASSERT_EQ (layer.getNumActiveVoices(), 2);

    // The held keys go with the old sample; otherwise they would stay marked as down although
    // their notes are gone.
    ASSERT_TRUE (layer.loadPreset (b));
    EXPECT_FALSE (layer.isKeyDown (60));
    EXPECT_FALSE (layer.isKeyDown (64));

    // No events are sent, so a sound here could come only from the old voices. The peak must be
    // exactly zero from the first sample, with no release tail.
    const auto out = render (layer, 1024);
    EXPECT_EQ (ti::peak (out.getReadPointer (0), 0, 1024), 0.0f);
    EXPECT_EQ (layer.getNumActiveVoices(), 0);
}

// Three samples load without an error, but a note on them must give exact silence instead of a
// click.
TEST_F (SamplerLayerTest, ShortSamplesNeverSound)
{
    auto tiny = writePreset ("Tiny.wav", constant (3, 0.5f), 44100.0);
    SamplerLayer layer;
    layer.prepare (44100.0, 512);
    ASSERT_TRUE (layer.loadPreset (tiny));
    const auto out = render (layer, 1024, { { 0, on (60) } });
    EXPECT_EQ (ti::peak (out.getReadPointer (0), 0, 1024), 0.0f);
}

//==============================================================================
// Notes from other threads reach the voices through the hand-off only.

TEST_F (SamplerLayerTest, NotesFromAnotherThreadSoundAtTheNextBlock)
{
    auto preset = writePreset ("Flat.wav", constant (48000, 0.5f), 48000.0);
    SamplerLayer layer;
    layer.prepare (48000.0, 512);
    layer.setSettings (plainEnvelope());
    ASSERT_TRUE (layer.loadPreset (preset));

    // Velocity is a float from 0 to 1 here, not a MIDI value. Joining before the render makes sure
    // the note has been handed over.
    std::thread keyboard ([&] { layer.noteOn (60, 1.0f); });
    keyboard.join();
    // The key shows as down at once, before a block has been rendered.
    EXPECT_TRUE (layer.isKeyDown (60));
    auto out = render (layer, 512);
    // The voice starts in the render, on the thread that runs the audio.
    EXPECT_EQ (layer.getNumActiveVoices(), 1);
    EXPECT_NEAR (out.getSample (0, 400), 0.5f, 1.0e-4f);

    std::thread release ([&] { layer.noteOff (60); });
    release.join();
    EXPECT_FALSE (layer.isKeyDown (60));
    // 2048 samples are more than enough for the release of 240 to run out and free the voice.
    render (layer, 2048);
    EXPECT_EQ (layer.getNumActiveVoices(), 0);

    // Notes handed over before an all-notes-off are dropped with it.
    layer.noteOn (62, 1.0f);
    layer.noteOn (64, 1.0f);
    // Called with both notes still waiting, since no block has been rendered after them. The next
    // block must not start them late.
    layer.allNotesOff();
    out = render (layer, 512);
    EXPECT_EQ (layer.getNumActiveVoices(), 0);
    EXPECT_EQ (ti::peak (out.getReadPointer (0), 0, 512), 0.0f);
    EXPECT_FALSE (layer.isKeyDown (62));
}

// Three threads use one layer: one plays keys and changes settings, one swaps samples, and the
// test's own thread renders. The output cannot be predicted, so the test checks limits that must
// hold in each block, and a clean state at the end.
TEST_F (SamplerLayerTest, StressOfOtherThreadsAgainstTheAudioThread)
{
    auto a = writePreset ("Sine 069.wav", ti::sine (440.0, 22050, 44100.0), 44100.0);
    auto b = writePreset ("Flat.wav", constant (22050, 0.3f), 44100.0);
    SamplerLayer layer;
    layer.prepare (44100.0, 256);
    ASSERT_TRUE (layer.loadPreset (a));

    std::atomic<bool> stop { false };
    std::thread keyboard ([&]
    {
        // A fixed seed repeats the same sequence of calls; how the threads interleave still varies
        // from run to run.
        juce::Random r (7);
        while (! stop)
        {
            // Keys 40 to 79, which overlap the 50 to 79 of the rendering thread, so both sides
            // work on the same keys.
            const int note = 40 + r.nextInt (40);
            layer.noteOn (note, r.nextFloat());
            // About one note in three is let go straight away, so held keys pile up and voices
            // have to be stolen.
            if (r.nextInt (3) == 0) layer.noteOff (note);
            if (r.nextInt (50) == 0) layer.allNotesOff();
            auto s = layer.getSettings();
            // Mono and legato flip while notes are sounding, so the layer has to cope with a
            // change of mode in mid-note.
            s.mono = r.nextBool();
            s.legato = r.nextBool();
            s.attack = r.nextFloat() * 0.01f;
            layer.setSettings (s);
        }
    });
    std::thread loader ([&]
    {
        // Alternates two samples that sound quite different, and gives up early once the render
        // loop is done.
        for (int i = 0; i < 20 && ! stop; ++i)
            layer.loadPreset (i % 2 == 0 ? b : a);
    });

    juce::MidiBuffer midi;
    juce::AudioBuffer<float> out (2, 256);
    for (int block = 0; block < 2000; ++block)
    {
        midi.clear();
        midi.addEvent (on (50 + block % 30), 0);
        // Lets go of the key pressed 23 blocks earlier: at block 23 that is key 50, from block 0.
        // Outside mono, more keys are thus held than the sixteen voices can serve.
        midi.addEvent (off (50 + (block + 7) % 30), 10);
        out.clear();
        layer.renderNextBlock (out, midi);
        for (int i = 0; i < 256; ++i)
            ASSERT_TRUE (std::isfinite (out.getSample (0, i)));
        // Stealing must keep to the sixteen voices whatever the other threads do.
        ASSERT_LE (layer.getNumActiveVoices(), 16);
    }

    stop = true;
    // Both threads must have ended before the final checks, or a late note or load could change
    // the state again.
    keyboard.join();
    loader.join();

    layer.allNotesOff();
    out.clear();
    // The all-notes-off takes effect on the voices in a block, so one is rendered, with no events,
    // before they are counted.
    layer.renderNextBlock (out, {});
    EXPECT_EQ (layer.getNumActiveVoices(), 0);
    // All 128 MIDI keys, whichever thread pressed them.
    for (int note = 0; note < 128; ++note)
        ASSERT_FALSE (layer.isKeyDown (note));
}

TEST (SamplerLayerCubic, InterpolationHitsSamplesAndStaysInRange)
{
    // The squares of 0 to 4, so the right value at a position is the position squared. At 2.5 that
    // is 6.25, where a straight line between 4 and 9 would give 6.5.
    const float s[] = { 0.0f, 1.0f, 4.0f, 9.0f, 16.0f };
    EXPECT_FLOAT_EQ (dvk::interpolateCubic (s, 5, 2.0), 4.0f);
    EXPECT_FLOAT_EQ (dvk::interpolateCubic (s, 5, 2.5), 6.25f);     // exact for a parabola
    EXPECT_FLOAT_EQ (dvk::interpolateCubic (s, 5, 4.0), 16.0f);     // last sample, neighbours clamped
    // The first sample has no left neighbour, and the reading must still be the sample itself.
    EXPECT_FLOAT_EQ (dvk::interpolateCubic (s, 5, 0.0), 0.0f);
}
