#include "processor/DravikAudioProcessor.h"
#include "processor/render/PanLaw.h"
#include "processor/stems/Resample.h"
#include "engine/drums/DrumKit.h"
#include "engine/drums/DrumSynth.h"
#include "engine/instrument/VectorMath.h"
#include "platform/CacheLines.h"
#include "platform/MessageThreadCheck.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <cmath>
#include <limits>
#include <new>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

// The audio thread's side of the processor: preparation, the audio callback and the small
// services beside it (the one-shot preview sound, the analyser ring, the soft clipper).
//
// The callback never waits for the stems or the preview sound: it tries their locks once
// and skips the guarded work for the block when another thread holds them. Every buffer
// it writes was sized by prepareToPlay; a host block longer than the prepared size is
// rendered in pieces of the prepared size, so nothing grows on the audio thread.

namespace
{
    constexpr int numLayers = 2;
    constexpr float meterFall = 0.85f;
    constexpr double masterRampSeconds = 0.02;

    static_assert ((DravikAudioProcessor::analyserSize & (DravikAudioProcessor::analyserSize - 1)) == 0,
                   "the analyser ring wraps by masking");

    bool isValidStem (int stem) noexcept   { return stem >= 0 && stem < DravikAudioProcessor::numStems; }

    /** The channels a hosted instance may touch in its processBlock. */
    int renderChannelsFor (const juce::AudioPluginInstance& instance)
    {
        return juce::jmax (2, instance.getTotalNumOutputChannels(), instance.getTotalNumInputChannels());
    }

    /** Adds a two-channel bus into the host buffer: host channel c takes bus channel
        min (c, 1), so a mono host hears the left channel only. */
    void addBusToOutput (juce::AudioBuffer<float>& out, const juce::AudioBuffer<float>& bus, int numSamples) noexcept
    {
        for (int c = 0; c < out.getNumChannels(); ++c)
            juce::FloatVectorOperations::add (out.getWritePointer (c), bus.getReadPointer (juce::jmin (c, 1)), numSamples);
    }

    /** Renders a sampler layer into the first two channels of bus with each MIDI event at
        its own sample: the layer handles a block's MIDI before its first sample, so the
        block is cut at every event time. */
    void renderLayerAtEventTimes (dvk::SamplerLayer& layer, juce::AudioBuffer<float>& bus,
                                  const juce::MidiBuffer& midi, juce::MidiBuffer& segment) noexcept
    {
        const int n = bus.getNumSamples();
        const int channels = juce::jmin (2, bus.getNumChannels());
        if (n <= 0 || channels <= 0)
            return;

        segment.clear();
        int from = 0;

        auto renderUpTo = [&] (int to)
        {
            juce::AudioBuffer<float> part (bus.getArrayOfWritePointers(), channels, from, to - from);
            layer.renderNextBlock (part, segment);
            segment.clear();
            from = to;
        };

        for (const auto meta : midi)
        {
            const int at = juce::jlimit (0, n, meta.samplePosition);
            if (at > from)
                renderUpTo (at);
            segment.addEvent (meta.data, meta.numBytes, 0);
        }

        renderUpTo (n);
    }

    /** The gain of a stem as the audio thread uses it. */
    float usableStemGain (float gain) noexcept
    {
        return std::isfinite (gain) ? juce::jlimit (0.0f, 1.5f, gain) : 0.0f;
    }

