// The plug-in state that the host keeps: one "DravikState" value tree with the build
// specification, the master gain, the last take's id, the instrument layers, the Chord DNA
// player, the effect chain and the hosted instrument of each stem with its own state.
#include "processor/DravikAudioProcessor.h"
#include "processor/services/StateStream.h"
#include "model/spec/SpecKeys.h"
#include "platform/StateRead.h"
#include "processor/services/PluginStateKeys.h"
#include "processor/takes/TakeStore.h"
#include "model/dna/JsonText.h"
#include "model/dna/Validation.h"
#include "platform/MessageThreadCheck.h"

namespace keys = dvk::pluginStateKeys;

namespace
{
    // Reading properties: a missing value, or one that is not a finite number, takes the
    // value-when-missing; numbers are limited to the ranges the controls offer.
    using dvk::state::readFloat;
    using dvk::state::readInt;
    using dvk::state::readSwitch;
    using dvk::state::readText;

    /** The plug-in's own state blob in the framework's memory-block text form ("<bytes>."
        and six bits a character). A count that the characters cannot hold, or any other
        damage, gives an empty block. */
    juce::MemoryBlock decodeInstrumentState (const juce::String& text)
    {
        // Without a dot the first call gives the whole text and the second an empty one, so the
        // test below looks for the dot itself as well as for digits before it.
        const auto countText = text.upToFirstOccurrenceOf (".", false, false);
        const auto body = text.fromFirstOccurrenceOf (".", false, false);

        // Ten digits at most keep the count, and the count times eight, well inside 64 bits.
        if (! text.containsChar ('.') || countText.isEmpty() || ! countText.containsOnly ("0123456789")
            || countText.length() > 10)
            return {};

        // The decoder sizes its block from the count before it reads a character, so the count has
        // to be proven first. Four characters carry 24 bits: "3." with four characters passes,
        // since 3 * 8 = 24, while "4." with the same four needs 32 bits and is refused.
        const auto numBytes = countText.getLargeIntValue();
        if (numBytes <= 0 || numBytes * 8 > (juce::int64) body.length() * 6)
            return {};

        juce::MemoryBlock block;
        // A character outside the alphabet makes the decoding fail. A fresh empty block is
        // returned then, not the partly filled one.
        if (! block.fromBase64Encoding (text))
            return {};
        return block;
    }

    // The layer and effect settings as they appear in the tree.
    juce::ValueTree makeLayerTree (int index, bool on, const juce::String& presetKey, const dvk::SamplerLayer::Settings& s)
    {
        juce::ValueTree t (keys::layerTree);
        // The index ties the tree to its slot in the layers array; applyState goes by this
        // property and not by the order of the children.
        t.setProperty (keys::layer, index, nullptr);
        t.setProperty (keys::on, on, nullptr);
        t.setProperty (keys::preset, presetKey, nullptr);
        // Floats go in as doubles, the floating-point type that a property value holds.
        t.setProperty (keys::attack, (double) s.attack, nullptr);
        t.setProperty (keys::decay, (double) s.decay, nullptr);
        t.setProperty (keys::sustain, (double) s.sustain, nullptr);
        t.setProperty (keys::release, (double) s.release, nullptr);
        t.setProperty (keys::mono, s.mono, nullptr);
        t.setProperty (keys::legato, s.legato, nullptr);
        t.setProperty (keys::glide, (double) s.glide, nullptr);
        t.setProperty (keys::level, (double) s.level, nullptr);
        t.setProperty (keys::transpose, s.transpose, nullptr);
        return t;
    }

