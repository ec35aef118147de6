// The processor's stem operations: offline rendering, replacing a stem's audio by a
// file, the stem controls of the Output page, stem preview and take transport.

#include "processor/DravikAudioProcessor.h"
#include "processor/stems/Resample.h"
#include "processor/stems/StemRenderer.h"
#include "processor/stems/BoundedAudioRead.h"
#include "model/options/Options.h"
#include "platform/MessageThreadCheck.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <cmath>
#include <limits>
#include <new>

namespace
{
    // The methods below check with this before casting the index to size_t, where -1 would become
    // a huge number.
    bool isValidStem (int stem) noexcept      { return stem >= 0 && stem < DravikAudioProcessor::numStems; }
    bool isValidEffect (int id) noexcept      { return id >= 0 && id < dvk::fx::numEffects; }
}

//==============================================================================
void DravikAudioProcessor::renderStem (int s)
{
    // Renders on the calling thread: a pool job comes here through requestStemRender, an import
    // directly.
    if (! isValidStem (s))
        return;

    // The number is taken before the settings are read: a render whose settings are
    // older can never install over this one's.
    dvk::takes::SharedAudio source;
    const auto render = takeAudio.beginRender (s, source);
    const auto settings = dvk::StemRenderSettings::fromStem (stems[(size_t) s], s, sampleRate,
                                                             (double) getTakeTempoAndKey().bpm);   // the tempo delay follows the take

    // A render number of 0 means there is nothing to render, so nothing is installed.
    if (render == 0)
        return;

    if (! dvk::changesSound (settings))
    {
        takeAudio.installRender (s, render, source);   // the playback is the source itself
        return;
    }

    // renderStemInPlace overwrites what it is given, and importStemFile installs the same source
    // for playback, so the work is done on a copy. The hold on the source is given up before the
    // long render starts.
    auto work = source.makeCopy();
    source.reset();
    dvk::renderStemInPlace (work, settings);
    takeAudio.installRender (s, render, dvk::takes::SharedAudio (std::move (work)));
}

void DravikAudioProcessor::requestStemRender (int s)
{
    // Gathers quick changes into one job per stem. Three changes during a running render set the
    // "again" flag three times but add no job; the running one sees the flag when it is done and
    // renders once more with the latest settings.
    if (! isValidStem (s))
        return;

    const auto i = (size_t) s;
    ++stemSettingsVersion[i];
    // Set before the queued flag is tested: the other way round, a job could look for new requests
    // and end in between, and this one would be lost.
    stemRenderAgain[i].store (true);
    if (stemRenderQueued[i].exchange (true))
        return;   // the queued or running job renders again with these settings

    // Counted here and not inside the job, so waitForStemRenders also sees a job that is still
    // waiting for a thread.
    ++stemJobsRunning;
    pool.addJob ([this, s, i]
    {
        // Ends when no request is waiting, or when a newer request has already set the queued flag
        // and so brings its own job.
        for (;;)
        {
            // The flag is cleared before renderStem reads the settings. A change that comes during
            // the render sets it again and leads to another pass.
            while (stemRenderAgain[i].exchange (false))
                renderStem (s);

            stemRenderQueued[i].store (false);

            // A request that came between the last render and the line above found the
            // job still queued: it is taken up here.
            if (! stemRenderAgain[i].load() || stemRenderQueued[i].exchange (true))
                break;
        }
        --stemJobsRunning;
    });
}

bool DravikAudioProcessor::isStemRendering (int s) const
{
    // The queued flag alone would miss a render that importStemFile runs directly, so takeAudio is
    // asked as well.
    return isValidStem (s) && (stemRenderQueued[(size_t) s].load() || takeAudio.isRenderPending (s));
}

bool DravikAudioProcessor::waitForStemRenders (int timeoutMs) const
{
    // Waits for the jobs of all stems, imports included, by polling every 2 ms. A negative timeout
    // counts as 0, and with no job running the answer is true whatever the timeout. Called from
    // inside one of these jobs it would wait for itself until the time is up.
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) juce::jmax (0, timeoutMs);
    while (stemJobsRunning.load() > 0)
    {
        if (juce::Time::getMillisecondCounter() >= end)
            return false;
        juce::Thread::sleep (2);
    }
    return true;
}

