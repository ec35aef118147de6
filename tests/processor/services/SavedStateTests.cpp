// The saved plug-in state: its layout, what a restore brings back and in which order, the
// edge cases of the values in it, hosted instruments with their own state, and blobs that
// are damaged or hostile.
#include "../hosting/HostingFixture.h"
#include "processor/services/StateStream.h"
#include "model/dna/moves/VariationMoves.h"
#include "processor/takes/TakeStore.h"
#include "support/AudioFiles.h"
#include "support/Signals.h"
#include "support/TempHome.h"
#include "support/Waits.h"

#include <juce_audio_formats/juce_audio_formats.h>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using dvk::test::TempHome;
using namespace dvk::test::hosting;

namespace
{
    // Reads the state through the call a host makes. Comparing two results therefore compares the
    // exact bytes, including property order and value types.
    juce::MemoryBlock getState (DravikAudioProcessor& p)
    {
        juce::MemoryBlock block;
        p.getStateInformation (block);
        return block;
    }

    // The state is a bare binary ValueTree stream, so JUCE can read it back directly. Bytes that
    // hold no tree give an invalid tree, not an error.
    juce::ValueTree parse (const juce::MemoryBlock& block)
    {
        return juce::ValueTree::readFromData (block.getData(), block.getSize());
    }

    // Writes the stream format that parse reads, with no header in front. Hand-built trees thus
    // reach the processor in the same form as a saved state.
    juce::MemoryBlock toBlob (const juce::ValueTree& tree)
    {
        juce::MemoryOutputStream out;
        tree.writeToStream (out);
        return out.getMemoryBlock();
    }

    void setState (DravikAudioProcessor& p, const juce::MemoryBlock& blob)
    {
        p.setStateInformation (blob.getData(), (int) blob.getSize());
    }

    void setState (DravikAudioProcessor& p, const juce::ValueTree& tree)   { setState (p, toBlob (tree)); }

    // Keeps the tree's own order. StringArray compares element by element, so a test against one
    // of the key lists below fails on a moved key as well as on a missing or additional one.
    juce::StringArray propertyNames (const juce::ValueTree& t)
    {
        juce::StringArray names;
        for (int i = 0; i < t.getNumProperties(); ++i)
            names.add (t.getPropertyName (i).toString());
        return names;
    }

    // Repeated types stay in the list, so two layers show up as two "Instrument2" entries in their
    // place.
    juce::StringArray childTypes (const juce::ValueTree& t)
    {
        juce::StringArray types;
        for (const auto& c : t)
            types.add (c.getType().toString());
        return types;
    }

    // The order is part of the expected layout. "bendRange" is a layer setting too but is not a
    // saved key.
    const juce::StringArray layerKeys { "layer", "on", "preset", "attack", "decay", "sustain", "release",
                                        "mono", "legato", "glide", "level", "transpose" };
    const juce::StringArray chordKeys { "study", "source", "isVariation", "transpose", "octave", "inversion", "spread",
                                        "velocity", "humanize", "swing", "voiceLeading", "tone", "space", "instrument",
                                        "voiceLevel", "bpm", "loop", "metronome", "hostSync" };
    const juce::StringArray fxKeys { "analogOn", "analogAmount", "wobble", "drive", "noise", "hfLoss", "delayOn", "sync",
                                     "feedback", "delayMix", "delayTone", "pingPong", "reverbOn", "room", "size",
                                     "reverbMix", "predelay" };

    // Builds two bars of 4/4, that is 8 beats, filled without a gap by two chords of 4 beats
    // starting at 0 and 4. Tests put an equal study into each processor's catalogue, because the
    // saved state finds its study there by id.
    dvk::dna::Study makeStudy (const char* id, int bpm)
    {
        dvk::dna::Study s;
        s.id = id;
        s.title = juce::String ("Study ") + id;
        s.key = "D minor";
        s.bpm = bpm;
        s.timeSignatureNumerator = 4;
        s.timeSignatureDenominator = 4;
        s.bars = 2;
        s.status = dvk::dna::Study::original;
        // The first entry names the pair type and the element type is deduced from it, so { "Bb",
        // 4.0 } needs no type of its own.
        for (auto [symbol, start] : { std::pair<const char*, double> { "Dm", 0.0 }, { "Bb", 4.0 } })
        {
            dvk::dna::ChordEvent e;
            e.symbol = symbol;
            e.startBeats = start;
            e.lengthBeats = 4.0;
            s.chords.push_back (e);
        }
        return s;
    }

    /** A short sine as an instrument preset of the library (written before the processor
        scans it). */
    void writePreset (const TempHome& home, const juce::String& relativePath)
    {
        auto file = home.getAppData().getChildFile ("Instruments").getChildFile (relativePath);
        // A failed ASSERT returns from this helper only: the test records the failure and runs on.
        // The same holds for the other void helpers here.
        ASSERT_TRUE (dvk::test::writeAudioFile (file, dvk::test::signals::sine (382.0, 4800, 48000.0), 48000.0));
    }

    // An empty job queue is not enough. Both loading flags must have dropped as well before a test
    // may read what a preset load leaves behind. The result is false if this does not happen in
    // time, so callers assert it.
    bool waitForPool (DravikAudioProcessor& p)
    {
        return dvk::test::pumpUntil ([&p] { return p.pool.getNumJobs() == 0 && ! p.layerLoading.load() && ! p.chordVoiceLoading.load(); }, 30000, 20);
    }

    /** A processor that knows the sine instrument. */
    void addSineToKnownPlugins (DravikAudioProcessor& p)
    {
        const auto description = describe();
        ASSERT_TRUE (description.isInstrument) << "test instrument not built";
        p.knownPlugins.addType (description);
    }

