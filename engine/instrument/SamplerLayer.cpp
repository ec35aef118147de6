#include "engine/instrument/SamplerLayer.h"
#include "platform/CacheLines.h"
#include "platform/CpuClones.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <algorithm>
#include <cmath>
#include <limits>

#if defined (__SSE2__)
 #include <emmintrin.h>
 #include <xmmintrin.h>
#endif

#if DVK_AVX2_BUILDS
#include <immintrin.h>
#endif

namespace dvk
{
float interpolateCubic (const float* s, int length, double position) noexcept
{
    if (s == nullptr || length < 1)
        return 0.0f;

    const int i = juce::jlimit (0, length - 1, (int) position);
    const float t = (float) (position - (double) i);

    const float y0 = s[juce::jmax (i - 1, 0)];
    const float y1 = s[i];
    const float y2 = s[juce::jmin (i + 1, length - 1)];
    const float y3 = s[juce::jmin (i + 2, length - 1)];

    const float c1 = (y2 - y0) * 0.5f;
    const float c2 = y0 - 2.5f * y1 + 2.0f * y2 - 0.5f * y3;
    const float c3 = (y3 - y0) * 0.5f + 1.5f * (y1 - y2);

    return ((c3 * t + c2) * t + c1) * t + y1;
}

namespace
{
    /** Whether this processor reads eight samples and runs four courses at a time (AVX2). */
    const bool eightLanesHere = cpuHasAvx2();

    /** The Catmull-Rom read around s[0] with s[-1] .. s[2] all inside the sample. */
    inline float cubicAt (const float* s, float t) noexcept
    {
        const float y0 = s[-1], y1 = s[0], y2 = s[1], y3 = s[2];
        const float c1 = (y2 - y0) * 0.5f;
        const float c2 = y0 - 2.5f * y1 + 2.0f * y2 - 0.5f * y3;
        const float c3 = (y3 - y0) * 0.5f + 1.5f * (y1 - y2);
        return ((c3 * t + c2) * t + c1) * t + y1;
    }

#if defined(__SSE2__)
    /** Four Catmull-Rom reads around source[at[0 .. 3]] at fractions t, for reads whose four
        neighbours all lie inside the sample. The reads do not depend on one another: the four
        neighbours of each are loaded together and turned into one vector per neighbour, and
        the same operations as cubicAt's run on all four. */
    inline __m128 cubicAt4 (const float* source, const int* at, __m128 t) noexcept
    {
        const __m128 half = _mm_set1_ps (0.5f), twoAndAHalf = _mm_set1_ps (2.5f);
        const __m128 two = _mm_set1_ps (2.0f), oneAndAHalf = _mm_set1_ps (1.5f);

        __m128 y0 = _mm_loadu_ps (source + at[0] - 1);
        __m128 y1 = _mm_loadu_ps (source + at[1] - 1);
        __m128 y2 = _mm_loadu_ps (source + at[2] - 1);
        __m128 y3 = _mm_loadu_ps (source + at[3] - 1);
        _MM_TRANSPOSE4_PS (y0, y1, y2, y3);

        const __m128 c1 = _mm_mul_ps (_mm_sub_ps (y2, y0), half);
        const __m128 c2 = _mm_sub_ps (_mm_add_ps (_mm_sub_ps (y0, _mm_mul_ps (twoAndAHalf, y1)), _mm_mul_ps (two, y2)),
                                      _mm_mul_ps (half, y3));
        const __m128 c3 = _mm_add_ps (_mm_mul_ps (_mm_sub_ps (y3, y0), half), _mm_mul_ps (oneAndAHalf, _mm_sub_ps (y1, y2)));
        return _mm_add_ps (_mm_mul_ps (_mm_add_ps (_mm_mul_ps (_mm_add_ps (_mm_mul_ps (c3, t), c2), t), c1), t), y1);
    }
#endif

    /** out[i] += the read at index[i] + fraction[i] x amp[i], for reads whose four
        neighbours all lie inside the sample, four at a time. */
    void addCubicReads (const float* __restrict source, const int* __restrict index, const float* __restrict fraction,
                        const float* __restrict amp, float* __restrict out, int count) noexcept
    {
        int i = 0;

#if defined(__SSE2__)
        for (; i + 4 <= count; i += 4)
        {
            const __m128 read = cubicAt4 (source, index + i, _mm_loadu_ps (fraction + i));
            _mm_storeu_ps (out + i, _mm_add_ps (_mm_loadu_ps (out + i), _mm_mul_ps (read, _mm_loadu_ps (amp + i))));
        }
#endif

        for (; i < count; ++i)
            out[i] += cubicAt (source + index[i], fraction[i]) * amp[i];
    }

    /** addCubicReads into both sides at once, from the two channels of the sample: the
        reads' places, fractions and levels are loaded once for both, with the same sums. */
    void addCubicReadsStereo (const float* __restrict source0, const float* __restrict source1, const int* __restrict index,
                              const float* __restrict fraction, const float* __restrict amp, float* __restrict out0,
                              float* __restrict out1, int count) noexcept
    {
        int i = 0;

#if defined(__SSE2__)
        for (; i + 4 <= count; i += 4)
        {
            const __m128 t = _mm_loadu_ps (fraction + i);
            const __m128 a = _mm_loadu_ps (amp + i);
            _mm_storeu_ps (out0 + i, _mm_add_ps (_mm_loadu_ps (out0 + i), _mm_mul_ps (cubicAt4 (source0, index + i, t), a)));
            _mm_storeu_ps (out1 + i, _mm_add_ps (_mm_loadu_ps (out1 + i), _mm_mul_ps (cubicAt4 (source1, index + i, t), a)));
        }
#endif

        for (; i < count; ++i)
        {
            out0[i] += cubicAt (source0 + index[i], fraction[i]) * amp[i];
            out1[i] += cubicAt (source1 + index[i], fraction[i]) * amp[i];
        }
    }

#if DVK_AVX2_BUILDS
    /** cubicAt4 for eight reads at once: the neighbours of reads 0 .. 3 go to the low half of
        each vector and those of reads 4 .. 7 to the high half, then the same operations run
        on all eight. Each read gets the same result as from cubicAt4 or cubicAt. */
    DVK_FOR_AVX2 inline __m256 neighboursOfTwo (const float* source, int low, int high) noexcept
    {
        return _mm256_insertf128_ps (_mm256_castps128_ps256 (_mm_loadu_ps (source + low - 1)), _mm_loadu_ps (source + high - 1), 1);
    }