    /** Adds a stem's playback audio for one block of the looping take into the scratch
        pair: left from channel 0, right from channel 1 (channel 0 for a mono stem). A
        stem shorter than the take is silent past its end. */
    void addStemAudio (const juce::AudioBuffer<float>& audio, int position, int numSamples, int takeLengthSamples,
                       juce::AudioBuffer<float>& scratch) noexcept
    {
        const int length = audio.getNumSamples();
        const int channels = audio.getNumChannels();
        if (length <= 0 || channels <= 0)
            return;

        const float* left = audio.getReadPointer (0);
        const float* right = audio.getReadPointer (channels > 1 ? 1 : 0);
        float* outLeft = scratch.getWritePointer (0);
        float* outRight = scratch.getWritePointer (1);

        // In runs up to the loop's end, each added up to the stem's end.
        int index = position;
        for (int i = 0; i < numSamples;)
        {
            const int run = juce::jmin (numSamples - i, takeLengthSamples - index);
            const int heard = juce::jlimit (0, run, length - index);
            if (heard > 0)
            {
                juce::FloatVectorOperations::add (outLeft + i, left + index, heard);
                juce::FloatVectorOperations::add (outRight + i, right + index, heard);
            }

            i += run;
            index += run;
            if (index >= takeLengthSamples)
                index = 0;
        }
    }

    /** Adds count samples of a stereo source into out from sample `at` with a stem's pan and
        gain, each source value taken as 0 plus the value, as a cleared scratch pair holds it
        (a null source is silence); returns the larger of peak and the run's peak of the panned
        pair. Host channels after the first take the right side; a mono host gets the pair's
        average. */
    float addPannedRun (juce::AudioBuffer<float>& out, int at, const float* left, const float* right, int count,
                        float panLeft, float panRight, float v, float peak) noexcept
    {
        const int outChannels = out.getNumChannels();
        float* outLeft = out.getWritePointer (0, at);

        if (left == nullptr)
        {
            const float l = panLeft * (v * 0.0f);
            const float r = panRight * (v * 0.0f);
            for (int c = 0; c < outChannels; ++c)
            {
                float added = outChannels < 2 ? 0.5f * (l + r) : r;
                if (outChannels >= 2 && c == 0)
                    added = l;

                float* data = out.getWritePointer (c, at);
                for (int i = 0; i < count; ++i)
                    data[i] += added;
            }
            return count > 0 ? juce::jmax (peak, std::abs (l), std::abs (r)) : peak;
        }

        if (outChannels < 2)
        {
            for (int i = 0; i < count; ++i)
            {
                const float l = panLeft * (v * (0.0f + left[i]));
                const float r = panRight * (v * (0.0f + right[i]));
                outLeft[i] += 0.5f * (l + r);
                peak = juce::jmax (peak, std::abs (l), std::abs (r));
            }
            return peak;
        }

        float* outRight = out.getWritePointer (1, at);
        int i = 0;

#if defined(__SSE2__)
        // Four at a time: the same products and sums; the peak ignores a value that is not a
        // number, as the one-at-a-time comparison does.
        const __m128 zero = _mm_setzero_ps(), gainLeft = _mm_set1_ps (panLeft), gainRight = _mm_set1_ps (panRight),
                     level = _mm_set1_ps (v), magnitude = _mm_castsi128_ps (_mm_set1_epi32 (0x7fffffff));
        __m128 top = zero;

        for (; i + 4 <= count; i += 4)
        {
            const __m128 l = _mm_mul_ps (gainLeft, _mm_mul_ps (level, _mm_add_ps (zero, _mm_loadu_ps (left + i))));
            const __m128 r = _mm_mul_ps (gainRight, _mm_mul_ps (level, _mm_add_ps (zero, _mm_loadu_ps (right + i))));
            _mm_storeu_ps (outLeft + i, _mm_add_ps (_mm_loadu_ps (outLeft + i), l));
            _mm_storeu_ps (outRight + i, _mm_add_ps (_mm_loadu_ps (outRight + i), r));
            top = _mm_max_ps (_mm_and_ps (l, magnitude), top);
            top = _mm_max_ps (_mm_and_ps (r, magnitude), top);
        }

        alignas (16) float lanes[4];
        _mm_store_ps (lanes, top);
        peak = juce::jmax (peak, juce::jmax (lanes[0], lanes[1]), juce::jmax (lanes[2], lanes[3]));
#endif

        for (; i < count; ++i)
        {
            const float l = panLeft * (v * (0.0f + left[i]));
            const float r = panRight * (v * (0.0f + right[i]));
            outLeft[i] += l;
            outRight[i] += r;
            peak = juce::jmax (peak, std::abs (l), std::abs (r));
        }

        for (int c = 2; c < outChannels; ++c)
        {
            float* extra = out.getWritePointer (c, at);
            for (int k = 0; k < count; ++k)
                extra[k] += panRight * (v * (0.0f + right[k]));
        }

        return peak;
    }

