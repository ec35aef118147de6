// Offline analysis on a three-minute stereo stem at 48 kHz: melodic and drum transcription,
// a half-time stretch, a +7 semitone shift (stretch, then resample back) and a full chop of
// six stems. Times are wall-clock milliseconds per run; the counter "x_realtime" is how many
// times faster than the stem plays. The goal for each is under one second.

#include "engine/analysis/TimeStretch.h"
#include "engine/analysis/Transcription.h"
#include "engine/pack/LoopChopper.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <random>

namespace
{
    constexpr double benchRate = 48000.0;
    constexpr double benchSeconds = 180.0;
    constexpr double twoPi = 6.283185307179586;

    // 180 s at 48000 Hz make 8,640,000 samples per channel.
    int benchLength() { return (int) (benchSeconds * benchRate); }

    /** A melody of harmonic tones, one note per beat at 120 BPM. */
    const juce::AudioBuffer<float>& getMelodicStem()
    {
        // The static is filled on the first call and shared by every later one, so the benchmarks
        // reuse one stem. Callers fetch it before their timed loop to keep the synthesis out of
        // the measurement.
        static const auto stem = []
        {
            juce::AudioBuffer<float> b (2, benchLength());
            b.clear();
            const int pitches[] { 60, 62, 64, 67, 69, 67, 64, 62 };
            const int beat = (int) (benchRate / 2);
            float* x = b.getWritePointer (0);

            // Only whole beats are written: 24000 samples each, 360 notes in the three minutes.
            for (int k = 0; (k + 1) * beat <= b.getNumSamples(); ++k)
            {
                // Equal temperament around A4 = 69: pitch 60 gives 440 * 2^(-9/12), about 261.6
                // Hz.
                const double hz = 440.0 * std::pow (2.0, (pitches[k % 8] - 69) / 12.0);
                // The last 1500 samples of each beat, about 31 ms, stay silent and separate one
                // note from the next.
                for (int i = 0; i < beat - 1500; ++i)
                {
                    double v = 0.0;
                    // Four harmonics at strengths 1, 1/2, 1/3 and 1/4 sum to at most 2.08, so the
                    // factor 0.25 keeps the peak below 0.53.
                    for (int h = 1; h <= 4; ++h)
                        v += std::sin (twoPi * hz * h * i / benchRate) / h;
                    x[k * beat + i] = (float) (0.25 * v);
                }
            }

            b.copyFrom (1, 0, b, 0, 0, b.getNumSamples());
            return b;
        }();
        return stem;
    }

    /** Kick and snare on the beats, hats on the eighths. */
    const juce::AudioBuffer<float>& getDrumStem()
    {
        static const auto stem = []
        {
            juce::AudioBuffer<float> b (2, benchLength());
            b.clear();
            // The fixed seed gives the same noise on every run, which keeps timings comparable.
            std::mt19937 rng (5);
            std::uniform_real_distribution<float> white (-1.0f, 1.0f);
            const int eighth = (int) (benchRate / 4);
            float* x = b.getWritePointer (0);

            // A slot is an eighth note of 12000 samples. With k counted from 0, slots 0 and 4 of a
            // bar carry the kick, 2 and 6 the snare, and every slot the hat.
            for (int k = 0; (k + 1) * eighth <= b.getNumSamples(); ++k)
            {
                const int start = k * eighth;
                for (int i = 0; i < eighth; ++i)
                {
                    const double t = i / benchRate;
                    double v = 0.5 * white (rng) * std::exp (-t / 0.01);   // hat
                    if (k % 4 == 0)
                        v += 0.9 * std::cos (twoPi * 55.0 * t) * std::exp (-t / 0.08);   // kick
                    else if (k % 4 == 2)
                        v += (0.6 * white (rng) + 0.4 * std::cos (twoPi * 180.0 * t)) * std::exp (-t / 0.05);   // snare
                    x[start + i] += (float) v;
                }
            }

            b.copyFrom (1, 0, b, 0, 0, b.getNumSamples());
            return b;
        }();
        return stem;
    }

