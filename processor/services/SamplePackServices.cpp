// Sample mode: chopping the take into a pack in the background, the pack's slices as
// waveforms, auditions and drag-out files, and the pack written as WAV files.
#include "processor/DravikAudioProcessor.h"
#include "engine/pack/LoopChopper.h"
#include "platform/FileOps.h"
#include "platform/MessageThreadCheck.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <cmath>

namespace
{
    bool isValidStem (int stem) noexcept   { return stem >= 0 && stem < DravikAudioProcessor::numStems; }

    /** The part of a source of n samples that a range request covers: the start clamped to
        0..n - 1, the length cut at the end. */
    struct SourceRange
    {
        int start = 0, length = 0;
    };

    SourceRange clampRange (int numSamples, int start, int length) noexcept
    {
        if (numSamples <= 0 || length <= 0)
            return {};
        const int first = juce::jlimit (0, numSamples - 1, start);
        return { first, juce::jmin (numSamples - first, length) };
    }
}

//==============================================================================
void DravikAudioProcessor::startSampleChop()
{
    DVK_ASSERT_MESSAGE_THREAD;

    if (! hasTake.load() || chopRunning.exchange (true))
        return;

    packReady.store (false);

    const int bpm = getTakeTempoAndKey().bpm;
    const double rate = sampleRate;
    const auto choppedTakeId = getTakeId();

    pool.addJob ([this, bpm, rate, choppedTakeId] { runSampleChopJob (bpm, rate, choppedTakeId); });
}

void DravikAudioProcessor::runSampleChopJob (int bpm, double rate, const juce::String& choppedTakeId)
{
    // Read before the audio: when it is still the same at the end, the six stems read here
    // are the ones installed all along.
    const auto sourceVersion = takeAudio.getSourceVersion();

    // The six sources as installed, taken at one moment; the chop only reads them.
    const auto audio = takeAudio.getAudio();
    dvk::pack::StemViews sources;
    for (size_t s = 0; s < sources.size(); ++s)
        sources[s] = &audio.sources[s].get();

    dvk::pack::ChopOptions options;
    options.bpm = bpm;
    options.loopsPerStem = 3;
    options.maxOneShots = 10;
    options.firstLoopBars = 4;
    options.secondLoopBars = 8;

    auto pack = dvk::pack::chop (sources, rate, options);

    {
        // Slice positions only mean something in the audio they were found in: a pack of
        // a take that has been replaced (a new generation, a restore, a new project) or of
        // a stem whose audio changed (an import, a regeneration) while the chop ran is
        // dropped. The take id is written under statusLock.
        const juce::ScopedLock sl (statusLock);
        if (hasTake.load() && getTakeId() == choppedTakeId && takeAudio.getSourceVersion() == sourceVersion)
        {
            samplePack = std::move (pack);
            samplePackSources = sourceVersion;
            packReady.store (samplePack.valid);

            // A change of the audio that came just now cleared the flag before it was set:
            // it is cleared again.
            if (takeAudio.getSourceVersion() != sourceVersion)
                packReady.store (false);
        }
    }

    chopRunning.store (false);
}

dvk::SamplePack DravikAudioProcessor::getSamplePack() const
{
    const juce::ScopedLock sl (statusLock);
    return samplePack;
}

dvk::takes::SharedAudio DravikAudioProcessor::getStemBuffer (int stem) const
{
    return isValidStem (stem) ? takeAudio.getSource (stem) : dvk::takes::SharedAudio();
}

//==============================================================================
std::vector<float> DravikAudioProcessor::getStemWaveform (int stem, int start, int length) const
{
    if (! isValidStem (stem) || length <= 0)
        return {};

    constexpr int numPoints = 64;
    std::vector<float> values ((size_t) numPoints, 0.0f);

    {
        const auto handle = takeAudio.getSource (stem);
        const auto& source = handle.get();
        const auto range = clampRange (source.getNumSamples(), start, length);

        if (range.length > 0)
        {
            const int step = juce::jmax (1, range.length / numPoints);
            for (int i = 0; i < numPoints; ++i)
            {
                const int m = juce::jmin (range.length - step * i, step);
                if (m < 1)
                    continue;

                float peak = 0.0f;
                for (int ch = 0; ch < source.getNumChannels(); ++ch)
                    peak = juce::jmax (peak, source.getMagnitude (ch, range.start + step * i, m));
                values[(size_t) i] = peak;
            }
        }
    }

    const auto largest = *std::max_element (values.begin(), values.end());
    if (largest > 1.0e-6f)
        for (auto& v : values)
            v /= largest;

    return values;
}