    /** The sine instrument keeps its level as the first four bytes of its own state; the
        hosted instance wraps that state in the VST3 host's form. */
    juce::MemoryBlock sineComponentState (juce::AudioPluginInstance& instance)
    {
        // The way in is binary block, then XML, then the base64 text of "IComponent", then the
        // instrument's own bytes. If the XML or the element is missing, the result stays an empty
        // block.
        juce::MemoryBlock wrapped;
        instance.getStateInformation (wrapped);
        juce::MemoryBlock component;
        if (auto xml = juce::AudioProcessor::getXmlFromBinary (wrapped.getData(), (int) wrapped.getSize()))
            if (auto* element = xml->getChildByName ("IComponent"))
                component.fromBase64Encoding (element->getAllSubText());
        return component;
    }

    // Gives -1 when fewer than four bytes come back. That matches none of the levels used in the
    // tests (0.25, 0.5, 0.75), so a lost state shows up as a failed comparison and not as a read
    // past the end.
    float sineLevel (juce::AudioPluginInstance& instance)
    {
        const auto component = sineComponentState (instance);
        return component.getSize() >= 4 ? juce::MemoryInputStream (component, false).readFloat() : -1.0f;
    }

    // Changes the level by patching the instance's current state: unwrap it, overwrite the first
    // four bytes, wrap it again and set it. The remaining component bytes and the rest of the XML
    // go back as they came.
    void setSineLevel (juce::AudioPluginInstance& instance, float level)
    {
        juce::MemoryBlock wrapped;
        instance.getStateInformation (wrapped);
        auto xml = juce::AudioProcessor::getXmlFromBinary (wrapped.getData(), (int) wrapped.getSize());
        ASSERT_NE (xml, nullptr);
        auto* element = xml->getChildByName ("IComponent");
        ASSERT_NE (element, nullptr);

        juce::MemoryBlock component;
        component.fromBase64Encoding (element->getAllSubText());
        ASSERT_GE (component.getSize(), 4u);
        juce::MemoryBlock levelBytes;
        // The stream is a temporary. Its destructor trims levelBytes to the four bytes written, so
        // the block is complete when the next line copies from it.
        juce::MemoryOutputStream (levelBytes, false).writeFloat (level);
        component.copyFrom (levelBytes.getData(), 0, 4);

        // addTextElement appends, so the old text has to go first. Otherwise the element would
        // hold two base64 strings run together.
        element->deleteAllTextElements();
        element->addTextElement (component.toBase64Encoding());
        juce::AudioProcessor::copyXmlToBinary (*xml, wrapped);
        instance.setStateInformation (wrapped.getData(), (int) wrapped.getSize());
        // Reads the level back from the instance, so a state the plug-in did not take up fails
        // here and not later in a comparison of restored values.
        ASSERT_EQ (sineLevel (instance), level);
    }

    /** Runs the work on a thread of its own, as a host may call the processor. */
    bool runOnHostThread (std::function<void()> work)
    {
        struct HostThread : juce::Thread
        {
            explicit HostThread (std::function<void()> f) : juce::Thread ("host"), body (std::move (f)) {}
            void run() override { body(); }
            std::function<void()> body;
        } thread (std::move (work));

        thread.startThread();
        // The caller blocks until the work is done. When it is the message thread, nothing posted
        // to that thread can run in the meantime, which is what lets a test look at a restore that
        // is still waiting. False means the thread did not end within 30 seconds.
        return thread.waitForThreadToExit (30000);
    }

    // Uses the property order of a real saved child but checks nothing, so tests can pass stems
    // out of range, unknown plug-ins and damaged state text.
    juce::ValueTree instrumentChild (int stem, const juce::String& desc, bool layer, const juce::String& state)
    {
        juce::ValueTree t ("Instrument");
        t.setProperty ("stem", stem, nullptr);
        t.setProperty ("desc", desc, nullptr);
        t.setProperty ("layer", layer, nullptr);
        t.setProperty ("state", state, nullptr);
        return t;
    }
}

//==============================================================================
TEST (SavedState, AFreshInstanceWritesExactlyTheLayout)
{
    // Declared before the processors here and in the tests below, so it is constructed first and
    // destroyed last, and outlives each processor that works in its folders.
    TempHome home;
    DravikAudioProcessor p;

    // The block is overwritten from its start, not appended to.
    juce::MemoryBlock block (100000, true);
    p.getStateInformation (block);
    // The block started with 100000 zero bytes. Equality with a block that started empty also
    // shows that no old bytes are left behind the new state.
    EXPECT_EQ (block, getState (p));

    const auto state = parse (block);
    ASSERT_TRUE (state.isValid());
    EXPECT_EQ (state.getType().toString(), "DravikState");
    // With no take there is no "takeId" property at all, not an empty one.
    EXPECT_EQ (propertyNames (state), juce::StringArray ({ "masterGain" }));
    EXPECT_TRUE (state["masterGain"].isDouble());
    EXPECT_EQ ((double) state["masterGain"], 1.0);
    // The checks below fetch children by index: 0 for the specification, 1 and 2 for the layers, 3
    // for the chords, 4 for the effects. A changed order has to be followed there too.
    EXPECT_EQ (childTypes (state), juce::StringArray ({ "DravikSpec", "Instrument2", "Instrument2", "ChordDna", "InstrumentFx" }));
    EXPECT_TRUE (state.getChild (0).isEquivalentTo (p.spec.toValueTree()));

    for (int i : { 0, 1 })
    {
        const auto layer = state.getChild (1 + i);
        EXPECT_EQ (propertyNames (layer), layerKeys);
        EXPECT_EQ ((int) layer["layer"], i);
        EXPECT_EQ ((bool) layer["on"], i == 0);
        EXPECT_EQ (layer["preset"].toString(), "");
        EXPECT_TRUE (layer["attack"].isDouble());
        // The setting is a float widened to double on saving. 0.004f becomes about 0.00400000019,
        // so comparing with the literal 0.004 would fail.
        EXPECT_EQ ((double) layer["attack"], (double) 0.004f);
        EXPECT_EQ ((double) layer["level"], (double) 0.85f);
        EXPECT_TRUE (layer["transpose"].isInt());
    }

    const auto chord = state.getChild (3);
    EXPECT_EQ (propertyNames (chord), chordKeys);   // no "variationJson"
    EXPECT_EQ ((double) chord["bpm"], 90.0);
    EXPECT_EQ ((int) chord["space"], 1);
    EXPECT_EQ ((double) chord["voiceLevel"], (double) 0.6f);
    EXPECT_TRUE ((bool) chord["voiceLeading"]);

    const auto fx = state.getChild (4);
    EXPECT_EQ (propertyNames (fx), fxKeys);
    EXPECT_EQ ((int) fx["sync"], 3);
    EXPECT_EQ ((double) fx["predelay"], 15.0);
    EXPECT_TRUE ((bool) fx["pingPong"]);
}

