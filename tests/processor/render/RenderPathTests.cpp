// The audio callback's other sources and services: host MIDI through the arpeggiator into
// the sampler layers and their effect chain, Chord DNA playback on the built-in synth or
// the chord-voice layer, auditions, the one-shot preview sound, the analyser ring and the
// soft clipper; and the whole callback at once: block-size independence, clean output for
// hostile input, and no allocation.
#include "RenderRig.h"
#include "support/AudioThreadGuard.h"
#include "processor/hosting/HostingFixture.h"
#include "support/Waits.h"

#include <thread>

using namespace dvk::test::render;
using dvk::test::TempFolder;

namespace
{
    int firstSound (const juce::AudioBuffer<float>& b, int from = 0, float threshold = 1.0e-6f)
    {
        for (int i = from; i < b.getNumSamples(); ++i)
            if (std::abs (b.getSample (0, i)) > threshold || std::abs (b.getSample (b.getNumChannels() - 1, i)) > threshold)
                return i;
        return -1;
    }

    ::testing::AssertionResult identical (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b,
                                          float tolerance = 0.0f)
    {
        if (a.getNumChannels() != b.getNumChannels() || a.getNumSamples() != b.getNumSamples())
            return ::testing::AssertionFailure() << "sizes differ";
        for (int c = 0; c < a.getNumChannels(); ++c)
            for (int i = 0; i < a.getNumSamples(); ++i)
                if (! (std::abs (a.getSample (c, i) - b.getSample (c, i)) <= tolerance))
                    return ::testing::AssertionFailure() << "channel " << c << " sample " << i << ": "
                                                         << a.getSample (c, i) << " vs " << b.getSample (c, i);
        return ::testing::AssertionSuccess();
    }

    std::vector<TimedMidi> chordAt (int onSample, int offSample, std::initializer_list<int> notes)
    {
        std::vector<TimedMidi> events;
        for (int note : notes)
        {
            events.push_back ({ onSample, juce::MidiMessage::noteOn (1, note, (juce::uint8) 100) });
            events.push_back ({ offSample, juce::MidiMessage::noteOff (1, note) });
        }
        return events;
    }

    /** Everything at once: a take of six panned stems, both layers from host MIDI through
        the arpeggiator, the analog stage and the delay, Chord DNA playing with an audition,
        a preview sound. Without the parts that work per block (the analog stage's wobble,
        and an audition, which ends at a block boundary) the output does not depend on how
        the host cuts its blocks. */
    void setUpFullLoad (RenderRig& rig, const juce::File& presets, bool onlyBlockExactParts = false)
    {
        auto& p = rig.p();
        std::vector<juce::AudioBuffer<float>> stemAudio;
        for (int s = 0; s < 6; ++s)
            stemAudio.push_back (sine (110.0 * (s + 1), 30000 + 1000 * s, rate, s % 2 + 1, 0.2f));
        rig.installStems (stemAudio, 33333);
        p.stems[1].pan.store (-0.6f);
        p.stems[4].pan.store (0.8f);
        p.stems[3].gain.store (0.7f);
        p.setTakePlaying (true);

        EXPECT_TRUE (loadSinePreset (p.layers[0], presets.getChildFile ("a")));
        EXPECT_TRUE (loadSinePreset (p.layers[1], presets.getChildFile ("b")));
        p.layerOn[1].store (true);

        dvk::ArpSettings arp;
        arp.enabled = true;
        arp.mode = 2;
        arp.octaves = 2;
        p.arpeggiator.setSettings (arp);

        auto fx = p.instrumentFx.getSettings();
        fx.delayOn = true;
        fx.analogOn = ! onlyBlockExactParts;
        p.instrumentFx.setSettings (fx);

        startChordDna (p);
        p.chordPlayer.metronome.store (true);
        if (! onlyBlockExactParts)
            p.chordPlayer.auditionNotes ({ 72, 76 }, 90, 0.5);
        p.installPreviewSound (sine (1000.0, 20000, rate, 2, 0.3f));
    }
}