    /** The Catmull-Rom reads of eight neighbourhoods r0 .. r3 (reads j and j + 4 in r[j]). */
    DVK_FOR_AVX2 inline __m256 cubicOfNeighbours (__m256 r0, __m256 r1, __m256 r2, __m256 r3, __m256 t) noexcept
    {
        const __m256 half = _mm256_set1_ps (0.5f), twoAndAHalf = _mm256_set1_ps (2.5f);
        const __m256 two = _mm256_set1_ps (2.0f), oneAndAHalf = _mm256_set1_ps (1.5f);

        const __m256 lo01 = _mm256_unpacklo_ps (r0, r1), lo23 = _mm256_unpacklo_ps (r2, r3);
        const __m256 hi01 = _mm256_unpackhi_ps (r0, r1), hi23 = _mm256_unpackhi_ps (r2, r3);
        const __m256 y0 = _mm256_shuffle_ps (lo01, lo23, _MM_SHUFFLE (1, 0, 1, 0));
        const __m256 y1 = _mm256_shuffle_ps (lo01, lo23, _MM_SHUFFLE (3, 2, 3, 2));
        const __m256 y2 = _mm256_shuffle_ps (hi01, hi23, _MM_SHUFFLE (1, 0, 1, 0));
        const __m256 y3 = _mm256_shuffle_ps (hi01, hi23, _MM_SHUFFLE (3, 2, 3, 2));

        const __m256 c1 = _mm256_mul_ps (_mm256_sub_ps (y2, y0), half);
        const __m256 c2 = _mm256_sub_ps (_mm256_add_ps (_mm256_sub_ps (y0, _mm256_mul_ps (twoAndAHalf, y1)), _mm256_mul_ps (two, y2)),
                                         _mm256_mul_ps (half, y3));
        const __m256 c3 = _mm256_add_ps (_mm256_mul_ps (_mm256_sub_ps (y3, y0), half), _mm256_mul_ps (oneAndAHalf, _mm256_sub_ps (y1, y2)));
        return _mm256_add_ps (_mm256_mul_ps (_mm256_add_ps (_mm256_mul_ps (_mm256_add_ps (_mm256_mul_ps (c3, t), c2), t), c1), t), y1);
    }

    DVK_FOR_AVX2 inline __m256 cubicAt8 (const float* source, const int* at, __m256 t) noexcept
    {
        return cubicOfNeighbours (neighboursOfTwo (source, at[0], at[4]), neighboursOfTwo (source, at[1], at[5]),
                                  neighboursOfTwo (source, at[2], at[6]), neighboursOfTwo (source, at[3], at[7]), t);
    }

    /** cubicAt8 from both channels of the sample at the same places: each place is loaded once
        and serves both channels' neighbours. */
    DVK_FOR_AVX2 inline void cubicAt8Stereo (const float* source0, const float* source1, const int* at, __m256 t,
                                             __m256& left, __m256& right) noexcept
    {
        __m256 l[4], r[4];
        for (int j = 0; j < 4; ++j)
        {
            const int low = at[j], high = at[j + 4];
            l[j] = neighboursOfTwo (source0, low, high);
            r[j] = neighboursOfTwo (source1, low, high);
        }

        left = cubicOfNeighbours (l[0], l[1], l[2], l[3], t);
        right = cubicOfNeighbours (r[0], r[1], r[2], r[3], t);
    }

    /** addCubicReads and addCubicReadsStereo eight at a time, the last few four at a time or
        one by one, with the same sums. With oneSource (source1 == source0, a one-channel
        sample) each read serves both sides. */
    template <bool stereo, bool oneSource>
    DVK_FOR_AVX2 inline void addCubicReadsEight (const float* __restrict source0, const float* __restrict source1,
                                                 const int* __restrict index, const float* __restrict fraction,
                                                 const float* __restrict amp, float* __restrict out0,
                                                 float* __restrict out1, int count) noexcept
    {
        int i = 0;
        for (; i + 8 <= count; i += 8)
        {
            const __m256 t = _mm256_loadu_ps (fraction + i);
            const __m256 a = _mm256_loadu_ps (amp + i);
            if constexpr (stereo && ! oneSource)
            {
                __m256 left, right;
                cubicAt8Stereo (source0, source1, index + i, t, left, right);
                _mm256_storeu_ps (out0 + i, _mm256_add_ps (_mm256_loadu_ps (out0 + i), _mm256_mul_ps (left, a)));
                _mm256_storeu_ps (out1 + i, _mm256_add_ps (_mm256_loadu_ps (out1 + i), _mm256_mul_ps (right, a)));
            }
            else
            {
                const __m256 left = _mm256_mul_ps (cubicAt8 (source0, index + i, t), a);
                _mm256_storeu_ps (out0 + i, _mm256_add_ps (_mm256_loadu_ps (out0 + i), left));
                if constexpr (stereo)
                    _mm256_storeu_ps (out1 + i, _mm256_add_ps (_mm256_loadu_ps (out1 + i), left));
            }
        }

        for (; i + 4 <= count; i += 4)
        {
            const __m128 t = _mm_loadu_ps (fraction + i);
            const __m128 a = _mm_loadu_ps (amp + i);
            _mm_storeu_ps (out0 + i, _mm_add_ps (_mm_loadu_ps (out0 + i), _mm_mul_ps (cubicAt4 (source0, index + i, t), a)));
            if constexpr (stereo)
                _mm_storeu_ps (out1 + i, _mm_add_ps (_mm_loadu_ps (out1 + i), _mm_mul_ps (cubicAt4 (source1, index + i, t), a)));
        }

        for (; i < count; ++i)
        {
            out0[i] += cubicAt (source0 + index[i], fraction[i]) * amp[i];
            if constexpr (stereo)
                out1[i] += cubicAt (source1 + index[i], fraction[i]) * amp[i];
        }
    }

