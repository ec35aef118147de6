// Offline rendering of one stem: three minutes of stereo audio at 48 kHz with every
// insert effect and the EQ switched on. Reports the milliseconds of one render and how
// many times faster than real time it runs (the goal is at least 20x on one core).

#include <benchmark/benchmark.h>

#include "processor/stems/StemRenderer.h"

namespace
{
    constexpr double benchRate = 48000.0;
    constexpr int benchSeconds = 180;

    // The buffer is built on the first call and then shared by both benchmarks. The fixed seed
    // gives them the same noise on every run.
    const juce::AudioBuffer<float>& getThreeMinuteStem()
    {
        static const auto buffer = []
        {
            // The cast applies to the rate alone, before the multiplication: 48000 * 180 =
            // 8,640,000 samples per channel, which fits an int.
            const int n = (int) benchRate * benchSeconds;
            juce::AudioBuffer<float> b (2, n);
            juce::Random random (7);

            // A chord with a little noise, pulsing once per beat at 120 bpm.
            for (int c = 0; c < 2; ++c)
            {
                auto* x = b.getWritePointer (c);
                for (int i = 0; i < n; ++i)
                {
                    const double t = i / benchRate;
                    // Position within the beat, from 0 up to 1: at t = 0.75 s, 1.5 beats leave
                    // 0.5, so the envelope below is exp(-2), about 0.14.
                    const double beat = std::fmod (t * 2.0, 1.0);
                    const double env = std::exp (-4.0 * beat);
                    // Adding c shifts the middle tone by one radian on the right channel, so the
                    // two channels differ. The noise stays outside the envelope and keeps sounding
                    // between beats; the sum stays within about 0.52 of zero.
                    x[i] = (float) (env * (0.25 * std::sin (juce::MathConstants<double>::twoPi * 110.0 * t)
                                           + 0.15 * std::sin (juce::MathConstants<double>::twoPi * 277.2 * t + c)
                                           + 0.1 * std::sin (juce::MathConstants<double>::twoPi * 329.6 * t))
                                    + 0.02 * (random.nextFloat() * 2.0f - 1.0f));
                }
            }
            return b;
        }();
        return buffer;
    }

    dvk::StemRenderSettings everyEffectOn (bool withTimeAndPitch)
    {
        dvk::StemRenderSettings s;
        s.stemIndex = 2;
        s.sampleRate = benchRate;
        s.bpm = 120.0;
        for (int id = 0; id < dvk::fx::numEffects; ++id)
        {
            s.effectOn[(size_t) id] = true;
            s.amount[(size_t) id] = dvk::fx::getDefaultAmount (id);
        }
        s.eq = { { { 90.0f, 3.0f }, { 400.0f, -2.0f }, { 2500.0f, 2.5f }, { 9000.0f, -3.5f } } };
        // This must follow the loop, which would otherwise overwrite it with the default amount.
        s.amount[dvk::fx::filter] = 0.3f;   // the filter really filters
        if (withTimeAndPitch)
        {
            s.halftime = true;
            s.pitch = 3;
        }
        return s;
    }

    void renderStem (benchmark::State& state, bool withTimeAndPitch)
    {
        // Fetched before the timed loop, so building the stem on first use is not measured.
        const auto& source = getThreeMinuteStem();
        const auto settings = everyEffectOn (withTimeAndPitch);

        double totalMs = 0.0;

        for (auto _ : state)
        {
            const auto start = juce::Time::getMillisecondCounterHiRes();
            auto out = dvk::renderStemAudio (source, settings);
            // The clock is read before out is destroyed, so freeing the result does not count in
            // this total.
            totalMs += juce::Time::getMillisecondCounterHiRes() - start;
            benchmark::DoNotOptimize (out.getReadPointer (0));
        }

        const double msPerRender = totalMs / (double) juce::jmax ((benchmark::IterationCount) 1, state.iterations());
        state.counters["ms_per_render"] = msPerRender;
        // A render of 9000 ms gives 180 * 1000 / 9000 = 20x; a time of zero reports 0 instead of
        // dividing by it.
        state.counters["x_realtime"] = msPerRender > 0.0 ? benchSeconds * 1000.0 / msPerRender : 0.0;
    }
}

static void BM_StemRenderEveryEffect (benchmark::State& state)            { renderStem (state, false); }
static void BM_StemRenderEveryEffectHalfTimePitch (benchmark::State& state) { renderStem (state, true); }

// Wall-clock time is reported, so it also covers time the calling thread spends waiting.
BENCHMARK (BM_StemRenderEveryEffect)->Unit (benchmark::kMillisecond)->Iterations (3)->UseRealTime();
BENCHMARK (BM_StemRenderEveryEffectHalfTimePitch)->Unit (benchmark::kMillisecond)->Iterations (3)->UseRealTime();