    void setRealTimeCounter (benchmark::State& state)
    {
        // The library multiplies the stem's seconds by the iterations and divides by the elapsed
        // time: a run of 0.5 s shows 360. The benchmarks register with UseRealTime so that this
        // time is wall-clock, not CPU time.
        state.counters["x_realtime"] = benchmark::Counter (benchSeconds, benchmark::Counter::kIsIterationInvariantRate);
    }
}

static void BM_TranscribeMelodicStem (benchmark::State& state)
{
    const auto& stem = getMelodicStem();
    for (auto _ : state)
        benchmark::DoNotOptimize (dvk::analysis::audioToMidi (stem, benchRate, false));
    setRealTimeCounter (state);
}
// Three fixed iterations bound the running time, since one pass covers the whole three-minute
// stem.
BENCHMARK (BM_TranscribeMelodicStem)->Unit (benchmark::kMillisecond)->UseRealTime()->Iterations (3);

static void BM_TranscribeDrumStem (benchmark::State& state)
{
    const auto& stem = getDrumStem();
    for (auto _ : state)
        benchmark::DoNotOptimize (dvk::analysis::audioToMidi (stem, benchRate, true));
    setRealTimeCounter (state);
}
BENCHMARK (BM_TranscribeDrumStem)->Unit (benchmark::kMillisecond)->UseRealTime()->Iterations (3);

static void BM_HalfTimeStretch (benchmark::State& state)
{
    const auto& stem = getMelodicStem();
    for (auto _ : state)
        benchmark::DoNotOptimize (dvk::analysis::timeStretch (stem, 2.0));
    setRealTimeCounter (state);
}
BENCHMARK (BM_HalfTimeStretch)->Unit (benchmark::kMillisecond)->UseRealTime()->Iterations (3);

static void BM_PitchShiftUpSeven (benchmark::State& state)
{
    const auto& stem = getMelodicStem();
    // Seven semitones are a ratio of about 1.498. The stretch makes the stem that much longer at
    // the same pitch; reading it back 1.498 samples per output sample restores the length and
    // raises the pitch.
    const double ratio = std::pow (2.0, 7.0 / 12.0);

    for (auto _ : state)
    {
        const auto stretched = dvk::analysis::timeStretch (stem, ratio);
        juce::AudioBuffer<float> shifted (stem.getNumChannels(), stem.getNumSamples());

        for (int c = 0; c < stem.getNumChannels(); ++c)
        {
            // The interpolator carries past samples from call to call, so each channel needs a
            // fresh one; sharing it would leak the end of one channel into the start of the next.
            juce::LagrangeInterpolator interpolator;
            // The stretched length is the limit on what may be read; with a wrap-around of 0,
            // input needed beyond it counts as silence.
            interpolator.process (ratio, stretched.getReadPointer (c), shifted.getWritePointer (c),
                                  shifted.getNumSamples(), stretched.getNumSamples(), 0);
        }

        benchmark::DoNotOptimize (shifted.getReadPointer (0));
    }
    setRealTimeCounter (state);
}
BENCHMARK (BM_PitchShiftUpSeven)->Unit (benchmark::kMillisecond)->UseRealTime()->Iterations (3);

static void BM_ChopSixStems (benchmark::State& state)
{
    // The array holds full copies, about 69 MB per stereo stem and 415 MB in all. They are made
    // before timing starts, and chop receives a pointer to the first of the six, with the drums in
    // slot 0.
    std::array<juce::AudioBuffer<float>, 6> stems { getDrumStem(), getMelodicStem(), getMelodicStem(),
                                                    getMelodicStem(), getMelodicStem(), getMelodicStem() };
    for (auto _ : state)
        benchmark::DoNotOptimize (dvk::pack::chop (stems.data(), benchRate, { 120, 3, 10, 4, 8 }));
    setRealTimeCounter (state);
}
BENCHMARK (BM_ChopSixStems)->Unit (benchmark::kMillisecond)->UseRealTime()->Iterations (3);
