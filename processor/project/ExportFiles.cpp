#include "processor/DravikAudioProcessor.h"
#include "processor/render/PanLaw.h"
#include "engine/analysis/MidiFileExport.h"
#include "model/options/Options.h"
#include "platform/FileOps.h"
#include "platform/Paths.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <cmath>

namespace
{
    /** A free name for a new file in the drag-out folder: the name itself, else the name
        followed by 2, 3, ... An empty File when the folder cannot be made. */
    juce::File makeDragOutTarget (const juce::String& name, const juce::String& extension)
    {
        auto folder = dvk::platform::getDragOutFolder();
        if (folder == juce::File())
            return {};
        return folder.getNonexistentChildFile (name, extension, false);
    }

    /** The WAV bytes of a buffer: 24 bits, at least one channel, no metadata. */
    juce::MemoryBlock encodeWav (const juce::AudioBuffer<float>& buffer, double sampleRate)
    {
        juce::MemoryBlock data;
        const auto numChannels = juce::jmax (1, buffer.getNumChannels());

        auto stream = std::make_unique<juce::MemoryOutputStream> (data, false);
        juce::WavAudioFormat wav;
        std::unique_ptr<juce::AudioFormatWriter> writer (
            wav.createWriterFor (stream.get(), sampleRate, (unsigned int) numChannels, 24, {}, 0));

        if (writer == nullptr)
            return {};

        stream.release();   // the writer owns it now

        if (buffer.getNumChannels() > 0 && buffer.getNumSamples() > 0
            && ! writer->writeFromAudioSampleBuffer (buffer, 0, buffer.getNumSamples()))
            return {};

        writer.reset();     // completes the header
        return data;
    }

}

juce::File DravikAudioProcessor::writeTempWav (const juce::AudioBuffer<float>& buffer,
                                               const juce::String& name) const
{
    auto target = makeDragOutTarget (name, ".wav");
    if (target == juce::File())
        return {};

    auto data = encodeWav (buffer, sampleRate);
    if (data.isEmpty() || ! dvk::platform::writeFileReplacing (target, data.getData(), data.getSize()))
        return {};

    return target;
}

void DravikAudioProcessor::mixInstrumental (juce::AudioBuffer<float>& out) const
{
    // The output is sized before the lock is taken, so the lock covers the mixing alone.
    auto length = takeLength.load();
    if (length <= 0)
    {
        out.setSize (0, 0);
        return;
    }
    out.setSize (2, length, false, false, true);

    const juce::SpinLock::ScopedLockType sl (stemsLock);

    if (takeLength.load() != length)
    {
        length = takeLength.load();
        if (length <= 0)
        {
            out.setSize (0, 0);
            return;
        }
        out.setSize (2, length, false, false, true);
    }
    out.clear();

    if (stemsReady.load())
    {
        bool anySolo = false;
        for (auto& stem : stems)
            anySolo = anySolo || stem.solo.load();

        for (auto& stem : stems)
        {
            const bool audible = anySolo ? stem.solo.load() : ! stem.mute.load();
            const auto& audio = stem.playback;
            if (! audible || audio.getNumChannels() == 0 || audio.getNumSamples() == 0)
                continue;

            float leftGain = 0.0f, rightGain = 0.0f;
            dvk::equalPowerPan (stem.pan.load(), leftGain, rightGain);
            const auto gain = stem.gain.load();
            leftGain *= gain;
            rightGain *= gain;
            const auto n = juce::jmin (audio.getNumSamples(), length);

            out.addFrom (0, 0, audio, 0, 0, n, leftGain);
            out.addFrom (1, 0, audio, audio.getNumChannels() > 1 ? 1 : 0, 0, n, rightGain);
        }
    }
    else if (fullMix.getNumChannels() > 0 && fullMix.getNumSamples() > 0)
    {
        const auto n = juce::jmin (fullMix.getNumSamples(), length);
        out.copyFrom (0, 0, fullMix, 0, 0, n);
        out.copyFrom (1, 0, fullMix, fullMix.getNumChannels() > 1 ? 1 : 0, 0, n);
    }
}

juce::File DravikAudioProcessor::exportStemAudioFile (int stem)
{
    if (stem < 0 || stem >= numStems)
        return {};

    juce::AudioBuffer<float> copy;
    {
        const juce::SpinLock::ScopedLockType sl (stemsLock);
        const auto& playback = stems[(size_t) stem].playback;
        if (playback.getNumSamples() <= 0)
            return {};
        copy.makeCopyOf (playback);
    }

    return writeTempWav (copy, makeExportFileName (dvk::getStemNames()[stem]));
}

juce::File DravikAudioProcessor::exportInstrumentalFile()
{
    juce::AudioBuffer<float> mix;
    mixInstrumental (mix);
    if (mix.getNumSamples() <= 0)
        return {};

    return writeTempWav (mix, makeExportFileName ("Instrumental"));
}

juce::File DravikAudioProcessor::exportStemMidiFile (int stem)
{
    if (stem < 0 || stem >= numStems)
        return {};

    // A clip that does not belong to the stem's present audio is transcribed first.
    rebuildStemMidiClip (stem);

    juce::MidiMessageSequence copy;
    {
        const juce::SpinLock::ScopedLockType sl (stemsLock);
        copy = stemClips[(size_t) stem];
    }

    if (copy.getNumEvents() == 0)
        return {};

    auto midi = dvk::analysis::createMidiFile (copy, (double) spec.bpm);

    juce::MemoryOutputStream data;
    if (! midi.writeTo (data, 1))
        return {};

    auto target = makeDragOutTarget (makeExportFileName (dvk::getStemNames()[stem]), ".mid");
    if (target == juce::File()
        || ! dvk::platform::writeFileReplacing (target, data.getData(), data.getDataSize()))
        return {};

    return target;
}

bool DravikAudioProcessor::exportStemAudioTo (const juce::File& destination, int stem)
{
    return dvk::platform::copyOutAndRemove (exportStemAudioFile (stem), destination);
}

bool DravikAudioProcessor::exportInstrumentalTo (const juce::File& destination)
{
    return dvk::platform::copyOutAndRemove (exportInstrumentalFile(), destination);
}

bool DravikAudioProcessor::exportStemMidiTo (const juce::File& destination, int stem)
{
    return dvk::platform::copyOutAndRemove (exportStemMidiFile (stem), destination);
}