void DravikAudioProcessor::auditionStemRange (int stem, int start, int length)
{
    DVK_ASSERT_MESSAGE_THREAD;

    if (! isValidStem (stem) || length <= 0)
        return;

    juce::AudioBuffer<float> slice;
    {
        const auto handle = takeAudio.getSource (stem);
        const auto& source = handle.get();
        const auto range = clampRange (source.getNumSamples(), start, length);
        if (range.length >= 1 && source.getNumChannels() > 0)
        {
            slice.setSize (source.getNumChannels(), range.length, false, false, true);
            for (int ch = 0; ch < source.getNumChannels(); ++ch)
                slice.copyFrom (ch, 0, source, ch, range.start, range.length);
        }
    }

    if (slice.getNumSamples() == 0)
        return;

    const int fade = juce::jmin ((int) (0.004 * sampleRate), slice.getNumSamples() / 2);
    if (fade > 0)
        dvk::pack::applyFades (slice, fade, fade);

    {
        const juce::SpinLock::ScopedLockType sl (previewLock);
        std::swap (previewBuffer, slice);
        previewPosition.store (0);
    }
    // The replaced preview is freed here, outside the lock.
}

//==============================================================================
juce::File DravikAudioProcessor::renderLoopToTempFile (const dvk::pack::Loop& loop) const
{
    const auto source = takeAudio.getSource (loop.stem);
    if (source.getNumSamples() == 0)
        return {};

    const auto slice = dvk::pack::extractLoop (source, loop, sampleRate);
    if (slice.getNumSamples() == 0)
        return {};

    return writeTempWav (slice, makeExportFileName (dvk::pack::makeLoopName (loop)));
}

juce::File DravikAudioProcessor::renderOneShotToTempFile (const dvk::pack::OneShot& hit, int number) const
{
    const auto source = takeAudio.getSource (hit.stem);
    if (source.getNumSamples() == 0)
        return {};

    const auto slice = dvk::pack::extractOneShot (source, hit, sampleRate);
    if (slice.getNumSamples() == 0)
        return {};

    return writeTempWav (slice, makeExportFileName (dvk::pack::makeOneShotName (hit, number)));
}

//==============================================================================
int DravikAudioProcessor::exportSamplePack (const juce::File& parentFolder)
{
    if (! packReady.load() || parentFolder == juce::File())
        return 0;

    // The audio first, then the version: when that is the pack's, the audio read is the
    // audio the pack was cut from.
    const auto sources = takeAudio.getAudio().sources;

    dvk::SamplePack pack;
    {
        const juce::ScopedLock sl (statusLock);
        if (samplePackSources != takeAudio.getSourceVersion())
            return 0;
        pack = samplePack;
    }

    const auto packFolder = parentFolder.getChildFile (makeExportFileName ("Pack"));
    if (! packFolder.createDirectory())
        return 0;

    const auto loopsFolder = packFolder.getChildFile ("Loops");
    const auto oneShotsFolder = packFolder.getChildFile ("One-Shots");

    const auto sourceOf = [&sources] (int stem) -> const juce::AudioBuffer<float>&
    {
        return isValidStem (stem) ? sources[(size_t) stem].get() : dvk::takes::SharedAudio::getEmpty();
    };

    int count = 0;

    for (const auto& loop : pack.loops)
    {
        const auto slice = dvk::pack::extractLoop (sourceOf (loop.stem), loop, sampleRate);
        const auto file = loopsFolder.getChildFile (makeExportFileName (dvk::pack::makeLoopName (loop)) + ".wav");
        if (writePackWav (file, slice))
            ++count;
    }

    // One-shots are numbered per drum class: Kick-01, Kick-02, Snare-01 ...
    std::array<int, 11> perClass {};
    for (const auto& hit : pack.oneShots)
    {
        const auto slice = dvk::pack::extractOneShot (sourceOf (hit.stem), hit, sampleRate);
        const int c = juce::jlimit (0, 10, hit.drumClass);
        const auto file = oneShotsFolder.getChildFile (makeExportFileName (dvk::pack::makeOneShotName (hit, perClass[(size_t) c])) + ".wav");
        if (writePackWav (file, slice))
            ++count;
        ++perClass[(size_t) c];
    }

    return count;
}

bool DravikAudioProcessor::writePackWav (const juce::File& file, const juce::AudioBuffer<float>& buffer) const
{
    if (buffer.getNumSamples() <= 0 || buffer.getNumChannels() <= 0 || file == juce::File())
        return false;

    juce::MemoryBlock data;
    {
        auto stream = std::make_unique<juce::MemoryOutputStream> (data, false);
        juce::WavAudioFormat wav;
        std::unique_ptr<juce::AudioFormatWriter> writer (
            wav.createWriterFor (stream.get(), sampleRate, (unsigned int) buffer.getNumChannels(), 24, {}, 0));
        if (writer == nullptr)
            return false;

        stream.release();   // the writer owns it now

        if (! writer->writeFromAudioSampleBuffer (buffer, 0, buffer.getNumSamples()))
            return false;
    }   // the writer completes the header here

    // An older file of the same name (an earlier export of this pack) is replaced only by
    // a complete new one.
    return dvk::platform::writeFileReplacing (file, data.getData(), data.getSize());
}