//==============================================================================
TEST (InstrumentBus, HostMidiPlaysTheLayerAtTheEventsSample)
{
    TempFolder presets;
    for (int blockLength : { 512, 100 })
    {
        SCOPED_TRACE (blockLength);
        RenderRig rig;
        ASSERT_TRUE (loadSinePreset (rig.p().layers[0], presets.getFolder()));

        const auto out = rig.render (4800, blockLength, 2, chordAt (300, 4000, { 69 }));
        EXPECT_NEAR (firstSound (out), 300, 1);     // the sample starts at a zero crossing
        EXPECT_GT (out.getMagnitude (0, 1000, 2000), 0.2f);
    }
}

TEST (InstrumentBus, DisabledLayersAreSilentAndTheArpeggiatorStillSteps)
{
    TempFolder presets;
    RenderRig rig;
    auto& p = rig.p();
    ASSERT_TRUE (loadSinePreset (p.layers[0], presets.getFolder()));
    p.layerOn[0].store (false);

    dvk::ArpSettings arp;
    arp.enabled = true;
    p.arpeggiator.setSettings (arp);

    // The keys stay held through both renders.
    const auto out = rig.render (9600, 512, 2, chordAt (0, 1000000, { 60, 64, 67 }));
    EXPECT_EQ (out.getMagnitude (0, 0, 9600), 0.0f);
    EXPECT_EQ (out.getMagnitude (1, 0, 9600), 0.0f);

    // Switched on while the keys are held, the layer plays the running pattern.
    p.layerOn[0].store (true);
    const auto on = rig.render (9600, 512);
    EXPECT_GT (on.getMagnitude (0, 0, 9600), 0.1f);
}

TEST (InstrumentBus, SoftClipBendsOnlyAboveTheKnee)
{
    struct Case { float in, out; };
    const Case cases[] = {
        { 0.5f, 0.5f }, { -0.7f, -0.7f }, { 0.0f, 0.0f },
        { 1.5f, 0.7f + 0.28f * std::tanh (0.8f / 0.28f) },
        { -1.5f, -(0.7f + 0.28f * std::tanh (0.8f / 0.28f)) },
        { 1000.0f, 0.98f },
    };

    for (const auto& c : cases)
    {
        juce::AudioBuffer<float> bus (2, 1);
        bus.setSample (0, 0, c.in);
        bus.setSample (1, 0, c.in);
        DravikAudioProcessor::softClip (bus);
        EXPECT_NEAR (bus.getSample (0, 0), c.out, 1.0e-6f) << c.in;
        EXPECT_EQ (bus.getSample (1, 0), bus.getSample (0, 0));
    }

    // The sine of amplitude 1.5 peaks at about 0.978.
    auto loud = sine (50.0, 4800, rate, 2, 1.5f);
    DravikAudioProcessor::softClip (loud);
    EXPECT_NEAR (loud.getMagnitude (0, 4800), 0.978f, 0.001f);

    // A ramp through both knees in a block that is no whole number of runs: every sample
    // within a part in ten million of the exact curve, and those at or below the knee as
    // they were.
    juce::AudioBuffer<float> ramp (1, 1001);
    for (int i = 0; i < ramp.getNumSamples(); ++i)
        ramp.setSample (0, i, -4.0f + 8.0f * (float) i / 1000.0f);
    const juce::AudioBuffer<float> before (ramp);
    DravikAudioProcessor::softClip (ramp);

    for (int i = 0; i < ramp.getNumSamples(); ++i)
    {
        const float x = before.getSample (0, i);
        const double m = std::abs (x);
        if (m <= 0.7f)
            EXPECT_EQ (ramp.getSample (0, i), x) << x;
        else
            EXPECT_NEAR (ramp.getSample (0, i), std::copysign (0.7 + 0.28 * std::tanh ((m - 0.7) / 0.28), (double) x), 1.0e-7) << x;
    }
}

