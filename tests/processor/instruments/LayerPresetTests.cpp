// Layer presets through the processor: real preset files in the instrument library of a
// temporary home, loaded on the pool into the two layers and the Chord DNA voice, with the
// "Preset FX" effect settings, the chord voice following layer A, the voice level, the
// layer switches, and loads that finish out of order.
#include <gtest/gtest.h>

#include "processor/DravikAudioProcessor.h"
#include "support/Measures.h"
#include "engine/instrument/InstrumentLibrary.h"
#include "support/AudioFiles.h"
#include "support/PresetExpectations.h"
#include "support/Signals.h"
#include "support/TempHome.h"
#include "support/Waits.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <atomic>
#include <cmath>
#include <functional>
#include <limits>
#include <thread>

using dvk::test::TempHome;
using dvk::test::TempFolder;

using dvk::test::measures::allFinite;

namespace
{
    constexpr double rate = 48000.0;
    constexpr int block = 512;

    /** A sine of the given pitch written as a 24-bit WAV. */
    juce::File writeSineWav (const juce::File& file, double frequency, double seconds = 1.0)
    {
        const auto audio = dvk::test::signals::sine (frequency, (int) (seconds * rate), rate);
        return dvk::test::writeAudioFile (file, audio, rate) ? file : juce::File();
    }

    /** The frequency of channel 0 from its rising zero crossings. */
    double measureFrequency (const juce::AudioBuffer<float>& b, int from, int to)
    {
        const float* x = b.getReadPointer (0);
        double first = -1.0, last = -1.0;
        int crossings = 0;
        for (int i = from + 1; i < to; ++i)
            if (x[i - 1] <= 0.0f && x[i] > 0.0f)
            {
                const double t = (i - 1) + (double) (-x[i - 1] / (x[i] - x[i - 1]));
                if (first < 0.0)
                    first = t;
                last = t;
                ++crossings;
            }
        return crossings > 1 ? (crossings - 1) * rate / (last - first) : 0.0;
    }

    // The presets of the library (file names follow the library's naming rules).
    const juce::String sineKey { "Keys/Sine" };                    // "Sine 069.wav": 440 Hz, root 69
    const juce::String warmAirKey { "Pads/Warm Air" };             // "Pads - Warm Air 060.wav": 261.63 Hz, root 60
    const juce::String choirKey { "Strings/Str - Glass Choir" };   // shown as "Glass Choir"; 220 Hz, root 60
    const juce::String bellKey { "Bells/Bright Bell" };            // "BRIGHT BELL.wav": 523.25 Hz, root 60

    /** The four presets above, in the Instruments folder of the current home. */
    void writeLibraryPresets()
    {
        auto folder = dvk::instruments::getInstrumentsFolder();
        writeSineWav (folder.getChildFile ("Keys/Sine 069.wav"), 440.0, 2.0);
        writeSineWav (folder.getChildFile ("Pads/Pads - Warm Air 060.wav"), 261.6256, 2.0);
        writeSineWav (folder.getChildFile ("Strings/Str - Glass Choir.wav"), 220.0);
        writeSineWav (folder.getChildFile ("Bells/BRIGHT BELL.wav"), 523.2511);
    }

    /** A prepared processor in a temporary home whose Instruments folder holds the four
        presets, the library rescanned. */
    struct PresetRig
    {
        PresetRig()
        {
            writeLibraryPresets();
            processor = std::make_unique<DravikAudioProcessor>();
            p().presetLibrary.rescan();
            p().prepareToPlay (rate, block);
        }

        ~PresetRig()
        {
            // No job may still be loading when the files go.
            waitForLoads();
            processor.reset();
        }

        DravikAudioProcessor& p() { return *processor; }

        bool waitForLoads()
        {
            return dvk::test::waitUntil ([this] { return ! p().layerLoading.load() && ! p().chordVoiceLoading.load()
                                                && p().pool.getNumJobs() == 0; }, 10000, 1);
        }