TEST (SavedState, GetSetGetOnAFreshInstanceIsByteIdentical)
{
    TempHome home;
    DravikAudioProcessor a, b;
    const auto first = getState (a);
    // Tried on a second instance and then on the writer itself: neither the float and double
    // conversions nor a restore over existing values may change a byte.
    setState (b, first);
    EXPECT_EQ (getState (b), first);
    setState (a, first);
    EXPECT_EQ (getState (a), first);
}

TEST (SavedState, EveryValueOfEveryChildComesBack)
{
    TempHome home;
    writePreset (home, "Pads/Warm Air.wav");
    writePreset (home, "Keys/Soft Keys.wav");

    DravikAudioProcessor source;
    source.catalogue.studies = { makeStudy ("src", 140) };

    // Every child set away from its defaults, on the processor itself.
    source.spec.bpm = 97;
    source.spec.root = 2;
    source.masterGain.store (0.75f);
    source.selectStudy ("src");

    auto a = source.layers[0].getSettings();
    a.attack = 0.25f; a.decay = 1.5f; a.sustain = 0.5f; a.release = 2.0f; a.mono = true; a.legato = true;
    // bendRange is moved off its default of 2 on purpose. The restored layer reads 2 again below,
    // which shows that the 7 was not carried in the blob.
    a.glide = 0.3f; a.level = 1.2f; a.transpose = -12; a.bendRange = 7;
    source.layers[1].setSettings (a);
    // Both switches are the reverse of a fresh instance, where layer 0 is on and layer 1 is off.
    source.layerOn[0].store (false);
    source.layerOn[1].store (true);
    source.setLayerPreset ("Keys/Soft Keys", 1);
    source.setChordVoicePreset ("Pads/Warm Air");   // follows into layer 0
    // The presets load in the background. Waiting here keeps a late load from landing between the
    // settings made below and the moment the blob is taken.
    ASSERT_TRUE (waitForPool (source));

    dvk::dna::PlayerSettings voicing { 3, -1, 2, 0.4f, 1.25f, 0.3f, 0.6f, false };
    source.setChordVoicing (voicing);
    source.previewSynth.tone.store (2);
    source.spaceFx.setLevel (3);
    source.setChordVoiceLevel (1.5f);
    source.chordPlayer.loop.store (false);
    source.chordPlayer.metronome.store (true);
    source.chordPlayer.hostSync.store (false);

    // Filled by position, in the same order as fxKeys: 6 is "sync", 4 is "room" and 80 is
    // "predelay", as the checks further down confirm. Reordering the struct's fields would
    // silently shift these values.
    dvk::InstrumentFx::Settings fx { true, 0.1f, 0.2f, 0.3f, 0.4f, 0.5f, true, 6, 0.9f, 0.7f, 0.8f, false, true, 4, 0.9f, 0.6f, 80.0f };
    source.instrumentFx.setSettings (fx);

    const auto blob = getState (source);
    const auto saved = parse (blob);

    DravikAudioProcessor restored;
    // The saved chord child names its study by id, so the restoring processor needs the same study
    // in its catalogue before the state is set.
    restored.catalogue.studies = { makeStudy ("src", 140) };
    setState (restored, blob);
    ASSERT_TRUE (waitForPool (restored));

    // What a restore set, read from the processor itself.
    EXPECT_EQ (restored.spec.bpm, 97);
    EXPECT_EQ (restored.spec.root, 2);
    // The analysis is derived from the specification and not saved separately, so this shows that
    // a restore refreshes it.
    EXPECT_EQ (restored.getProducerAnalysis().bpm, 97);
    EXPECT_EQ (restored.masterGain.load(), 0.75f);
    EXPECT_FALSE (restored.layerOn[0].load());
    EXPECT_TRUE (restored.layerOn[1].load());
    const auto l1 = restored.layers[1].getSettings();
    EXPECT_EQ (l1.attack, 0.25f);
    EXPECT_EQ (l1.decay, 1.5f);
    EXPECT_EQ (l1.sustain, 0.5f);
    EXPECT_EQ (l1.release, 2.0f);
    EXPECT_TRUE (l1.mono);
    EXPECT_TRUE (l1.legato);
    EXPECT_EQ (l1.glide, 0.3f);
    EXPECT_EQ (l1.level, 1.2f);
    EXPECT_EQ (l1.transpose, -12);
    EXPECT_EQ (l1.bendRange, 2);   // never saved
    EXPECT_EQ (restored.layers[0].getPresetKey(), "Pads/Warm Air");
    EXPECT_EQ (restored.layers[1].getPresetKey(), "Keys/Soft Keys");
    EXPECT_EQ (restored.chordVoicePresetKey, "Pads/Warm Air");
    // chordKeys has no on/off entry for the chord voice, so this flag has to follow from the
    // restored preset.
    EXPECT_TRUE (restored.chordVoiceEnabled.load());
    EXPECT_EQ (restored.currentStudy.id, "src");
    EXPECT_EQ (restored.chordVoicing, voicing);
    EXPECT_EQ (restored.previewSynth.tone.load(), 2);
    EXPECT_EQ (restored.spaceFx.getLevel(), 3);
    EXPECT_EQ (restored.chordVoiceLevel.load(), 1.5f);
    // One saved value, two places: the level has to reach the synth's gain as well as the
    // processor's own copy.
    EXPECT_EQ (restored.previewSynth.gain.load(), 1.5f);
    EXPECT_FALSE (restored.chordPlayer.loop.load());
    EXPECT_TRUE (restored.chordPlayer.metronome.load());
    EXPECT_FALSE (restored.chordPlayer.hostSync.load());
    EXPECT_EQ (restored.chordPlayer.bpm.load(), 140.0);
    // The schedule is not in the blob. The restore has to build it from the study it found.
    ASSERT_NE (restored.chordSchedule, nullptr);

    // The saved effect chain wins over the Preset FX of the restored presets.
    const auto rfx = restored.instrumentFx.getSettings();
    EXPECT_TRUE (rfx.analogOn);
    EXPECT_EQ (rfx.sync, 6);
    EXPECT_EQ (rfx.room, 4);
    EXPECT_EQ (rfx.predelay, 80.0f);
    EXPECT_FALSE (rfx.pingPong);

    // And key by key: the restored processor writes back every value it was given.
    const auto again = parse (getState (restored));
    // Asserted because the loop below uses the index of a saved child in the new tree as well.
    ASSERT_EQ (childTypes (again), childTypes (saved));
    EXPECT_TRUE (again.isEquivalentTo (saved));
    // The whole-tree check above already covers the specification in child 0. This loop adds no
    // stricter rule, but it names the child and key that differ.
    for (int c = 1; c < saved.getNumChildren(); ++c)
        for (int i = 0; i < saved.getChild (c).getNumProperties(); ++i)
        {
            const auto key = saved.getChild (c).getPropertyName (i);
            EXPECT_EQ (again.getChild (c)[key], saved.getChild (c)[key]) << saved.getChild (c).getType().toString() << " " << key.toString();
        }
}