    /** Adds a stem's scratch pair into out with its pan and gain; returns the block's peak
        of the panned pair. */
    float addPannedStem (juce::AudioBuffer<float>& out, const juce::AudioBuffer<float>& scratch, int numSamples,
                         float panLeft, float panRight, float v) noexcept
    {
        return addPannedRun (out, 0, scratch.getReadPointer (0), scratch.getReadPointer (1), numSamples,
                             panLeft, panRight, v, 0.0f);
    }

    /** The same for a stem's playback audio read straight from the looping take, without a
        scratch pair between: left from channel 0, right from channel 1 (channel 0 for a mono
        stem); a stem shorter than the take is silent past its end. */
    float addPannedStemAudio (juce::AudioBuffer<float>& out, const juce::AudioBuffer<float>& audio, int position,
                              int numSamples, int takeLengthSamples, float panLeft, float panRight, float v) noexcept
    {
        const int length = audio.getNumChannels() > 0 ? audio.getNumSamples() : 0;
        const float* left = length > 0 ? audio.getReadPointer (0) : nullptr;
        const float* right = length > 0 ? audio.getReadPointer (audio.getNumChannels() > 1 ? 1 : 0) : nullptr;
        float peak = 0.0f;

        int index = position;
        for (int i = 0; i < numSamples;)
        {
            const int run = juce::jmin (numSamples - i, takeLengthSamples - index);
            const int heard = juce::jlimit (0, run, length - index);
            if (heard > 0)
                peak = addPannedRun (out, i, left + index, right + index, heard, panLeft, panRight, v, peak);
            if (run > heard)
                peak = addPannedRun (out, i + heard, nullptr, nullptr, run - heard, panLeft, panRight, v, peak);

            i += run;
            index += run;
            if (index >= takeLengthSamples)
                index = 0;
        }

        return peak;
    }

    /** Any sample that is not a finite number becomes 0, and so does a denormal. */
    void sanitiseOutput (juce::AudioBuffer<float>& buffer) noexcept
    {
        const int n = buffer.getNumSamples();
        for (int c = 0; c < buffer.getNumChannels(); ++c)
        {
            float* data = buffer.getWritePointer (c);
            int i = 0;

#if defined(__SSE2__)
            // Four at a time: a sample stays when it is a zero or its size lies between the
            // smallest normal number and the largest finite one (a comparison with a value
            // that is not a number is false), and becomes 0 otherwise.
            const __m128 magnitude = _mm_castsi128_ps (_mm_set1_epi32 (0x7fffffff)), zero = _mm_setzero_ps();
            const __m128 smallest = _mm_set1_ps (std::numeric_limits<float>::min());
            const __m128 largest = _mm_set1_ps (std::numeric_limits<float>::max());

            for (; i + 4 <= n; i += 4)
            {
                const __m128 x = _mm_loadu_ps (data + i);
                const __m128 size = _mm_and_ps (x, magnitude);
                const __m128 normal = _mm_and_ps (_mm_cmpge_ps (size, smallest), _mm_cmple_ps (size, largest));
                const __m128 keep = _mm_or_ps (normal, _mm_cmpeq_ps (size, zero));
                _mm_storeu_ps (data + i, _mm_and_ps (x, keep));
            }
#endif

            for (; i < n; ++i)
            {
                const float x = data[i];
                if (! std::isfinite (x) || (x != 0.0f && std::abs (x) < std::numeric_limits<float>::min()))
                    data[i] = 0.0f;
            }
        }
    }
}

