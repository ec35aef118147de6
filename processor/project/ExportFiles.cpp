#include "processor/DravikAudioProcessor.h"
#include "processor/render/PanLaw.h"
#include "engine/analysis/MidiFileExport.h"
#include "model/options/Options.h"
#include "platform/FileOps.h"
#include "platform/Paths.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <type_traits>

namespace
{
    /** A free name for a new file in the drag-out folder: the name itself, else the name
        followed by 2, 3, ... An empty File when the folder cannot be made. The name is
        taken at once by an empty file, under a lock, since exports run on several threads
        at a time: two of them never write to one name. The caller removes it when it then
        writes nothing. */
    juce::File makeDragOutTarget (const juce::String& name, const juce::String& extension)
    {
        auto folder = dvk::platform::getDragOutFolder();
        if (folder == juce::File())
            return {};

        static juce::CriticalSection naming;
        const juce::ScopedLock sl (naming);
        auto target = folder.getNonexistentChildFile (name, extension, false);
        return target.create().wasOk() ? target : juce::File();
    }

    /** The WAV bytes of length frames (24 bits, at least one channel, no metadata), the
        samples handed over piece by piece by fill (piece, firstFrame, numFrames): the
        audio is never held as one more full-length copy. */
    using FillPiece = std::function<bool (juce::AudioFormatWriter&, int start, int num)>;

    juce::MemoryBlock encodeWav (int channels, int length, double sampleRate, const FillPiece& fill)
    {
        juce::MemoryBlock data;
        const auto numChannels = juce::jmax (1, channels);

        auto stream = std::make_unique<juce::MemoryOutputStream> (data, false);
        juce::WavAudioFormat wav;
        std::unique_ptr<juce::AudioFormatWriter> writer (
            wav.createWriterFor (stream.get(), sampleRate, (unsigned int) numChannels, 24, {}, 0));

        if (writer == nullptr)
            return {};

        stream.release();   // the writer owns it now

        constexpr int pieceFrames = 1 << 15;
        if (channels > 0)
            for (int start = 0; start < length; start += pieceFrames)
                if (! fill (*writer, start, juce::jmin (pieceFrames, length - start)))
                    return {};

        writer.reset();     // completes the header
        return data;
    }

    juce::MemoryBlock encodeWav (const juce::AudioBuffer<float>& buffer, double sampleRate)
    {
        return encodeWav (buffer.getNumChannels(), buffer.getNumSamples(), sampleRate,
                          [&buffer] (juce::AudioFormatWriter& writer, int start, int num)
                          {
                              return writer.writeFromAudioSampleBuffer (buffer, start, num);
                          });
    }

    /** The data written over a target of makeDragOutTarget; the target removed again when
        nothing was written. */
    bool writeDragOutFile (const juce::File& target, const void* data, size_t size)
    {
        if (target == juce::File())
            return false;
        if (size > 0 && dvk::platform::writeFileReplacing (target, data, size))
            return true;
        target.deleteFile();
        return false;
    }

    bool writeDragOutWav (const juce::File& target, const juce::MemoryBlock& data)
    {
        return writeDragOutFile (target, data.getData(), data.getSize());
    }

    /** Adds the take's instrumental for frames start .. start + num of the take into
        channels 0 and 1 of out from frame 0 on: the audible stems' playback panned and
        scaled, or the full mix while the stems are not separated. */
    void addInstrumental (const DravikAudioProcessor& p, const dvk::takes::TakeAudio::Audio& audio,
                          juce::AudioBuffer<float>& out, int start, int num)
    {
        if (p.stemsReady.load())
        {
            bool anySolo = false;
            for (auto& stem : p.stems)
                anySolo = anySolo || stem.solo.load();

            for (size_t i = 0; i < p.stems.size(); ++i)
            {
                const auto& stem = p.stems[i];
                const auto& playback = audio.playbacks[i].get();
                const bool audible = anySolo ? stem.solo.load() : ! stem.mute.load();
                const int n = juce::jmin (num, playback.getNumSamples() - start);
                if (! audible || playback.getNumChannels() == 0 || n <= 0)
                    continue;

                float leftGain = 0.0f, rightGain = 0.0f;
                dvk::equalPowerPan (stem.pan.load(), leftGain, rightGain);
                const auto gain = stem.gain.load();

                out.addFrom (0, 0, playback, 0, start, n, leftGain * gain);
                out.addFrom (1, 0, playback, playback.getNumChannels() > 1 ? 1 : 0, start, n, rightGain * gain);
            }
        }
        else
        {
            const auto& mix = audio.mix.get();
            const int n = juce::jmin (num, mix.getNumSamples() - start);
            if (mix.getNumChannels() > 0 && n > 0)
            {
                out.addFrom (0, 0, mix, 0, start, n);
                out.addFrom (1, 0, mix, mix.getNumChannels() > 1 ? 1 : 0, start, n);
            }
        }
    }
}

