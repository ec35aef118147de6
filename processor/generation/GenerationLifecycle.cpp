// The processor's side of a generation: the start operations and cancel (message
// thread), the worker's fenced reports, and the handlers that install what a job
// delivers (worker thread).

#include "processor/DravikAudioProcessor.h"
#include "backend/BackendClient.h"
#include "model/options/Options.h"
#include "processor/takes/TakeStore.h"
#include "processor/stems/StemRenderer.h"
#include "platform/MessageThreadCheck.h"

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
    packReady.store (false);   // a pack belongs to the take that goes
    stemsReady.store (false);
    regeneratingStem.store (-1);

    backend->cancel();

    // A separation the stopped job still had under way is over.
    if (! backend->isThreadRunning())
        separating.store (false);
}

void DravikAudioProcessor::compose()
{
    DVK_ASSERT_MESSAGE_THREAD;

    if (isGenerating())
        return;

    // Done before the fence is taken: the worker's handlers need that lock, so stopping the old
    // job while holding it could leave both sides waiting.
    stopTakeForNewJob();

    {
        // Again under the fence: a take restore that finished meanwhile is not shown.
        const juce::ScopedLock fence (generationFenceLock);
        hasTake.store (false);
        stemsReady.store (false);
        // Cleared only after the old job was told to stop; earlier, its late handlers would pass
        // their cancel tests.
        cancelRequested.store (false);
        isRemix.store (false);
        generationStage.store (GenerationStage::sending);
        setStatusText ("Preparing your blueprint...");
    }

    {
        const juce::ScopedLock sl (statusLock);
        // The job gets its own copy, because the user can go on editing spec while the handlers
        // still need the tempo, key and scale the job was started with.
        generationSpec = spec;
    }

    // The stage already reads sending, so a start that returns false has to become a failure here,
    // or the stage would stay there.
    if (! backend->startCompose (spec.toRequestJson()))
        reportGenerationFailure (droppedStartText);
}

void DravikAudioProcessor::regenerateStem (int stem)
{
    DVK_ASSERT_MESSAGE_THREAD;

    // The range test also protects the stem name lookup below, which uses the index as it comes.
    if (isGenerating() || ! stemsReady.load() || ! isValidStem (stem))
        return;

    // Only the backend is stopped, not the take: hasTake and stemsReady stay set, so the other
    // stems remain in place while this one is made again.
    backend->cancel();

    {
        const juce::ScopedLock fence (generationFenceLock);
        cancelRequested.store (false);
        // A value of 0 or more marks the job as a one-stem regeneration, which cancelGeneration
        // reads to decide whether the take stays; -1 means there is none.
        regeneratingStem.store (stem);
        generationStage.store (GenerationStage::composing);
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
    DVK_ASSERT_MESSAGE_THREAD;

    if (isGenerating())
        return;

    if (! canRemix())
    {
        setStatusText ("Generate a track first, then remix it.");
        return;
    }

    // A blank instruction trims to nothing and returns before stopTakeForNewJob, so the present
    // take is kept.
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
            // Where both locks are held, the fence is taken first and statusLock inside it. The
            // opposite nesting elsewhere could deadlock with this.
            const juce::ScopedLock sl (statusLock);
            remixInstruction = text;
        }
        isRemix.store (true);
        generationStage.store (GenerationStage::sending);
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
    // The id need not come from this session: a restored take hands its saved song id to the
    // backend, so it can be remixed as well.
    return backend != nullptr && backend->getSongId().isNotEmpty();
}

void DravikAudioProcessor::cancelGeneration()
{
    DVK_ASSERT_MESSAGE_THREAD;

    if (! isGenerating())
        return;

    {
        const juce::ScopedLock fence (generationFenceLock);
        // Tested again with the fence held, since a handler may have completed the job after the
        // first test, and a finished take must not be dropped as cancelled.
        if (! isGenerating())
            return;

        // The handlers test this flag under the same fence before they install, so a result that
        // arrives after this block is discarded.
        cancelRequested.store (true);

        // A one-stem regeneration leaves the take it works on as it was: it stays.
        const bool wasRegeneration = regeneratingStem.load() >= 0;
        // Cleared only after wasRegeneration was read; the other way round, each cancel would look
        // like that of a full generation and drop the take.
        regeneratingStem.store (-1);
        if (! wasRegeneration)
        {
            hasTake.store (false);
            packReady.store (false);
        }

        isRemix.store (false);
        generationStage.store (GenerationStage::idle);
        setStatusText ("Generation cancelled.");
    }

    // Sent once the fence is free, so a worker waiting for it can go on, see the cancel and leave.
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
    // Also reached on the message thread, when a start is refused; the start operations have left
    // their own fenced block by then.
    const juce::ScopedLock fence (generationFenceLock);
    failGeneration (text);
}