//==============================================================================
juce::MidiBuffer DravikAudioProcessor::makeReservedMidiBuffer (int bytes)
{
    juce::MidiBuffer midi;
    midi.ensureSize ((size_t) juce::jmax (0, bytes));
    return midi;
}

void DravikAudioProcessor::prepareToPlay (double newSampleRate, int maximumBlockSize)
{
    if (newSampleRate > 0.0 && std::isfinite (newSampleRate))
        sampleRate = newSampleRate;
    blockSize = juce::jmax (16, maximumBlockSize);

    scratchBuffer.setSize (2, blockSize, false, true, false);

    for (auto& layer : layers)
        layer.prepare (sampleRate, blockSize);
    instrumentFx.prepare (sampleRate, blockSize);
    arpeggiator.prepare (sampleRate);
    instrumentBus.setSize (2, blockSize, false, true, false);

    previewSynth.prepare (sampleRate);
    chordVoiceLayer.prepare (sampleRate, blockSize);
    chordVoiceBuffer.setSize (2, blockSize, false, true, false);
    setChordVoiceLevel (chordVoiceLevel.load());   // clamped, into the synth's gain and the layer
    spaceFx.prepare (sampleRate);
    chordPlayer.prepare (sampleRate, blockSize);
    chordDnaBus.setSize (2, blockSize, false, true, false);

    instrumentMidi.ensureSize (16384);
    chordVoiceMidi.ensureSize (8192);
    segmentMidi.ensureSize (16384);
    stemInstrumentMidi.ensureSize (32768);

    appliedMasterLevel.reset (sampleRate, masterRampSeconds);

    // A take installed or restored at another rate is resampled to this one in the
    // background.
    if (hasTake.load() || restoringTake.load())
        conformTakeToSampleRate();

    // The message thread may be loading or releasing a stem's instrument meanwhile.
    const juce::SpinLock::ScopedLockType sl (stemsLock);
    for (int s = 0; s < numStems; ++s)
    {
        auto* instance = stemInstruments[(size_t) s].get();
        if (instance == nullptr)
            continue;

        prepareHostedInstance (*instance);

        auto& buffer = stemInstrumentBuffers[(size_t) s];
        const int channels = renderChannelsFor (*instance);
        if (buffer.getNumChannels() < channels || buffer.getNumSamples() != blockSize)
            buffer.setSize (juce::jmax (channels, buffer.getNumChannels()), blockSize, false, true, true);

        // The framework's hosting sizes its channel lists in an instance's first block:
        // one silent block here, so the audio thread's first one allocates nothing.
        buffer.clear();
        stemInstrumentMidi.clear();
        instance->processBlock (buffer, stemInstrumentMidi);
        buffer.clear();
    }
}

void DravikAudioProcessor::releaseResources() {}

//==============================================================================
void DravikAudioProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    juce::ScopedNoDenormals noDenormals;

    const int numChannels = buffer.getNumChannels();
    const int n = buffer.getNumSamples();
    buffer.clear();

    if (n <= 0 || numChannels <= 0)
        return;

    // The host's transport drives the tempo-synced effects and the Chord DNA player; it
    // never starts, stops or moves the take.
    double bpm = 0.0, ppq = -1.0;
    bool hostPlaying = false;

    if (auto* head = getPlayHead())
    {
        if (const auto position = head->getPosition())
        {
            if (const auto tempo = position->getBpm())
                bpm = *tempo;
            if (const auto quarters = position->getPpqPosition())
                ppq = *quarters;
            hostPlaying = position->getIsPlaying();
        }
    }

    if (! std::isfinite (bpm) || bpm < 0.0)
        bpm = 0.0;
    if (! std::isfinite (ppq) || ppq < 0.0)
        ppq = -1.0;

    if (bpm > 10.0)
        instrumentFx.setHostBpm (bpm);

    const int pieceLength = juce::jmax (16, blockSize.load());

    for (int start = 0; start < n; start += pieceLength)
    {
        const int length = juce::jmin (pieceLength, n - start);

        // The piece's share of the host MIDI; events outside the block count at its ends.
        instrumentMidi.clear();
        for (const auto meta : midi)
        {
            const int at = juce::jlimit (0, n - 1, meta.samplePosition);
            if (at >= start && at < start + length)
                instrumentMidi.addEvent (meta.data, meta.numBytes, at - start);
        }

        double piecePpq = ppq;
        if (ppq >= 0.0 && bpm > 0.0 && sampleRate > 0.0)
            piecePpq = ppq + (double) start / sampleRate * bpm / 60.0;

        juce::AudioBuffer<float> piece (buffer.getArrayOfWritePointers(), numChannels, start, length);
        renderBlockPiece (piece, bpm, piecePpq, hostPlaying);
    }

    sanitiseOutput (buffer);
}