        dvk::InstrumentLibrary::Preset preset (const juce::String& key)
        {
            const auto* found = p().presetLibrary.findPreset (key);
            EXPECT_NE (found, nullptr) << key;
            return found != nullptr ? *found : dvk::InstrumentLibrary::Preset {};
        }

        /** Plays a note from host MIDI for the given time and returns the output. */
        juce::AudioBuffer<float> play (int note, double seconds)
        {
            const int total = (int) (seconds * rate);
            juce::AudioBuffer<float> out (2, total), chunk (2, block);
            juce::MidiBuffer midi;
            for (int start = 0; start < total; start += block)
            {
                const int n = juce::jmin (block, total - start);
                chunk.setSize (2, n, false, false, true);
                chunk.clear();
                midi.clear();
                if (start == 0)
                    midi.addEvent (juce::MidiMessage::noteOn (1, note, (juce::uint8) 100), 0);
                p().processBlock (chunk, midi);
                for (int c = 0; c < 2; ++c)
                    out.copyFrom (c, start, chunk, c, 0, n);
            }
            // The note ends and its release (0.4 s) dies away before the next one.
            juce::MidiBuffer off;
            off.addEvent (juce::MidiMessage::noteOff (1, note), 0);
            chunk.setSize (2, block, false, false, true);
            for (int i = 0; i < (int) (0.6 * rate) / block; ++i, off.clear())
                p().processBlock (chunk, off);
            return out;
        }

        TempHome home;
        std::unique_ptr<DravikAudioProcessor> processor;
    };

    void expectSameFx (const dvk::InstrumentFx::Settings& a, const dvk::InstrumentFx::Settings& b)
    {
        EXPECT_EQ (a.analogOn, b.analogOn);
        EXPECT_EQ (a.delayOn, b.delayOn);
        EXPECT_EQ (a.reverbOn, b.reverbOn);
        EXPECT_EQ (a.room, b.room);
        EXPECT_EQ (a.sync, b.sync);
        EXPECT_EQ (a.pingPong, b.pingPong);
        EXPECT_FLOAT_EQ (a.size, b.size);
        EXPECT_FLOAT_EQ (a.reverbMix, b.reverbMix);
        EXPECT_FLOAT_EQ (a.predelay, b.predelay);
        EXPECT_FLOAT_EQ (a.feedback, b.feedback);
        EXPECT_FLOAT_EQ (a.delayMix, b.delayMix);
        EXPECT_FLOAT_EQ (a.delayTone, b.delayTone);
    }
}

//==============================================================================
TEST (LayerPresets, ChosenPresetLoadsOnThePoolAndPlaysAtItsPitch)
{
    PresetRig rig;
    auto& p = rig.p();
    p.presetFxOn.store (false);
    p.chordVoiceFollowsLayer.store (false);

    p.setLayerPreset (sineKey, 0);
    EXPECT_EQ (p.layerPresetKeys[0], sineKey);   // remembered before the file has loaded
    ASSERT_TRUE (rig.waitForLoads());
    EXPECT_EQ (p.layers[0].getPresetKey(), sineKey);
    EXPECT_EQ (p.layers[0].getRootNote(), 69);

    // Layer B gets a preset of its own; both play through the one chain.
    p.setLayerPreset (warmAirKey, 7);   // clamped to layer B
    ASSERT_TRUE (rig.waitForLoads());
    EXPECT_EQ (p.layers[1].getPresetKey(), warmAirKey);
    EXPECT_EQ (p.layers[0].getPresetKey(), sineKey);

    struct Case { int note; double hz; };
    for (auto c : { Case { 69, 440.0 }, Case { 81, 880.0 }, Case { 57, 220.0 } })
    {
        const auto out = rig.play (c.note, 0.5);
        EXPECT_NEAR (measureFrequency (out, 4800, out.getNumSamples()), c.hz, c.hz * 0.002) << "note " << c.note;
    }

    p.setLayerEnabled (0, false);
    p.setLayerEnabled (1, true);
    const auto out = rig.play (72, 0.5);   // an octave above the Pads file's root
    EXPECT_NEAR (measureFrequency (out, 4800, out.getNumSamples()), 523.25, 1.0);
}