bool DravikAudioProcessor::applyJobNotes (const std::array<juce::MidiMessageSequence, numStems>& notes, juce::Thread& worker)
{
    const juce::ScopedLock fence (generationFenceLock);
    // A new start sets cancelRequested back to false, so the flag alone could let a stopped worker
    // through; the thread's own exit signal still holds then. False tells the caller that nothing
    // was applied.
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
    // Returns a copy made under the lock, so the caller gets one whole specification and can read
    // it without holding anything.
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
void DravikAudioProcessor::handleInstrumentalReady (juce::AudioBuffer<float>& instrumental, const TakeReport& report)
{
    // Held to the end of the method, so a cancel comes either before all of it or after all of it,
    // never between the new audio and its settings.
    const juce::ScopedLock fence (generationFenceLock);
    if (cancelRequested.load())
        return;

    stemsReady.store (false);
    degraded.store (false);

    for (auto& stem : stems)
    {
        stem.hasContent.store (false);
        stem.gain.store (1.0f);
        stem.pan.store (0.0f);
        stem.mute.store (false);
        stem.solo.store (false);
        stem.halftime.store (false);
        stem.pitch.store (0);

        // Stops at id 13, so the tempo delay switch (14) carries over from the last take. The lock
        // and the effect amounts are not touched here either.
        for (int id = 0; id < dvk::fx::tempoDelay; ++id)
            stem.effectFlag (id).store (false);

        for (size_t b = 0; b < stem.eqBands.size(); ++b)
        {
            stem.eqBands[b].frequency.store (dvk::StemState::defaultEqFrequencies[b]);
            stem.eqBands[b].gainDb.store (0.0f);
        }
    }

    // The mix is taken over; the stems of the old take go with it (freed after the lock,
    // and a render of the old audio still running can no longer install its result).
    dvk::takes::TakeAudio::Audio take;
    take.mix = dvk::takes::SharedAudio (std::move (instrumental));
    // The moved-from buffer belongs to the caller; assigning an empty one gives it a defined
    // state.
    instrumental = juce::AudioBuffer<float>();
    // Read before take is moved into installTake, after which its contents can't be relied on.
    const int length = take.mix.getNumSamples();
    takeAudio.installTake (std::move (take), length, 0);

    // conformTakeToSampleRate compares this with the processor's rate to decide whether the take
    // needs resampling.
    takeAudioRate.store (sampleRate);
    separating.store (true);

    // A prompt's words choose the song's tempo, key and scale on the server: the take is in
    // those it reports, where it reports them.
    const auto made = getGenerationSpec();
    const bool fromPrompt = made.composeMode == DravikSpec::ComposeMode::freePrompt;
    const auto keys = dvk::options::getKeyNames();
    const auto scales = dvk::options::getScaleNames();
    const bool knownKey = juce::isPositiveAndBelow (report.root, keys.size());
    const bool knownScale = juce::isPositiveAndBelow (report.scale, scales.size());

    TempoAndKey madeIn { made.bpm, made.root, made.scale };
    if (fromPrompt)
    {
        // Each field falls back on its own: with a job at 120 bpm, a report of 0 keeps 120 and one
        // of 140 wins, whether or not the key was known. Index 0 is a valid key and scale, so
        // those two are range-tested instead.
        madeIn.bpm = report.bpm > 0 ? report.bpm : madeIn.bpm;
        madeIn.root = knownKey ? report.root : madeIn.root;
        madeIn.scale = knownScale ? report.scale : madeIn.scale;
    }
    setTakeTempoAndKey (madeIn);

    {
        const juce::ScopedLock sl (statusLock);
        stemsNote.clear();
        producerAnalysis = dvk::makeProducerAnalysis (generationSpec);
        // Zero counts as not reported and leaves the value derived from the specification.
        if (report.swing > 0)
            producerAnalysis.swing = report.swing;
        if (report.energy > 0)
            producerAnalysis.energy = report.energy;
    }

    for (size_t i = 0; i < (size_t) numStems; ++i)
    {
        // The old clips no longer match the audio. Clearing the edited flag matters too:
        // applyGeneratedNotes skips a stem that has it set, so an edit of the last take would keep
        // the new notes out.
        stemClipCurrent[i].store (false);
        stemClipEdited[i].store (false);
    }

    hasTake.store (true);
    regeneratingStem.store (-1);
    // Complete although the stems are still to come; separating stays true until
    // handleGenerationComplete ends that phase.
    generationStage.store (GenerationStage::complete);
    setStatusText ("Instrumental ready - separating stems...");

    // The new id must be set before saving: saveTake does nothing without one, and with the old id
    // it would write into the previous take's folder.
    setTakeId (dvk::takes::createTakeId());
    saveTake (false);

    packReady.store (false);
}

void DravikAudioProcessor::handleGenerationComplete (std::array<juce::AudioBuffer<float>, numStems>& stemAudio)
{
    // An early way out that saves the conditioning work; the test that counts is repeated under
    // the fence, since a cancel can arrive in between.
    if (cancelRequested.load())
        return;

    // Everything that takes time happens before the lock: conditioning and the level
    // test. A stem plays its source itself until a render gives it its own playback.
    dvk::takes::TakeAudio::Audio take;
    std::array<bool, numStems> content {};
    bool anyDelivered = false;
    int longest = 0;

    for (size_t i = 0; i < (size_t) numStems; ++i)
    {
        conditionGeneratedStem (stemAudio[i], (int) i);
        // Two different questions: content is the level test of one stem, while anyDelivered asks
        // only whether samples came. Stems of pure silence therefore still set stemsReady.
        content[i] = bufferHasContent (stemAudio[i]);
        anyDelivered = anyDelivered || stemAudio[i].getNumSamples() > 0;
        longest = juce::jmax (longest, stemAudio[i].getNumSamples());
        take.sources[i] = dvk::takes::SharedAudio (std::move (stemAudio[i]));
        take.playbacks[i] = take.sources[i];
        stemAudio[i] = juce::AudioBuffer<float>();
    }

    {
        const juce::ScopedLock fence (generationFenceLock);
        if (cancelRequested.load())
            return;

        // installTake receives a whole set of audio, so the mix already installed has to be put
        // into it, or the take would lose its mix.
        take.mix = takeAudio.getMix();

        for (size_t i = 0; i < (size_t) numStems; ++i)
        {
            auto& stem = stems[i];
            stem.hasContent.store (content[i]);

            for (int id : { dvk::fx::reverb, dvk::fx::delay, dvk::fx::vinyl })
                stem.setEffectAmount (id, 0.4f);
            for (int id : { dvk::fx::compression, dvk::fx::filter, dvk::fx::autopan, dvk::fx::phaser,
                            dvk::fx::chorus, dvk::fx::deEsser, dvk::fx::removeBleed })
                stem.setEffectAmount (id, 0.5f);

            // Stores the comparison itself, so the stems other than 3 have this switch turned off
            // rather than left as it was.
            stem.effectFlag (dvk::fx::removeBleed).store (i == 3);
        }

        // The longer of the two counts, so a stem running past the mix is not cut: 480000 and
        // 480512 samples give 480512. The play position is passed on, so playback goes on where it
        // is instead of at 0.
        const int length = juce::jmax (takeLength.load(), longest);
        takeAudio.installTake (std::move (take), length, playPosition.load());

        stemsReady.store (anyDelivered);
        degraded.store (! anyDelivered && fullMix.getNumSamples() > 0);
    }

    separating.store (false);

    // Every stem whose settings change its sound is rendered, as a restore of the take
    // renders it (a switch kept on from the last take included). Outside the fence, so a
    // cancel never waits on it.
    for (int i = 0; i < numStems; ++i)
        if (stems[(size_t) i].hasContent.load() && dvk::changesSound (stems[(size_t) i]))
            renderStem (i);

    for (int i = 0; i < numStems; ++i)
        if (hasStemInstrument (i))
            rebuildStemMidiClip (i);

    // A cancel may have come during the renders. Testing again keeps its status text from being
    // overwritten and the take from being saved.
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

    // A locked stem keeps its audio, and the job still ends normally below. The decision is made
    // once, so locking the stem during the render does not change it.
    const bool install = isValidStem (stem) && ! stems[(size_t) stem].locked.load();
    bool content = false;
    dvk::takes::SharedAudio source, playback;
    // Read before the settings are. A control moved during the render takes the version from, say,
    // 7 to 8, and the comparison at the end then asks for another render; read later, such a
    // change could be missed.
    const auto settingsVersion = isValidStem (stem) ? stemSettingsVersion[(size_t) stem].load() : 0u;

    if (install)
    {
        // Conditioning and the render of the new audio with the stem's settings happen
        // here, outside the fence: a cancel never waits on them.
        conditionGeneratedStem (audio, stem);
        content = bufferHasContent (audio);
        source = dvk::takes::SharedAudio (std::move (audio));
        audio = juce::AudioBuffer<float>();

        const auto settings = dvk::StemRenderSettings::fromStem (stems[(size_t) stem], stem, sampleRate, (double) spec.bpm);
        if (dvk::changesSound (settings))
        {
            // The render overwrites its buffer, so it works on a copy; the source has to stay
            // unprocessed for later renders with other settings.
            auto work = source.makeCopy();
            dvk::renderStemInPlace (work, settings);
            playback = dvk::takes::SharedAudio (std::move (work));
        }
        else
        {
            playback = source;
        }
    }

    {
        const juce::ScopedLock fence (generationFenceLock);
        if (cancelRequested.load())
            return;

        if (install)
        {
            auto& s = stems[(size_t) stem];
            takeAudio.setStem (stem, source, playback);
            s.hasContent.store (content);
            // Marks the old notes as stale, so saveTake leaves them out of the take.
            stemClipCurrent[(size_t) stem].store (false);
            stemClipEdited[(size_t) stem].store (false);
        }

        // Runs for a locked stem too, as the job must leave the regenerating state even when
        // nothing was installed.
        regeneratingStem.store (-1);
        generationStage.store (GenerationStage::complete);
        setStatusText ("Stem regenerated.");
    }

    // Settings the controls changed while it rendered are rendered now.
    if (install && stemSettingsVersion[(size_t) stem].load() != settingsVersion)
        requestStemRender (stem);

    if (install && hasStemInstrument (stem))
        rebuildStemMidiClip (stem);
}
