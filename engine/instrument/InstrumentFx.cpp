#include "engine/instrument/InstrumentFx.h"

#include "engine/instrument/VectorMath.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <type_traits>

namespace dvk
{
namespace
{
    struct RoomConstants
    {
        double lengthSeconds, density;
        float earlyGain, damping;
    };

    RoomConstants getRoomConstants (int room) noexcept
    {
        switch (room)
        {
            case 0:  return { 0.55, 180.0, 0.85f, 0.6f };    // Room
            case 1:  return { 1.2,  120.0, 0.65f, 0.45f };   // Chamber
            case 2:  return { 2.4,  70.0,  0.45f, 0.32f };   // Hall
            case 3:  return { 1.8,  420.0, 0.25f, 0.22f };   // Plate
            case 4:  return { 4.2,  45.0,  0.35f, 0.18f };   // Cathedral
            default: return { 2.0,  80.0,  0.5f,  0.35f };
        }
    }

    double roomScale (float size) noexcept
    {
        return (double) juce::jlimit (0.0f, 1.0f, size) * 1.65 + 0.35;
    }

    // Integer part of a product meant in decimal, safe against the product landing a hair
    // below a whole number in binary.
    int wholePart (double value) noexcept
    {
        return (int) std::floor (value + 1.0e-6);
    }

    constexpr float twoPi = juce::MathConstants<float>::twoPi;

    /** The analog stage works through its block in pieces of this many samples. */
    constexpr int piece = 64;

    /** The framework's random sequence (the same numbers from the same seed), drawn inline
        rather than through a call per number. */
    struct NoiseSource
    {
        explicit NoiseSource (juce::int64 start) noexcept : seed ((juce::uint64) start) {}

        float nextFloat() noexcept
        {
            seed = step (seed);
            return toFloat (seed);
        }

        /** The next two numbers. The second one's seed comes from the first's seed straight
            (two steps in one multiply and add), so the sequence's chain from pair to pair is
            one step long rather than two. */
        void nextPair (float& first, float& second) noexcept
        {
            const auto one = step (seed);
            seed = (seed * twoStepMultiplier + twoStepIncrement) & mask;
            first = toFloat (one);
            second = toFloat (seed);
        }

        juce::int64 getSeed() const noexcept { return (juce::int64) seed; }

    private:
        static constexpr juce::uint64 multiplier = 0x5deece66dULL, increment = 11, mask = 0xffffffffffffULL;
        static constexpr juce::uint64 twoStepMultiplier = (multiplier * multiplier) & mask;
        static constexpr juce::uint64 twoStepIncrement = (increment * multiplier + increment) & mask;

        static juce::uint64 step (juce::uint64 s) noexcept { return (s * multiplier + increment) & mask; }

        static float toFloat (juce::uint64 s) noexcept
        {
            const auto bits = (juce::uint32) (s >> 16);
            const float result = (float) bits / ((float) std::numeric_limits<juce::uint32>::max() + 1.0f);
            return result == 1.0f ? 1.0f - std::numeric_limits<float>::epsilon() : result;
        }

        juce::uint64 seed;
    };

    /** Calls f with std::true_type or std::false_type for each of two flags, so that a
        loop's choices are made once for a block rather than at every sample. */
    template <typename Function>
    void withFlags (bool first, bool second, Function&& f)
    {
        using On = std::true_type;
        using Off = std::false_type;

        if (first && second)
            f (On(), On());
        else if (first)
            f (On(), Off());
        else if (second)
            f (Off(), On());
        else
            f (Off(), Off());
    }

    /** The drive curve's steepness and its level at full scale (what it is divided by). */
    struct DriveShape
    {
        explicit DriveShape (float drive) noexcept
            : k (12.0f * drive + 1.0f), norm (VectorMath::tanh (juce::jmax (1.0f, 0.35f * k))) {}

        float operator() (float x) const noexcept { return VectorMath::tanh (k * x) / norm; }

        /** out[i] = x + (curve (x) - x) d for x = in[i]: the same as the curve one by one. */
        void drive (const float* in, float* out, int count, float d) const noexcept
        {
            for (int i = 0; i < count; ++i)
                out[i] = k * in[i];
            VectorMath::tanhRun (out, out, count);
            for (int i = 0; i < count; ++i)
                out[i] = in[i] + (out[i] / norm - in[i]) * d;
        }