void DravikAudioProcessor::renderBlockPiece (juce::AudioBuffer<float>& out, double bpm, double ppq, bool hostPlaying) noexcept
{
    const int n = out.getNumSamples();

    // The take's stem audio comes from memory that the rest of the block would otherwise
    // wait on when it is mixed; asking for its start now lets it arrive while the buses
    // render. The processor's own look-ahead keeps up with a stream once it runs, and asking
    // for much more at once only fills the queue of lines on their way.
    constexpr int readAheadSamples = 64;
    for (auto& stem : takeReadAhead)
    {
        const int count = juce::jmin (n, stem.count, readAheadSamples);
        for (int i = 0; i < count; i += 16)
        {
            dvk::requestCacheLine (stem.left + i);
            dvk::requestCacheLine (stem.right + i);
        }
        if (count > 0)
        {
            dvk::requestCacheLine (stem.left + count - 1);
            dvk::requestCacheLine (stem.right + count - 1);
        }
        stem.count = 0;
    }

    // Instrument bus: host MIDI through the arpeggiator into the two layers and their chain.
    instrumentBus.setSize (2, n, false, false, true);
    instrumentBus.clear();

    arpeggiator.process (instrumentMidi, n, bpm);

    bool anyLayerRendered = false;
    for (int i = 0; i < numLayers; ++i)
    {
        auto& layer = layers[(size_t) i];
        if (layerOn[(size_t) i].load())
        {
            renderLayerAtEventTimes (layer, instrumentBus, instrumentMidi, segmentMidi);
            anyLayerRendered = true;
        }
        else
        {
            layer.allNotesOff();
        }
    }

    if (anyLayerRendered)
    {
        instrumentFx.process (instrumentBus);
        softClip (instrumentBus);
        addBusToOutput (out, instrumentBus, n);
    }

    // Chord DNA bus: the player on the built-in synth or on the chord-voice layer.
    chordDnaBus.setSize (2, n, false, false, true);
    chordDnaBus.clear();

    if (chordVoiceEnabled.load() && ! chordVoiceLoading.load())
    {
        chordVoiceMidi.clear();
        chordPlayer.renderBlock (chordDnaBus, previewSynth, bpm, ppq, hostPlaying, &chordVoiceMidi);
        renderChordVoiceLayer (chordDnaBus);
    }
    else
    {
        chordPlayer.renderBlock (chordDnaBus, previewSynth, bpm, ppq, hostPlaying, nullptr);
    }

    {
        const double hostTempo = chordPlayer.hostBpm.load();
        const double ownTempo = chordPlayer.bpm.load();
        if (chordPlayer.hostSync.load() && hostTempo > 10.0)
            spaceFx.setTempo (hostTempo);
        else if (ownTempo > 10.0)
            spaceFx.setTempo (ownTempo);
    }

    spaceFx.process (chordDnaBus);
    softClip (chordDnaBus);
    addBusToOutput (out, chordDnaBus, n);

    // The take, under one try of the stems lock.
    bool takeActive = takePlaying.load() && takeLength.load() >= 1;
    bool takeMixed = false;
    const float masterLevel = getMasterLevel();

    if (takeActive)
    {
        if (stemsLock.tryEnter())
        {
            const int length = takeLength.load();
            if (length >= 1)
            {
                mixTakeLocked (out, length, masterLevel);
                takeMixed = true;
            }
            else
            {
                takeActive = false;
            }

            stemsLock.exit();
        }
    }

    // While the take plays the master level scales the whole block, also in a block whose
    // take was skipped because the stems were busy, so such a block is no louder.
    applyMasterLevel (out, takeActive ? masterLevel : 1.0f);

    mixPreviewSound (out);

    if (! takeMixed)
        pushAnalyserSamples (out);
}

