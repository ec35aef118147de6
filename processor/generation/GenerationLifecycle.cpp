// The processor's side of a generation: the start operations and cancel (message
// thread), the worker's fenced reports, and the handlers that install what a job
// delivers (worker thread).

#include "processor/DravikAudioProcessor.h"
#include "backend/BackendClient.h"
#include "model/options/Options.h"
#include "processor/takes/TakeStore.h"

namespace
{
    bool isValidStem (int stem) noexcept   { return stem >= 0 && stem < DravikAudioProcessor::numStems; }

    const char* const droppedStartText = "Generation failed.";
}

//==============================================================================
void DravikAudioProcessor::stopTakeForNewJob()
{
    setTakePlaying (false);
    hasTake.store (false);
    stemsReady.store (false);
    regeneratingStem.store (-1);

    backend->cancel();

    // A separation the stopped job still had under way is over.
    if (! backend->isThreadRunning())
        separating.store (false);
}

void DravikAudioProcessor::compose()
{
    if (isGenerating())
        return;

    stopTakeForNewJob();

    {
        // Again under the fence: a take restore that finished meanwhile is not shown.
        const juce::ScopedLock fence (generationFenceLock);
        hasTake.store (false);
        stemsReady.store (false);
        cancelRequested.store (false);
        isRemix.store (false);
        generationStage.store (1);
        setStatusText ("Preparing your blueprint...");
    }

    {
        const juce::ScopedLock sl (statusLock);
        generationSpec = spec;
    }

    if (! backend->startCompose (spec.toRequestJson()))
        reportGenerationFailure (droppedStartText);
}

void DravikAudioProcessor::regenerateStem (int stem)
{
    if (isGenerating() || ! stemsReady.load() || ! isValidStem (stem))
        return;

    backend->cancel();

    {
        const juce::ScopedLock fence (generationFenceLock);
        cancelRequested.store (false);
        regeneratingStem.store (stem);
        generationStage.store (2);
        setStatusText ("Regenerating " + dvk::getStemNames()[stem] + "...");
    }

    {
        const juce::ScopedLock sl (statusLock);
        generationSpec = spec;
    }

    if (! backend->startStemRegeneration (spec.toRequestJson(), stem))
        reportGenerationFailure (droppedStartText);
}

void DravikAudioProcessor::startRemix (const juce::String& instruction)
{
    if (isGenerating())
        return;

    if (! canRemix())
    {
        setStatusText ("Generate a track first, then remix it.");
        return;
    }

    const auto text = instruction.trim();
    if (text.isEmpty())
        return;

    stopTakeForNewJob();

    {
        const juce::ScopedLock fence (generationFenceLock);
        hasTake.store (false);
        stemsReady.store (false);
        cancelRequested.store (false);
        {
            const juce::ScopedLock sl (statusLock);
            remixInstruction = text;
        }
        isRemix.store (true);
        generationStage.store (1);
        setStatusText ("Preparing your remix...");
    }

    {
        const juce::ScopedLock sl (statusLock);
        generationSpec = spec;
    }

    if (! backend->startRemix (text, spec.lyrics))
        reportGenerationFailure (droppedStartText);
}

bool DravikAudioProcessor::canRemix() const
{
    return backend != nullptr && backend->getSongId().isNotEmpty();
}

void DravikAudioProcessor::cancelGeneration()
{
    if (! isGenerating())
        return;

    {
        const juce::ScopedLock fence (generationFenceLock);
        if (! isGenerating())
            return;

        cancelRequested.store (true);

        // A one-stem regeneration leaves the take it works on as it was: it stays.
        const bool wasRegeneration = regeneratingStem.load() >= 0;
        regeneratingStem.store (-1);
        if (! wasRegeneration)
            hasTake.store (false);

        isRemix.store (false);
        generationStage.store (0);
        setStatusText ("Generation cancelled.");
    }

    backend->signalStop();
}

//==============================================================================
void DravikAudioProcessor::reportGenerationStage (int stage, const juce::String& text)
{
    const juce::ScopedLock fence (generationFenceLock);
    setGenerationStage (stage, text);
}

void DravikAudioProcessor::reportGenerationFailure (const juce::String& text)
{
    const juce::ScopedLock fence (generationFenceLock);
    failGeneration (text);
}

bool DravikAudioProcessor::applyJobNotes (const std::array<juce::MidiMessageSequence, numStems>& notes, juce::Thread& worker)
{
    const juce::ScopedLock fence (generationFenceLock);
    if (cancelRequested.load() || worker.threadShouldExit())
        return false;

    applyGeneratedNotes (notes);
    return true;
}

juce::String DravikAudioProcessor::getStemsNote() const
{
    const juce::ScopedLock sl (statusLock);
    return stemsNote;
}

juce::String DravikAudioProcessor::getRemixInstruction() const
{
    const juce::ScopedLock sl (statusLock);
    return remixInstruction;
}

DravikSpec DravikAudioProcessor::getGenerationSpec() const
{
    const juce::ScopedLock sl (statusLock);
    return generationSpec;
}

juce::String DravikAudioProcessor::getTakeId() const
{
    const juce::ScopedLock sl (statusLock);
    return takeId;
}

void DravikAudioProcessor::setTakeId (const juce::String& id)
{
    const juce::ScopedLock sl (statusLock);
    takeId = id;
}