    DVK_FOR_AVX2 __attribute__ ((noinline)) void addVoiceReadsEight (const float* source0, const float* source1, const int* index,
                                                                     const float* fraction, const float* amp, float* out0,
                                                                     float* out1, int count) noexcept
    {
        if (out1 == nullptr)
            addCubicReadsEight<false, true> (source0, source1, index, fraction, amp, out0, out1, count);
        else if (source1 == source0)
            addCubicReadsEight<true, true> (source0, source1, index, fraction, amp, out0, out1, count);
        else
            addCubicReadsEight<true, false> (source0, source1, index, fraction, amp, out0, out1, count);
    }
#endif

    /** The reads of one voice's piece into one or both sides. */
    void addVoiceReads (bool eightAtATime, const float* source0, const float* source1, const int* index, const float* fraction,
                        const float* amp, float* out0, float* out1, int count) noexcept
    {
#if DVK_AVX2_BUILDS
        if (eightAtATime)
        {
            addVoiceReadsEight (source0, source1, index, fraction, amp, out0, out1, count);
            return;
        }
#else
        juce::ignoreUnused (eightAtATime);
#endif

        if (out1 != nullptr)
            addCubicReadsStereo (source0, source1, index, fraction, amp, out0, out1, count);
        else
            addCubicReads (source0, index, fraction, amp, out0, count);
    }

    /** Asks for the cache lines of source[from .. to] ahead of their reads, at most maxLines
        of them. In small blocks every voice reads only a few lines of its long sample per
        block, too few for the processor to see the run coming; asked for together, the
        voices' loads overlap instead of each one waiting in turn. */
    inline void prefetchRun (const float* source, int from, int to) noexcept
    {
        constexpr int floatsPerLine = 16, maxLines = 24;
        const int last = juce::jmin (to, from + maxLines * floatsPerLine);
        for (int i = from; i <= last; i += floatsPerLine)
            requestCacheLine (source + i);
    }

    /** prefetchRun, in both channels, for what a voice reads from position first to
        position last. */
    inline void prefetchVoiceRun (const float* source0, const float* source1, int length, double first, double last) noexcept
    {
        const int from = juce::jlimit (0, length - 1, (int) first - 1);
        const int to = juce::jlimit (0, length - 1, (int) last + 2);
        prefetchRun (source0, from, to);
        if (source1 != source0)
            prefetchRun (source1, from, to);
    }