TEST (LayerPresets, PresetFxAppliesTheCategorySettingOfTheKey)
{
    PresetRig rig;
    auto& p = rig.p();
    p.chordVoiceFollowsLayer.store (false);

    // The worked example, chosen for layer B: the chain is shared, so it changes too.
    p.setLayerPreset (warmAirKey, 1);
    auto fx = p.instrumentFx.getSettings();
    dvk::test::expectWarmAirPresetFx (fx, 0.0005f, 0.01f);
    EXPECT_EQ (p.instrumentFx.getImpulseRoom(), 2);   // the reverb was rebuilt for the new room

    // Each category has its own row; the same key always gives the same setting.
    struct Row { const juce::String* key; int room, sync; bool pingPong; };
    for (auto row : { Row { &sineKey, 0, 3, false }, Row { &choirKey, 2, 4, false }, Row { &bellKey, 3, 2, true } })
    {
        p.setLayerPreset (*row.key, 0);
        const auto first = p.instrumentFx.getSettings();
        EXPECT_EQ (first.room, row.room) << *row.key;
        EXPECT_EQ (first.sync, row.sync) << *row.key;
        EXPECT_EQ (first.pingPong, row.pingPong) << *row.key;

        p.setLayerPreset (warmAirKey, 1);
        p.setLayerPreset (*row.key, 0);
        expectSameFx (p.instrumentFx.getSettings(), first);
    }

    // With "Preset FX" off the chain keeps what it has.
    p.presetFxOn.store (false);
    auto own = p.instrumentFx.getSettings();
    own.delayMix = 0.01f;
    own.room = 4;
    p.instrumentFx.setSettings (own);
    p.setLayerPreset (warmAirKey, 0);
    expectSameFx (p.instrumentFx.getSettings(), own);
    EXPECT_EQ (p.layerPresetKeys[0], warmAirKey);
    ASSERT_TRUE (rig.waitForLoads());
    EXPECT_EQ (p.layers[0].getPresetKey(), warmAirKey);
}

TEST (LayerPresets, KeyThatNamesNoPresetChangesNothing)
{
    PresetRig rig;
    auto& p = rig.p();
    const auto fxBefore = p.instrumentFx.getSettings();

    for (const juce::String key : { "Pads/Missing", "pads/warm air", "", "Warm Air" })
    {
        p.setLayerPreset (key, 0);
        p.setChordVoicePreset (key == "" ? juce::String ("Nope/Nothing") : key);
    }

    EXPECT_TRUE (p.layerPresetKeys[0].isEmpty());
    EXPECT_TRUE (p.getChordVoicePreset().isEmpty());
    EXPECT_FALSE (p.layerLoading.load());
    EXPECT_FALSE (p.chordVoiceLoading.load());
    EXPECT_FALSE (p.chordVoiceEnabled.load());
    EXPECT_EQ (p.pool.getNumJobs(), 0);
    expectSameFx (p.instrumentFx.getSettings(), fxBefore);
}

