// The plug-in state that the host keeps: one "DravikState" value tree with the build
// specification, the master gain, the last take's id, the instrument layers, the Chord DNA
// player, the effect chain and the hosted instrument of each stem with its own state.
#include "processor/DravikAudioProcessor.h"
#include "processor/services/StateStream.h"
#include "model/spec/IntList.h"
#include "processor/takes/TakeStore.h"
#include "model/dna/JsonText.h"
#include "model/dna/Validation.h"

#include <cmath>

namespace
{
    //==============================================================================
    // Reading properties: a missing value, or one that is not a finite number, takes the
    // value-when-missing; numbers are limited to the ranges the controls offer.

    bool readNumber (const juce::ValueTree& tree, const juce::Identifier& key, double& result)
    {
        const auto* value = tree.getPropertyPointer (key);
        if (value == nullptr || ! (value->isInt() || value->isInt64() || value->isDouble()
                                   || value->isBool() || value->isString()))
            return false;

        const auto number = (double) *value;
        if (! std::isfinite (number))
            return false;

        result = number;
        return true;
    }

    double readDouble (const juce::ValueTree& tree, const juce::Identifier& key, double fallback,
                       double lowest, double highest)
    {
        double v = fallback;
        return readNumber (tree, key, v) ? juce::jlimit (lowest, highest, v) : fallback;
    }

    float readFloat (const juce::ValueTree& tree, const juce::Identifier& key, float fallback,
                     float lowest, float highest)
    {
        return (float) readDouble (tree, key, (double) fallback, (double) lowest, (double) highest);
    }

    int readInt (const juce::ValueTree& tree, const juce::Identifier& key, int fallback, int lowest, int highest)
    {
        double v = fallback;
        return readNumber (tree, key, v) ? (int) juce::jlimit ((double) lowest, (double) highest, v) : fallback;
    }

    bool readBool (const juce::ValueTree& tree, const juce::Identifier& key, bool fallback)
    {
        const auto* value = tree.getPropertyPointer (key);
        return value != nullptr ? dvk::readSwitch (*value, fallback) : fallback;
    }

    juce::String readString (const juce::ValueTree& tree, const juce::Identifier& key)
    {
        const auto* value = tree.getPropertyPointer (key);
        return value != nullptr && value->isString() ? value->toString() : juce::String();
    }

    /** The plug-in's own state blob in the framework's memory-block text form ("<bytes>."
        and six bits a character). A count that the characters cannot hold, or any other
        damage, gives an empty block. */
    juce::MemoryBlock decodeInstrumentState (const juce::String& text)
    {
        const auto countText = text.upToFirstOccurrenceOf (".", false, false);
        const auto body = text.fromFirstOccurrenceOf (".", false, false);

        if (! text.containsChar ('.') || countText.isEmpty() || ! countText.containsOnly ("0123456789")
            || countText.length() > 10)
            return {};

        const auto numBytes = countText.getLargeIntValue();
        if (numBytes <= 0 || numBytes * 8 > (juce::int64) body.length() * 6)
            return {};

        juce::MemoryBlock block;
        if (! block.fromBase64Encoding (text))
            return {};
        return block;
    }

    // The layer and effect settings as they appear in the tree.
    juce::ValueTree makeLayerTree (int index, bool on, const juce::String& presetKey, const dvk::SamplerLayer::Settings& s)
    {
        juce::ValueTree t ("Instrument2");
        t.setProperty ("layer", index, nullptr);
        t.setProperty ("on", on, nullptr);
        t.setProperty ("preset", presetKey, nullptr);
        t.setProperty ("attack", (double) s.attack, nullptr);
        t.setProperty ("decay", (double) s.decay, nullptr);
        t.setProperty ("sustain", (double) s.sustain, nullptr);
        t.setProperty ("release", (double) s.release, nullptr);
        t.setProperty ("mono", s.mono, nullptr);
        t.setProperty ("legato", s.legato, nullptr);
        t.setProperty ("glide", (double) s.glide, nullptr);
        t.setProperty ("level", (double) s.level, nullptr);
        t.setProperty ("transpose", s.transpose, nullptr);
        return t;
    }

    dvk::SamplerLayer::Settings readLayerSettings (const juce::ValueTree& t)
    {
        dvk::SamplerLayer::Settings s;
        s.attack = readFloat (t, "attack", 0.004f, 0.001f, 4.0f);
        s.decay = readFloat (t, "decay", 0.6f, 0.005f, 6.0f);
        s.sustain = readFloat (t, "sustain", 0.9f, 0.0f, 1.0f);
        s.release = readFloat (t, "release", 0.4f, 0.005f, 8.0f);
        s.mono = readBool (t, "mono", false);
        s.legato = readBool (t, "legato", false);
        s.glide = readFloat (t, "glide", 0.08f, 0.0f, 1.5f);
        s.level = readFloat (t, "level", 0.85f, 0.0f, 1.5f);
        s.bendRange = 2;
        s.transpose = readInt (t, "transpose", 0, -24, 24);
        return s;
    }