        float k, norm;
    };
}

//==============================================================================
InstrumentFx::InstrumentFx() = default;
InstrumentFx::~InstrumentFx() = default;

double InstrumentFx::getDelayBeats (int sync) noexcept
{
    switch (sync)
    {
        case 0:  return 0.25;
        case 1:  return 1.0 / 3.0;
        case 2:  return 0.5;
        case 3:  return 0.75;
        case 4:  return 1.0;
        case 5:  return 1.5;
        case 6:  return 2.0;
        default: return 0.5;
    }
}

float InstrumentFx::driveCurve (float x, float drive) noexcept
{
    return DriveShape (drive) (x);
}

InstrumentFx::ReverbShape InstrumentFx::getReverbShape (int room, float size, double rate) noexcept
{
    const auto constants = getRoomConstants (room);
    const double scale = roomScale (size);

    int n = wholePart (constants.lengthSeconds * rate * scale);
    n = juce::jmax (256, n);
    n = juce::jmin (n, (int) (8.0 * rate));

    ReverbShape shape;
    shape.length = juce::jmax (1, n);
    shape.earlyReflections = juce::jlimit (6, 60, wholePart (constants.density * scale * 0.35));
    return shape;
}

juce::AudioBuffer<float> InstrumentFx::makeReverbImpulse (int room, float size, double rate)
{
    if (rate <= 0.0)
        rate = 44100.0;

    const auto constants = getRoomConstants (room);
    const float scale = (float) roomScale (size);
    const auto shape = getReverbShape (room, size, rate);
    const int n = shape.length;
    const int early = shape.earlyReflections;

    juce::AudioBuffer<float> ir (2, n);
    ir.clear();

    juce::Random rng ((juce::int64) room * 977 + 4660);

    const double decay = std::exp (-6.9 / (double) n);
    const int fadeIn = juce::jmin (n / 8, 64);
    const int fadeOut = juce::jmin ((int) (0.05 * rate), n / 4);

    for (int ch = 0; ch < 2; ++ch)
    {
        auto* data = ir.getWritePointer (ch);

        for (int k = 0; k < early; ++k)
        {
            const float r = rng.nextFloat();
            const float seconds = (r * 0.09f + 0.004f) * scale;
            const int position = (int) ((double) seconds * rate);

            if (position > 0 && position < n)
            {
                const float sign = rng.nextBool() ? 1.0f : -1.0f;
                data[position] += (1.0f - (float) k / (float) early) * sign * constants.earlyGain * 0.6f;
            }
        }

        double env = 1.0;
        float lp = 0.0f;
        const float darkening = 1.0f - 0.5f * constants.damping;

        for (int i = 0; i < n; ++i)
        {
            env *= decay;
            const float coefficient = juce::jlimit (0.02f, 0.9f, (0.55f - 0.47f * (float) i / (float) n) * darkening);
            lp += ((2.0f * rng.nextFloat() - 1.0f) - lp) * coefficient;
            data[i] += (float) env * lp * 0.75f;
        }

        for (int i = 0; i < fadeIn; ++i)
            data[i] *= (float) i / (float) fadeIn;

        for (int j = 0; j < fadeOut; ++j)
            data[n - 1 - j] *= (float) j / (float) fadeOut;
    }

    return ir;
}

//==============================================================================
void InstrumentFx::prepare (double newSampleRate, int newBlockSize)
{
    if (newSampleRate <= 0.0)
        newSampleRate = 44100.0;
    newBlockSize = juce::jmax (16, newBlockSize);

    const juce::ScopedLock build (impulseBuildLock);

    sampleRate = newSampleRate;
    blockSize = newBlockSize;

    // Two channels, so the left and right samples never pass through one line.
    wobbleLine.setMaximumDelayInSamples ((int) (0.05 * sampleRate));
    wobbleLine.prepare (2);
    delayLineLeft.setMaximumDelayInSamples ((int) (4.0 * sampleRate));
    delayLineLeft.prepare (1);
    delayLineRight.setMaximumDelayInSamples ((int) (4.0 * sampleRate));
    delayLineRight.prepare (1);

    preDelayRing.setSize (2, juce::jmax (64, (int) (0.25 * sampleRate)));
    preDelayRing.clear();
    preDelayWritePos = 0;
    scratch.setSize (2, blockSize);
    scratch.clear();

    wobbleLine.reset();
    delayLineLeft.reset();
    delayLineRight.reset();
    toneState[0] = toneState[1] = 0.0f;
    dcState[0] = dcState[1] = 0.0f;
    delayToneLeft = delayToneRight = 0.0f;
    smoothedDelay = 0.0f;

    // Sized for the longest room; the response built here is active from the first block.
    convolution.prepare ((int) (8.0 * sampleRate));
    buildReverbImpulse();

    prepared = true;
}

void InstrumentFx::setHostBpm (double bpm) noexcept
{
    if (bpm > 10.0)
        hostBpm = bpm;
}

InstrumentFx::Settings InstrumentFx::getSettings() const
{
    const juce::SpinLock::ScopedLockType lock (settingsLock);
    return settings;
}

void InstrumentFx::setSettings (const Settings& newSettings)
{
    const juce::ScopedLock build (impulseBuildLock);

    bool rebuild;
    {
        const juce::SpinLock::ScopedLockType lock (settingsLock);
        rebuild = newSettings.room != irRoom || std::abs (newSettings.size - irSize) > 0.02f;
        settings = newSettings;
    }

    if (rebuild)
        buildReverbImpulse();
}

int InstrumentFx::getImpulseRoom() const
{
    const juce::ScopedLock build (impulseBuildLock);
    return irRoom;
}

float InstrumentFx::getImpulseSize() const
{
    const juce::ScopedLock build (impulseBuildLock);
    return irSize;
}

void InstrumentFx::buildReverbImpulse()
{
    // Called with impulseBuildLock held.
    int room;
    float size;
    {
        const juce::SpinLock::ScopedLockType lock (settingsLock);
        room = settings.room;
        size = settings.size;
    }

    convolution.setImpulse (makeReverbImpulse (room, size, sampleRate));

    irRoom = room;
    irSize = size;
}

//==============================================================================
void InstrumentFx::process (juce::AudioBuffer<float>& buffer) noexcept
{
    if (! prepared)
        return;

    Settings s;
    {
        const juce::SpinLock::ScopedLockType lock (settingsLock);
        s = settings;
    }

    if (buffer.getNumSamples() == 0 || buffer.getNumChannels() == 0)
        return;

    if (s.analogOn)
        processAnalog (buffer, s);

    if (s.delayOn)
        processDelay (buffer, s);

    if (s.reverbOn)
        processReverb (buffer, s);
}

void InstrumentFx::processAnalog (juce::AudioBuffer<float>& buffer, const Settings& s) noexcept
{
    const float a = juce::jlimit (0.0f, 1.0f, s.analogAmount);
    if (s.analogAmount < 0.0f || a <= 0.001f)
        return;

    const int n = buffer.getNumSamples();
    const int numChannels = juce::jmin (2, buffer.getNumChannels());
    const float rate = (float) sampleRate;

    const float w = a * s.wobble;
    if (w > 0.001f)
    {
        using Wobble = FractionalDelay<DelayInterpolation::lagrange3rd>;
        const float maxDelay = (float) wobbleLine.getMaximumDelayInSamples();
        const float depth = rate * 0.0022f * w;
        const float centre = rate * 0.004f;

        // In pieces: first the wobble's delays and the line's taps for them, then both
        // channels through the line at those taps.
        for (int start = 0; start < n; start += piece)
        {
            const int count = juce::jmin (piece, n - start);
            float delays[piece];
            Wobble::Tap taps[piece];

            float slow[piece], fast[piece];

            for (int i = 0; i < count; ++i)
            {
                wobblePhaseSlow += 0.7f / rate;
                if (wobblePhaseSlow >= 1.0f)
                    wobblePhaseSlow -= 1.0f;
                wobblePhaseFast += 7.3f / rate;
                if (wobblePhaseFast >= 1.0f)
                    wobblePhaseFast -= 1.0f;

                slow[i] = twoPi * wobblePhaseSlow;
                fast[i] = twoPi * wobblePhaseFast;
            }

            VectorMath::sineRun (slow, slow, count);
            VectorMath::sineRun (fast, fast, count);

            for (int i = 0; i < count; ++i)
            {
                const float lfo = 0.75f * slow[i] + 0.25f * fast[i];
                delays[i] = juce::jmin (maxDelay, juce::jmax (1.0f, lfo * depth + centre));
            }

            wobbleLine.tapsFor (delays, taps, count);

            for (int ch = 0; ch < numChannels; ++ch)
            {
                auto* data = buffer.getWritePointer (ch, start);
                Wobble::Run line (wobbleLine, ch);
                for (int i = 0; i < count; ++i)
                {
                    line.push (data[i]);
                    data[i] = line.pop (taps[i]);
                }
            }
        }
    }

    const float dr = a * s.drive;
    const float h = a * s.hfLoss;
    const float noise = a * s.noise;
    const float toneCoefficient = juce::jlimit (0.02f, 1.0f, 1.0f - std::exp (-twoPi * (18000.0f - 15400.0f * h) / rate));
    const DriveShape curve (dr);   // its divisor once per block, not per sample
    NoiseSource source (random.getSeed());

    // The filters and the noise in one pass: the noise's draws run beside the filters'
    // chains rather than after them. Which of them run is fixed for the block.
    const auto filterAndNoise = [&] (auto toneOn, auto noiseOn) {
        for (int ch = 0; ch < numChannels; ++ch)
        {
            float tone = toneState[ch];
            float dc = dcState[ch];

            for (int start = 0; start < n; start += piece)
            {
                const int count = juce::jmin (piece, n - start);
                auto* data = buffer.getWritePointer (ch, start);
                float driven[piece];
                const float* in = data;

                if (dr > 0.001f)
                {
                    curve.drive (data, driven, count, dr);
                    in = driven;
                }

                for (int i = 0; i < count; ++i)
                {
                    float x = in[i];

                    if constexpr (decltype (toneOn)::value)
                    {
                        tone += (x - tone) * toneCoefficient;
                        x = tone;
                    }

                    if constexpr (decltype (noiseOn)::value)
                    {
                        float u1, u2;
                        source.nextPair (u1, u2);
                        x += (2.0f * u1 - 1.0f) * 0.0022f * noise;
                        if (u2 < noise * 0.00022f)
                            x += (2.0f * source.nextFloat() - 1.0f) * 0.06f * noise;
                    }

                    dc += (x - dc) * 0.0004f;
                    x -= dc;

                    data[i] = x;
                }
            }

            toneState[ch] = tone;
            dcState[ch] = dc;
        }
    };

    withFlags (h > 0.001f, noise > 0.001f, filterAndNoise);

    random.setSeed (source.getSeed());
}

void InstrumentFx::processDelay (juce::AudioBuffer<float>& buffer, const Settings& s) noexcept
{
    const double beats = getDelayBeats (s.sync);
    const double tempo = juce::jmax (hostBpm, 20.0);
    const float target = (float) juce::jlimit (1.0, 3.9 * sampleRate, beats * 60.0 / tempo * sampleRate);

    if (smoothedDelay <= 0.0f)
        smoothedDelay = target;

    const float fb = juce::jlimit (0.0f, 0.95f, s.feedback);
    const float mix = juce::jlimit (0.0f, 1.0f, s.delayMix);
    const float c = juce::jlimit (0.02f, 1.0f, 1.0f - std::exp (-twoPi * (1200.0f + 14800.0f * s.delayTone) / (float) sampleRate));

    const int n = buffer.getNumSamples();
    const bool stereo = buffer.getNumChannels() > 1;
    float* left = buffer.getWritePointer (0);
    float* right = stereo ? buffer.getWritePointer (1) : nullptr;
    const float maxDelay = (float) delayLineLeft.getMaximumDelayInSamples();
    const bool pingPong = s.pingPong;
    using Echo = FractionalDelay<DelayInterpolation::linear>;

    // The filters' states and the lines' positions in locals for the block: the lines' and
    // the buffer's stores could otherwise stand for them, which would send them through
    // memory at every sample.
    float delay = smoothedDelay, toneLeft = delayToneLeft, toneRight = delayToneRight;
    Echo::Run lineLeft (delayLineLeft, 0), lineRight (delayLineRight, 0);

    // Once the delay has settled on its target (a step moves it no further), every read of
    // the block is at one tap; when that tap reaches back past a piece, the piece's reads
    // are of samples written before it, and they are read ahead, four at a time.
    const auto glide = [target] (float from) noexcept { return from + (target - from) * 0.0008f; };
    const auto steadyTap = delayLineLeft.tapFor (juce::jmin (delay, maxDelay));
    const bool steady = glide (delay) == delay && steadyTap.whole >= piece;

    const auto run = [&] (auto stereoOn, auto pingPongOn) {
        const auto step = [&] (int i, float readLeft, float readRight) {
            toneLeft += (readLeft - toneLeft) * c;
            toneRight += (readRight - toneRight) * c;

            const float inLeft = left[i];
            const float inRight = decltype (stereoOn)::value ? right[i] : inLeft;

            lineLeft.push (inLeft + fb * (decltype (pingPongOn)::value ? toneRight : toneLeft));
            lineRight.push (inRight + fb * (decltype (pingPongOn)::value ? toneLeft : toneRight));

            left[i] = inLeft + toneLeft * mix;
            if constexpr (decltype (stereoOn)::value)
                right[i] = inRight + toneRight * mix;
        };

        if (steady)
        {
            for (int start = 0; start < n; start += piece)
            {
                const int count = juce::jmin (piece, n - start);
                float readsLeft[piece], readsRight[piece];
                lineLeft.popRun (steadyTap, readsLeft, count);
                lineRight.popRun (steadyTap, readsRight, count);

                for (int i = 0; i < count; ++i)
                    step (start + i, readsLeft[i], readsRight[i]);
            }
            return;
        }

        for (int i = 0; i < n; ++i)
        {
            delay = glide (delay);
            const float d = juce::jmin (delay, maxDelay);

            const auto tap = delayLineLeft.tapFor (d);   // both lines are as long
            const float readLeft = lineLeft.pop (tap);
            const float readRight = lineRight.pop (tap);
            step (i, readLeft, readRight);
        }
    };

    withFlags (stereo, pingPong, run);

    smoothedDelay = delay;
    delayToneLeft = toneLeft;
    delayToneRight = toneRight;
}

void InstrumentFx::processReverb (juce::AudioBuffer<float>& buffer, const Settings& s) noexcept
{
    // The convolution and the scratch buffer are sized for the prepared block: longer host
    // blocks are handled in pieces rather than by growing anything here.
    const int n = buffer.getNumSamples();
    for (int start = 0; start < n; start += blockSize)
        processReverbChunk (buffer, start, juce::jmin (blockSize, n - start), s);
}

void InstrumentFx::processReverbChunk (juce::AudioBuffer<float>& buffer, int start, int count, const Settings& s) noexcept
{
    const int numChannels = buffer.getNumChannels();

    scratch.copyFrom (0, 0, buffer, 0, start, count);
    scratch.copyFrom (1, 0, buffer, numChannels > 1 ? 1 : 0, start, count);

    const int ringLength = preDelayRing.getNumSamples();
    int d = (int) (s.predelay * 0.001f * (float) sampleRate);
    if (d >= 0)
    {
        d = juce::jmin (d, ringLength - 1);

        if (d > 0)
        {
            float* ring[2] = { preDelayRing.getWritePointer (0), preDelayRing.getWritePointer (1) };
            float* wet[2] = { scratch.getWritePointer (0), scratch.getWritePointer (1) };

            // The read position trails the write position by d inside the ring; both step
            // by one and wrap by a compare rather than a division per sample.
            int writePos = preDelayWritePos;
            int readPos = writePos >= d ? writePos - d : writePos - d + ringLength;

            for (int i = 0; i < count; ++i)
            {
                for (int ch = 0; ch < 2; ++ch)
                {
                    const float input = wet[ch][i];
                    wet[ch][i] = ring[ch][readPos];
                    ring[ch][writePos] = input;
                }

                if (++writePos == ringLength)
                    writePos = 0;
                if (++readPos == ringLength)
                    readPos = 0;
            }

            preDelayWritePos = writePos;
        }
    }

    convolution.process (scratch.getWritePointer (0), scratch.getWritePointer (1), count);

    const float mix = juce::jlimit (0.0f, 1.0f, s.reverbMix);
    for (int ch = 0; ch < juce::jmin (2, numChannels); ++ch)
        buffer.addFrom (ch, start, scratch, ch, 0, count, mix);
}
}