    // The counterpart of makeLayerTree. The values for missing properties are written out here, so
    // a tree without a release reads as 0.4, and one with a release of 20 reads as 8.
    dvk::SamplerLayer::Settings readLayerSettings (const juce::ValueTree& t)
    {
        dvk::SamplerLayer::Settings s;
        s.attack = readFloat (t, keys::attack, 0.004f, 0.001f, 4.0f);
        s.decay = readFloat (t, keys::decay, 0.6f, 0.005f, 6.0f);
        s.sustain = readFloat (t, keys::sustain, 0.9f, 0.0f, 1.0f);
        s.release = readFloat (t, keys::release, 0.4f, 0.005f, 8.0f);
        s.mono = readSwitch (t, keys::mono, false);
        s.legato = readSwitch (t, keys::legato, false);
        s.glide = readFloat (t, keys::glide, 0.08f, 0.0f, 1.5f);
        s.level = readFloat (t, keys::level, 0.85f, 0.0f, 1.5f);
        // The bend range is not part of the tree: a restored layer gets 2 whatever it had before.
        s.bendRange = 2;
        s.transpose = readInt (t, keys::transpose, 0, -24, 24);
        return s;
    }

    // Each setting is written even when it equals its default, so a later change of the defaults
    // does not alter the sound of a saved song.
    juce::ValueTree makeFxTree (const dvk::InstrumentFx::Settings& s)
    {
        juce::ValueTree t (keys::effectsTree);
        t.setProperty (keys::analogOn, s.analogOn, nullptr);
        t.setProperty (keys::analogAmount, (double) s.analogAmount, nullptr);
        t.setProperty (keys::wobble, (double) s.wobble, nullptr);
        t.setProperty (keys::drive, (double) s.drive, nullptr);
        t.setProperty (keys::noise, (double) s.noise, nullptr);
        t.setProperty (keys::hfLoss, (double) s.hfLoss, nullptr);
        t.setProperty (keys::delayOn, s.delayOn, nullptr);
        t.setProperty (keys::sync, s.sync, nullptr);
        t.setProperty (keys::feedback, (double) s.feedback, nullptr);
        t.setProperty (keys::delayMix, (double) s.delayMix, nullptr);
        t.setProperty (keys::delayTone, (double) s.delayTone, nullptr);
        t.setProperty (keys::pingPong, s.pingPong, nullptr);
        t.setProperty (keys::reverbOn, s.reverbOn, nullptr);
        t.setProperty (keys::room, s.room, nullptr);
        t.setProperty (keys::size, (double) s.size, nullptr);
        t.setProperty (keys::reverbMix, (double) s.reverbMix, nullptr);
        t.setProperty (keys::predelay, (double) s.predelay, nullptr);
        return t;
    }

    // The counterpart of makeFxTree. A default-constructed Settings supplies the values for
    // missing properties, so the defaults stay in one place.
    dvk::InstrumentFx::Settings readFxSettings (const juce::ValueTree& t)
    {
        const dvk::InstrumentFx::Settings d;
        dvk::InstrumentFx::Settings s;
        s.analogOn = readSwitch (t, keys::analogOn, d.analogOn);
        s.analogAmount = readFloat (t, keys::analogAmount, d.analogAmount, 0.0f, 1.0f);
        s.wobble = readFloat (t, keys::wobble, d.wobble, 0.0f, 1.0f);
        s.drive = readFloat (t, keys::drive, d.drive, 0.0f, 1.0f);
        s.noise = readFloat (t, keys::noise, d.noise, 0.0f, 1.0f);
        s.hfLoss = readFloat (t, keys::hfLoss, d.hfLoss, 0.0f, 1.0f);
        s.delayOn = readSwitch (t, keys::delayOn, d.delayOn);
        s.sync = readInt (t, keys::sync, d.sync, 0, 6);
        // The upper limit stays below one so that each repeat of the delay is quieter than the one
        // before.
        s.feedback = readFloat (t, keys::feedback, d.feedback, 0.0f, 0.95f);
        s.delayMix = readFloat (t, keys::delayMix, d.delayMix, 0.0f, 1.0f);
        s.delayTone = readFloat (t, keys::delayTone, d.delayTone, 0.0f, 1.0f);
        s.pingPong = readSwitch (t, keys::pingPong, d.pingPong);
        s.reverbOn = readSwitch (t, keys::reverbOn, d.reverbOn);
        s.room = readInt (t, keys::room, d.room, 0, 4);
        s.size = readFloat (t, keys::size, d.size, 0.0f, 1.0f);
        s.reverbMix = readFloat (t, keys::reverbMix, d.reverbMix, 0.0f, 1.0f);
        s.predelay = readFloat (t, keys::predelay, d.predelay, 0.0f, 120.0f);
        return s;
    }