//==============================================================================
TEST (SavedState, ValuesAreClampedAndMissingOnesTakeTheirDefaults)
{
    TempHome home;
    DravikAudioProcessor p;
    p.catalogue.studies = { makeStudy ("src", 140) };

    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();

    juce::ValueTree state ("SomethingElse");   // the root's name is not checked
    juce::ValueTree high ("Instrument2"), low ("Instrument2"), chord ("ChordDna"), fx ("InstrumentFx");
    // Layer numbers are clamped, not refused: 7 lands on layer 1 and, further down, -3 lands on
    // layer 0.
    high.setProperty ("layer", 7, nullptr);
    high.setProperty ("attack", 1.0e9, nullptr);
    // Two rules meet in this child. A finite value out of range goes to the nearest limit, as
    // attack 1.0e9 becomes 4 and transpose 1000 becomes 24. NaN and infinity count as missing, so
    // level becomes 0.85 and sustain 0.9, not its lower limit.
    high.setProperty ("level", nan, nullptr);
    high.setProperty ("transpose", 1000, nullptr);
    high.setProperty ("sustain", -inf, nullptr);
    low.setProperty ("layer", -3, nullptr);
    low.setProperty ("glide", -5.0, nullptr);
    chord.setProperty ("tone", 9, nullptr);
    chord.setProperty ("space", -1, nullptr);
    chord.setProperty ("octave", 2147483647, nullptr);
    // Converting a double this large straight to int is undefined in C++, so the limit has to be
    // applied before the conversion. The result is -12, the limit for chords, while a layer's
    // transpose may go up to 24.
    chord.setProperty ("transpose", -1.0e300, nullptr);
    chord.setProperty ("velocity", inf, nullptr);
    chord.setProperty ("voiceLevel", 77.0, nullptr);
    chord.setProperty ("bpm", 60.0, nullptr);   // not read: the study's own tempo wins
    chord.setProperty ("source", "src", nullptr);
    fx.setProperty ("sync", 99, nullptr);
    fx.setProperty ("room", -4, nullptr);
    fx.setProperty ("predelay", nan, nullptr);
    fx.setProperty ("feedback", 3.0, nullptr);
    // A ValueTree is a handle to a shared node, so the copy in t appends the original child with
    // the properties set above.
    for (auto t : { high, low, chord, fx })
        state.appendChild (t, nullptr);
    state.setProperty ("masterGain", inf, nullptr);

    // Set away from 1.0 first, so that the 1.0 read after the restore must have been written by
    // it.
    p.masterGain.store (0.5f);
    setState (p, state);

    EXPECT_EQ (p.masterGain.load(), 1.0f);   // not a finite number: as if missing

    const auto b = p.layers[1].getSettings();
    EXPECT_EQ (b.attack, 4.0f);
    EXPECT_EQ (b.level, 0.85f);
    EXPECT_EQ (b.sustain, 0.9f);
    EXPECT_EQ (b.transpose, 24);
    // The default of a missing "on" depends on the layer: off for layer 1 and on for layer 0, the
    // same as in a fresh instance.
    EXPECT_FALSE (p.layerOn[1].load());       // missing "on": off for layer 1
    EXPECT_EQ (p.layers[0].getSettings().glide, 0.0f);
    EXPECT_TRUE (p.layerOn[0].load());

    EXPECT_EQ (p.previewSynth.tone.load(), 3);
    EXPECT_EQ (p.spaceFx.getLevel(), 0);
    EXPECT_EQ (p.chordVoicing.octave, 2);
    EXPECT_EQ (p.chordVoicing.transpose, -12);
    EXPECT_EQ (p.chordVoicing.velocity, 1.0f);
    EXPECT_EQ (p.chordVoiceLevel.load(), 2.0f);
    EXPECT_EQ (p.chordPlayer.bpm.load(), 140.0);
    EXPECT_TRUE (p.chordPlayer.loop.load());
    EXPECT_TRUE (p.chordPlayer.hostSync.load());

    const auto f = p.instrumentFx.getSettings();
    EXPECT_EQ (f.sync, 6);
    EXPECT_EQ (f.room, 0);
    EXPECT_EQ (f.predelay, 15.0f);
    EXPECT_EQ (f.feedback, 0.95f);
    EXPECT_EQ (f.size, 0.5f);

    // A missing "space" restores level 1.
    juce::ValueTree second ("DravikState");
    // The -1 above left the level at 0, so reading 1 afterwards shows that the default was applied
    // and the old value did not simply stay.
    second.appendChild (juce::ValueTree ("ChordDna"), nullptr);
    setState (p, second);
    EXPECT_EQ (p.spaceFx.getLevel(), 1);
}