bool DravikAudioProcessor::importStemFile (int s, const juce::File& file, juce::String* error,
                                           std::function<void (float)> progress)
{
    // Writes the text if the caller wants it and returns false, so a failed step can leave in one
    // statement. On success the caller's string is not touched.
    auto refuse = [error] (const juce::String& text)
    {
        if (error != nullptr)
            *error = text;
        return false;
    };

    if (! isValidStem (s))
        return refuse ("Invalid stem.");

    // Reading and converting work on a local buffer, so a file that is refused leaves the stem as
    // it was.
    auto read = dvk::audio::readAudioFileBounded (file, maxImportMinutes, progress);
    if (! read.succeeded())
        return refuse (read.error);

    try
    {
        dvk::audio::resampleBuffer (read.audio, read.sampleRate, sampleRate);
    }
    catch (const std::bad_alloc&)
    {
        return refuse ("There is not enough memory to read this file.");
    }

    // Must be asked before the next line moves the audio away.
    const bool content = bufferHasContent (read.audio);
    const dvk::takes::SharedAudio source (std::move (read.audio));

    // The new source plays as it is until its render (if its settings change it) is in.
    takeAudio.setStem (s, source, source);
    // Run here and not through the queue, so the render is over before this method returns.
    renderStem (s);

    stems[(size_t) s].hasContent.store (content);

    // The clip is transcribed anew from the new audio when next needed; a hosted
    // instrument needs it at once.
    stemClipCurrent[(size_t) s].store (false);
    if (hasStemInstrument (s))
        rebuildStemMidiClip (s);
    return true;
}

void DravikAudioProcessor::startStemImport (int s, const juce::File& file)
{
    if (! isValidStem (s))
        return;

    // Progress goes to 0 before the job is queued, so the import shows as started even while it
    // waits for a thread.
    const auto i = (size_t) s;
    stemImportProgress[i].store (0.0f);
    ++stemJobsRunning;

    pool.addJob ([this, s, i, file]
    {
        juce::String error;
        const bool imported = importStemFile (s, file, &error,
                                              [this, i] (float share) { stemImportProgress[i].store (juce::jlimit (0.0f, 1.0f, share)); });

        setStatusText (imported ? dvk::getStemNames()[s] + " replaced by " + file.getFileName() + "."
                                : "Couldn't import " + file.getFileName() + ": " + error);
        // Back to -1 after a failure too. The job is counted as finished last, so whoever waited
        // for it finds the status text and progress in their final state.
        stemImportProgress[i].store (-1.0f);
        --stemJobsRunning;
    });
}

float DravikAudioProcessor::getStemImportProgress (int s) const
{
    // An invalid stem gives -1, the same value that startStemImport stores when an import has
    // ended; 0 to 1 is the share read.
    return isValidStem (s) ? stemImportProgress[(size_t) s].load() : -1.0f;
}

//==============================================================================
int DravikAudioProcessor::getStemPitch (int s) const
{
    return isValidStem (s) ? stems[(size_t) s].pitch.load() : 0;
}

void DravikAudioProcessor::setStemPitch (int s, int semitones)
{
    DVK_ASSERT_MESSAGE_THREAD;

    if (! isValidStem (s))
        return;

    // At most an octave either way: 15 is kept as 12. The value is stored before the render is
    // requested, so the job reads the new one.
    stems[(size_t) s].pitch.store (juce::jlimit (-12, 12, semitones));
    requestStemRender (s);
}

bool DravikAudioProcessor::isStemHalftime (int s) const
{
    return isValidStem (s) && stems[(size_t) s].halftime.load();
}

void DravikAudioProcessor::setStemHalftime (int s, bool on)
{
    DVK_ASSERT_MESSAGE_THREAD;

    if (! isValidStem (s))
        return;

    stems[(size_t) s].halftime.store (on);
    requestStemRender (s);
}