    juce::ValueTree makeFxTree (const dvk::InstrumentFx::Settings& s)
    {
        juce::ValueTree t ("InstrumentFx");
        t.setProperty ("analogOn", s.analogOn, nullptr);
        t.setProperty ("analogAmount", (double) s.analogAmount, nullptr);
        t.setProperty ("wobble", (double) s.wobble, nullptr);
        t.setProperty ("drive", (double) s.drive, nullptr);
        t.setProperty ("noise", (double) s.noise, nullptr);
        t.setProperty ("hfLoss", (double) s.hfLoss, nullptr);
        t.setProperty ("delayOn", s.delayOn, nullptr);
        t.setProperty ("sync", s.sync, nullptr);
        t.setProperty ("feedback", (double) s.feedback, nullptr);
        t.setProperty ("delayMix", (double) s.delayMix, nullptr);
        t.setProperty ("delayTone", (double) s.delayTone, nullptr);
        t.setProperty ("pingPong", s.pingPong, nullptr);
        t.setProperty ("reverbOn", s.reverbOn, nullptr);
        t.setProperty ("room", s.room, nullptr);
        t.setProperty ("size", (double) s.size, nullptr);
        t.setProperty ("reverbMix", (double) s.reverbMix, nullptr);
        t.setProperty ("predelay", (double) s.predelay, nullptr);
        return t;
    }

    dvk::InstrumentFx::Settings readFxSettings (const juce::ValueTree& t)
    {
        const dvk::InstrumentFx::Settings d;
        dvk::InstrumentFx::Settings s;
        s.analogOn = readBool (t, "analogOn", d.analogOn);
        s.analogAmount = readFloat (t, "analogAmount", d.analogAmount, 0.0f, 1.0f);
        s.wobble = readFloat (t, "wobble", d.wobble, 0.0f, 1.0f);
        s.drive = readFloat (t, "drive", d.drive, 0.0f, 1.0f);
        s.noise = readFloat (t, "noise", d.noise, 0.0f, 1.0f);
        s.hfLoss = readFloat (t, "hfLoss", d.hfLoss, 0.0f, 1.0f);
        s.delayOn = readBool (t, "delayOn", d.delayOn);
        s.sync = readInt (t, "sync", d.sync, 0, 6);
        s.feedback = readFloat (t, "feedback", d.feedback, 0.0f, 0.95f);
        s.delayMix = readFloat (t, "delayMix", d.delayMix, 0.0f, 1.0f);
        s.delayTone = readFloat (t, "delayTone", d.delayTone, 0.0f, 1.0f);
        s.pingPong = readBool (t, "pingPong", d.pingPong);
        s.reverbOn = readBool (t, "reverbOn", d.reverbOn);
        s.room = readInt (t, "room", d.room, 0, 4);
        s.size = readFloat (t, "size", d.size, 0.0f, 1.0f);
        s.reverbMix = readFloat (t, "reverbMix", d.reverbMix, 0.0f, 1.0f);
        s.predelay = readFloat (t, "predelay", d.predelay, 0.0f, 120.0f);
        return s;
    }

    dvk::dna::PlayerSettings readPlayerSettings (const juce::ValueTree& t)
    {
        const dvk::dna::PlayerSettings d;
        dvk::dna::PlayerSettings s;
        s.transpose = readInt (t, "transpose", d.transpose, -12, 12);
        s.octave = readInt (t, "octave", d.octave, -2, 2);
        s.inversion = readInt (t, "inversion", d.inversion, 0, 3);
        s.spread = readFloat (t, "spread", d.spread, 0.0f, 1.0f);
        s.velocity = readFloat (t, "velocity", d.velocity, 0.4f, 1.4f);
        s.humanize = readFloat (t, "humanize", d.humanize, 0.0f, 1.0f);
        s.swing = readFloat (t, "swing", d.swing, 0.0f, 1.0f);
        s.voiceLeading = readBool (t, "voiceLeading", d.voiceLeading);
        return s;
    }

    std::vector<juce::ValueTree> childrenOfType (const juce::ValueTree& root, const juce::Identifier& type)
    {
        std::vector<juce::ValueTree> found;
        for (const auto& child : root)
            if (child.hasType (type))
                found.push_back (child.createCopy());
        return found;
    }
}

//==============================================================================
DravikSpec DravikAudioProcessor::getSpecSnapshot() const
{
    const juce::ScopedLock sl (specLock);
    return spec;
}

DravikAudioProcessor::TempoAndKey DravikAudioProcessor::getTakeTempoAndKey() const
{
    const juce::ScopedLock sl (specLock);
    if (takeTempoAndKey.has_value())
        return *takeTempoAndKey;
    return { spec.bpm, spec.root, spec.scale };
}