TEST (SavedState, ABlobWithOnlyTheSpecificationLeavesTheRestAlone)
{
    TempHome home;
    DravikAudioProcessor p;
    auto l = p.layers[0].getSettings();
    l.attack = 1.0f;
    p.layers[0].setSettings (l);
    p.masterGain.store (0.5f);
    p.previewSynth.tone.store (2);

    DravikSpec spec;
    spec.bpm = 171;
    juce::ValueTree state ("DravikState");
    state.appendChild (spec.toValueTree(), nullptr);
    // A missing child leaves its part of the processor as it was, so attack stays 1 and tone stays
    // 2. A missing property of a node that is present takes its default: the root is there, so
    // masterGain goes from 0.5 to 1.
    setState (p, state);

    EXPECT_EQ (p.spec.bpm, 171);
    EXPECT_EQ (p.getProducerAnalysis().bpm, 171);
    EXPECT_EQ (p.masterGain.load(), 1.0f);      // "masterGain" missing: 1.0
    EXPECT_EQ (p.layers[0].getSettings().attack, 1.0f);
    EXPECT_EQ (p.previewSynth.tone.load(), 2);
}

TEST (SavedState, AVariationComesBackOnlyWhenItParsesAndValidates)
{
    TempHome home;
    DravikAudioProcessor p;
    p.catalogue.studies = { makeStudy ("src", 140) };
    p.selectStudy ("src");
    p.applyVariation (dvk::dna::VariationMove::simpler);
    ASSERT_TRUE (p.isVariation);
    const auto blob = getState (p);
    const auto saved = parse (blob);
    ASSERT_TRUE (saved.getChildWithName ("ChordDna").hasProperty ("variationJson"));

    DravikAudioProcessor q;
    q.catalogue.studies = { makeStudy ("src", 140) };
    setState (q, blob);
    EXPECT_TRUE (q.isVariation);
    // The variation itself comes from the JSON, while the original it was made from is found again
    // in the catalogue.
    EXPECT_EQ (q.currentStudy.id, "src_var");
    EXPECT_EQ (q.originalStudy.id, "src");
    EXPECT_EQ (getState (q), blob);

    // In turn: an empty text, text that is not JSON, JSON that parses but is no valid study, and
    // deeply nested arrays. In each case the restore falls back to the source study and does not
    // end up without one.
    for (const char* json : { "", "{ not json", "{\"id\": \"x\", \"title\": \"x\", \"status\": \"original\", \"bpm\": 999}",
                              "[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[]]]]]]]]" })
    {
        SCOPED_TRACE (json);
        // A plain copy would share its nodes with saved, and the broken JSON would be written into
        // that too. createCopy gives each round a tree of its own.
        auto tree = saved.createCopy();
        tree.getChildWithName ("ChordDna").setProperty ("variationJson", juce::String (json), nullptr);
        DravikAudioProcessor r;
        r.catalogue.studies = { makeStudy ("src", 140) };
        setState (r, tree);
        EXPECT_FALSE (r.isVariation);
        EXPECT_EQ (r.currentStudy.id, "src");
    }
}

//==============================================================================
TEST (SavedState, HostedInstrumentsComeBackWithTheirOwnState)
{
    TempHome home;
    DravikAudioProcessor a;
    addSineToKnownPlugins (a);
    // loadStemInstrument answers with an error text, so an empty string means success.
    ASSERT_EQ (a.loadStemInstrument (2, describe()), "");
    auto* instance = a.getStemInstrument (2);
    setSineLevel (*instance, 0.25f);
    juce::MemoryBlock instanceState;
    // Taken directly from the instance after its level was changed, as the reference for the
    // base64 text in the saved child.
    instance->getStateInformation (instanceState);
    a.setStemInstrumentLayered (2, true);

    const auto blob = getState (a);
    const auto saved = parse (blob);
    ASSERT_EQ (childTypes (saved).joinIntoString (","), "DravikSpec,Instrument2,Instrument2,ChordDna,InstrumentFx,Instrument");
    const auto child = saved.getChild (5);
    EXPECT_EQ (propertyNames (child), juce::StringArray ({ "stem", "desc", "layer", "state" }));
    EXPECT_EQ ((int) child["stem"], 2);
    EXPECT_EQ (child["desc"].toString(), describe().createIdentifierString());
    EXPECT_EQ (child["state"].toString(), instanceState.toBase64Encoding());

    DravikAudioProcessor b;
    addSineToKnownPlugins (b);
    setState (b, blob);
    // This restore runs on the message thread, so the instrument is already hosted when the call
    // returns and no waiting is needed.
    ASSERT_TRUE (b.hasStemInstrument (2));
    EXPECT_EQ (sineLevel (*b.getStemInstrument (2)), 0.25f);
    EXPECT_TRUE (b.isStemInstrumentLayered (2));
    EXPECT_EQ (getState (b), blob);

    // Get, set, get on a fresh instance with the instrument hosted: the same bytes.
    DravikAudioProcessor c;
    addSineToKnownPlugins (c);
    ASSERT_EQ (c.loadStemInstrument (4, describe()), "");
    const auto fresh = getState (c);
    DravikAudioProcessor d;
    addSineToKnownPlugins (d);
    setState (d, fresh);
    EXPECT_EQ (getState (d), fresh);
}

