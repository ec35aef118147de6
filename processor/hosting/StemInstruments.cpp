#include "processor/DravikAudioProcessor.h"
#include "engine/analysis/Transcription.h"
#include "engine/analysis/ScaleSnap.h"
#include "model/options/Options.h"
#include "platform/MessageThreadCheck.h"

namespace
{
    bool isValidStem (int stem) noexcept   { return stem >= 0 && stem < DravikAudioProcessor::numStems; }

    // Room for the clip events of one block of a busy clip, so the audio thread never
    // grows the buffer in practice.
    constexpr int hostedMidiBytes = 32 * 1024;

    /** The channels a hosted instance's processBlock may touch: at least a stereo pair,
        and every input and output channel of its enabled buses. */
    int renderChannelsFor (const juce::AudioPluginInstance& instance)
    {
        return juce::jmax (2, instance.getTotalNumOutputChannels(), instance.getTotalNumInputChannels());
    }
}

void DravikAudioProcessor::announceStemInstrumentChange (int stem)
{
    DVK_ASSERT_MESSAGE_THREAD;

    // A copy, so that a listener that goes during the round is passed over, not reached.
    const auto listeners = stemInstrumentListeners.getListeners();
    for (auto* listener : listeners)
        if (stemInstrumentListeners.contains (listener))
            listener->stemInstrumentAboutToChange (stem);
}

juce::MidiBuffer DravikAudioProcessor::makeHostedMidiBuffer()
{
    juce::MidiBuffer midi;
    midi.ensureSize ((size_t) hostedMidiBytes);
    return midi;
}

//==============================================================================
void DravikAudioProcessor::prepareHostedInstance (juce::AudioPluginInstance& instance)
{
    instance.enableAllBuses();
    instance.setRateAndBufferSizeDetails (sampleRate, blockSize);
    instance.prepareToPlay (sampleRate, blockSize);
}

juce::String DravikAudioProcessor::loadStemInstrument (int stem, const juce::PluginDescription& description)
{
    DVK_ASSERT_MESSAGE_THREAD;

    if (! isValidStem (stem))
        return "Invalid stem.";

    // An effect would only get silence and notes it ignores: the stem keeps what it had.
    if (! description.isInstrument)
        return "Could not load plugin.";

    juce::String error;
    std::unique_ptr<juce::AudioPluginInstance> instance;

    try
    {
        instance = pluginFormats.createPluginInstance (description, sampleRate, blockSize, error);
    }
    catch (...)
    {
        instance.reset();
        error.clear();
    }

    if (instance == nullptr)
        return error.isNotEmpty() ? error : juce::String ("Could not load plugin.");

    if (! instance->getPluginDescription().isInstrument)
        return "Could not load plugin.";

    prepareHostedInstance (*instance);
    rebuildStemMidiClip (stem);

    // The render buffer is made here and swapped in with the instance: the audio thread
    // may still be rendering the old instance into the old buffer until the swap.
    const int channels = renderChannelsFor (*instance);
    juce::AudioBuffer<float> buffer (channels, blockSize);
    buffer.clear();

    // Whoever shows the old instance's editor closes it while the instance still lives.
    announceStemInstrumentChange (stem);

    // The previous instance is let go outside the lock, where the audio thread can no
    // longer reach it.
    auto identifier = instance->getPluginDescription().createIdentifierString();
    takeAudio.swapInstrument (stem, dvk::takes::TakeAudio::makeHostedInstrument (std::move (instance)), std::move (identifier), buffer).reset();
    return {};
}

void DravikAudioProcessor::unloadStemInstrument (int stem)
{
    DVK_ASSERT_MESSAGE_THREAD;

    if (! hasStemInstrument (stem))
        return;

    announceStemInstrumentChange (stem);
    juce::AudioBuffer<float> keepBuffer;
    takeAudio.swapInstrument (stem, nullptr, {}, keepBuffer).reset();
}