juce::File DravikAudioProcessor::writeTempWav (const juce::AudioBuffer<float>& buffer,
                                               const juce::String& name) const
{
    auto target = makeDragOutTarget (name, ".wav");
    return writeDragOutWav (target, encodeWav (buffer, sampleRate)) ? target : juce::File();
}

void DravikAudioProcessor::mixInstrumental (juce::AudioBuffer<float>& out) const
{
    // Handles only under the lock; the mixing happens after it.
    const auto audio = takeAudio.getAudio();
    const auto length = takeLength.load();
    if (length <= 0)
    {
        out.setSize (0, 0);
        return;
    }

    out.setSize (2, length, false, false, true);
    out.clear();
    addInstrumental (*this, audio, out, 0, length);
}

juce::File DravikAudioProcessor::exportStemAudioFile (int stem)
{
    if (stem < 0 || stem >= numStems)
        return {};

    // The installed playback is written as it is: no copy of it is made.
    const auto playback = takeAudio.getPlayback (stem);
    if (playback.getNumSamples() <= 0)
        return {};

    return writeTempWav (playback, makeExportFileName (dvk::getStemNames()[stem]));
}

juce::File DravikAudioProcessor::exportInstrumentalFile()
{
    const auto audio = takeAudio.getAudio();
    const auto length = takeLength.load();
    if (length <= 0)
        return {};

    // Mixed piece by piece straight into the file's bytes.
    juce::AudioBuffer<float> piece (2, 1 << 15);
    auto data = encodeWav (2, length, sampleRate, [&] (juce::AudioFormatWriter& writer, int start, int num)
    {
        piece.clear();
        addInstrumental (*this, audio, piece, start, num);
        return writer.writeFromAudioSampleBuffer (piece, 0, num);
    });

    auto target = makeDragOutTarget (makeExportFileName ("Instrumental"), ".wav");
    return writeDragOutWav (target, data) ? target : juce::File();
}

juce::File DravikAudioProcessor::exportStemMidiFile (int stem)
{
    if (stem < 0 || stem >= numStems)
        return {};

    // A clip that does not belong to the stem's present audio is transcribed first.
    rebuildStemMidiClip (stem);

    const auto clip = takeAudio.getClip (stem);
    if (clip.getNumEvents() == 0)
        return {};

    auto midi = dvk::analysis::createMidiFile (clip, (double) getTakeTempoAndKey().bpm);

    juce::MemoryOutputStream data;
    if (! midi.writeTo (data, 1))
        return {};

    auto target = makeDragOutTarget (makeExportFileName (dvk::getStemNames()[stem]), ".mid");
    return writeDragOutFile (target, data.getData(), data.getDataSize()) ? target : juce::File();
}

namespace
{
    /** The value's exact bits: a stamp tells every change of it. */
    template <typename Value>
    juce::String exactly (Value value)
    {
        std::conditional_t<sizeof (Value) == sizeof (juce::uint64), juce::uint64, juce::uint32> bits = 0;
        static_assert (sizeof (bits) == sizeof (value));
        std::memcpy (&bits, &value, sizeof (bits));
        return juce::String::toHexString ((juce::int64) bits);
    }
}

juce::String DravikAudioProcessor::getStemAudioExportStamp (int stem) const
{
    if (stem < 0 || stem >= numStems)
        return {};

    return makeExportFileName (dvk::getStemNames()[stem]) + " " + exactly (sampleRate.load()) + " "
        + juce::String (takeAudio.getPlaybackNumber (stem));
}

juce::String DravikAudioProcessor::getInstrumentalExportStamp() const
{
    auto stamp = makeExportFileName ("Instrumental") + " " + exactly (sampleRate.load()) + " "
        + juce::String (takeLength.load()) + (stemsReady.load() ? " stems" : " mix");

    for (int i = 0; i < numStems; ++i)
        stamp << " " << juce::String (takeAudio.getPlaybackNumber (i));

    for (auto& stem : stems)
        stamp << " " << (stem.solo.load() ? "s" : "") << (stem.mute.load() ? "m" : "")
              << exactly (stem.pan.load()) << ":" << exactly (stem.gain.load());

    return stamp;
}

juce::String DravikAudioProcessor::getPackSliceExportStamp (const juce::String& sliceName) const
{
    return makeExportFileName (sliceName) + " " + exactly (sampleRate.load()) + " "
        + juce::String (takeAudio.getSourceVersion());
}

void DravikAudioProcessor::exportOnPool (std::function<bool()> work, std::function<void (bool)> done)
{
    pool.addJob ([work = std::move (work), done = std::move (done)] {
        const bool written = work();
        juce::MessageManager::callAsync ([done, written] { done (written); });
    });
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