    /** prefetchVoiceRun for what each sounding voice reads from samples pieceStart .. pieceEnd
        of the block on, given where it reads at the block's start and its step. */
    inline void prefetchPieceOfVoices (const float* source0, const float* source1, int length, const double* readFrom,
                                       const double* readStep, const bool* sounding, int numVoices, int pieceStart, int pieceEnd) noexcept
    {
        for (int v = 0; v < numVoices; ++v)
            if (sounding[v])
                prefetchVoiceRun (source0, source1, length, readFrom[v] + readStep[v] * pieceStart,
                                  readFrom[v] + readStep[v] * pieceEnd);
    }
}

//==============================================================================
SamplerLayer::SamplerLayer()
{
    for (auto& key : heldKeys)
        key.store (false);

    applyEnvelope();
    applyPendingEnvelope();
}

SamplerLayer::~SamplerLayer() = default;

void SamplerLayer::prepare (double newSampleRate, int /*blockSize*/)
{
    if (newSampleRate <= 0.0)
        newSampleRate = 44100.0;

    sampleRate.store (newSampleRate);

    for (auto& voice : voices)
        voice.envelope.setSampleRate (newSampleRate);

    applyEnvelope();
    applyPendingEnvelope();

    allNotesOff();
    clearVoices();
    clearsDone = clearRequests.load();
}

//==============================================================================
SamplerLayer::Settings SamplerLayer::getSettings() const
{
    const juce::SpinLock::ScopedLockType lock (settingsLock);
    return settings;
}

void SamplerLayer::setSettings (const Settings& newSettings)
{
    {
        const juce::SpinLock::ScopedLockType lock (settingsLock);
        settings = newSettings;
    }
    applyEnvelope();
}

void SamplerLayer::applyEnvelope()
{
    const juce::SpinLock::ScopedLockType lock (settingsLock);

    juce::ADSR::Parameters p;
    p.attack = settings.attack <= 0.001f ? 0.001f : settings.attack;
    p.decay = settings.decay <= 0.001f ? 0.001f : settings.decay;
    p.sustain = juce::jlimit (0.0f, 1.0f, settings.sustain);
    p.release = settings.release <= 0.005f ? 0.005f : settings.release;

    pendingEnvelope = p;
    envelopeChanged.store (true, std::memory_order_release);
}

void SamplerLayer::applyPendingEnvelope() noexcept
{
    if (! envelopeChanged.exchange (false, std::memory_order_acq_rel))
        return;

    {
        const juce::SpinLock::ScopedLockType lock (settingsLock);
        envelopeParameters = pendingEnvelope;
    }

    for (auto& voice : voices)
        voice.envelope.setParameters (envelopeParameters);
}

//==============================================================================
juce::String SamplerLayer::getPresetName() const
{
    const juce::ScopedLock lock (nameLock);
    return presetName;
}

juce::String SamplerLayer::getPresetKey() const
{
    const juce::ScopedLock lock (nameLock);
    return presetKey;
}

bool SamplerLayer::isKeyDown (int note) const noexcept
{
    return note >= 0 && note < 128 && heldKeys[(size_t) note].load (std::memory_order_relaxed);
}

int SamplerLayer::getNumActiveVoices() const noexcept  { return activeVoices.load (std::memory_order_relaxed); }
bool SamplerLayer::hasSampleLoaded() const noexcept    { return hasSample.load(); }
int SamplerLayer::getRootNote() const noexcept         { return rootNote.load(); }

void SamplerLayer::setKeyDown (int note, bool down) noexcept
{
    if (note >= 0 && note < 128)
        heldKeys[(size_t) note].store (down, std::memory_order_relaxed);
}

//==============================================================================
// Hand-off from other threads.

void SamplerLayer::noteOn (int note, float velocity)
{
    setKeyDown (note, true);

    if (! hasSample.load())
        return;

    QueuedEvent event { EventType::noteOn, note, velocity, clearRequests.load (std::memory_order_acquire) };

    const juce::SpinLock::ScopedLockType lock (producerLock);
    const auto scope = handOffFifo.write (1);
    if (scope.blockSize1 > 0)
        handOff[(size_t) scope.startIndex1] = event;
    else if (scope.blockSize2 > 0)
        handOff[(size_t) scope.startIndex2] = event;
}

void SamplerLayer::noteOff (int note)
{
    setKeyDown (note, false);

    QueuedEvent event { EventType::noteOff, note, 0.0f, clearRequests.load (std::memory_order_acquire) };

    const juce::SpinLock::ScopedLockType lock (producerLock);
    const auto scope = handOffFifo.write (1);
    if (scope.blockSize1 > 0)
        handOff[(size_t) scope.startIndex1] = event;
    else if (scope.blockSize2 > 0)
        handOff[(size_t) scope.startIndex2] = event;
}

void SamplerLayer::allNotesOff()
{
    for (auto& key : heldKeys)
        key.store (false, std::memory_order_relaxed);

    clearRequests.fetch_add (1, std::memory_order_acq_rel);
    activeVoices.store (0);
}

void SamplerLayer::drainHandOff() noexcept
{
    auto catchUpWithClears = [this]
    {
        const auto requested = clearRequests.load (std::memory_order_acquire);
        if (requested != clearsDone)
        {
            clearVoices();
            clearsDone = requested;
        }
    };

    catchUpWithClears();

    const auto scope = handOffFifo.read (handOffFifo.getNumReady());
    scope.forEach ([&] (int index)
    {
        const auto& event = handOff[(size_t) index];

        if (event.clearStamp != clearsDone)
            catchUpWithClears();

        if (event.clearStamp != clearsDone)
            return;     // an all-notes-off came after this note

        if (event.type == EventType::noteOn)
            startNote (event.note, event.velocity);
        else
            stopNote (event.note);
    });
}

//==============================================================================
// Audio-thread note handling.

void SamplerLayer::handleMidiEvent (const juce::MidiMessage& message)
{
    handleRawMidi (message.getRawData(), message.getRawDataSize());
}

void SamplerLayer::handleRawMidi (const juce::uint8* data, int size) noexcept
{
    if (data == nullptr || size < 1)
        return;

    const int status = data[0] & 0xf0;
    if (data[0] >= 0xf0 || size < 2)
        return;

    const int d1 = data[1] & 0x7f;
    const int d2 = size > 2 ? (data[2] & 0x7f) : 0;

    if (status == 0x90 && d2 > 0)
    {
        setKeyDown (d1, true);
        startNote (d1, (float) d2 / 127.0f);
    }
    else if (status == 0x80 || status == 0x90)
    {
        setKeyDown (d1, false);
        stopNote (d1);
    }
    else if (status == 0xb0 && (d1 == 123 || d1 == 120))
    {
        for (auto& key : heldKeys)
            key.store (false, std::memory_order_relaxed);
        clearVoices();
    }
    else if (status == 0xe0 && size > 2)
    {
        int range;
        {
            const juce::SpinLock::ScopedLockType lock (settingsLock);
            range = settings.bendRange;
        }
        pitchBend = (float) ((d2 * 128 + d1) - 8192) / 8192.0f * (float) range;
    }
    else if (status == 0xb0 && d1 == 64)
    {
        if (d2 >= 64)
        {
            sustainPedal = true;
        }
        else
        {
            sustainPedal = false;
            for (auto& voice : voices)
            {
                if (voice.sustained)
                {
                    voice.sustained = false;
                    if (voice.envelope.isActive())
                        voice.envelope.noteOff();
                }
            }
        }
    }
}

void SamplerLayer::removeFromStack (int note) noexcept
{
    int out = 0;
    for (int i = 0; i < noteStackSize; ++i)
        if (noteStack[(size_t) i] != note)
            noteStack[(size_t) out++] = noteStack[(size_t) i];
    noteStackSize = out;
}

void SamplerLayer::startNote (int note, float velocity) noexcept
{
    if (! hasSample.load())
        return;

    bool mono, legato;
    {
        const juce::SpinLock::ScopedLockType lock (settingsLock);
        mono = settings.mono;
        legato = settings.legato;
    }

    if (mono)
    {
        removeFromStack (note);
        if (noteStackSize == (int) noteStack.size())
        {
            // Full: the oldest key leaves the stack.
            for (int i = 1; i < noteStackSize; ++i)
                noteStack[(size_t) i - 1] = noteStack[(size_t) i];
            --noteStackSize;
        }
        noteStack[(size_t) noteStackSize++] = note;

        auto& voice = voices[0];
        const bool retrigger = ! (legato && voice.note >= 0 && voice.held);
        startVoice (voice, note, velocity, retrigger);

        for (size_t i = 1; i < voices.size(); ++i)
            voices[i].held = false;

        return;
    }

    Voice* voice = findVoicePlaying (note);
    if (voice == nullptr)
        voice = &findVoiceToUse();

    startVoice (*voice, note, velocity, true);
}

void SamplerLayer::stopNote (int note) noexcept
{
    bool mono, legato;
    {
        const juce::SpinLock::ScopedLockType lock (settingsLock);
        mono = settings.mono;
        legato = settings.legato;
    }

    if (mono)
    {
        removeFromStack (note);
        auto& voice = voices[0];

        if (voice.note < 0)
            return;

        if (noteStackSize > 0)
        {
            // Back to the newest key still down. Releasing a key that is not the one
            // sounding leaves the sounding note alone.
            const int previous = noteStack[(size_t) noteStackSize - 1];
            if (previous != voice.note || ! voice.held)
                startVoice (voice, previous, voice.gain, ! legato);
        }
        else if (note == voice.note || voice.held)
        {
            voice.held = false;
            if (sustainPedal)
                voice.sustained = true;
            else
                voice.envelope.noteOff();
        }
        return;
    }

    for (auto& voice : voices)
    {
        if (voice.note == note && voice.held)
        {
            voice.held = false;
            if (sustainPedal)
                voice.sustained = true;
            else if (voice.envelope.isActive())
                voice.envelope.noteOff();
        }
    }
}

void SamplerLayer::clearVoices() noexcept
{
    noteStackSize = 0;

    for (auto& voice : voices)
    {
        voice.note = -1;
        voice.held = false;
        voice.sustained = false;
        voice.envelope.reset();
        voice.position = 0.0;
    }

    activeVoices.store (0, std::memory_order_relaxed);
}

SamplerLayer::Voice* SamplerLayer::findVoicePlaying (int note) noexcept
{
    for (auto& voice : voices)
        if (voice.note == note && voice.held)
            return &voice;

    return nullptr;
}

SamplerLayer::Voice& SamplerLayer::findVoiceToUse() noexcept
{
    for (auto& voice : voices)
        if (voice.note < 0)
            return voice;

    Voice* best = &voices[0];
    float bestScore = std::numeric_limits<float>::max();

    for (auto& voice : voices)
    {
        const float score = ! voice.envelope.isActive() ? 0.0f : (voice.held ? 1.0f : 0.5f);
        if (score < bestScore || (score == bestScore && voice.startOrder < best->startOrder))
        {
            best = &voice;
            bestScore = score;
        }
    }

    return *best;
}

void SamplerLayer::startVoice (Voice& voice, int note, float velocity, bool retrigger) noexcept
{
    float glide;
    int transpose;
    {
        const juce::SpinLock::ScopedLockType lock (settingsLock);
        glide = settings.glide;
        transpose = settings.transpose;
    }

    const double ratio = std::pow (2.0, (double) (transpose + note - rootNote.load()) / 12.0);

    if (retrigger)
    {
        voice.currentRatio = ratio;
        voice.position = 0.0;
        voice.envelope.setParameters (envelopeParameters);
        voice.envelope.noteOn();
    }
    else if (glide <= 0.0f)
    {
        voice.currentRatio = ratio;
    }

    voice.note = note;
    voice.held = true;
    voice.targetRatio = ratio;
    voice.gain = juce::jlimit (0.05f, 1.0f, velocity);
    voice.startOrder = ++startCounter;
}

//==============================================================================
template <bool gliding>
void SamplerLayer::renderVoicePiece (Voice& voice, const VoiceBlock& b, int start, int count) noexcept
{
    const double constantStep = b.bendRatio * voice.currentRatio * b.rateCorrection;

    // First the voice's own course through the piece (its envelope, read position and end)
    // sample by sample, then the reads of the sample data, which no longer depend on one
    // another. Each output sample gets the same sum as it would sample by sample.
    int index[piece], edgeIndex[piece];
    float fraction[piece], amp[piece], edgeAmp[piece];
    double edgePosition[piece];

    int done = 0;
    bool ended = false;
    int numEdges = 0;   // reads at the sample's start

    // The course runs on local copies, which the compiler keeps in registers rather than
    // writing back to the voice at every sample.
    double position = voice.position;
    double ratio = voice.currentRatio;
    auto envelope = voice.envelope;

    while (done < count)
    {
        if constexpr (gliding)
            ratio += (voice.targetRatio - ratio) * b.glideCoefficient;

        if (position >= (double) (b.length - 2))
        {
            envelope.reset();
            ended = true;
            break;
        }

        const float a = envelope.getNextSample() * voice.gain * b.level;
        const int at = (int) position;

        if (at > 0)
        {
            index[done] = at;
            fraction[done] = (float) (position - (double) at);
            amp[done] = a > 0.0f ? a : 0.0f;
        }
        else
        {
            // Only the first samples of a note read at the sample's start, where the
            // neighbours before it are clamped: read apart below.
            index[done] = 1;
            fraction[done] = 0.0f;
            amp[done] = 0.0f;

            if (a > 0.0f)
            {
                edgeIndex[numEdges] = done;
                edgePosition[numEdges] = position;
                edgeAmp[numEdges] = a;
                ++numEdges;
            }
        }

        if constexpr (gliding)
            position += b.bendRatio * ratio * b.rateCorrection;
        else
            position += constantStep;

        ++done;

        if (! envelope.isActive())
        {
            ended = true;
            break;
        }
    }

    voice.position = position;
    voice.currentRatio = ratio;
    voice.envelope = envelope;

    if (ended)
    {
        voice.note = -1;
        voice.held = false;
        voice.sustained = false;
    }

    addVoiceReads (b.eightLanes, b.source0, b.source1, index, fraction, amp, b.out0 + start, b.out1 != nullptr ? b.out1 + start : nullptr, done);

    for (int e = 0; e < numEdges; ++e)
    {
        const int i = start + edgeIndex[e];
        b.out0[i] += interpolateCubic (b.source0, b.length, edgePosition[e]) * edgeAmp[e];
        if (b.out1 != nullptr)
            b.out1[i] += interpolateCubic (b.source1, b.length, edgePosition[e]) * edgeAmp[e];
    }
}

namespace
{
    /** A voice's course through a piece at a constant step: where each sample reads. */
    struct Course
    {
        double position, step;
        int* index;
        float* fraction;