//==============================================================================
TEST (ChordDnaBus, StudyPlaysOnTheSynthOrOnTheChordVoiceLayer)
{
    TempFolder presets;

    RenderRig synth;
    startChordDna (synth.p());
    const auto synthOut = synth.render (24000, 512);
    EXPECT_GT (synthOut.getMagnitude (0, 0, 24000), 0.05f);

    // A chord-voice preset plays the notes instead; while it loads the synth stands in.
    RenderRig layer;
    ASSERT_TRUE (loadSinePreset (layer.p().chordVoiceLayer, presets.getFolder()));
    layer.p().chordVoiceEnabled.store (true);
    startChordDna (layer.p());
    const auto layerOut = layer.render (24000, 512);
    EXPECT_GT (layerOut.getMagnitude (0, 0, 24000), 0.01f);
    EXPECT_FALSE (identical (synthOut, layerOut));

    RenderRig loading;
    ASSERT_TRUE (loadSinePreset (loading.p().chordVoiceLayer, presets.getFolder()));
    loading.p().chordVoiceEnabled.store (true);
    loading.p().chordVoiceLoading.store (true);
    startChordDna (loading.p());
    EXPECT_TRUE (identical (synthOut, loading.render (24000, 512)));
}

TEST (ChordDnaBus, ChordVoiceLayerNotesStartAtTheirSamples)
{
    TempFolder presets;
    std::vector<juce::AudioBuffer<float>> outs;
    for (int blockLength : { 1, 17, 512, 4096 })
    {
        SCOPED_TRACE (blockLength);
        RenderRig rig;
        ASSERT_TRUE (loadSinePreset (rig.p().chordVoiceLayer, presets.getFolder()));
        rig.p().chordVoiceEnabled.store (true);
        startChordDna (rig.p());
        outs.push_back (rig.render (3 * 48000, blockLength));
    }

    for (size_t k = 1; k < outs.size(); ++k)
        EXPECT_TRUE (identical (outs[0], outs[k])) << k;
}

TEST (ChordDnaBus, AuditionSoundsForItsTimeThenReleases)
{
    RenderRig rig;
    rig.p().chordPlayer.auditionNotes ({ 60, 64, 67 }, 100, 0.5);
    const auto out = rig.render (96000, 512);
    EXPECT_GT (out.getMagnitude (0, 0, 12000), 0.05f);
    EXPECT_LT (out.getMagnitude (0, 72000, 24000), out.getMagnitude (0, 0, 12000) * 0.2f);
}

//==============================================================================
TEST (PreviewSound, PlaysOnceFromItsStartAndEnds)
{
    RenderRig rig;
    auto& p = rig.p();

    // Shorter than a block: played whole in that block, then the position is -1.
    juce::AudioBuffer<float> shortSound (2, 100);
    for (int i = 0; i < 100; ++i)
    {
        shortSound.setSample (0, i, 0.5f);
        shortSound.setSample (1, i, -0.25f);
    }
    p.installPreviewSound (shortSound);
    EXPECT_EQ (p.previewPosition.load(), 0);

    auto out = rig.render (512, 512);
    EXPECT_EQ (p.previewPosition.load(), -1);
    EXPECT_EQ (out.getSample (0, 99), 0.5f);
    EXPECT_EQ (out.getSample (1, 99), -0.25f);
    EXPECT_EQ (out.getSample (0, 100), 0.0f);

    // Mono host: the left channel only. A mono sound plays on both sides of a stereo host.
    p.installPreviewSound (shortSound);
    out = rig.render (512, 512, 1);
    EXPECT_EQ (out.getSample (0, 50), 0.5f);

    p.installPreviewSound (constant (0.125f, 1000, 1));
    out = rig.render (1024, 300);
    EXPECT_EQ (out.getSample (1, 999), 0.125f);
    EXPECT_EQ (out.getSample (1, 1000), 0.0f);

    // A busy lock holds it where it is for the block.
    p.installPreviewSound (constant (0.125f, 1000, 1));
    {
        const juce::SpinLock::ScopedLockType sl (p.previewLock);
        rig.render (256, 256);
    }
    EXPECT_EQ (p.previewPosition.load(), 0);

    // The master level does not reach it.
    p.masterGain.store (0.0f);
    rig.installMix (constant (0.0f, 48000, 2));
    p.setTakePlaying (true);
    out = rig.render (512, 512);
    EXPECT_EQ (out.getSample (0, 10), 0.125f);
}