TEST (LayerPresets, ChordVoiceFollowsLayerAWithoutLooping)
{
    PresetRig rig;
    auto& p = rig.p();
    ASSERT_TRUE (p.chordVoiceFollowsLayer.load());

    // Layer A's preset becomes the chord voice, loaded into the chord-voice layer.
    p.setLayerPreset (sineKey, 0);
    EXPECT_EQ (p.getChordVoicePreset(), sineKey);
    EXPECT_TRUE (p.chordVoiceEnabled.load());
    EXPECT_FALSE (p.chordVoiceSyncGuard);
    ASSERT_TRUE (rig.waitForLoads());
    EXPECT_EQ (p.chordVoiceLayer.getPresetKey(), sineKey);
    EXPECT_EQ (p.layers[0].getPresetKey(), sineKey);
    EXPECT_FLOAT_EQ (p.chordVoiceLayer.getSettings().level, 0.6f * 0.13f);

    // A chord voice chosen while following also loads into layer A.
    p.setChordVoicePreset (bellKey);
    EXPECT_EQ (p.layerPresetKeys[0], bellKey);
    EXPECT_FALSE (p.chordVoiceSyncGuard);
    ASSERT_TRUE (rig.waitForLoads());
    EXPECT_EQ (p.layers[0].getPresetKey(), bellKey);
    EXPECT_EQ (p.chordVoiceLayer.getPresetKey(), bellKey);

    // Layer B is not followed.
    p.setLayerPreset (choirKey, 1);
    EXPECT_EQ (p.getChordVoicePreset(), bellKey);

    // Not following: the two selections are independent.
    p.setChordVoiceFollowsLayer (false);
    p.setLayerPreset (warmAirKey, 0);
    EXPECT_EQ (p.getChordVoicePreset(), bellKey);
    p.setChordVoicePreset (choirKey);
    EXPECT_EQ (p.layerPresetKeys[0], warmAirKey);
    ASSERT_TRUE (rig.waitForLoads());
    EXPECT_EQ (p.layers[0].getPresetKey(), warmAirKey);
    EXPECT_EQ (p.chordVoiceLayer.getPresetKey(), choirKey);

    // Following again: the chord voice takes layer A's preset.
    p.setChordVoiceFollowsLayer (true);
    EXPECT_EQ (p.getChordVoicePreset(), warmAirKey);
    EXPECT_EQ (p.layerPresetKeys[0], warmAirKey);
    ASSERT_TRUE (rig.waitForLoads());
    EXPECT_EQ (p.chordVoiceLayer.getPresetKey(), warmAirKey);
}

TEST (LayerPresets, FollowingTakesThePresetLoadedInLayerAWhenNoneWasChosen)
{
    PresetRig rig;
    auto& p = rig.p();
    p.setChordVoiceFollowsLayer (false);
    ASSERT_TRUE (p.layers[0].loadPreset (rig.preset (choirKey)));   // as a saved state would leave it

    p.setChordVoiceFollowsLayer (true);
    EXPECT_EQ (p.getChordVoicePreset(), choirKey);
    ASSERT_TRUE (rig.waitForLoads());
    EXPECT_EQ (p.chordVoiceLayer.getPresetKey(), choirKey);
}

TEST (LayerPresets, EmptyChordVoiceGoesBackToTheBuiltInSynthAtOnce)
{
    PresetRig rig;
    auto& p = rig.p();
    p.setChordVoicePreset (bellKey);
    ASSERT_TRUE (rig.waitForLoads());
    ASSERT_TRUE (p.chordVoiceEnabled.load());
    p.chordVoiceLayer.noteOn (72, 0.8f);

    p.setChordVoicePreset ("");
    EXPECT_FALSE (p.chordVoiceEnabled.load());
    EXPECT_TRUE (p.getChordVoicePreset().isEmpty());
    EXPECT_TRUE (p.chordVoicePresetKey.isEmpty());
    EXPECT_FALSE (p.chordVoiceLayer.isKeyDown (72));
    EXPECT_EQ (p.layerPresetKeys[0], bellKey);   // layer A keeps its preset
}