TEST (SavedState, UnknownOrBrokenInstrumentsAreSkippedAndTheOthersRestored)
{
    TempHome home;
    DravikAudioProcessor p;
    addSineToKnownPlugins (p);
    const auto desc = describe().createIdentifierString();

    juce::ValueTree state ("DravikState");
    // The state text is well formed here, 4 bytes in 6 characters of 6 bits each, so it is the
    // unknown plug-in that makes the restore skip this child.
    state.appendChild (instrumentChild (0, "VST3-Gone-1234-5678", true, "4.AAAAAB"), nullptr);
    state.appendChild (instrumentChild (9, desc, true, ""), nullptr);
    juce::ValueTree noStem ("Instrument");
    // Without a "stem" the child must be skipped and not taken as stem 0. The check that stem 0
    // hosts nothing covers this as well as the unknown plug-in.
    noStem.setProperty ("desc", desc, nullptr);
    state.appendChild (noStem, nullptr);
    // JUCE's base64 form starts with the size in bytes and a dot. "0." is therefore an empty
    // block, "-5." a negative size, and "2000000000." claims two billion bytes with four
    // characters behind it. All three still host the plug-in, at its default level of 0.5.
    state.appendChild (instrumentChild (1, desc, true, "0."), nullptr);
    state.appendChild (instrumentChild (3, desc, false, "-5.AAAA"), nullptr);
    state.appendChild (instrumentChild (5, desc, false, "2000000000.AAAA"), nullptr);
    setState (p, state);

    EXPECT_FALSE (p.hasStemInstrument (0));
    // The child asked for layering, but the flag must not be set for a stem whose instrument could
    // not be hosted.
    EXPECT_FALSE (p.isStemInstrumentLayered (0));
    ASSERT_TRUE (p.hasStemInstrument (1));
    EXPECT_TRUE (p.isStemInstrumentLayered (1));
    EXPECT_EQ (sineLevel (*p.getStemInstrument (1)), 0.5f) << "\"0.\" keeps the plug-in's default state";
    ASSERT_TRUE (p.hasStemInstrument (3));   // damaged states: the plug-in keeps its default
    EXPECT_EQ (sineLevel (*p.getStemInstrument (3)), 0.5f);
    ASSERT_TRUE (p.hasStemInstrument (5));
    EXPECT_EQ (sineLevel (*p.getStemInstrument (5)), 0.5f);
    for (int s : { 2, 4 })
        EXPECT_FALSE (p.hasStemInstrument (s));
}

TEST (SavedState, ARestoreOffTheMessageThreadHostsOnTheMessageThread)
{
    TempHome home;
    DravikAudioProcessor a;
    addSineToKnownPlugins (a);
    ASSERT_EQ (a.loadStemInstrument (0, describe()), "");
    setSineLevel (*a.getStemInstrument (0), 0.75f);
    const auto blob = getState (a);

    DravikAudioProcessor b;
    addSineToKnownPlugins (b);
    // A marker: the blob holds 1.0, so 0.1 after the call shows that nothing has been applied yet.
    b.masterGain.store (0.1f);

    std::atomic<bool> hostedDuringCall { false };
    juce::MemoryBlock duringRestore;
    ASSERT_TRUE (runOnHostThread ([&]
    {
        setState (b, blob);
        // The test's thread is the message thread and is blocked in runOnHostThread at this point,
        // so the instrument cannot have been hosted already.
        hostedDuringCall = b.hasStemInstrument (0);
        duringRestore = getState (b);   // the waiting instrument is part of the state
    }));

    EXPECT_FALSE (hostedDuringCall.load());
    EXPECT_EQ (b.masterGain.load(), 0.1f);   // the whole state waits for the message thread
    EXPECT_EQ (duringRestore, blob);

    ASSERT_TRUE (dvk::test::pumpUntil ([&b] { return b.hasStemInstrument (0); }, 30000, 20));
    EXPECT_EQ (sineLevel (*b.getStemInstrument (0)), 0.75f);
    EXPECT_EQ (b.masterGain.load(), 1.0f);
    EXPECT_EQ (getState (b), blob);

    // A newer restore wins over an older one still waiting for the message thread.
    DravikAudioProcessor c;
    addSineToKnownPlugins (c);
    ASSERT_TRUE (runOnHostThread ([&] { setState (c, blob); }));
    DravikAudioProcessor plain;
    const auto withoutInstruments = getState (plain);
    // Called on the message thread, so this restore is applied at once while the older one from
    // the host's thread is still queued.
    setState (c, withoutInstruments);
    // Gives the older restore its chance to run. If it were still applied, stem 0 would be hosted
    // and the bytes below would differ.
    juce::MessageManager::getInstance()->runDispatchLoopUntil (200);
    EXPECT_FALSE (c.hasStemInstrument (0));
    EXPECT_EQ (getState (c), withoutInstruments);
}