        void step1 (int i) noexcept
        {
            const int at = (int) position;
            index[i] = at;
            fraction[i] = (float) (position - (double) at);
            position += step;
        }
    };

    /** Two courses side by side: each position is a chain of additions, so two chains in one
        loop take about as long as one. */
    void runCourses (Course& a, Course& b, int count) noexcept
    {
        for (int i = 0; i < count; ++i)
        {
            a.step1 (i);
            b.step1 (i);
        }
    }

    void runCourse (Course& a, int count) noexcept
    {
        for (int i = 0; i < count; ++i)
            a.step1 (i);
    }

    /** Every course, two at a time. */
    void runCoursesInPairs (Course* courses, int numCourses, int count) noexcept
    {
        int k = 0;
        for (; k + 2 <= numCourses; k += 2)
            runCourses (courses[k], courses[k + 1], count);
        if (k < numCourses)
            runCourse (courses[k], count);
    }

#if DVK_AVX2_BUILDS
    /** Four steps of four courses side by side, one course per lane: the four positions each
        step reads at, with the four read places and fractions of each course gathered into
        its own arrays at i. The positions advance by the first `advance` steps only. */
    template <int advance>
    DVK_FOR_AVX2 inline __m256d stepFourCourses (__m256d position, __m256d step, Course* lanes, int numLanes, int i) noexcept
    {
        __m128 at[4], fraction[4];
        for (int j = 0; j < 4; ++j)
        {
            const __m128i whole = _mm256_cvttpd_epi32 (position);
            at[j] = _mm_castsi128_ps (whole);
            fraction[j] = _mm256_cvtpd_ps (_mm256_sub_pd (position, _mm256_cvtepi32_pd (whole)));
            if (j < advance)
                position = _mm256_add_pd (position, step);
        }

        _MM_TRANSPOSE4_PS (at[0], at[1], at[2], at[3]);
        _MM_TRANSPOSE4_PS (fraction[0], fraction[1], fraction[2], fraction[3]);

        for (int l = 0; l < numLanes; ++l)
        {
            _mm_storeu_ps (reinterpret_cast<float*> (lanes[l].index + i), at[l]);
            _mm_storeu_ps (lanes[l].fraction + i, fraction[l]);
        }

        return position;
    }