TEST (LayerPresets, ChordVoiceLevelIsClampedAndReachesBothVoices)
{
    PresetRig rig;
    auto& p = rig.p();

    auto settings = p.chordVoiceLayer.getSettings();
    settings.attack = 0.02f;
    p.chordVoiceLayer.setSettings (settings);

    struct Case { float in, stored; };
    for (auto c : { Case { 0.6f, 0.6f }, Case { -1.0f, 0.0f }, Case { 0.0f, 0.0f }, Case { 1.25f, 1.25f },
                    Case { 2.0f, 2.0f }, Case { 3.5f, 2.0f }, Case { std::numeric_limits<float>::infinity(), 2.0f },
                    Case { std::numeric_limits<float>::quiet_NaN(), 2.0f } })
    {
        p.setChordVoiceLevel (c.in);
        EXPECT_FLOAT_EQ (p.chordVoiceLevel.load(), c.stored) << c.in;
        EXPECT_FLOAT_EQ (p.previewSynth.gain.load(), c.stored) << c.in;
        EXPECT_FLOAT_EQ (p.chordVoiceLayer.getSettings().level, c.stored * 0.13f) << c.in;
        EXPECT_FLOAT_EQ (p.chordVoiceLayer.getSettings().attack, 0.02f);   // only the level changes
    }

    // A chord-voice load keeps the level.
    p.setChordVoiceLevel (1.5f);
    p.setChordVoicePreset (sineKey);
    ASSERT_TRUE (rig.waitForLoads());
    EXPECT_FLOAT_EQ (p.chordVoiceLayer.getSettings().level, 1.5f * 0.13f);
}

TEST (LayerPresets, GetLayerPresetNameAnswersWithAKeyForAClampedLayer)
{
    PresetRig rig;
    auto& p = rig.p();
    p.chordVoiceFollowsLayer.store (false);

    EXPECT_TRUE (p.getLayerPresetName (0).isEmpty());
    EXPECT_TRUE (p.getLayerPresetName (1).isEmpty());

    // Layer B holds a preset loaded without being chosen: its key, not its display name.
    ASSERT_TRUE (p.layers[1].loadPreset (rig.preset (choirKey)));
    ASSERT_EQ (p.layers[1].getPresetName(), "Glass Choir");

    // Layer A's chosen key counts before its file has loaded.
    p.setLayerPreset (sineKey, 0);

    struct Case { int index; const juce::String* expected; };
    for (auto c : { Case { 0, &sineKey }, Case { 1, &choirKey }, Case { 5, &choirKey }, Case { -3, &sineKey } })
        EXPECT_EQ (p.getLayerPresetName (c.index), *c.expected) << c.index;
}

//==============================================================================
// Loads finishing out of order, run as the pool would run them.

TEST (LayerPresetLoads, AnOlderLoadFinishingLastInstallsNothing)
{
    PresetRig rig;
    auto& p = rig.p();
    const auto older = rig.preset (sineKey), newer = rig.preset (bellKey);

    // Newer first, older last.
    auto r1 = p.beginLayerPresetLoad (0);
    auto r2 = p.beginLayerPresetLoad (0);
    EXPECT_TRUE (p.layerLoading.load());
    p.layerPresetLoadJob (newer, 0, r2);
    EXPECT_FALSE (p.layerLoading.load());
    p.layerPresetLoadJob (older, 0, r1);
    EXPECT_EQ (p.layers[0].getPresetKey(), bellKey);
    EXPECT_FALSE (p.layerLoading.load());

    // Older first: the flag stays up while the newer load is still to come.
    r1 = p.beginLayerPresetLoad (0);
    r2 = p.beginLayerPresetLoad (0);
    p.layerPresetLoadJob (newer, 0, r1);
    EXPECT_TRUE (p.layerLoading.load());
    p.layerPresetLoadJob (older, 0, r2);
    EXPECT_FALSE (p.layerLoading.load());
    EXPECT_EQ (p.layers[0].getPresetKey(), sineKey);

    // One flag for both layers: it falls when neither has a load pending.
    const auto ra = p.beginLayerPresetLoad (0);
    const auto rb = p.beginLayerPresetLoad (1);
    p.layerPresetLoadJob (newer, 1, rb);
    EXPECT_TRUE (p.layerLoading.load());
    p.layerPresetLoadJob (newer, 0, ra);
    EXPECT_FALSE (p.layerLoading.load());

    // A failed newest load ends the wait too and keeps the sample.
    auto broken = older;
    broken.file = rig.home.getHome().getChildFile ("gone.wav");
    p.layerPresetLoadJob (broken, 0, p.beginLayerPresetLoad (0));
    EXPECT_FALSE (p.layerLoading.load());
    EXPECT_EQ (p.layers[0].getPresetKey(), bellKey);
}