//==============================================================================
TEST (SavedState, TakeIdsMustHaveTheTakeIdForm)
{
    TempHome home;
    DravikAudioProcessor p;

    // A complete-looking take outside the take store, reachable by "../../x".
    const auto outside = dvk::takes::getTakesFolder().getChildFile ("../../x");
    // create also makes the parent folders. With both files in place, a missing file cannot be the
    // reason for the refusal: the form of the id has to be.
    outside.getChildFile ("take.xml").create();
    outside.getChildFile ("master.flac").create();

    // The third id has four digits in its last group where the form has five. The last one has the
    // right form but no files on disk, so it is refused for that reason.
    for (const char* id : { "../../x", "/etc", "20260101-120000-0000", "", "20260101-120000-00001" })
    {
        SCOPED_TRACE (id);
        juce::ValueTree state ("DravikState");
        state.setProperty ("takeId", juce::String (id), nullptr);
        setState (p, state);
        EXPECT_FALSE (p.restoringTake.load());
        EXPECT_EQ (p.getTakeId(), "");
        EXPECT_EQ (p.getStatusText(), "Build your song, then press Compose.");
    }

    // A complete take of the store is written, and restored in the background (these files
    // hold no audio, so the restore itself ends in its failure message).
    const juce::String id = "20260101-120000-00007";
    // These two files are enough for the take to count as complete, even though they are empty.
    dvk::takes::getTakeXmlFile (id).create();
    dvk::takes::getTakeAudioFile (id, -1).create();
    p.setTakeId (id);
    const auto withTake = getState (p);
    EXPECT_EQ (parse (withTake)["takeId"].toString(), id);

    DravikAudioProcessor q;
    setState (q, withTake);
    EXPECT_EQ (q.getTakeId(), id);
    // Either text is right: the background job may already have failed by the time the status is
    // read.
    EXPECT_TRUE (q.getStatusText() == "Restoring your last take..." || q.getStatusText() == "Couldn't restore your last take.");
    EXPECT_TRUE (q.takeJobs.waitUntilIdle (20000));
    EXPECT_FALSE (q.restoringTake.load());

    // A current take id that is not complete on disk is not written.
    p.setTakeId ("20260101-120000-00001");
    EXPECT_FALSE (parse (getState (p)).hasProperty ("takeId"));
    p.setTakeId ("../../x");
    EXPECT_FALSE (parse (getState (p)).hasProperty ("takeId"));
}

TEST (SavedState, DamagedAndHostileBlobsNeverCrashAndChangeNothing)
{
    TempHome home;
    DravikAudioProcessor source;
    addSineToKnownPlugins (source);
    ASSERT_EQ (source.loadStemInstrument (1, describe()), "");
    source.spec.bpm = 99;
    const auto good = getState (source);

    DravikAudioProcessor p;
    addSineToKnownPlugins (p);
    const auto before = getState (p);

    // Every truncation of a good blob is refused whole.
    for (size_t n = 0; n < good.getSize(); n += (n < 600 ? 1 : 37))
    {
        p.setStateInformation (good.getData(), (int) n);
        ASSERT_EQ (getState (p), before) << n << " bytes";
    }

    // Random bytes, and random damage to a good blob.
    juce::Random random (20261221);
    for (int round = 0; round < 300; ++round)
    {
        juce::MemoryBlock junk ((size_t) random.nextInt (4000) + 1);
        if (round % 2 == 0)
            random.fillBitsRandomly (junk.getData(), junk.getSize());
        else
        {
            junk = good;
            // Changes up to four bytes of the good blob. The result may still be a readable tree
            // and be restored with other values, so these rounds are not compared with the earlier
            // state; they only have to be survived.
            for (int k = 0; k < 4; ++k)
                static_cast<char*> (junk.getData())[random.nextInt ((int) junk.getSize())] = (char) random.nextInt (256);
        }
        p.setStateInformation (junk.getData(), (int) junk.getSize());
    }
    p.setStateInformation (nullptr, 100);
    p.setStateInformation (good.getData(), -1);

    // Counts that promise far more than the bytes hold, and deep nesting.
    const juce::uint8 hugeChildren[] = { 'D', 0, 0, 4, 0xff, 0xff, 0xff, 0x7f };
    p.setStateInformation (hugeChildren, (int) sizeof (hugeChildren));
    const juce::uint8 hugeProperties[] = { 'D', 0, 4, 0xff, 0xff, 0xff, 0x7f, 'a', 0 };
    p.setStateInformation (hugeProperties, (int) sizeof (hugeProperties));
    juce::MemoryOutputStream deep;
    // Each level has a name, no properties and one child, which is the next level. A reader that
    // calls itself per child would go 100000 calls deep.
    for (int i = 0; i < 100000; ++i)
    {
        deep.writeString ("D");
        deep.writeCompressedInt (0);
        deep.writeCompressedInt (1);
    }
    p.setStateInformation (deep.getData(), (int) deep.getDataSize());

    // Huge strings in every text property.
    const juce::String huge = juce::String::repeatedString ("x/..", 1 << 20);
    auto big = parse (good);
    big.setProperty ("takeId", huge, nullptr);
    // child is a handle to the node inside big, so this changes big itself. The property names and
    // their number stay the same, so the index stays valid while values are replaced.
    for (auto child : big)
        for (int i = 0; i < child.getNumProperties(); ++i)
            if (child[child.getPropertyName (i)].isString())
                child.setProperty (child.getPropertyName (i), huge, nullptr);
    DravikAudioProcessor q;
    addSineToKnownPlugins (q);
    setState (q, big);
    EXPECT_FALSE (q.restoringTake.load());
    EXPECT_FALSE (q.hasStemInstrument (1));
    EXPECT_EQ (q.chordVoicePresetKey, "");

    // Both still restore a good blob afterwards.
    for (auto* r : { &p, &q })
    {
        setState (*r, good);
        EXPECT_EQ (r->spec.bpm, 99);
        EXPECT_TRUE (r->hasStemInstrument (1));
    }
}