    // Reads just the voicing part of the chord tree; applyState reads the tone, space, level and
    // transport properties of the same tree itself.
    dvk::dna::PlayerSettings readPlayerSettings (const juce::ValueTree& t)
    {
        const dvk::dna::PlayerSettings d;
        dvk::dna::PlayerSettings s;
        s.transpose = readInt (t, keys::transpose, d.transpose, -12, 12);
        s.octave = readInt (t, keys::octave, d.octave, -2, 2);
        s.inversion = readInt (t, keys::inversion, d.inversion, 0, 3);
        s.spread = readFloat (t, keys::spread, d.spread, 0.0f, 1.0f);
        s.velocity = readFloat (t, keys::velocity, d.velocity, 0.4f, 1.4f);
        s.humanize = readFloat (t, keys::humanize, d.humanize, 0.0f, 1.0f);
        s.swing = readFloat (t, keys::swing, d.swing, 0.0f, 1.0f);
        s.voiceLeading = readSwitch (t, keys::voiceLeading, d.voiceLeading);
        return s;
    }

    // A ValueTree is a handle on shared data. The deep copies cut the results loose from the root,
    // and they keep the order of the children.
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
    // The copy to be returned is made before the lock is released, so a caller never sees a
    // half-written specification.
    const juce::ScopedLock sl (specLock);
    return spec;
}

// A take's own tempo and key come before those of the specification, which may have been edited
// since. Both sources are read under the one lock, so the three values belong together.
DravikAudioProcessor::TempoAndKey DravikAudioProcessor::getTakeTempoAndKey() const
{
    const juce::ScopedLock sl (specLock);
    if (takeTempoAndKey.has_value())
        return *takeTempoAndKey;
    return { spec.bpm, spec.root, spec.scale };
}

// An empty optional removes the take's values, and getTakeTempoAndKey answers from the
// specification again.
void DravikAudioProcessor::setTakeTempoAndKey (std::optional<TempoAndKey> tempoAndKey)
{
    const juce::ScopedLock sl (specLock);
    takeTempoAndKey = tempoAndKey;
}

void DravikAudioProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    {
        // A restore that still waits for the message thread has not reached the members yet.
        // Saving them now would hand the host the old song, so the waiting bytes are given back
        // unchanged.
        const juce::ScopedLock sl (pendingStateLock);
        if (pendingState.has_value())
        {
            destData = *pendingState;
            return;
        }
    }

    juce::ValueTree state (keys::root);
    {
        // The snapshot of what the message thread owns.
        const juce::ScopedLock sl (specLock);
        state.appendChild (spec.toValueTree(), nullptr);

        state.setProperty (keys::masterGain, (double) masterGain.load(), nullptr);
        // The id is saved just for a complete take. Otherwise the property is left out, which
        // applyState reads as an empty text and starts no take restore.
        const auto currentTakeId = getTakeId();
        if (dvk::takes::isTakeComplete (currentTakeId))
            state.setProperty (keys::takeId, currentTakeId, nullptr);

        for (int i = 0; i < 2; ++i)
            state.appendChild (makeLayerTree (i, layerOn[(size_t) i].load(), layers[(size_t) i].getPresetKey(),
                                              layers[(size_t) i].getSettings()), nullptr);

        // Studies are saved by id, because the catalogue can supply their contents again. The lock
        // is still held here, so the ids, the variation flag and the voicing describe one moment.
        juce::ValueTree chord (keys::chordTree);
        chord.setProperty (keys::study, currentStudy.id, nullptr);
        chord.setProperty (keys::source, originalStudy.id, nullptr);
        chord.setProperty (keys::isVariation, isVariation, nullptr);
        chord.setProperty (keys::transpose, chordVoicing.transpose, nullptr);
        chord.setProperty (keys::octave, chordVoicing.octave, nullptr);
        chord.setProperty (keys::inversion, chordVoicing.inversion, nullptr);
        chord.setProperty (keys::spread, (double) chordVoicing.spread, nullptr);
        chord.setProperty (keys::velocity, (double) chordVoicing.velocity, nullptr);
        chord.setProperty (keys::humanize, (double) chordVoicing.humanize, nullptr);
        chord.setProperty (keys::swing, (double) chordVoicing.swing, nullptr);
        chord.setProperty (keys::voiceLeading, chordVoicing.voiceLeading, nullptr);
        chord.setProperty (keys::tone, previewSynth.tone.load(), nullptr);
        chord.setProperty (keys::space, spaceFx.getLevel(), nullptr);
        chord.setProperty (keys::instrument, chordVoicePresetKey, nullptr);
        chord.setProperty (keys::voiceLevel, (double) chordVoiceLevel.load(), nullptr);
        chord.setProperty (keys::bpm, chordPlayer.bpm.load(), nullptr);
        chord.setProperty (keys::loop, chordPlayer.loop.load(), nullptr);
        chord.setProperty (keys::metronome, chordPlayer.metronome.load(), nullptr);
        chord.setProperty (keys::hostSync, chordPlayer.hostSync.load(), nullptr);
        // A variation is saved in full as one-line JSON, since its source id alone could not bring
        // it back.
        if (isVariation)
            chord.setProperty (keys::variationJson, juce::JSON::toString (currentStudy.toVar(), true), nullptr);
        state.appendChild (chord, nullptr);
    }

    // From here on specLock is released. The hosted instruments run their own code while they
    // answer, and that must not happen under a lock that other threads wait for.
    state.appendChild (makeFxTree (instrumentFx.getSettings()), nullptr);
    appendStemInstrumentStates (state);

    // The stream replaces what destData held instead of appending. It may grow the block beyond
    // what is written, and the flush trims it to the real size.
    juce::MemoryOutputStream out (destData, false);
    state.writeToStream (out);
    out.flush();
}

void DravikAudioProcessor::appendStemInstrumentStates (juce::ValueTree& state)
{
    // The handles keep the instances alive while they answer, also when the message
    // thread unloads one meanwhile.
    const auto instruments = takeAudio.getInstruments();

    for (int stem = 0; stem < numStems; ++stem)
    {
        auto* instance = instruments[(size_t) stem].instance.get();
        // An empty slot adds no child. The stem number is stored with each child, so the gaps do
        // not shift the stems that follow.
        if (instance == nullptr)
            continue;

        juce::MemoryBlock pluginState;
        instance->getStateInformation (pluginState);

        juce::ValueTree child (keys::hostedTree);
        child.setProperty (keys::stem, stem, nullptr);
        // The restore compares this identifier with those of the known plug-ins to find the
        // instrument again.
        child.setProperty (keys::description, instruments[(size_t) stem].identifier, nullptr);
        child.setProperty (keys::layer, stemInstrumentLayered[(size_t) stem].load(), nullptr);
        // This text form, a byte count, a dot and the characters, is what decodeInstrumentState
        // checks and decodes.
        child.setProperty (keys::pluginState, pluginState.toBase64Encoding(), nullptr);
        state.appendChild (child, nullptr);
    }
}