TEST (LayerPresetLoads, ChordVoiceStaysLoadingUntilItsNewestLoadIsDone)
{
    PresetRig rig;
    auto& p = rig.p();
    const auto older = rig.preset (sineKey), newer = rig.preset (warmAirKey);

    const auto r1 = p.beginChordVoicePresetLoad();
    const auto r2 = p.beginChordVoicePresetLoad();
    EXPECT_TRUE (p.chordVoiceEnabled.load());

    // The older job ends first: the player must keep to the built-in synth.
    p.chordVoicePresetLoadJob (older, r1);
    EXPECT_TRUE (p.chordVoiceLoading.load());
    EXPECT_FALSE (p.chordVoiceLayer.hasSampleLoaded());

    p.chordVoicePresetLoadJob (newer, r2);
    EXPECT_FALSE (p.chordVoiceLoading.load());
    EXPECT_EQ (p.chordVoiceLayer.getPresetKey(), warmAirKey);
}

TEST (LayerPresetLoads, RapidChoicesEndWithTheLastOne)
{
    PresetRig rig;
    auto& p = rig.p();
    const juce::String* keys[] = { &sineKey, &warmAirKey, &bellKey, &choirKey };

    for (int round = 0; round < 8; ++round)
    {
        for (int i = 0; i < 12; ++i)
            p.setLayerPreset (*keys[(round + i) % 4], 0);
        const auto& last = *keys[(round + 11) % 4];

        ASSERT_TRUE (rig.waitForLoads());
        EXPECT_EQ (p.layers[0].getPresetKey(), last) << "round " << round;
        EXPECT_EQ (p.chordVoiceLayer.getPresetKey(), last) << "round " << round;
        EXPECT_EQ (p.getLayerPresetName (0), last);
    }
}

TEST (LayerPresetLoads, ProcessorCanGoWhileLoadsAreQueued)
{
    TempHome home;
    writeLibraryPresets();

    for (int i = 0; i < 4; ++i)
    {
        auto p = std::make_unique<DravikAudioProcessor>();
        p->prepareToPlay (rate, block);
        p->setLayerPreset (sineKey, 0);
        p->setLayerPreset (warmAirKey, 1);
        p->setChordVoicePreset (bellKey);
        p.reset();   // the pool's jobs are removed or finished before the layers go
    }
}

//==============================================================================
TEST (LayerSwitches, SwitchingALayerOffSilencesItAndClearsItsKeys)
{
    PresetRig rig;
    auto& p = rig.p();
    p.presetFxOn.store (false);
    p.setLayerPreset (sineKey, 0);
    p.setLayerPreset (bellKey, 1);
    ASSERT_TRUE (rig.waitForLoads());

    p.layers[0].noteOn (60, 0.8f);
    p.layers[1].noteOn (64, 0.8f);
    EXPECT_TRUE (p.isNoteHeld (60));
    EXPECT_FALSE (p.isNoteHeld (64));   // held only on the disabled layer B
    for (int note : { -1, 128, 1000 })
        EXPECT_FALSE (p.isNoteHeld (note));

    juce::AudioBuffer<float> chunk (2, block);
    juce::MidiBuffer midi;
    chunk.clear();
    p.processBlock (chunk, midi);
    EXPECT_GT (chunk.getMagnitude (0, 0, block), 0.01f);

    p.setLayerEnabled (0, false);
    EXPECT_FALSE (p.layerOn[0].load());
    EXPECT_FALSE (p.isNoteHeld (60));
    EXPECT_FALSE (p.layers[0].isKeyDown (60));

    // Switched on again at once, the layer has nothing left to play.
    p.setLayerEnabled (0, true);
    chunk.clear();
    p.processBlock (chunk, midi);
    EXPECT_LT (chunk.getMagnitude (0, 0, block), 1.0e-6f);

    p.setLayerEnabled (9, true);   // clamped to layer B
    EXPECT_TRUE (p.layerOn[1].load());
    p.layers[1].noteOn (64, 0.8f);
    EXPECT_TRUE (p.isNoteHeld (64));
    p.setLayerEnabled (-4, false);
    EXPECT_FALSE (p.layerOn[0].load());
}