TEST (StateStream, AcceptsWhatTheFrameworkWritesAndRefusesDamage)
{
    juce::ValueTree t ("Root");
    // One property for each kind of value: int, double, bool, text, 64-bit integer, nested array
    // and binary data. The checker has to step over each of them correctly to find where the next
    // one begins.
    t.setProperty ("i", 3, nullptr);
    t.setProperty ("d", 2.5, nullptr);
    t.setProperty ("b", true, nullptr);
    t.setProperty ("s", "text", nullptr);
    t.setProperty ("l", (juce::int64) 1 << 40, nullptr);
    juce::Array<juce::var> list { 1, "two", juce::Array<juce::var> { 3.0 } };
    t.setProperty ("a", list, nullptr);
    t.setProperty ("m", juce::var (juce::MemoryBlock ("abc", 3)), nullptr);
    juce::ValueTree child ("Child");
    child.appendChild (juce::ValueTree ("Grandchild"), nullptr);
    t.appendChild (child, nullptr);
    const auto blob = toBlob (t);

    EXPECT_TRUE (dvk::state::isWellFormedTreeStream (blob.getData(), blob.getSize()));
    for (size_t n = 0; n < blob.getSize(); ++n)
        EXPECT_FALSE (dvk::state::isWellFormedTreeStream (blob.getData(), n)) << n;

    auto withTail = blob;
    // Bytes behind a complete tree are accepted; only a tree that ends too early is refused.
    withTail.append ("junk", 4);
    EXPECT_TRUE (dvk::state::isWellFormedTreeStream (withTail.getData(), withTail.getSize()));

    // Nesting up to the limit passes, one more fails.
    for (int depth : { dvk::state::maxTreeNesting, dvk::state::maxTreeNesting + 1 })
    {
        juce::ValueTree root ("N");
        // node is a second handle to the same tree. Assigning next to it moves the handle one
        // level down and copies nothing, while root keeps the whole chain. The loop adds depth
        // levels below the root, so the root itself does not count towards the limit.
        auto node = root;
        for (int i = 0; i < depth; ++i)
        {
            juce::ValueTree next ("N");
            node.appendChild (next, nullptr);
            node = next;
        }
        const auto nested = toBlob (root);
        EXPECT_EQ (dvk::state::isWellFormedTreeStream (nested.getData(), nested.getSize()), depth <= dvk::state::maxTreeNesting);
    }
}

TEST (SavedState, HostThreadStateCallsMeetTheBuildPagesEditsSafely)
{
    // A host saving and restoring from its own thread while the user edits the song: the
    // edits hold the state lock, the host's snapshot takes it, and its restores are
    // applied on the message thread, the newest last.
    TempHome home;
    DravikAudioProcessor p;
    DravikAudioProcessor source;
    // The result of editSpec is a temporary, so what it holds is released at the end of the
    // statement. Two edits in a row are two separate steps, and a host's snapshot may fall between
    // them.
    source.editSpec()->bpm = 131;
    source.editSpec()->lyrics = "restored words that are long enough to live on the heap";
    source.catalogue.load();
    const auto studyId = source.catalogue.studies.empty() ? juce::String() : source.catalogue.studies.front().id;
    if (studyId.isNotEmpty())
        source.selectStudy (studyId);
    const auto restored = getState (source);

    std::atomic<bool> stop { false };
    std::atomic<int> rounds { 0 };
    // Holds references only. The processor, the blob and both atomics are declared before the
    // thread object and so outlive it, and the blob is not changed while the thread runs.
    struct HostThread : juce::Thread
    {
        HostThread (DravikAudioProcessor& processor, const juce::MemoryBlock& blob, std::atomic<bool>& stopFlag, std::atomic<int>& count)
            : juce::Thread ("host"), p (processor), state (blob), stop (stopFlag), rounds (count) {}

        void run() override
        {
            // Normally ends after 400 rounds. The stop flag and the thread's own exit request are
            // there to end it early.
            while (! stop.load() && ! threadShouldExit() && rounds.load() < 400)
            {
                juce::MemoryBlock saved;
                p.getStateInformation (saved);
                EXPECT_GT (saved.getSize(), 0u);
                p.setStateInformation (state.getData(), (int) state.getSize());
                ++rounds;
            }
        }

        DravikAudioProcessor& p;
        const juce::MemoryBlock& state;
        std::atomic<bool>& stop;
        std::atomic<int>& rounds;
    } host (p, restored, stop, rounds);

    host.startThread();

    // Runs at least 300 edits and goes on as long as the host thread does, so the two overlap for
    // all of its rounds.
    for (int i = 0; i < 300 || host.isThreadRunning(); ++i)
    {
        // What the Build and Chord DNA pages do on the message thread.
        p.editSpec()->bpm = 60 + i % 100;
        p.editSpec()->lyrics = "edited lyrics, line " + juce::String (i) + juce::String::repeatedString (" la", i % 40);
        // The list keeps growing and has to move its memory now and then, so a snapshot taken
        // without the lock could read storage already released.
        p.editSpec()->grooves.push_back (i % 5);
        dvk::dna::PlayerSettings voicing;
        voicing.transpose = i % 7;
        p.setChordVoicing (voicing);
        if (studyId.isNotEmpty() && i % 50 == 0)
            p.selectStudy (studyId);
        // Lets restores queued by the host's thread be applied between two edits.
        juce::MessageManager::getInstance()->runDispatchLoopUntil (1);
        // An upper limit, so a host thread that hangs leads to a failed assertion below and not to
        // an endless test.
        if (i > 20000)
            break;
    }

    stop.store (true);
    ASSERT_TRUE (host.waitForThreadToExit (30000));
    // Exactly 400 shows that the thread finished its work and was not cut short by the stop flag.
    EXPECT_EQ (rounds.load(), 400);

    // A restore from the host's thread is applied once the message thread comes round.
    ASSERT_TRUE (runOnHostThread ([&] { p.setStateInformation (restored.getData(), (int) restored.getSize()); }));
    EXPECT_EQ (getState (p), restored);   // waiting, and answered as it came
    juce::MessageManager::getInstance()->runDispatchLoopUntil (50);
    EXPECT_EQ (p.getSpecSnapshot().bpm, 131);
    EXPECT_EQ (getState (p), restored);
}
