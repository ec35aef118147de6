// The window's cost on the message thread: the plug-in window at 1280 x 800, off screen,
// left on each page as a user leaves it, over 300 ticks of its 33 ms poll. Each timed
// iteration is one tick: the poll itself plus painting everything it asked to repaint, as
// the window would on its next frame. The audio between ticks runs untimed, as a host's
// audio thread would run it.
//
// Reported per tick: the mean time (the benchmark's own time column, manual time),
// "area_px" the mean number of pixels repainted, and "backdrop_renders" the backdrop
// images rendered anew over the whole run. Goal for the pages where nothing moves: under
// 0.3 ms a tick and no backdrop rendered.

#include <benchmark/benchmark.h>

#include "support/EditorRig.h"

#include <juce_events/juce_events.h>

#include <chrono>

namespace
{
    using dvk::test::EditorRig;

    void windowTicks (benchmark::State& state, EditorRig::Scene scene)
    {
        const juce::ScopedJuceInitialiser_GUI juce;
        auto rig = std::make_unique<EditorRig> (scene);

        juce::int64 area = 0;
        int renders = 0, ticks = 0;

        for (auto _ : state)
        {
            if (rig->playsSomething())
                rig->runAudio();

            const auto start = std::chrono::steady_clock::now();
            const auto tick = rig->tick();
            const auto elapsed = std::chrono::steady_clock::now() - start;

            state.SetIterationTime (std::chrono::duration<double> (elapsed).count());
            area += tick.area;
            renders += tick.backdropRenders;
            ++ticks;
        }

        state.counters["area_px"] = ticks > 0 ? (double) area / ticks : 0.0;
        state.counters["backdrop_renders"] = renders;
        rig.reset();
    }

    void registerScene (const char* name, EditorRig::Scene scene)
    {
        benchmark::RegisterBenchmark (name, [scene] (benchmark::State& s) { windowTicks (s, scene); })
            ->Iterations (300)
            ->UseManualTime()
            ->Unit (benchmark::kMillisecond);
    }

    const int registered = []
    {
        registerScene ("WindowTick/SignInPanel", EditorRig::Scene::signIn);
        registerScene ("WindowTick/Build", EditorRig::Scene::build);
        registerScene ("WindowTick/OutputStopped", EditorRig::Scene::outputStopped);
        registerScene ("WindowTick/OutputPlaying", EditorRig::Scene::outputPlaying);
        registerScene ("WindowTick/SamplesWithPack", EditorRig::Scene::samplesWithPack);
        registerScene ("WindowTick/InstrumentsHeldNote", EditorRig::Scene::instrumentsHeldNote);
        registerScene ("WindowTick/ChordDnaPlaying", EditorRig::Scene::chordDnaPlaying);
        return 0;
    }();
}