//==============================================================================
float DravikAudioProcessor::getMasterLevel() const noexcept
{
    if (masterMuted.load())
        return 0.0f;

    const float gain = masterGain.load();
    return std::isfinite (gain) ? juce::jlimit (0.0f, 2.0f, gain) : 1.0f;
}

void DravikAudioProcessor::applyMasterLevel (juce::AudioBuffer<float>& out, float target) noexcept
{
    if (target != appliedMasterLevel.getTargetValue())
        appliedMasterLevel.setTargetValue (target);

    const int n = out.getNumSamples();
    const int channels = out.getNumChannels();

    if (! appliedMasterLevel.isSmoothing())
    {
        const float level = appliedMasterLevel.getCurrentValue();
        if (level != 1.0f)
            for (int c = 0; c < channels; ++c)
                juce::FloatVectorOperations::multiply (out.getWritePointer (c), level, n);
        return;
    }

    for (int i = 0; i < n; ++i)
    {
        const float level = appliedMasterLevel.getNextValue();
        for (int c = 0; c < channels; ++c)
            out.getWritePointer (c)[i] *= level;
    }
}

bool DravikAudioProcessor::anyStemSoloed() const noexcept
{
    for (const auto& stem : stems)
        if (stem.solo.load())
            return true;
    return false;
}

void DravikAudioProcessor::mixTakeLocked (juce::AudioBuffer<float>& out, int takeLengthSamples, float masterLevel) noexcept
{
    const int L = takeLengthSamples;
    const int n = out.getNumSamples();
    const int outChannels = out.getNumChannels();
    if (L < 1 || n < 1 || outChannels < 1)
        return;

    // The position is another thread's to set (seek, restore): keep it inside the take.
    int p = playPosition.load();
    if (p < 0)
        p = 0;
    else if (p >= L)
        p %= L;

    float* outLeft = out.getWritePointer (0);

    if (! stemsReady.load())
    {
        const int mixLength = fullMix.getNumSamples();
        const int mixChannels = fullMix.getNumChannels();

        if (mixLength > 0 && mixChannels > 0)
        {
            const float* left = fullMix.getReadPointer (0);
            const float* right = fullMix.getReadPointer (mixChannels > 1 ? 1 : 0);

            int index = p;
            for (int i = 0; i < n; ++i)
            {
                if (index < mixLength)
                {
                    if (outChannels >= 2)
                    {
                        outLeft[i] += left[index];
                        for (int c = 1; c < outChannels; ++c)
                            out.getWritePointer (c)[i] += right[index];
                    }
                    else
                    {
                        outLeft[i] += 0.5f * (left[index] + right[index]);
                    }
                }

                if (++index >= L)
                    index = 0;
            }
        }
    }
    else
    {
        // Blocks are never longer than the prepared size here, so this reuses its memory.
        scratchBuffer.setSize (2, n, false, false, true);

        const bool soloed = anyStemSoloed();
        int previewed = soloStem.load();
        if (! isValidStem (previewed))
            previewed = -1;

        const int next = (int) (((juce::int64) p + n) % L);

        for (int s = 0; s < numStems; ++s)
        {
            auto& stem = stems[(size_t) s];

            const bool audible = previewed >= 0 ? s == previewed
                               : soloed ? stem.solo.load()
                                        : ! stem.mute.load();

            // The instrument runs even when the stem is not heard, so it keeps its time.
            const bool hosted = stemInstruments[(size_t) s] != nullptr;
            if (hosted)
            {
                scratchBuffer.clear();
                if (stemInstrumentLayered[(size_t) s].load())
                    addStemAudio (stem.playback, p, n, L, scratchBuffer);
                mixHostedStemInstrument (s, p, n, L, scratchBuffer);
            }

            const float previous = stem.meter.load();

            if (! audible)
            {
                stem.meter.store (previous * meterFall);
                continue;
            }

            float panLeft = 0.0f, panRight = 0.0f;
            dvk::equalPowerPan (stem.pan.load(), panLeft, panRight);
            const float v = usableStemGain (stem.gain.load());

            // A stem without an instrument is added straight from its audio.
            const float peak = hosted ? addPannedStem (out, scratchBuffer, n, panLeft, panRight, v)
                                      : addPannedStemAudio (out, stem.playback, p, n, L, panLeft, panRight, v);

            const auto& audio = stem.playback;
            if (! hosted && audio.getNumChannels() > 0 && next < audio.getNumSamples())
                takeReadAhead[(size_t) s] = { audio.getReadPointer (0, next),
                                              audio.getReadPointer (audio.getNumChannels() > 1 ? 1 : 0, next),
                                              juce::jmin (n, audio.getNumSamples() - next) };

            const float level = peak * masterLevel;
            stem.meter.store (std::isfinite (level) && level >= previous ? level : previous * meterFall);
        }
    }

    playPosition.store ((int) (((juce::int64) p + n) % L));
}

