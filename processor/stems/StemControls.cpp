// The processor's stem operations: offline rendering, replacing a stem's audio by a
// file, the stem controls of the Output page, stem preview and take transport.

#include "processor/DravikAudioProcessor.h"
#include "processor/stems/Resample.h"
#include "processor/stems/StemRenderer.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <cmath>
#include <limits>
#include <new>

namespace
{
    bool isValidStem (int stem) noexcept      { return stem >= 0 && stem < DravikAudioProcessor::numStems; }
    bool isValidEffect (int id) noexcept      { return id >= 0 && id < dvk::fx::numEffects; }
}

//==============================================================================
void DravikAudioProcessor::renderStem (int s)
{
    if (! isValidStem (s))
        return;

    auto& stem = stems[(size_t) s];
    juce::AudioBuffer<float> work;
    dvk::StemRenderSettings settings;
    juce::uint64 ticket = 0;

    // The working buffer is allocated outside the lock; under it only the samples are copied.
    for (;;)
    {
        int channels = 0, length = 0;
        {
            const juce::SpinLock::ScopedLockType sl (stemsLock);
            channels = stem.source.getNumChannels();
            length = stem.source.getNumSamples();
        }

        if (channels < 1 || length < 1)
            return;

        work.setSize (channels, length, false, true, false);

        const juce::SpinLock::ScopedLockType sl (stemsLock);
        if (stem.source.getNumChannels() != channels || stem.source.getNumSamples() != length)
            continue;   // replaced meanwhile: size up again

        for (int c = 0; c < channels; ++c)
            work.copyFrom (c, 0, stem.source, c, 0, length);

        settings = dvk::StemRenderSettings::fromStem (stem, s, sampleRate, (double) spec.bpm);
        ticket = ++stemRenderStarted[(size_t) s];
        break;
    }

    dvk::renderStemInPlace (work, settings);

    {
        const juce::SpinLock::ScopedLockType sl (stemsLock);

        // A render that started later has newer settings or a newer source: keep its result.
        if (ticket < stemRenderInstalled[(size_t) s])
            return;

        stemRenderInstalled[(size_t) s] = ticket;
        std::swap (stem.playback, work);   // the old playback is freed after the lock

        const int newLength = stem.playback.getNumSamples();
        if (newLength > takeLength.load())
            takeLength.exchange (newLength);
    }
}

bool DravikAudioProcessor::importStemFile (int s, const juce::File& file)
{
    if (! isValidStem (s) || file.getFullPathName().isEmpty() || ! file.existsAsFile())
        return false;

    juce::AudioFormatManager formats;
    formats.registerBasicFormats();

    std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (file));
    if (reader == nullptr)
        return false;

    // A file without audio would leave the stem with an empty source under its old sound.
    if (reader->numChannels < 1 || reader->lengthInSamples < 1
        || reader->lengthInSamples > (juce::int64) std::numeric_limits<int>::max())
        return false;

    juce::AudioBuffer<float> audio;

    try
    {
        audio.setSize ((int) reader->numChannels, (int) reader->lengthInSamples);
        audio.clear();
        if (! reader->read (audio.getArrayOfWritePointers(), audio.getNumChannels(), 0, audio.getNumSamples()))
            return false;

        dvk::audio::resampleBuffer (audio, reader->sampleRate, sampleRate);
    }
    catch (const std::bad_alloc&)
    {
        return false;
    }

    const bool content = bufferHasContent (audio);

    {
        const juce::SpinLock::ScopedLockType sl (stemsLock);
        std::swap (stems[(size_t) s].source, audio);   // the old source is freed after the lock
    }

    renderStem (s);

    stems[(size_t) s].hasContent.store (content);

    // The clip is transcribed anew from the new audio when next needed; a hosted
    // instrument needs it at once.
    stemClipCurrent[(size_t) s].store (false);
    if (hasStemInstrument (s))
        rebuildStemMidiClip (s);
    return true;
}

//==============================================================================
int DravikAudioProcessor::getStemPitch (int s) const
{
    return isValidStem (s) ? stems[(size_t) s].pitch.load() : 0;
}

void DravikAudioProcessor::setStemPitch (int s, int semitones)
{
    if (! isValidStem (s))
        return;

    stems[(size_t) s].pitch.store (juce::jlimit (-12, 12, semitones));
    renderStem (s);
}

bool DravikAudioProcessor::isStemHalftime (int s) const
{
    return isValidStem (s) && stems[(size_t) s].halftime.load();
}

void DravikAudioProcessor::setStemHalftime (int s, bool on)
{
    if (! isValidStem (s))
        return;

    stems[(size_t) s].halftime.store (on);
    renderStem (s);
}

void DravikAudioProcessor::setStemEqBand (int s, int band, float frequencyHz, float gainDb, bool reRender)
{
    if (! isValidStem (s) || band < 0 || band >= dvk::StemState::numEqBands
        || ! std::isfinite (frequencyHz) || ! std::isfinite (gainDb))
        return;

    auto& stem = stems[(size_t) s];
    stem.eqBands[(size_t) band].frequency.store (juce::jlimit (20.0f, 20000.0f, frequencyHz));
    stem.eqBands[(size_t) band].gainDb.store (juce::jlimit (-15.0f, 15.0f, gainDb));

    if (reRender && stem.isEffectOn (dvk::fx::eq))
        renderStem (s);
}

void DravikAudioProcessor::getStemEqBand (int s, int band, float& frequencyHz, float& gainDb) const
{
    if (! isValidStem (s) || band < 0 || band >= dvk::StemState::numEqBands)
    {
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
    if (! isValidStem (s) || ! std::isfinite (amount))
        return;

    auto& stem = stems[(size_t) s];
    stem.setEffectAmount (effectId, juce::jlimit (0.0f, 1.0f, amount));

    if (reRender && stem.isEffectOn (effectId))
        renderStem (s);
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
    if (! isValidStem (s) || ! isValidEffect (effectId))
        return;

    stems[(size_t) s].effectFlag (effectId).store (on);
    renderStem (s);
}

//==============================================================================
void DravikAudioProcessor::toggleSolo (int s)
{
    if (takeLength.load() <= 0)
        return;

    if (takePlaying.load() && soloStem.load() == s)
    {
        soloStem.store (-1);
        return;
    }

    soloStem.store (s);
    takePlaying.store (true);
}

void DravikAudioProcessor::setTakePlaying (bool play)
{
    if (play && takeLength.load() <= 0)
        return;

    soloStem.store (-1);
    takePlaying.store (play);

    if (! play)
        for (auto& stem : stems)
            stem.meter.store (0.0f);
}