    /** Every course, four at a time, one per lane of a vector of positions: each lane does
        what Course::step1 does, so every course reads where it would alone. Each
        course's arrays take up to three entries past count (a piece is a multiple of four). */
    DVK_FOR_AVX2 __attribute__ ((noinline)) void runCoursesFourAtATime (Course* courses, int numCourses, int count) noexcept
    {
        for (int first = 0; first < numCourses; first += 4)
        {
            Course* lanes = courses + first;
            const int numLanes = juce::jmin (4, numCourses - first);

            alignas (32) double positions[4] = { 1.0, 1.0, 1.0, 1.0 }, steps[4] = {};
            for (int l = 0; l < numLanes; ++l)
            {
                positions[l] = lanes[l].position;
                steps[l] = lanes[l].step;
            }

            __m256d position = _mm256_load_pd (positions);
            const __m256d step = _mm256_load_pd (steps);

            int i = 0;
            for (; i + 4 <= count; i += 4)
                position = stepFourCourses<4> (position, step, lanes, numLanes, i);

            switch (count - i)
            {
                case 1: position = stepFourCourses<1> (position, step, lanes, numLanes, i); break;
                case 2: position = stepFourCourses<2> (position, step, lanes, numLanes, i); break;
                case 3: position = stepFourCourses<3> (position, step, lanes, numLanes, i); break;
                default: break;
            }

            _mm256_store_pd (positions, position);
            for (int l = 0; l < numLanes; ++l)
                lanes[l].position = positions[l];
        }
    }
#endif
}

namespace
{
#if defined(__SSE2__)
    /** Envelope ramps of up to four voices side by side, one per lane, for count samples:
        each lane adds its step to its level at every sample, as the envelope does one sample
        at a time (the additions are the same, so are the levels), without the one chain of
        additions per voice that each sample waits on. Each lane writes its levels times its
        gain times level, at least 0, to its own array, which takes up to three entries past
        count (a piece is a multiple of four). The levels come back in value; the result has
        bit l set when lane l reached one of its bounds in the run, whose levels the envelope
        must then work out itself. */
    struct Ramps
    {
        alignas (16) float value[4] = {}, step[4] = {}, low[4], high[4], gain[4] = {};
        float* levels[4] = {};

        Ramps() noexcept
        {
            std::fill (std::begin (low), std::end (low), -std::numeric_limits<float>::infinity());
            std::fill (std::begin (high), std::end (high), std::numeric_limits<float>::infinity());
        }
    };

    template <int advance>
    inline __m128 stepFourRamps (__m128 value, __m128 step, __m128 gain, __m128 level, float* const* levels, int i) noexcept
    {
        __m128 at[4];
        for (int j = 0; j < 4; ++j)
        {
            if (j < advance)
                value = _mm_add_ps (value, step);
            at[j] = _mm_max_ps (_mm_mul_ps (_mm_mul_ps (value, gain), level), _mm_setzero_ps());
        }

        _MM_TRANSPOSE4_PS (at[0], at[1], at[2], at[3]);
        for (int l = 0; l < 4; ++l)
            _mm_storeu_ps (levels[l] + i, at[l]);

        return value;
    }

