// Each generation's take on disk: the snapshot a save job writes, the restore of a take
// when a project comes back, and bringing a take to a new host rate.

#include "processor/DravikAudioProcessor.h"
#include "processor/generation/TakeFiles.h"
#include "processor/stems/Resample.h"
#include "processor/stems/StemRenderer.h"
#include "processor/takes/TakeStore.h"
#include "backend/BackendClient.h"
#include "platform/StateRead.h"
#include "platform/XmlText.h"
#include "processor/generation/TakeXmlKeys.h"

#include <cmath>

namespace keys = dvk::takes::xmlKeys;

namespace
{
    bool poolJobShouldExit()
    {
        auto* job = juce::ThreadPoolJob::getCurrentThreadPoolJob();
        return job != nullptr && job->shouldExit();
    }

    /** The tempo and key take.xml names; nothing for a take saved without them. */
    std::optional<DravikAudioProcessor::TempoAndKey> readTempoAndKey (const juce::ValueTree& tree)
    {
        const double bpm = dvk::state::readDouble (tree, keys::bpm, 0.0);
        if (! (bpm >= 1.0))
            return {};

        DravikAudioProcessor::TempoAndKey result;
        result.bpm = (int) juce::jlimit (1.0, 999.0, bpm);
        result.root = dvk::state::readInt (tree, keys::root, 0, 0, 11);
        result.scale = dvk::state::readInt (tree, keys::scale, 0, 0, 8);
        return result;
    }

    /** The "Analysis" child of take.xml: the Producer Analysis card as the take showed it,
        so that it reads the same when the take comes back after the Build page changed. */
    juce::ValueTree makeAnalysisNode (const dvk::ProducerAnalysis& a)
    {
        juce::ValueTree node (keys::analysis);
        node.setProperty (keys::bpm, a.bpm, nullptr);
        node.setProperty (keys::key, a.key, nullptr);
        node.setProperty (keys::scale, a.scale, nullptr);
        node.setProperty (keys::groove, a.groove, nullptr);
        node.setProperty (keys::mood, a.mood, nullptr);
        node.setProperty (keys::chordType, a.chordType, nullptr);
        node.setProperty (keys::humanInput, a.humanInput, nullptr);
        node.setProperty (keys::complexity, a.complexity, nullptr);
        node.setProperty (keys::promptMode, a.promptMode, nullptr);
        return node;
    }

    /** The fields an "Analysis" child holds replace those of the analysis: numbers kept in
        their ranges, texts on one short line. A take saved without the child keeps what the
        specification derives. */
    void readAnalysisNode (const juce::ValueTree& node, dvk::ProducerAnalysis& a)
    {
        if (! node.isValid())
            return;

        const auto text = [&node] (const juce::Identifier& key, juce::String& field)
        {
            if (node.hasProperty (key))
                field = dvk::state::readText (node, key).replaceCharacters ("\r\n\t", "   ").substring (0, 120);
        };

        // A tempo below 1 (also one that reads as 0) names none, as for the take's own.
        if (const double bpm = dvk::state::readDouble (node, keys::bpm, 0.0); bpm >= 1.0)
            a.bpm = (int) juce::jmin (999.0, bpm);
        a.humanInput = (int) dvk::state::readDouble (node, keys::humanInput, a.humanInput, 0.0, 100.0);
        a.promptMode = dvk::state::readSwitch (node, keys::promptMode, a.promptMode);
        text (keys::key, a.key);
        text (keys::scale, a.scale);
        text (keys::groove, a.groove);
        text (keys::mood, a.mood);
        text (keys::chordType, a.chordType);
        text (keys::complexity, a.complexity);
    }

    /** Undoes the scaling of audio written beyond full scale with the peak take.xml
        noted (none: nothing). */
    void restorePeak (juce::AudioBuffer<float>& audio, const juce::ValueTree& node, const juce::Identifier& key)
    {
        const double peak = dvk::state::readDouble (node, key, 1.0);
        if (peak > 1.0 && peak < 1000.0)
            audio.applyGain ((float) peak);
    }
}