bool DravikAudioProcessor::hasStemInstrument (int stem) const
{
    // Under the instruments' own lock: a worker may ask while the message thread swaps.
    return takeAudio.hasInstrument (stem);
}

juce::AudioPluginInstance* DravikAudioProcessor::getStemInstrument (int stem) const
{
    DVK_ASSERT_MESSAGE_THREAD;

    return isValidStem (stem) ? stemInstruments[(size_t) stem].get() : nullptr;
}

juce::String DravikAudioProcessor::getStemInstrumentName (int stem) const
{
    DVK_ASSERT_MESSAGE_THREAD;

    if (auto* instance = getStemInstrument (stem))
        return instance->getName();
    return {};
}

bool DravikAudioProcessor::isStemInstrumentLayered (int stem) const
{
    return isValidStem (stem) && stemInstrumentLayered[(size_t) stem].load();
}

void DravikAudioProcessor::setStemInstrumentLayered (int stem, bool on)
{
    if (isValidStem (stem))
        stemInstrumentLayered[(size_t) stem].store (on);
}

//==============================================================================
void DravikAudioProcessor::setStemMidiClip (int stem, const juce::MidiMessageSequence& clip)
{
    if (! isValidStem (stem))
        return;

    juce::MidiMessageSequence copy (clip);
    copy.updateMatchedPairs();
    takeAudio.setClip (stem, dvk::takes::SharedClip (std::move (copy)), dvk::takes::TakeAudio::ClipSource::edit);
}

juce::MidiMessageSequence DravikAudioProcessor::getStemMidiClip (int stem)
{
    if (! isValidStem (stem))
        return {};

    rebuildStemMidiClip (stem);
    return takeAudio.getClip (stem).get();   // the copy is made after the lock
}

void DravikAudioProcessor::rebuildStemMidiClip (int stem)
{
    if (! isValidStem (stem) || stemClipCurrent[(size_t) stem].load())
        return;

    // The transcription reads the installed source itself.
    const auto audio = takeAudio.getSource (stem);

    const bool drums = stem == dvk::StemIndex::drums;
    auto clip = dvk::analysis::audioToMidi (audio, sampleRate, drums);

    if (! drums)
    {
        const auto key = getTakeTempoAndKey();
        dvk::analysis::quantiseToScale (clip, key.root, key.scale);
    }

    clip.updateMatchedPairs();

    // Notes that arrived while this ran (the user's edit, the backend's notes) are newer
    // than the transcription: they stay.
    takeAudio.setClip (stem, dvk::takes::SharedClip (std::move (clip)), dvk::takes::TakeAudio::ClipSource::transcribed);
}

bool DravikAudioProcessor::prepareStemMidiClip (int stem)
{
    if (! isValidStem (stem) || stemClipCurrent[(size_t) stem].load())
        return true;

    if (isGenerating() || separating.load() || restoringTake.load())
        return false;

    bool idle = false;
    if (stemClipTranscribing[(size_t) stem].compare_exchange_strong (idle, true))
    {
        pool.addJob ([this, stem] {
            rebuildStemMidiClip (stem);
            stemClipTranscribing[(size_t) stem].store (false);
        });
    }

    return false;
}

juce::MidiMessageSequence DravikAudioProcessor::snapToSpecScale (const juce::MidiMessageSequence& sequence, bool snap) const
{
    juce::MidiMessageSequence result (sequence);
    if (snap)
    {
        const auto key = getTakeTempoAndKey();
        dvk::analysis::quantiseToScale (result, key.root, key.scale);
    }
    return result;
}

//==============================================================================
void DravikAudioProcessor::collectStemClipEvents (const juce::MidiMessageSequence& clip, double from, double to,
                                                  int baseOffset, double rate, int numSamples, juce::MidiBuffer& midi)
{
    const int count = clip.getNumEvents();
    for (int i = 0; i < count; ++i)
    {
        const auto& message = clip.getEventPointer (i)->message;
        const double t = message.getTimeStamp();
        if (t < from || t >= to)
            continue;

        const int offset = baseOffset + (int) ((t - from) * rate);
        if (offset >= 0 && offset < numSamples)
            midi.addEvent (message.getRawData(), message.getRawDataSize(), offset);
    }
}