//==============================================================================
void DravikAudioProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    // A refused blob leaves before the serial is raised, so neither the current state nor a
    // restore that is already waiting is disturbed.
    if (data == nullptr || sizeInBytes <= 0
        || ! dvk::state::isWellFormedTreeStream (data, (size_t) sizeInBytes))
        return;

    // The stream reads the host's memory without copying it, which holds for the length of this
    // call. The tree built from it owns its values and can travel to the message thread.
    juce::MemoryInputStream in (data, (size_t) sizeInBytes, false);
    const auto state = juce::ValueTree::readFromStream (in);
    if (! state.isValid())
        return;

    // Only the message thread writes the song's state: a restore from another thread
    // waits for it, and the newest restore wins.
    const auto serial = ++stateRestoreSerial;
    // Null means that there is no message manager to post to, so the state is then applied on the
    // calling thread.
    auto* messages = juce::MessageManager::getInstanceWithoutCreating();

    if (messages == nullptr || messages->isThisTheMessageThread())
    {
        {
            // An older restore may still be waiting. Its callback will find a newer serial and
            // return without clearing its bytes, so they are dropped here; otherwise
            // getStateInformation would go on answering with them.
            const juce::ScopedLock sl (pendingStateLock);
            pendingState.reset();
        }
        applyState (state);
        return;
    }

    {
        // The bytes are stored before the callback is posted. In the other order the callback
        // could finish first, and the bytes stored after it would never be cleared.
        const juce::ScopedLock sl (pendingStateLock);
        pendingState = juce::MemoryBlock (data, (size_t) sizeInBytes);
    }

    // The processor may be deleted before the message arrives; the weak reference then gives null.
    juce::WeakReference<DravikAudioProcessor> weak (this);
    juce::MessageManager::callAsync ([weak, serial, state]
    {
        // With restores 5 and 6 both posted, the first callback sees serial 6 and returns, and the
        // second one applies its state.
        auto* p = weak.get();
        if (p == nullptr || p->stateRestoreSerial.load() != serial)
            return;

        p->applyState (state);

        // The waiting bytes are cleared after the state is applied, so a save in between still
        // gets them. The serial is compared again under the lock because another thread may have
        // brought a newer restore during applyState, and its bytes must stay.
        const juce::ScopedLock sl (p->pendingStateLock);
        if (p->stateRestoreSerial.load() == serial)
            p->pendingState.reset();
    });
}