//==============================================================================
juce::ValueTree DravikAudioProcessor::createTakeTree() const
{
    juce::ValueTree tree (keys::take);
    tree.setProperty (keys::version, 1, nullptr);
    tree.setProperty (keys::sampleRate, takeAudioRate.load(), nullptr);
    tree.setProperty (keys::totalLength, takeLength.load(), nullptr);
    tree.setProperty (keys::stemsReady, stemsReady.load(), nullptr);
    tree.setProperty (keys::degraded, degraded.load(), nullptr);
    tree.setProperty (keys::masterGain, (double) masterGain.load(), nullptr);
    tree.setProperty (keys::songId, backend != nullptr ? backend->getSongId() : juce::String(), nullptr);
    tree.setProperty (keys::lyrics, getGenerationSpec().lyrics, nullptr);

    // Beyond the first version's attributes: what the backend reported of the take, and
    // the tempo and key it was made in.
    const auto analysis = getProducerAnalysis();
    tree.setProperty (keys::swing, analysis.swing, nullptr);
    tree.setProperty (keys::energy, analysis.energy, nullptr);

    const auto made = getTakeTempoAndKey();
    tree.setProperty (keys::bpm, made.bpm, nullptr);
    tree.setProperty (keys::root, made.root, nullptr);
    tree.setProperty (keys::scale, made.scale, nullptr);

    for (int i = 0; i < numStems; ++i)
    {
        const auto& stem = stems[(size_t) i];
        juce::ValueTree child (keys::stem);
        child.setProperty (keys::index, i, nullptr);
        child.setProperty (keys::hasContent, stem.hasContent.load(), nullptr);
        child.setProperty (keys::gain, (double) stem.gain.load(), nullptr);
        child.setProperty (keys::pan, (double) stem.pan.load(), nullptr);
        child.setProperty (keys::mute, stem.mute.load(), nullptr);
        child.setProperty (keys::solo, stem.solo.load(), nullptr);
        child.setProperty (keys::locked, stem.locked.load(), nullptr);
        child.setProperty (keys::halftime, stem.halftime.load(), nullptr);
        child.setProperty (keys::pitch, stem.pitch.load(), nullptr);
        child.setProperty (keys::effects, dvk::takes::encodeEffectSwitches (stem), nullptr);
        child.setProperty (keys::effectAmounts, dvk::takes::encodeEffectAmounts (stem), nullptr);
        child.setProperty (keys::eq, dvk::takes::encodeEqBands (stem), nullptr);
        tree.appendChild (child, nullptr);
    }

    tree.appendChild (makeAnalysisNode (analysis), nullptr);
    return tree;
}

void DravikAudioProcessor::saveTake (bool includeStems)
{
    const auto id = getTakeId();
    if (id.isEmpty())
        return;

    // Handles only: the job reads the installed buffers themselves, which never change.
    auto audio = takeAudio.getAudio();
    if (audio.mix.getNumSamples() < 1)
        return;

    dvk::takes::Take take;
    take.id = id;
    take.sampleRate = takeAudioRate.load();
    take.tree = createTakeTree();
    take.fullMix = std::move (audio.mix);
    take.stems = std::move (audio.sources);
    take.includeStems = includeStems;

    // The notes each stem plays go with the take, so a reopened take plays them again.
    for (int i = 0; i < numStems; ++i)
        if (stemClipCurrent[(size_t) i].load())
            take.clips[(size_t) i] = takeAudio.getClip (i);

    takeJobs.post ([take] { dvk::takes::writeTakeFiles (take); });
}

//==============================================================================
bool DravikAudioProcessor::startTakeRestore (const juce::String& id)
{
    if (! dvk::takes::isValidTakeId (id) || id == getTakeId() || ! dvk::takes::isTakeComplete (id))
        return false;

    setTakeId (id);
    restoringTake.store (true);
    setStatusText ("Restoring your last take...");

    const DravikSpec specAtRestore (spec);
    takeJobs.post ([this, id, specAtRestore] { runRestoreTakeJob (id, specAtRestore); });
    return true;
}

void DravikAudioProcessor::restoreTake (const juce::String& id)
{
    runRestoreTakeJob (id, DravikSpec (spec));
}