void DravikAudioProcessor::setStemEqBand (int s, int band, float frequencyHz, float gainDb, bool reRender)
{
    DVK_ASSERT_MESSAGE_THREAD;

    // Non-finite values are refused here because jlimit would let a NaN through.
    if (! isValidStem (s) || band < 0 || band >= dvk::StemState::numEqBands
        || ! std::isfinite (frequencyHz) || ! std::isfinite (gainDb))
        return;

    auto& stem = stems[(size_t) s];
    stem.eqBands[(size_t) band].frequency.store (juce::jlimit (20.0f, 20000.0f, frequencyHz));
    stem.eqBands[(size_t) band].gainDb.store (juce::jlimit (-15.0f, 15.0f, gainDb));

    // With the EQ off the bands don't change the sound, so they are just stored. With reRender
    // false they wait for the next render, whatever causes it.
    if (reRender && stem.isEffectOn (dvk::fx::eq))
        requestStemRender (s);
}

void DravikAudioProcessor::getStemEqBand (int s, int band, float& frequencyHz, float& gainDb) const
{
    if (! isValidStem (s) || band < 0 || band >= dvk::StemState::numEqBands)
    {
        // The stem may be the invalid part or the band may be, so the band is clamped before it is
        // used as an index: -1 reads the default of the first band.
        frequencyHz = dvk::StemState::defaultEqFrequencies[(size_t) juce::jlimit (0, dvk::StemState::numEqBands - 1, band)];
        gainDb = 0.0f;
        return;
    }

    frequencyHz = stems[(size_t) s].eqBands[(size_t) band].frequency.load();
    gainDb = stems[(size_t) s].eqBands[(size_t) band].gainDb.load();
}

float DravikAudioProcessor::getStemFxAmount (int s, int effectId) const
{
    return isValidStem (s) ? stems[(size_t) s].getEffectAmount (effectId) : 0.0f;
}

void DravikAudioProcessor::setStemFxAmount (int s, int effectId, float amount, bool reRender)
{
    DVK_ASSERT_MESSAGE_THREAD;

    if (! isValidStem (s) || ! std::isfinite (amount))
        return;

    auto& stem = stems[(size_t) s];
    stem.setEffectAmount (effectId, juce::jlimit (0.0f, 1.0f, amount));

    // The same rule as for the EQ bands: an amount is kept while its effect is off and is heard
    // once the effect is switched on.
    if (reRender && stem.isEffectOn (effectId))
        requestStemRender (s);
}

bool DravikAudioProcessor::anyStemFxOn (int s) const
{
    return isValidStem (s) && stems[(size_t) s].anyEffectOn();
}

bool DravikAudioProcessor::isStemFxOn (int s, int effectId) const
{
    return isValidStem (s) && isValidEffect (effectId) && stems[(size_t) s].isEffectOn (effectId);
}

void DravikAudioProcessor::setStemFxOn (int s, int effectId, bool on)
{
    DVK_ASSERT_MESSAGE_THREAD;

    if (! isValidStem (s) || ! isValidEffect (effectId))
        return;

    // Renders in both directions, since switching an effect off has to take it out of the playback
    // audio.
    stems[(size_t) s].effectFlag (effectId).store (on);
    requestStemRender (s);
}

//==============================================================================
void DravikAudioProcessor::toggleSolo (int s)
{
    DVK_ASSERT_MESSAGE_THREAD;

    if (takeLength.load() <= 0)
        return;

    // With stem 2 soloed and playing, toggling 2 clears the solo (-1) and the take plays on, while
    // toggling 1 moves the solo to 1. With the take stopped, toggling a stem solos it and starts
    // playback.
    if (takePlaying.load() && soloStem.load() == s)
    {
        soloStem.store (-1);
        return;
    }

    // Solo first, then play: a thread that sees the take start already finds the solo set.
    soloStem.store (s);
    takePlaying.store (true);
}

void DravikAudioProcessor::setTakePlaying (bool play)
{
    DVK_ASSERT_MESSAGE_THREAD;

    // Starting needs a take; stopping is accepted without one.
    if (play && takeLength.load() <= 0)
        return;

    soloStem.store (-1);
    takePlaying.store (play);

    // Clears the meters so that they don't stay at the last level after the stop.
    if (! play)
        for (auto& stem : stems)
            stem.meter.store (0.0f);
}