// The steps depend on their order: the specification comes before the analysis built after it, the
// layers before the effects, and the study before its variation and the chord schedule.
void DravikAudioProcessor::applyState (const juce::ValueTree& state)
{
    DVK_ASSERT_MESSAGE_THREAD;

    // The build specification and the master gain.
    const auto specTree = state.getChildWithName (dvk::specKeys::tree);
    // A state without a specification keeps the current one, whereas the master gain below is
    // always set and falls back to 1.
    if (specTree.isValid())
        editSpec()->fromValueTree (specTree);

    masterGain.store (readFloat (state, keys::masterGain, 1.0f, 0.0f, 2.0f));

    // The analysis first: a take restore sets the one its take showed, and may be done at once.
    rebuildProducerAnalysis();

    // The last take comes back in the background. Only an id of the take-id form names a
    // folder of the take store, so nothing else on disk is ever looked at.
    const auto savedTakeId = readText (state, keys::takeId);
    if (savedTakeId.isNotEmpty())
        startTakeRestore (savedTakeId);

    // The instrument layers.
    for (const auto& child : state)
    {
        if (! child.hasType (keys::layerTree))
            continue;

        // The index is limited to the two layers, so a damaged value of 7 addresses layer 1 and
        // cannot leave the array.
        const int index = readInt (child, keys::layer, 0, 0, 1);
        auto& layer = layers[(size_t) index];
        layer.setSettings (readLayerSettings (child));
        // When the switch is missing, the first layer is on and the second off.
        layerOn[(size_t) index].store (readSwitch (child, keys::on, index == 0));

        const auto preset = readText (child, keys::preset);
        // A preset that the layer already has is not set again, and an empty key leaves the
        // layer's preset alone.
        if (preset.isNotEmpty() && preset != layer.getPresetKey())
            setLayerPreset (preset, index);
    }

    // The Chord DNA player and its study.
    const auto chord = state.getChildWithName (keys::chordTree);
    if (chord.isValid())
    {
        // The catalogue is loaded when first needed, before a study is selected by its id.
        if (catalogue.studies.empty())
            catalogue.load();

        // Read here but stored further down, once the study is settled, so that the schedule is
        // rebuilt with the saved voicing.
        const auto voicing = readPlayerSettings (chord);
        previewSynth.tone.store (readInt (chord, keys::tone, 0, 0, 3));
        setChordVoiceLevel (readFloat (chord, keys::voiceLevel, 0.6f, 0.0f, 2.0f));
        setChordVoicePreset (readText (chord, keys::instrument));

        const int space = readInt (chord, keys::space, 1, 0, 3);
        // The effect is touched just when the level differs. The level is stored before the flag,
        // so whoever sees the flag also finds the new level.
        if (space != spaceFx.getLevel())
        {
            spaceFx.level.store (space);
            spaceFx.paramsChanged.store (true);
        }

        chordPlayer.loop.store (readSwitch (chord, keys::loop, true));
        chordPlayer.metronome.store (readSwitch (chord, keys::metronome, false));
        chordPlayer.hostSync.store (readSwitch (chord, keys::hostSync, true));

        const auto source = readText (chord, keys::source);
        if (source.isNotEmpty())
            selectStudy (source);

        // The source study is selected above, and the variation then takes the place of the
        // current study.
        if (readSwitch (chord, keys::isVariation, false))
        {
            const auto json = readText (chord, keys::variationJson);
            juce::var parsed;
            dvk::dna::Study variation;
            // The checks run from text to JSON to study to valid study and stop at the first
            // failure. The selected study then simply stays current.
            if (json.isNotEmpty() && dvk::dna::parseJsonText (json, parsed).wasOk()
                && dvk::dna::Study::fromVar (parsed, variation) && dvk::dna::validateStudy (variation).isEmpty())
            {
                // getStateInformation reads the study and the flag under this lock, so both change
                // in one step.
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
    const auto fx = state.getChildWithName (keys::effectsTree);
    // A state without an effects tree leaves the effect settings as they are at this point.
    if (fx.isValid())
        instrumentFx.setSettings (readFxSettings (fx));

    // The hosted instruments.
    restoreStemInstruments (childrenOfType (state, keys::hostedTree));
}

// Loads each saved instrument into its stem and then hands it its own state. A child that cannot
// be used is skipped and does not stop the others.
void DravikAudioProcessor::restoreStemInstruments (const std::vector<juce::ValueTree>& children)
{
    DVK_ASSERT_MESSAGE_THREAD;

    // The matches below point into this list, so it has to live until the loop ends.
    const auto known = knownPlugins.getTypes();

    for (const auto& child : children)
    {
        // The range reaches one step beyond the stems at both ends. A stem of 99 becomes numStems
        // and is skipped, where a tighter range would have turned it into the last stem.
        const int stem = readInt (child, keys::stem, -1, -1, numStems);
        if (stem < 0 || stem >= numStems)
            continue;

        const auto desc = readText (child, keys::description);
        const juce::PluginDescription* match = nullptr;
        for (const auto& type : known)
        {
            if (type.createIdentifierString() == desc)
            {
                match = &type;
                break;
            }
        }

        // A text returned from loading is an error message. The null test comes first, because the
        // match is dereferenced for the call.
        if (match == nullptr || loadStemInstrument (stem, *match).isNotEmpty())
            continue;

        if (auto* instance = stemInstruments[(size_t) stem].get())
        {
            // Damaged or missing state text decodes to an empty block, and the instrument then
            // keeps the state it was loaded with.
            const auto pluginState = decodeInstrumentState (readText (child, keys::pluginState));
            if (! pluginState.isEmpty())
                instance->setStateInformation (pluginState.getData(), (int) pluginState.getSize());
        }

        // Reached once loading has succeeded, so a failed load leaves the stem's layering as it
        // was.
        stemInstrumentLayered[(size_t) stem].store (readSwitch (child, keys::layer, false));
    }
}