void DravikAudioProcessor::setTakeTempoAndKey (std::optional<TempoAndKey> tempoAndKey)
{
    const juce::ScopedLock sl (specLock);
    takeTempoAndKey = tempoAndKey;
}

void DravikAudioProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    {
        const juce::ScopedLock sl (pendingStateLock);
        if (pendingState.has_value())
        {
            destData = *pendingState;
            return;
        }
    }

    juce::ValueTree state ("DravikState");
    {
        // The snapshot of what the message thread owns.
        const juce::ScopedLock sl (specLock);
        state.appendChild (spec.toValueTree(), nullptr);

        state.setProperty ("masterGain", (double) masterGain.load(), nullptr);
        const auto currentTakeId = getTakeId();
        if (dvk::takes::isTakeComplete (currentTakeId))
            state.setProperty ("takeId", currentTakeId, nullptr);

        for (int i = 0; i < 2; ++i)
            state.appendChild (makeLayerTree (i, layerOn[(size_t) i].load(), layers[(size_t) i].getPresetKey(),
                                              layers[(size_t) i].getSettings()), nullptr);

        juce::ValueTree chord ("ChordDna");
        chord.setProperty ("study", currentStudy.id, nullptr);
        chord.setProperty ("source", originalStudy.id, nullptr);
        chord.setProperty ("isVariation", isVariation, nullptr);
        chord.setProperty ("transpose", chordVoicing.transpose, nullptr);
        chord.setProperty ("octave", chordVoicing.octave, nullptr);
        chord.setProperty ("inversion", chordVoicing.inversion, nullptr);
        chord.setProperty ("spread", (double) chordVoicing.spread, nullptr);
        chord.setProperty ("velocity", (double) chordVoicing.velocity, nullptr);
        chord.setProperty ("humanize", (double) chordVoicing.humanize, nullptr);
        chord.setProperty ("swing", (double) chordVoicing.swing, nullptr);
        chord.setProperty ("voiceLeading", chordVoicing.voiceLeading, nullptr);
        chord.setProperty ("tone", previewSynth.tone.load(), nullptr);
        chord.setProperty ("space", spaceFx.getLevel(), nullptr);
        chord.setProperty ("instrument", chordVoicePresetKey, nullptr);
        chord.setProperty ("voiceLevel", (double) chordVoiceLevel.load(), nullptr);
        chord.setProperty ("bpm", chordPlayer.bpm.load(), nullptr);
        chord.setProperty ("loop", chordPlayer.loop.load(), nullptr);
        chord.setProperty ("metronome", chordPlayer.metronome.load(), nullptr);
        chord.setProperty ("hostSync", chordPlayer.hostSync.load(), nullptr);
        if (isVariation)
            chord.setProperty ("variationJson", juce::JSON::toString (currentStudy.toVar(), true), nullptr);
        state.appendChild (chord, nullptr);
    }

    state.appendChild (makeFxTree (instrumentFx.getSettings()), nullptr);
    appendStemInstrumentStates (state);

    juce::MemoryOutputStream out (destData, false);
    state.writeToStream (out);
    out.flush();
}

void DravikAudioProcessor::appendStemInstrumentStates (juce::ValueTree& state)
{
    for (int stem = 0; stem < numStems; ++stem)
    {
        auto* instance = stemInstruments[(size_t) stem].get();
        if (instance == nullptr)
            continue;

        juce::MemoryBlock pluginState;
        instance->getStateInformation (pluginState);

        juce::ValueTree child ("Instrument");
        child.setProperty ("stem", stem, nullptr);
        child.setProperty ("desc", instance->getPluginDescription().createIdentifierString(), nullptr);
        child.setProperty ("layer", stemInstrumentLayered[(size_t) stem].load(), nullptr);
        child.setProperty ("state", pluginState.toBase64Encoding(), nullptr);
        state.appendChild (child, nullptr);
    }
}

//==============================================================================
void DravikAudioProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    if (data == nullptr || sizeInBytes <= 0
        || ! dvk::state::isWellFormedTreeStream (data, (size_t) sizeInBytes))
        return;

    juce::MemoryInputStream in (data, (size_t) sizeInBytes, false);
    const auto state = juce::ValueTree::readFromStream (in);
    if (! state.isValid())
        return;

    // Only the message thread writes the song's state: a restore from another thread
    // waits for it, and the newest restore wins.
    const auto serial = ++stateRestoreSerial;
    auto* messages = juce::MessageManager::getInstanceWithoutCreating();

    if (messages == nullptr || messages->isThisTheMessageThread())
    {
        {
            const juce::ScopedLock sl (pendingStateLock);
            pendingState.reset();
        }
        applyState (state);
        return;
    }

    {
        const juce::ScopedLock sl (pendingStateLock);
        pendingState = juce::MemoryBlock (data, (size_t) sizeInBytes);
    }

    juce::WeakReference<DravikAudioProcessor> weak (this);
    juce::MessageManager::callAsync ([weak, serial, state]
    {
        auto* p = weak.get();
        if (p == nullptr || p->stateRestoreSerial.load() != serial)
            return;

        p->applyState (state);

        const juce::ScopedLock sl (p->pendingStateLock);
        if (p->stateRestoreSerial.load() == serial)
            p->pendingState.reset();
    });
}