TEST (PreviewSound, FilesAreCutToThreeSecondsAtTheEngineRate)
{
    TempFolder folder;
    RenderRig rig;
    auto& p = rig.p();

    struct Case { const char* name; int length; double fileRate; int expected; };
    const Case cases[] = {
        { "minute.wav", 60 * 44100, 44100.0, 3 * 48000 },
        { "two.wav", 2 * 48000, 48000.0, 2 * 48000 },
        { "short.wav", 4410, 44100.0, 4800 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        writeWav (folder.getChildFile (c.name), constant (0.1f, c.length, 2), c.fileRate);
        p.previewAudioFile (folder.getChildFile (c.name));
        EXPECT_EQ (p.previewBuffer.getNumSamples(), c.expected);
        EXPECT_EQ (p.previewBuffer.getNumChannels(), 2);
        EXPECT_EQ (p.previewPosition.load(), 0);
    }

    // Nothing changes for a missing file, a folder or a file that is not audio.
    folder.getChildFile ("noise.wav").replaceWithText ("not audio");
    for (auto file : { folder.getChildFile ("missing.wav"), folder.getFolder(), folder.getChildFile ("noise.wav") })
    {
        p.previewAudioFile (file);
        EXPECT_EQ (p.previewBuffer.getNumSamples(), 4800);
    }

    // Drum sounds come from the kit, or synthesised for a variant the kit lacks.
    p.previewDrumSound (0, 0);
    EXPECT_GT (p.previewBuffer.getNumSamples(), 0);
    p.previewDrumSound (4, 999);
    EXPECT_GT (p.previewBuffer.getNumSamples(), 0);
    EXPECT_EQ (p.previewPosition.load(), 0);
}

//==============================================================================
TEST (Analyser, RingTakesTheMonoSumExceptWhileTheTakePlays)
{
    RenderRig rig;
    auto& p = rig.p();

    juce::AudioBuffer<float> sound (2, 5000);
    for (int i = 0; i < 5000; ++i)
    {
        sound.setSample (0, i, 0.001f * (float) (i % 100));
        sound.setSample (1, i, 0.0f);
    }
    p.installPreviewSound (sound);
    rig.render (5000, 500);

    std::vector<float> ring (5000, -1.0f);
    EXPECT_EQ (p.readAnalyserSamples (ring.data(), 5000), 4096);
    for (int k = 0; k < 4096; ++k)
        ASSERT_FLOAT_EQ (ring[(size_t) k], 0.5f * 0.001f * (float) ((904 + k) % 100)) << k;

    EXPECT_EQ (p.readAnalyserSamples (nullptr, 10), 0);
    EXPECT_EQ (p.readAnalyserSamples (ring.data(), 0), 0);
    EXPECT_EQ (p.readAnalyserSamples (ring.data(), 3), 3);
    EXPECT_FLOAT_EQ (ring[2], 0.5f * 0.001f * 99.0f);

    // While the take plays nothing new arrives; when it stops the ring moves again.
    const int index = p.analyserWriteIndex.load();
    rig.installMix (constant (0.3f, 48000, 2));
    p.setTakePlaying (true);
    rig.render (2048, 512);
    EXPECT_EQ (p.analyserWriteIndex.load(), index);

    p.setTakePlaying (false);
    rig.render (512, 512);
    EXPECT_EQ (p.analyserWriteIndex.load(), (index + 512) % 4096);
}

//==============================================================================
namespace
{
    void expectSameOutputAtEveryBlockSize (bool withReverb, float tolerance)
    {
        TempFolder presets;

        // The arpeggiator takes in the keys of a block at the block's start (and ends its
        // pattern there when the last key goes up), so keys come down where no step (one every
        // 6000 samples) falls between a block's start and the key, and stay down.
        auto events = chordAt (0, 1000000, { 60, 64 });
        auto more = chordAt (31000, 1000000, { 55 });
        events.insert (events.end(), more.begin(), more.end());
        events.push_back ({ 20000, juce::MidiMessage::pitchWheel (1, 12000) });

        std::vector<juce::AudioBuffer<float>> outs;
        const int blockSizes[] = { 512, 1, 17, 64, 4096 };
        for (int blockLength : blockSizes)
        {
            SCOPED_TRACE (blockLength);
            RenderRig rig;
            setUpFullLoad (rig, presets.getChildFile (juce::String (blockLength)), true);
            if (withReverb)
            {
                auto fx = rig.p().instrumentFx.getSettings();
                fx.reverbOn = true;
                rig.p().instrumentFx.setSettings (fx);
            }
            outs.push_back (rig.render (2 * 48000, blockLength, 2, events));
            EXPECT_TRUE (allSamplesClean (outs.back()));
        }

        EXPECT_GT (outs[0].getMagnitude (0, 0, 96000), 0.1f);
        for (size_t k = 1; k < outs.size(); ++k)
            EXPECT_TRUE (identical (outs[0], outs[k], tolerance)) << "block size " << blockSizes[k];
    }
}

TEST (RenderPath, OutputIsIdenticalAtEveryBlockSize)
{
    expectSameOutputAtEveryBlockSize (false, 0.0f);
}

// The convolution transforms whatever part of its partition a block has filled, so a
// different cut of the blocks rounds differently in the last bit, and no more.
TEST (RenderPath, ReverbOutputMatchesAtEveryBlockSizeUpToRounding)
{
    expectSameOutputAtEveryBlockSize (true, 1.0e-5f);
}

TEST (RenderPath, HostileInputNeverLeavesNaNInfinityOrDenormals)
{
    TempFolder presets;
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    const float tiny = std::numeric_limits<float>::denorm_min();

    for (int hostChannels : { 1, 2 })
    {
        SCOPED_TRACE (hostChannels);
        RenderRig rig;
        auto& p = rig.p();
        setUpFullLoad (rig, presets.getChildFile (juce::String (hostChannels)));

        {
            auto a = p.stems[0].playback.makeCopy();
            a.setSample (0, 100, nan);
            a.setSample (0, 101, inf);
            a.setSample (0, 102, -inf);
            a.setSample (0, 103, tiny);
            auto b = p.stems[2].playback.makeCopy();
            for (int i = 200; i < 5000; ++i)
                b.setSample (0, i, (i % 2 == 0) ? 3.0e38f : -3.0e38f);
            auto c = p.stems[5].playback.makeCopy();
            for (int i = 0; i < c.getNumSamples(); ++i)
                c.setSample (0, i, tiny);

            dvk::test::installStemPlayback (p, 0, std::move (a));
            dvk::test::installStemPlayback (p, 2, std::move (b));
            dvk::test::installStemPlayback (p, 5, std::move (c));
        }
        p.stems[2].gain.store (1.5f);
        p.stems[3].pan.store (nan);
        p.masterGain.store (inf);
        p.installPreviewSound (constant (tiny, 3000, 2));

        std::vector<TimedMidi> events;
        for (int note = 0; note < 128; ++note)
            events.push_back ({ note * 3, juce::MidiMessage::noteOn (1, note, (juce::uint8) 127) });
        events.push_back ({ 500, juce::MidiMessage::pitchWheel (1, 16383) });
        events.push_back ({ 900, juce::MidiMessage::pitchWheel (1, 0) });
        events.push_back ({ 1200, juce::MidiMessage::controllerEvent (1, 64, 127) });

        for (int blockLength : { 4096, 5000, 1 })
            EXPECT_TRUE (allSamplesClean (rig.render (12000, blockLength, hostChannels, events)));
    }
}

TEST (RenderPath, BlocksLongerThanThePreparedSizeAndEmptyBlocksAreSafe)
{
    RenderRig rig (64);
    rig.installMix (numbered (1000, 2));
    rig.p().setTakePlaying (true);

    juce::AudioBuffer<float> empty (2, 0);
    juce::MidiBuffer midi;
    rig.p().processBlock (empty, midi);
    EXPECT_EQ (rig.p().playPosition.load(), 0);

    const auto out = rig.render (3000, 3000);
    for (int i = 0; i < 3000; i += 13)
        ASSERT_EQ (out.getSample (0, i), numbered (1000, 2).getSample (0, i % 1000)) << i;
}

//==============================================================================
TEST (RenderPath, ProcessBlockAllocatesNothingInAnyCombinationOfSources)
{
    TempFolder presets;
    RenderRig rig;
    auto& p = rig.p();
    setUpFullLoad (rig, presets.getFolder());
    ASSERT_TRUE (loadSinePreset (p.chordVoiceLayer, presets.getChildFile ("voice")));

    // A hosted instrument plays stem 2's clip on top of its audio.
    const auto description = dvk::test::hosting::describe();
    ASSERT_TRUE (description.isInstrument) << "test instrument not built";
    p.setStemMidiClip (2, dvk::test::hosting::makeClip ({ { 69, 0.1, 0.3 }, { 72, 0.4, 0.6 } }));
    p.setStemInstrumentLayered (2, true);
    ASSERT_EQ (p.loadStemInstrument (2, description), "");
    p.prepareToPlay (rate, preparedBlock);   // as a host does before it starts the callback

    // The reverb on, its room changed now and then between blocks (as from the window).
    auto fx = p.instrumentFx.getSettings();
    fx.reverbOn = true;
    p.instrumentFx.setSettings (fx);

    const juce::AudioBuffer<float> mixAudio = sine (330.0, 33333, rate, 2, 0.2f);
    juce::AudioBuffer<float> block (2, 512);
    juce::MidiBuffer midi;
    midi.ensureSize (4096);

    // Bits: 0-1 take (none, instrumental, stems), 2 layers, 3 arpeggiator, 4 Chord DNA,
    // 5 chord-voice layer, 6 audition and preview.
    long long allocations = 0, frees = 0;
    int blocksRendered = 0;

    // Every combination is played twice and counted the second time: the framework's
    // wrapper of the hosted instrument sizes a buffer of its own (with the C heap) the first
    // time it meets that instrument's blocks.
    for (int pass = 0; pass < 2; ++pass)
    for (int combination = 0; combination < 128; ++combination)
    {
        const int take = combination & 3;
        if (take == 3)
            continue;

        p.stemsReady.store (take == 2);
        if (take == 1 && p.takeAudio.getMix().getNumSamples() == 0)
            dvk::test::installMix (p, mixAudio);
        p.takePlaying.store (take != 0);
        p.layerOn[0].store ((combination & 4) != 0);
        p.layerOn[1].store ((combination & 4) != 0);
        auto arp = p.arpeggiator.getSettings();
        arp.enabled = (combination & 8) != 0;
        p.arpeggiator.setSettings (arp);
        p.chordPlayer.playing.store ((combination & 16) != 0);
        p.chordVoiceEnabled.store ((combination & 32) != 0);
        if ((combination & 64) != 0)
        {
            p.chordPlayer.auditionNotes ({ 60, 63, 67, 70 }, 100, 0.2);
            p.installPreviewSound (sine (800.0, 6000, rate, 1, 0.2f));
        }

        for (int k = 0; k < 12; ++k)
        {
            midi.clear();
            if (k % 6 == 0)
            {
                midi.addEvent (juce::MidiMessage::noteOn (1, 60 + combination % 12, (juce::uint8) 100), 17);
                midi.addEvent (juce::MidiMessage::noteOn (1, 67, (juce::uint8) 90), 300);
            }
            if (k % 6 == 3)
                midi.addEvent (juce::MidiMessage::noteOff (1, 60 + combination % 12), 100);
            if (k == 5)
                p.soloStem.store (combination % 7 - 1);
            if (k == 7 && combination % 8 == 0)
            {
                fx.room = (fx.room + 1) % 5;
                p.instrumentFx.setSettings (fx);
            }

            const dvk::test::AudioThreadGuard guard;
            p.processBlock (block, midi);
            const auto made = pass == 0 ? 0 : guard.allocations();
            if (pass == 1)
                frees += guard.frees();
            allocations += made;
            blocksRendered += pass;
            if (made != 0)
                ADD_FAILURE() << made << " allocations in block " << k << " of combination " << combination;
        }
    }

    EXPECT_EQ (allocations, 0) << "over " << blocksRendered << " blocks";
    EXPECT_EQ (frees, 0) << "over " << blocksRendered << " blocks";
    // Blocking locks are not counted: the framework's VST3 host wrapper of the hosted
    // instrument takes a mutex of its own around every block.
}

TEST (RenderPath, WritersOnOtherThreadsNeverDisturbTheCallback)
{
    TempFolder presets;
    RenderRig rig;
    auto& p = rig.p();
    setUpFullLoad (rig, presets.getChildFile ("load"));
    const auto file = writeWav (presets.getChildFile ("stem.wav"), sine (220.0, 20000, rate, 2, 0.3f));

    dvk::InstrumentLibrary::Preset preset;
    preset.name = "Sine";
    preset.category = "Keys";
    preset.rootNote = 69;
    preset.file = presets.getChildFile ("load/a/Sine.wav");

    // The callback runs on a thread of its own, as a host's audio thread; the Output
    // page's switches (and its play button) on the message thread, this one.
    std::atomic<bool> done { false }, clean { true };
    std::atomic<int> playPresses { 0 }, importsDone { 0 };
    std::thread callback ([&] {
        juce::AudioBuffer<float> block (2, 256);
        juce::MidiBuffer midi;
        for (int k = 0; k < 3000 && clean.load(); ++k)
        {
            midi.clear();
            if (k % 40 == 0)
                midi.addEvent (juce::MidiMessage::noteOn (1, 48 + k % 24, (juce::uint8) 100), k % 256);
            p.processBlock (block, midi);
            clean.store (allSamplesClean (block));
            if (k % 500 == 499)
                ++playPresses;
        }
        done.store (true);
    });
    std::thread stemsWriter ([&]
    {
        for (int k = 0; ! done.load() && k < 60; ++k)
        {
            p.importStemFile (k % 6, file);
            p.stems[(size_t) (k % 6)].pan.store ((float) (k % 5) * 0.5f - 1.0f);
            p.masterGain.store (0.5f + 0.1f * (float) (k % 5));
            importsDone.store (k + 1);
        }
    });
    std::thread presetWriter ([&]
    {
        for (int k = 0; ! done.load() && k < 40; ++k)
        {
            p.layers[(size_t) (k % 2)].loadPreset (preset);
            p.chordVoiceLayer.loadPreset (preset);
            p.chordVoiceEnabled.store (k % 3 == 0);
            auto fx = p.instrumentFx.getSettings();
            fx.reverbOn = k % 4 == 0;
            fx.size = 0.2f + 0.01f * (float) k;
            p.instrumentFx.setSettings (fx);
            p.installPreviewSound (constant (0.1f, 2000, 1));
        }
    });

    // After each import the page switches that stem's effect and solo.
    for (int switched = 0; ! done.load();)
    {
        for (const int imported = importsDone.load(); switched < imported; ++switched)
        {
            p.setStemFxOn (switched % 6, switched % 15, switched % 2 == 0);
            p.toggleSolo (switched % 6);
        }
        for (; playPresses.load() > 0; --playPresses)
            p.setTakePlaying (true);
        dvk::test::pumpFor (1);
    }

    callback.join();
    stemsWriter.join();
    presetWriter.join();
    EXPECT_TRUE (clean.load());
}