    int runFourRamps (Ramps& r, float levelOfAll, int count) noexcept
    {
        __m128 value = _mm_load_ps (r.value);
        const __m128 step = _mm_load_ps (r.step), gain = _mm_load_ps (r.gain), level = _mm_set1_ps (levelOfAll);

        int i = 0;
        for (; i + 4 <= count; i += 4)
            value = stepFourRamps<4> (value, step, gain, level, r.levels, i);

        switch (count - i)
        {
            case 1: value = stepFourRamps<1> (value, step, gain, level, r.levels, i); break;
            case 2: value = stepFourRamps<2> (value, step, gain, level, r.levels, i); break;
            case 3: value = stepFourRamps<3> (value, step, gain, level, r.levels, i); break;
            default: break;
        }

        _mm_store_ps (r.value, value);

        // A ramp moves one way only, towards its one finite bound (up to the top in the
        // attack, down to the sustain or to silence after it), and adding a step of that sign
        // never moves a level the other way: a lane that reached its bound anywhere in the
        // run is still at or past it at the run's end.
        const __m128 low = _mm_load_ps (r.low), high = _mm_load_ps (r.high);
        return _mm_movemask_ps (_mm_or_ps (_mm_cmple_ps (value, low), _mm_cmpge_ps (value, high)));
    }
#endif
}

namespace
{
    /** Whether a voice's ratio still moves at the next sample of a glide. A glide closes on
        its target by a share of the distance left at every sample, which in the end no longer
        moves the ratio: it then stays where it is (within a rounding of the target, seldom on
        it), exactly as the ratio of a voice that never glided. */
    inline bool stillGlides (double ratio, double target, double coefficient) noexcept
    {
        return ratio + (target - ratio) * coefficient != ratio;
    }
}

void SamplerLayer::renderPiece (const VoiceBlock& b, const bool* renders, int start, int count, bool requestLines) noexcept
{
    // Most voices, most of the time, neither glide nor start or end in a piece: such a voice
    // steps its envelope through the piece a stage at a time, and needs neither the end check
    // per sample nor the sample start's clamped reads. Those voices' courses are worked out
    // next, several at a time, then every voice's reads are added in the voices' order, so
    // each output sample gets the same sum as sample by sample.
    struct Plain
    {
        int index[piece];
        float fraction[piece], amp[piece];
    };

    Plain plain[numVoices];
    bool isPlain[numVoices] {};
    Course courses[numVoices];
    int numPlain = 0;

    // A plain voice's levels (its envelope times its gain times the layer's level): the
    // voices in an attack, decay or release (most of them, with short notes) step theirs
    // four voices at a time, the rest one by one.
    auto stepsItself = [&] (int v) noexcept {
        auto& voice = voices[(size_t) v];
        auto& p = plain[v];

        if (float held; voice.envelope.holdSustain (held))
        {
            const float a = held * voice.gain * b.level;
            std::fill (p.amp, p.amp + count, a > 0.0f ? a : 0.0f);
            isPlain[v] = true;
            return;
        }

        auto envelope = voice.envelope;
        if (envelope.getNextSamples (p.amp, count) < count || ! envelope.isActive())
            return;   // ends in this piece

        voice.envelope = envelope;
        isPlain[v] = true;

        // On locals: through the captures the loop would read count back at every sample.
        const float gain = voice.gain, level = b.level;
        float* amp = p.amp;
        for (int i = 0, n = count; i < n; ++i)
        {
            const float a = amp[i] * gain * level;
            amp[i] = a > 0.0f ? a : 0.0f;
        }
    };

#if defined(__SSE2__)
    float spareLevels[piece];
    Ramps ramps;
    int rampVoice[4];
    int numRamps = 0;

    auto runRamps = [&]() noexcept {
        for (int l = numRamps; l < 4; ++l)
            ramps.levels[l] = spareLevels;

        const int reached = runFourRamps (ramps, b.level, count);
        for (int l = 0; l < numRamps; ++l)
        {
            const int v = rampVoice[l];
            if ((reached & (1 << l)) != 0)
            {
                stepsItself (v);   // the stage ends in this piece
            }
            else
            {
                voices[(size_t) v].envelope.continueRampFrom (ramps.value[l]);
                isPlain[v] = true;
            }
        }

        ramps = {};
        numRamps = 0;
    };
#endif

    for (int v = 0; v < numVoices; ++v)
    {
        auto& voice = voices[(size_t) v];
        if (requestLines && voice.note >= 0)
            prefetchVoiceRun (b.source0, b.source1, b.length, voice.position, voice.position + b.readStep (voice) * count);

        if (! renders[v] || voice.note < 0 || stillGlides (voice.currentRatio, voice.targetRatio, b.glideCoefficient) || voice.position < 1.0)
            continue;

        const double step = b.bendRatio * voice.currentRatio * b.rateCorrection;
        if (voice.position + step * (double) (count + 1) >= (double) (b.length - 3))
            continue;

#if defined(__SSE2__)
        const int l = numRamps;
        if (voice.envelope.getRamp (ramps.value[l], ramps.step[l], ramps.low[l], ramps.high[l]))
        {
            ramps.gain[l] = voice.gain;
            ramps.levels[l] = plain[v].amp;
            rampVoice[l] = v;
            if (++numRamps == 4)
                runRamps();
            continue;
        }
#endif

        stepsItself (v);
    }

#if defined(__SSE2__)
    if (numRamps > 0)
        runRamps();
#endif

    for (int v = 0; v < numVoices; ++v)
    {
        if (! isPlain[v])
            continue;

        const auto& voice = voices[(size_t) v];
        auto& p = plain[v];
        courses[numPlain++] = { voice.position, b.bendRatio * voice.currentRatio * b.rateCorrection, p.index, p.fraction };
    }

#if DVK_AVX2_BUILDS
    if (b.eightLanes)
        runCoursesFourAtATime (courses, numPlain, count);
    else
#endif
        runCoursesInPairs (courses, numPlain, count);

    for (int v = 0, c = 0; v < numVoices; ++v)
    {
        auto& voice = voices[(size_t) v];
        if (! renders[v] || voice.note < 0)
            continue;

        if (isPlain[v])
        {
            const auto& p = plain[v];
            voice.position = courses[c++].position;

            addVoiceReads (b.eightLanes, b.source0, b.source1, p.index, p.fraction, p.amp, b.out0 + start,
                           b.out1 != nullptr ? b.out1 + start : nullptr, count);
        }
        else if (! stillGlides (voice.currentRatio, voice.targetRatio, b.glideCoefficient))
        {
            // Without a glide in progress the ratio stays exactly where it is, so the step
            // per sample is one constant and the loop carries only the position.
            renderVoicePiece<false> (voice, b, start, count);
        }
        else
        {
            renderVoicePiece<true> (voice, b, start, count);
        }
    }
}

void SamplerLayer::renderNextBlock (juce::AudioBuffer<float>& output, const juce::MidiBuffer& midi)
{
    applyPendingEnvelope();
    drainHandOff();

    for (const auto meta : midi)
        handleRawMidi (meta.data, meta.numBytes);

    if (! hasSample.load())
    {
        activeVoices.store (0, std::memory_order_relaxed);
        return;
    }

    if (! sampleLock.tryEnter())
        return;

    // A loader asks for all notes off before it installs a new sample; voices started for
    // the old sample must not play the new one.
    {
        const auto requested = clearRequests.load (std::memory_order_acquire);
        if (requested != clearsDone)
        {
            clearVoices();
            clearsDone = requested;
        }
    }

    const int length = sample.getNumSamples();
    const int numOut = output.getNumSamples();
    int active = 0;

    if (length >= 4 && sample.getNumChannels() >= 1 && output.getNumChannels() >= 1 && numOut >= 1)
    {
        Settings s;
        {
            const juce::SpinLock::ScopedLockType lock (settingsLock);
            s = settings;
        }

        const double rate = sampleRate.load (std::memory_order_relaxed);
        const double bendRatio = std::pow (2.0, (double) pitchBend / 12.0);
        const double glideCoefficient = s.glide > 0.0001f ? 1.0 - std::exp (-1.0 / juce::jmax ((double) s.glide * rate, 1.0)) : 1.0;
        // The sample sits at the rate it was loaded at; a later change of the engine rate is
        // corrected here so the pitch stays right until the next load.
        const double rateCorrection = sampleBufferRate / rate;

        const float* source0 = sample.getReadPointer (0);
        const float* source1 = sample.getNumChannels() > 1 ? sample.getReadPointer (1) : source0;
        float* out0 = output.getWritePointer (0);
        float* out1 = output.getNumChannels() > 1 ? output.getWritePointer (1) : nullptr;
        const VoiceBlock block { source0, source1, length, out0, out1, numOut, s.level,
                                 bendRatio, rateCorrection, glideCoefficient, eightLanesHere };

        // Each voice's lines are asked for a few pieces ahead of their reads: with many voices
        // the processor cannot follow every run by itself, and its loads would wait in turn.
        // The first piece's lines are asked for by renderPiece, voice by voice as it steps
        // their envelopes: asked for all at once, the requests would queue up with nothing
        // else to do meanwhile.
        double readFrom[numVoices], readStep[numVoices];
        bool sounding[numVoices];
        for (int v = 0; v < numVoices; ++v)
        {
            const auto& voice = voices[(size_t) v];
            sounding[v] = voice.note >= 0;
            readFrom[v] = voice.position;
            readStep[v] = block.readStep (voice);
        }

        constexpr int piecesAhead = 2;
        for (int k = 1; k < piecesAhead && k * piece < numOut; ++k)
            prefetchPieceOfVoices (source0, source1, length, readFrom, readStep, sounding, numVoices, k * piece,
                                   juce::jmin (numOut, (k + 1) * piece));

        bool renders[numVoices] {};
        for (int v = 0; v < numVoices; ++v)
        {
            auto& voice = voices[(size_t) v];
            if (voice.note < 0)
                continue;

            if (! voice.envelope.isActive() && ! voice.held)
            {
                voice.note = -1;
                voice.sustained = false;
                continue;
            }

            renders[v] = true;
            ++active;
        }

        for (int start = 0; start < numOut; start += piece)
        {
            const int ahead = start + piecesAhead * piece;
            if (ahead < numOut)
                prefetchPieceOfVoices (source0, source1, length, readFrom, readStep, sounding, numVoices, ahead,
                                       juce::jmin (numOut, ahead + piece));
            renderPiece (block, renders, start, juce::jmin (piece, numOut - start), start == 0);
        }
    }

    activeVoices.store (active, std::memory_order_relaxed);
    sampleLock.exit();
}

//==============================================================================
// Loading.

juce::uint32 SamplerLayer::beginLoadRequest() noexcept
{
    return newestRequest.fetch_add (1, std::memory_order_acq_rel) + 1;
}

bool SamplerLayer::isCurrentRequest (juce::uint32 requestId) const noexcept
{
    return newestRequest.load (std::memory_order_acquire) == requestId;
}

void SamplerLayer::finishRequest (juce::uint32 requestId) noexcept
{
    if (isCurrentRequest (requestId))
        finishedRequest.store (requestId, std::memory_order_release);
}

bool SamplerLayer::isLoadPending() const noexcept
{
    return finishedRequest.load (std::memory_order_acquire) != newestRequest.load (std::memory_order_acquire);
}

bool SamplerLayer::loadPreset (const InstrumentLibrary::Preset& preset)
{
    return loadPreset (preset, beginLoadRequest());
}

bool SamplerLayer::loadPreset (const InstrumentLibrary::Preset& preset, juce::uint32 requestId)
{
    auto fail = [&]
    {
        finishRequest (requestId);
        return false;
    };

    if (! isCurrentRequest (requestId))
        return false;

    if (preset.file.getFullPathName().isEmpty() || ! preset.file.existsAsFile())
        return fail();

    juce::AudioFormatManager formats;
    formats.registerFormat (new juce::WavAudioFormat(), false);
    formats.registerFormat (new juce::AiffAudioFormat(), false);
    formats.registerFormat (new juce::FlacAudioFormat(), false);

    std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (preset.file));
    if (reader == nullptr || reader->lengthInSamples < 1
        || reader->lengthInSamples > (juce::int64) std::numeric_limits<int>::max() / 2)
        return fail();

