// Reading the user's own genre list: custom_grooves.txt parsed, then every genre listed.

#include "model/options/CustomGrooves.h"
#include "model/options/Options.h"

#include <benchmark/benchmark.h>

namespace
{
    juce::String makeGroovesFile (int lines)
    {
        juce::StringArray names;
        for (int i = 0; i < lines; ++i)
            names.add ((i % 10 == 9 ? "GROOVE " : "Groove ") + juce::String (i % 10 == 9 ? i - 9 : i));   // a case repeat in ten
        return names.joinIntoString ("\r\n");
    }
}

static void BM_CustomGroovesParse (benchmark::State& state)
{
    const auto text = makeGroovesFile ((int) state.range (0));

    for (auto _ : state)
        benchmark::DoNotOptimize (dvk::options::CustomGrooveStore::parse (text));

    state.SetComplexityN (state.range (0));
}
BENCHMARK (BM_CustomGroovesParse)->RangeMultiplier (10)->Range (1000, 100000)->Unit (benchmark::kMillisecond)->Complexity();

static void BM_AllGenresWithCustomGrooves (benchmark::State& state)
{
    // The program-wide store holds the names once filled; add them through it.
    auto& store = dvk::options::getCustomGrooves();
    for (int i = store.size(); i < (int) state.range (0); ++i)
        store.add ("Bench Groove " + juce::String (i));

    for (auto _ : state)
        benchmark::DoNotOptimize (dvk::options::getAllGenres());

    state.SetComplexityN (state.range (0));
}
BENCHMARK (BM_AllGenresWithCustomGrooves)->RangeMultiplier (10)->Range (1000, 100000)->Unit (benchmark::kMillisecond)->Complexity();