void DravikAudioProcessor::runRestoreTakeJob (const juce::String& id, const DravikSpec& specAtRestore)
{
    // This take is still the one wanted: no generation has started or made a take since.
    auto stillWanted = [this, &id] { return getTakeId() == id && ! isGenerating(); };

    auto fail = [this, &id]
    {
        const juce::ScopedLock fence (generationFenceLock);
        if (getTakeId() == id && ! isGenerating())
            setStatusText ("Couldn't restore your last take.");
        restoringTake.store (false);
    };

    if (! dvk::takes::isTakeComplete (id))
        return fail();

    auto xml = dvk::platform::parseCheckedXmlFile (dvk::takes::getTakeXmlFile (id));
    auto tree = xml != nullptr ? juce::ValueTree::fromXml (*xml) : juce::ValueTree();
    if (! tree.isValid())
        return fail();

    // A take in use counts as new for the pruning of the take store, which keeps the
    // newest takes of every project.
    dvk::takes::getTakeXmlFile (id).setLastModificationTime (juce::Time::getCurrentTime());

    for (int tries = 0; tries < 100 && ! (sampleRate > 0.0); ++tries)
    {
        if (poolJobShouldExit())
            return fail();
        juce::Thread::sleep (20);
    }

    double targetRate = sampleRate;
    if (! (targetRate > 0.0))
        targetRate = dvk::state::readDouble (tree, keys::sampleRate, 48000.0);
    if (! (targetRate > 0.0))
        targetRate = 48000.0;

    auto readAudio = [targetRate] (const juce::File& file, juce::AudioBuffer<float>& audio)
    {
        double fileRate = 0.0;
        if (! dvk::takes::readFlac (file, audio, fileRate))
            return false;
        if (fileRate > 0.0 && std::abs (fileRate - targetRate) > 1.0)
            dvk::audio::resampleBuffer (audio, fileRate, targetRate);
        return true;
    };

    juce::AudioBuffer<float> mix;
    if (! readAudio (dvk::takes::getTakeAudioFile (id, -1), mix) || mix.getNumSamples() < 1)
        return fail();
    restorePeak (mix, tree, keys::mixPeak);

    dvk::takes::TakeAudio::Audio take;
    std::array<dvk::takes::SharedClip, numStems> clips;
    std::array<bool, numStems> contents {};
    bool anyStem = false;
    int length = mix.getNumSamples();
    take.mix = dvk::takes::SharedAudio (std::move (mix));

    for (size_t i = 0; i < (size_t) numStems; ++i)
    {
        if (poolJobShouldExit())
            return fail();

        juce::AudioBuffer<float> source;
        if (! readAudio (dvk::takes::getTakeAudioFile (id, (int) i), source))
            source.setSize (0, 0);

        juce::ValueTree stemNode;   // the last child for the stem counts, as for its settings
        for (int c = 0; c < tree.getNumChildren(); ++c)
            if (auto child = tree.getChild (c); child.hasType (keys::stem) && dvk::state::readInt (child, keys::index, -1) == (int) i)
                stemNode = child;
        if (stemNode.isValid())
        {
            restorePeak (source, stemNode, keys::peak);
            if (auto notes = dvk::takes::decodeClip (dvk::state::readText (stemNode, keys::notes)); notes.getNumEvents() > 0)
                clips[i] = dvk::takes::SharedClip (std::move (notes));
        }

        // As live: audible audio, and not marked empty when it was saved.
        contents[i] = DravikAudioProcessor::bufferHasContent (source)
                   && (! stemNode.isValid() || dvk::state::readSwitch (stemNode, keys::hasContent, true));
        anyStem = anyStem || source.getNumSamples() > 0;
        length = juce::jmax (length, source.getNumSamples());
        take.sources[i] = dvk::takes::SharedAudio (std::move (source));
        take.playbacks[i] = take.sources[i];   // until a render gives it its own
    }

    {
        const juce::ScopedLock fence (generationFenceLock);

        // Overtaken: a generation started, or another take came, while this was read.
        if (! stillWanted())
        {
            restoringTake.store (false);
            return;
        }

        for (size_t i = 0; i < (size_t) numStems; ++i)
            stems[i].hasContent.store (contents[i]);

        takeAudio.installTake (std::move (take), length, 0);

        takeAudioRate.store (targetRate);
        applyTakeStemSettings (tree);
        setTakeTempoAndKey (readTempoAndKey (tree));

        // The clips that belonged to the audio that was there before go; the take's own
        // notes come back (a stem without saved notes is transcribed when needed).
        for (size_t i = 0; i < (size_t) numStems; ++i)
        {
            stemClipCurrent[i].store (false);
            stemClipEdited[i].store (false);
            if (clips[i].getNumEvents() > 0)
                takeAudio.setClip ((int) i, clips[i], dvk::takes::TakeAudio::ClipSource::restored);
        }

        stemsReady.store (anyStem);
        separating.store (false);
        degraded.store (dvk::state::readSwitch (tree, keys::degraded, false));
        hasTake.store (true);
    }

    for (int i = 0; i < numStems; ++i)
        if (stems[(size_t) i].hasContent.load() && dvk::changesSound (stems[(size_t) i]))
            renderStem (i);

    if (backend != nullptr)
        backend->setSongId (dvk::state::readText (tree, keys::songId));

    {
        // What the backend reported comes back with the take, as it was shown.
        auto analysis = dvk::makeProducerAnalysis (specAtRestore);
        readAnalysisNode (tree.getChildWithName (keys::analysis), analysis);
        if (const auto swing = dvk::state::readInt (tree, keys::swing, 0, 0, 100); swing > 0)
            analysis.swing = swing;
        if (const auto energy = dvk::state::readInt (tree, keys::energy, 0, 0, 100); energy > 0)
            analysis.energy = energy;

        const juce::ScopedLock sl (statusLock);
        producerAnalysis = std::move (analysis);
    }

    // Hosted instruments play the restored audio's notes, not those of what was before.
    for (int i = 0; i < numStems; ++i)
        if (hasStemInstrument (i))
            rebuildStemMidiClip (i);

    const juce::ScopedLock fence (generationFenceLock);
    if (stillWanted())
    {
        generationStage.store (GenerationStage::complete);
        setStatusText ("Your last take is back.");
    }
    restoringTake.store (false);
}