    const int numChannels = reader->numChannels <= 1 ? 1 : 2;
    const int length = (int) reader->lengthInSamples;

    juce::AudioBuffer<float> decoded (numChannels, length);
    decoded.clear();
    if (! reader->read (&decoded, 0, length, 0, true, numChannels > 1))
        return fail();

    const double layerRate = sampleRate.load();
    const double fileRate = reader->sampleRate;
    reader.reset();

    if (fileRate > 0.0 && std::abs (fileRate - layerRate) > 1.0)
    {
        const double ratio = fileRate / layerRate;
        const int newLength = juce::jmax (1, (int) std::ceil ((double) length / ratio));
        juce::AudioBuffer<float> resampled (numChannels, newLength);

        for (int ch = 0; ch < numChannels; ++ch)
        {
            juce::LagrangeInterpolator interpolator;
            interpolator.process (ratio, decoded.getReadPointer (ch), resampled.getWritePointer (ch),
                                  newLength, length, 0);
        }

        decoded = std::move (resampled);
    }

    const int newLength = decoded.getNumSamples();
    const int fade = juce::jmin ((int) (layerRate * 0.004), newLength / 8);
    if (fade > 0)
    {
        for (int ch = 0; ch < numChannels; ++ch)
        {
            auto* data = decoded.getWritePointer (ch, newLength - fade);
            for (int k = 0; k < fade; ++k)
                data[k] *= 1.0f - (float) (k + 1) / (float) fade;
        }
    }

    if (! isCurrentRequest (requestId))
        return false;

    auto newName = preset.displayName.isNotEmpty() ? preset.displayName : preset.name;
    auto newKey = preset.getFavouriteKey();

    allNotesOff();

    {
        const juce::SpinLock::ScopedLockType lock (sampleLock);

        if (! isCurrentRequest (requestId))
            return false;

        sample = std::move (decoded);   // the buffer it replaces is freed here, off the audio thread
        sampleBufferRate = layerRate;
        rootNote.store (juce::jlimit (0, 127, preset.rootNote));

        // Playable before the new name shows: whoever sees the name may play at once.
        hasSample.store (true);

        const juce::ScopedLock names (nameLock);
        presetName.swapWith (newName);
        presetKey.swapWith (newKey);
    }

    finishRequest (requestId);
    return true;
}
}