TEST (LayerSwitches, InstallingCopiesAFolderIntoTheLibrary)
{
    PresetRig rig;
    auto& p = rig.p();
    TempFolder source;
    writeSineWav (source.getChildFile ("Leads/Saw Lead.wav"), 330.0, 0.2);
    writeSineWav (source.getChildFile ("Pads/more/Soft Pad.wav"), 330.0, 0.2);

    EXPECT_EQ (p.installInstruments (source.getFolder()), 2);
    EXPECT_NE (p.presetLibrary.findPreset ("Leads/Saw Lead"), nullptr);
    EXPECT_NE (p.presetLibrary.findPreset ("Pads/Soft Pad"), nullptr);
    EXPECT_NE (p.presetLibrary.findPreset (sineKey), nullptr);

    p.setLayerPreset ("Leads/Saw Lead", 0);
    ASSERT_TRUE (rig.waitForLoads());
    EXPECT_EQ (p.layers[0].getPresetKey(), "Leads/Saw Lead");
}

TEST (LayerSwitches, PresetChoicesWhileTheAudioThreadPlays)
{
    // The message thread chooses presets, levels and switches while the audio thread
    // renders held notes: everything reaches the voices through their hand-offs.
    PresetRig rig;
    auto& p = rig.p();
    std::atomic<bool> stop { false }, clean { true };
    std::atomic<int> blocks { 0 };

    std::thread audio ([&]
    {
        juce::AudioBuffer<float> chunk (2, block);
        juce::MidiBuffer midi;
        int n = 0;
        while (! stop.load())
        {
            midi.clear();
            if (n % 8 == 0)
                midi.addEvent (juce::MidiMessage::noteOn (1, 60 + n % 12, (juce::uint8) 90), 0);
            if (n % 8 == 5)
                midi.addEvent (juce::MidiMessage::noteOff (1, 60 + (n - 5) % 12), 7);
            chunk.clear();
            p.processBlock (chunk, midi);
            if (! allFinite (chunk))
                clean.store (false);
            blocks.store (++n);
        }
    });

    const juce::String* keys[] = { &sineKey, &warmAirKey, &bellKey, &choirKey };
    for (int i = 0; i < 40; ++i)
    {
        p.setLayerPreset (*keys[i % 4], i % 2);
        p.setChordVoiceLevel ((float) (i % 5) * 0.5f);
        p.setLayerEnabled (1, i % 3 != 0);
        p.layers[0].noteOn (48 + i % 24, 0.7f);
        if (i % 7 == 0)
            p.setChordVoicePreset (i % 14 == 0 ? juce::String() : *keys[(i + 1) % 4]);
        juce::Thread::sleep (1);
    }

    EXPECT_TRUE (rig.waitForLoads());
    EXPECT_TRUE (dvk::test::waitUntil ([&] { return blocks.load() > 50; }, 10000, 1));
    stop.store (true);
    audio.join();

    EXPECT_TRUE (clean.load());
    EXPECT_EQ (p.layers[0].getPresetKey(), *keys[38 % 4]);
    EXPECT_EQ (p.layers[1].getPresetKey(), *keys[39 % 4]);
}