void DravikAudioProcessor::applyTakeStemSettings (const juce::ValueTree& tree)
{
    if (! tree.isValid())
        return;

    masterGain.store (dvk::state::readFloat (tree, keys::masterGain, masterGain.load(), 0.0f, 2.0f));

    for (int c = 0; c < tree.getNumChildren(); ++c)
    {
        auto child = tree.getChild (c);
        if (! child.hasType (keys::stem))
            continue;

        const int index = dvk::state::readInt (child, keys::index, -1);
        if (index < 0 || index >= numStems)
            continue;

        auto& stem = stems[(size_t) index];
        stem.gain.store (dvk::state::readFloat (child, keys::gain, 1.0f, 0.0f, 1.5f));
        stem.pan.store (dvk::state::readFloat (child, keys::pan, 0.0f, -1.0f, 1.0f));
        stem.mute.store (dvk::state::readSwitch (child, keys::mute, false));
        stem.solo.store (dvk::state::readSwitch (child, keys::solo, false));
        stem.locked.store (dvk::state::readSwitch (child, keys::locked, false));
        stem.halftime.store (dvk::state::readSwitch (child, keys::halftime, false));
        stem.pitch.store (dvk::state::readInt (child, keys::pitch, 0, -12, 12));

        dvk::takes::applyEffectSwitches (stem, dvk::state::readText (child, keys::effects));
        dvk::takes::applyEffectAmounts (stem, dvk::state::readText (child, keys::effectAmounts));
        dvk::takes::applyEqBands (stem, dvk::state::readText (child, keys::eq));
    }
}

//==============================================================================
void DravikAudioProcessor::conformTakeToSampleRate()
{
    takeJobs.post ([this]
    {
        const double target = sampleRate;
        const double from = takeAudioRate.load();
        if (! (target > 0.0) || ! (from > 0.0) || std::abs (from - target) < 1.0)
            return;

        // The resampling runs outside the fence, on handles taken now; the fence is taken
        // only to install, and only while the take is still the one resampled.
        const auto original = takeAudio.getAudio();
        auto resampled = [from, target] (const dvk::takes::SharedAudio& audio)
        {
            auto copy = audio.makeCopy();
            dvk::audio::resampleBuffer (copy, from, target);
            return dvk::takes::SharedAudio (std::move (copy));
        };

        dvk::takes::TakeAudio::Audio take;
        take.mix = resampled (original.mix);
        int length = take.mix.getNumSamples();

        for (size_t i = 0; i < (size_t) numStems; ++i)
        {
            if (poolJobShouldExit())
                return;
            take.sources[i] = resampled (original.sources[i]);
            take.playbacks[i] = take.sources[i];
            length = juce::jmax (length, take.sources[i].getNumSamples());
        }

        {
            const juce::ScopedLock fence (generationFenceLock);

            auto unchanged = [] (const dvk::takes::SharedAudio& a, const dvk::takes::SharedAudio& b)
            {
                return a.sharesWith (b) || (a.getNumSamples() == 0 && b.getNumSamples() == 0);
            };

            const auto now = takeAudio.getAudio();
            bool same = takeAudioRate.load() == from && unchanged (now.mix, original.mix);
            for (size_t i = 0; i < (size_t) numStems && same; ++i)
                same = unchanged (now.sources[i], original.sources[i]);
            if (! same)
                return;   // a new take came meanwhile: it is at the processor's rate already

            const double position = (double) playPosition.load() * target / from;
            takeAudio.installTake (std::move (take), length,
                                   length > 0 ? juce::jlimit (0, length - 1, (int) position) : 0);
            takeAudioRate.store (target);
        }

        for (int i = 0; i < numStems; ++i)
            if (stems[(size_t) i].hasContent.load() && dvk::changesSound (stems[(size_t) i]))
                renderStem (i);
    });
}