void DravikAudioProcessor::collectStemBlockEvents (const juce::MidiMessageSequence& clip, int blockStart, int numSamples,
                                                   int takeLengthSamples, juce::MidiBuffer& midi) const
{
    const double sr = sampleRate;
    if (! (sr > 0.0) || clip.getNumEvents() == 0 || numSamples <= 0)
        return;

    const double p = (double) blockStart, n = (double) numSamples, L = (double) takeLengthSamples;

    if (blockStart + numSamples <= takeLengthSamples)
    {
        collectStemClipEvents (clip, p / sr, (p + n) / sr, 0, sr, numSamples, midi);
        return;
    }

    collectStemClipEvents (clip, p / sr, L / sr, 0, sr, numSamples, midi);

    // The take's end falls at sample L - p of the block, counted in whole samples; the
    // events from the take's start follow from there.
    const int wrap = juce::jlimit (0, numSamples - 1, takeLengthSamples - blockStart);
    const juce::uint8 channel1Off[]  { 0xb0, 0x7b, 0x00 };
    const juce::uint8 channel10Off[] { 0xb9, 0x7b, 0x00 };
    midi.addEvent (channel1Off, 3, wrap);
    midi.addEvent (channel10Off, 3, wrap);

    collectStemClipEvents (clip, 0.0, (double) (numSamples - wrap) / sr, wrap, sr, numSamples, midi);
}

//==============================================================================
bool DravikAudioProcessor::renderStemInstrumentLocked (int stem, int blockStart, int numSamples, int takeLengthSamples,
                                                       juce::AudioBuffer<float>& out, int outStart)
{
    if (! isValidStem (stem) || numSamples <= 0)
        return false;

    auto* instance = stemInstruments[(size_t) stem].get();
    auto& buffer = stemInstrumentBuffers[(size_t) stem];
    if (instance == nullptr || buffer.getNumSamples() <= 0 || buffer.getNumChannels() < 2)
        return false;

    const auto& clip = stemClips[(size_t) stem].get();
    const int outChannels = juce::jmin (2, out.getNumChannels());
    const int instanceOutputs = instance->getTotalNumOutputChannels();
    const int chunkLength = buffer.getNumSamples();
    numSamples = juce::jmin (numSamples, out.getNumSamples() - outStart);

    // Pieces no longer than the prepared block: the instance was prepared for that size,
    // and the render buffer never has to grow on this thread.
    for (int done = 0; done < numSamples;)
    {
        const int length = juce::jmin (chunkLength, numSamples - done);

        int position = blockStart + done;
        if (takeLengthSamples > 0)
            position %= takeLengthSamples;

        const int channels = buffer.getNumChannels();
        juce::AudioBuffer<float> piece (buffer.getArrayOfWritePointers(), channels, length);
        piece.clear();

        stemInstrumentMidi.clear();
        collectStemBlockEvents (clip, position, length, takeLengthSamples, stemInstrumentMidi);
        instance->processBlock (piece, stemInstrumentMidi);

        for (int ch = 0; ch < outChannels; ++ch)
        {
            const int source = instanceOutputs >= 2 ? ch : 0;
            out.addFrom (ch, outStart + done, piece, source, 0, length);
        }

        done += length;
    }

    stemInstrumentMidi.clear();
    return true;
}

bool DravikAudioProcessor::tryRenderStemInstrument (int stem, int blockStart, int numSamples, int takeLengthSamples,
                                                    juce::AudioBuffer<float>& out, int outStart)
{
    const juce::SpinLock::ScopedTryLockType tl (stemsLock);
    if (! tl.isLocked())
        return false;

    return renderStemInstrumentLocked (stem, blockStart, numSamples, takeLengthSamples, out, outStart);
}