bool DravikAudioProcessor::mixHostedStemInstrument (int stem, int blockStart, int numSamples, int takeLengthSamples,
                                                    juce::AudioBuffer<float>& scratch) noexcept
{
    return renderStemInstrumentLocked (stem, blockStart, numSamples, takeLengthSamples, scratch, 0);
}

//==============================================================================
void DravikAudioProcessor::renderChordVoiceLayer (juce::AudioBuffer<float>& bus) noexcept
{
    renderLayerAtEventTimes (chordVoiceLayer, bus, chordVoiceMidi, segmentMidi);
}

void DravikAudioProcessor::softClip (juce::AudioBuffer<float>& bus) noexcept
{
    const int n = bus.getNumSamples();
    for (int c = 0; c < bus.getNumChannels(); ++c)
    {
        float* data = bus.getWritePointer (c);

        // Most blocks never come near the knee: one vector pass finds that out.
        const auto range = juce::FloatVectorOperations::findMinAndMax (data, n);
        if (range.getStart() >= -0.7f && range.getEnd() <= 0.7f)
            continue;

        // The curve in runs, its tanh four at a time: worked out for every sample of a run
        // and used where the sample is above the knee.
        constexpr int run = 64;
        for (int start = 0; start < n; start += run)
        {
            const int count = juce::jmin (run, n - start);
            float* x = data + start;
            float bent[run];

            for (int i = 0; i < count; ++i)
                bent[i] = (std::abs (x[i]) - 0.7f) / 0.28f;

            dvk::VectorMath::tanhRun (bent, bent, count);

            for (int i = 0; i < count; ++i)
                if (std::abs (x[i]) > 0.7f)
                    x[i] = std::copysign (0.7f + 0.28f * bent[i], x[i]);
        }
    }
}

//==============================================================================
void DravikAudioProcessor::mixPreviewSound (juce::AudioBuffer<float>& out) noexcept
{
    if (previewPosition.load() < 0)
        return;

    if (! previewLock.tryEnter())
        return;

    const int length = previewBuffer.getNumChannels() > 0 ? previewBuffer.getNumSamples() : 0;
    const int p = previewPosition.load();
    const int n = out.getNumSamples();
    int next = -1;

    if (length > 0 && p >= 0 && p < length)
    {
        const int count = juce::jmin (n, length - p);
        const float* left = previewBuffer.getReadPointer (0, p);
        const float* right = previewBuffer.getReadPointer (previewBuffer.getNumChannels() > 1 ? 1 : 0, p);

        if (out.getNumChannels() >= 1)
            juce::FloatVectorOperations::add (out.getWritePointer (0), left, count);
        if (out.getNumChannels() >= 2)
            juce::FloatVectorOperations::add (out.getWritePointer (1), right, count);

        next = (juce::int64) p + n < (juce::int64) length ? p + n : -1;
    }

    previewPosition.store (next);
    previewLock.exit();
}