//==============================================================================
void DravikAudioProcessor::handleInstrumentalReady (juce::AudioBuffer<float>& instrumental, int swing, int energy)
{
    const juce::ScopedLock fence (generationFenceLock);
    if (cancelRequested.load())
        return;

    // The old audio is swapped out under the lock and freed after it.
    juce::AudioBuffer<float> oldMix (std::move (instrumental));
    std::array<juce::AudioBuffer<float>, numStems> oldPlayback, oldSource;
    instrumental = juce::AudioBuffer<float>();

    {
        const juce::SpinLock::ScopedLockType sl (stemsLock);
        std::swap (fullMix, oldMix);

        for (size_t i = 0; i < (size_t) numStems; ++i)
        {
            auto& stem = stems[i];
            std::swap (stem.playback, oldPlayback[i]);
            std::swap (stem.source, oldSource[i]);

            stem.hasContent.store (false);
            stem.gain.store (1.0f);
            stem.pan.store (0.0f);
            stem.mute.store (false);
            stem.solo.store (false);
            stem.halftime.store (false);
            stem.pitch.store (0);

            for (int id = 0; id < dvk::fx::tempoDelay; ++id)
                stem.effectFlag (id).store (false);

            for (size_t b = 0; b < stem.eqBands.size(); ++b)
            {
                stem.eqBands[b].frequency.store (dvk::StemState::defaultEqFrequencies[b]);
                stem.eqBands[b].gainDb.store (0.0f);
            }

            // A render of the old audio still running must not install its result.
            stemRenderInstalled[i] = ++stemRenderStarted[i];
        }

        stemsReady.store (false);
        degraded.store (false);
        takeLength.store (fullMix.getNumSamples());
        playPosition.store (0);
    }

    takeAudioRate.store (sampleRate);
    separating.store (true);

    {
        const juce::ScopedLock sl (statusLock);
        stemsNote.clear();
        producerAnalysis = dvk::makeProducerAnalysis (generationSpec);
        if (swing > 0)
            producerAnalysis.swing = swing;
        if (energy > 0)
            producerAnalysis.energy = energy;
    }

    for (size_t i = 0; i < (size_t) numStems; ++i)
    {
        stemClipCurrent[i].store (false);
        stemClipEdited[i].store (false);
    }

    hasTake.store (true);
    regeneratingStem.store (-1);
    generationStage.store (4);
    setStatusText ("Instrumental ready - separating stems...");

    setTakeId (dvk::takes::createTakeId());
    saveTake (false);

    packReady.store (false);
}

void DravikAudioProcessor::handleGenerationComplete (std::array<juce::AudioBuffer<float>, numStems>& stemAudio)
{
    if (cancelRequested.load())
        return;

    // Everything that takes time happens before the lock: conditioning, the copies of
    // the sources, the level test.
    std::array<juce::AudioBuffer<float>, numStems> sources;
    std::array<bool, numStems> content {};
    bool anyDelivered = false;
    int longest = 0;

    for (size_t i = 0; i < (size_t) numStems; ++i)
    {
        conditionGeneratedStem (stemAudio[i], (int) i);
        sources[i].makeCopyOf (stemAudio[i]);
        content[i] = bufferHasContent (sources[i]);
        anyDelivered = anyDelivered || stemAudio[i].getNumSamples() > 0;
        longest = juce::jmax (longest, stemAudio[i].getNumSamples());
    }

    {
        const juce::ScopedLock fence (generationFenceLock);
        if (cancelRequested.load())
            return;

        const juce::SpinLock::ScopedLockType sl (stemsLock);

        for (size_t i = 0; i < (size_t) numStems; ++i)
        {
            auto& stem = stems[i];
            std::swap (stem.playback, stemAudio[i]);   // the old audio goes back to the caller
            std::swap (stem.source, sources[i]);
            stem.hasContent.store (content[i]);

            for (int id : { dvk::fx::reverb, dvk::fx::delay, dvk::fx::vinyl })
                stem.setEffectAmount (id, 0.4f);
            for (int id : { dvk::fx::compression, dvk::fx::filter, dvk::fx::autopan, dvk::fx::phaser,
                            dvk::fx::chorus, dvk::fx::deEsser, dvk::fx::removeBleed })
                stem.setEffectAmount (id, 0.5f);

            stem.effectFlag (dvk::fx::removeBleed).store (i == 3);
            stemRenderInstalled[i] = ++stemRenderStarted[i];
        }

        stemsReady.store (anyDelivered);
        degraded.store (! anyDelivered && fullMix.getNumSamples() > 0);
        takeLength.store (juce::jmax (takeLength.load(), longest));
    }

    separating.store (false);

    if (stems[3].isEffectOn (dvk::fx::removeBleed))
        renderStem (3);

    for (int i = 0; i < numStems; ++i)
        if (hasStemInstrument (i))
            rebuildStemMidiClip (i);

    const juce::ScopedLock fence (generationFenceLock);
    if (cancelRequested.load())
        return;

    saveTake (true);
    setStatusText ("Generation complete.");
}

void DravikAudioProcessor::handleStemRegenerated (int stem, juce::AudioBuffer<float>& audio)
{
    if (cancelRequested.load())
        return;

    const bool install = isValidStem (stem) && ! stems[(size_t) stem].locked.load();
    bool content = false;

    if (install)
    {
        conditionGeneratedStem (audio, stem);
        content = bufferHasContent (audio);
    }

    {
        const juce::ScopedLock fence (generationFenceLock);
        if (cancelRequested.load())
            return;

        if (install)
        {
            auto& s = stems[(size_t) stem];
            {
                const juce::SpinLock::ScopedLockType sl (stemsLock);
                std::swap (s.source, audio);   // the old source goes back to the caller
            }

            renderStem (stem);
            s.hasContent.store (content);
            stemClipCurrent[(size_t) stem].store (false);
            stemClipEdited[(size_t) stem].store (false);
        }

        regeneratingStem.store (-1);
        generationStage.store (4);
        setStatusText ("Stem regenerated.");
    }

    if (install && hasStemInstrument (stem))
        rebuildStemMidiClip (stem);
}