void DravikAudioProcessor::applyState (const juce::ValueTree& state)
{
    // The build specification and the master gain.
    const auto specTree = state.getChildWithName ("DravikSpec");
    if (specTree.isValid())
        editSpec()->fromValueTree (specTree);

    masterGain.store (readFloat (state, "masterGain", 1.0f, 0.0f, 2.0f));

    // The last take comes back in the background. Only an id of the take-id form names a
    // folder of the take store, so nothing else on disk is ever looked at.
    const auto savedTakeId = readString (state, "takeId");
    if (savedTakeId.isNotEmpty())
        startTakeRestore (savedTakeId);

    rebuildProducerAnalysis();

    // The instrument layers.
    for (const auto& child : state)
    {
        if (! child.hasType ("Instrument2"))
            continue;

        const int index = readInt (child, "layer", 0, 0, 1);
        auto& layer = layers[(size_t) index];
        layer.setSettings (readLayerSettings (child));
        layerOn[(size_t) index].store (readBool (child, "on", index == 0));

        const auto preset = readString (child, "preset");
        if (preset.isNotEmpty() && preset != layer.getPresetKey())
            setLayerPreset (preset, index);
    }

    // The Chord DNA player and its study.
    const auto chord = state.getChildWithName ("ChordDna");
    if (chord.isValid())
    {
        if (catalogue.studies.empty())
            catalogue.load();

        const auto voicing = readPlayerSettings (chord);
        previewSynth.tone.store (readInt (chord, "tone", 0, 0, 3));
        setChordVoiceLevel (readFloat (chord, "voiceLevel", 0.6f, 0.0f, 2.0f));
        setChordVoicePreset (readString (chord, "instrument"));

        const int space = readInt (chord, "space", 1, 0, 3);
        if (space != spaceFx.getLevel())
        {
            spaceFx.level.store (space);
            spaceFx.paramsChanged.store (true);
        }

        chordPlayer.loop.store (readBool (chord, "loop", true));
        chordPlayer.metronome.store (readBool (chord, "metronome", false));
        chordPlayer.hostSync.store (readBool (chord, "hostSync", true));

        const auto source = readString (chord, "source");
        if (source.isNotEmpty())
            selectStudy (source);

        if (readBool (chord, "isVariation", false))
        {
            const auto json = readString (chord, "variationJson");
            juce::var parsed;
            dvk::dna::Study variation;
            if (json.isNotEmpty() && dvk::dna::parseJsonText (json, parsed).wasOk()
                && dvk::dna::Study::fromVar (parsed, variation) && dvk::dna::validateStudy (variation).isEmpty())
            {
                const juce::ScopedLock sl (specLock);
                currentStudy = std::move (variation);
                isVariation = true;
            }
        }

        {
            const juce::ScopedLock sl (specLock);
            chordVoicing = voicing;
        }
        rebuildChordSchedule();
    }

    // The effect chain, after the layers: the saved settings win over a preset's.
    const auto fx = state.getChildWithName ("InstrumentFx");
    if (fx.isValid())
        instrumentFx.setSettings (readFxSettings (fx));

    // The hosted instruments.
    restoreStemInstruments (childrenOfType (state, "Instrument"));
}

void DravikAudioProcessor::restoreStemInstruments (const std::vector<juce::ValueTree>& children)
{
    const auto known = knownPlugins.getTypes();

    for (const auto& child : children)
    {
        const int stem = readInt (child, "stem", -1, -1, numStems);
        if (stem < 0 || stem >= numStems)
            continue;

        const auto desc = readString (child, "desc");
        const juce::PluginDescription* match = nullptr;
        for (const auto& type : known)
        {
            if (type.createIdentifierString() == desc)
            {
                match = &type;
                break;
            }
        }

        if (match == nullptr || loadStemInstrument (stem, *match).isNotEmpty())
            continue;

        if (auto* instance = stemInstruments[(size_t) stem].get())
        {
            const auto pluginState = decodeInstrumentState (readString (child, "state"));
            if (! pluginState.isEmpty())
                instance->setStateInformation (pluginState.getData(), (int) pluginState.getSize());
        }

        stemInstrumentLayered[(size_t) stem].store (readBool (child, "layer", false));
    }
}