void DravikAudioProcessor::installPreviewSound (juce::AudioBuffer<float> sound)
{
    if (sound.getNumChannels() < 1 || sound.getNumSamples() < 1)
        return;

    {
        const juce::SpinLock::ScopedLockType sl (previewLock);
        std::swap (previewBuffer, sound);
        previewPosition.store (0);
    }
    // The sound that played is freed here, outside the lock.
}

void DravikAudioProcessor::previewAudioFile (const juce::File& file)
{
    DVK_ASSERT_MESSAGE_THREAD;

    if (file.getFullPathName().isEmpty() || ! file.existsAsFile())
        return;

    juce::AudioFormatManager formats;
    formats.registerBasicFormats();

    std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (file));
    if (reader == nullptr || reader->numChannels < 1 || ! (reader->sampleRate > 0.0))
        return;

    const auto threeSeconds = (juce::int64) (3.0 * reader->sampleRate);
    const auto length = juce::jmin (reader->lengthInSamples, threeSeconds);
    if (length < 1 || length > (juce::int64) std::numeric_limits<int>::max())
        return;

    juce::AudioBuffer<float> sound;

    try
    {
        sound.setSize ((int) juce::jmin (2u, reader->numChannels), (int) length);
        sound.clear();
        if (! reader->read (sound.getArrayOfWritePointers(), sound.getNumChannels(), 0, sound.getNumSamples()))
            return;

        dvk::audio::resampleBuffer (sound, reader->sampleRate, sampleRate);
    }
    catch (const std::bad_alloc&)
    {
        return;
    }

    installPreviewSound (std::move (sound));
}

void DravikAudioProcessor::previewDrumSound (int category, int variant)
{
    DVK_ASSERT_MESSAGE_THREAD;

    auto sound = dvk::drums::loadBuiltInSample (category, variant, sampleRate);
    if (sound.getNumChannels() < 1 || sound.getNumSamples() < 1)
        sound = dvk::drums::synthesiseOneShot (category, variant, sampleRate);

    installPreviewSound (std::move (sound));
}

//==============================================================================
void DravikAudioProcessor::pushAnalyserSamples (const juce::AudioBuffer<float>& out) noexcept
{
    const int n = out.getNumSamples();
    const int channels = out.getNumChannels();
    if (n <= 0 || channels <= 0)
        return;

    const float* left = out.getReadPointer (0);
    const float* right = out.getReadPointer (channels > 1 ? 1 : 0);

    int index = analyserWriteIndex.load (std::memory_order_relaxed) & (analyserSize - 1);
    for (int i = 0; i < n; ++i)
    {
        analyserRing[(size_t) index].store ((left[i] + right[i]) * 0.5f, std::memory_order_relaxed);
        index = (index + 1) & (analyserSize - 1);
    }

    analyserWriteIndex.store (index, std::memory_order_release);
}

int DravikAudioProcessor::readAnalyserSamples (float* destination, int count) const
{
    DVK_ASSERT_MESSAGE_THREAD;

    if (destination == nullptr || count <= 0)
        return 0;

    const int k = juce::jmin (count, analyserSize);
    int index = (analyserWriteIndex.load (std::memory_order_acquire) - k + analyserSize) & (analyserSize - 1);

    for (int i = 0; i < k; ++i)
    {
        destination[i] = analyserRing[(size_t) index].load (std::memory_order_relaxed);
        index = (index + 1) & (analyserSize - 1);
    }

    return k;
}
