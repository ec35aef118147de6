// Parsing and voicing the whole chord-quality table on every root.

#include "model/theory/Chords.h"
#include "model/theory/Notes.h"
#include "model/theory/Voicing.h"

#include <benchmark/benchmark.h>

namespace
{
    // Builds one symbol per root and quality row, 12 times the table's size. The flag passed with
    // the root is true for the odd pitch classes 1, 3, 5, 7, 9 and 11.
    std::vector<juce::String> makeEverySymbol()
    {
        std::vector<juce::String> symbols;

        for (int root = 0; root < 12; ++root)
            for (const auto& row : dvk::theory::getChordQualities())
                symbols.push_back (dvk::theory::getPitchClassName (root, root % 2 == 1) + row.suffix);

        return symbols;
    }

    void reportPerChord (benchmark::State& state, size_t chordsPerIteration)
    {
        const auto chords = (double) chordsPerIteration;
        state.SetItemsProcessed ((int64_t) state.iterations() * (int64_t) chordsPerIteration);
        // The rate flag multiplies the chords by the iterations and divides by the time; the
        // invert flag turns that into seconds per chord. At 600 chords in 1.2 ms per iteration it
        // shows 2 microseconds.
        state.counters["time_per_chord"] = benchmark::Counter (chords, benchmark::Counter::kIsIterationInvariantRate
                                                                          | benchmark::Counter::kInvert);
    }
}

static void BM_TheoryParseEveryChord (benchmark::State& state)
{
    // Built before the timed loop, so that string building stays out of the result.
    const auto symbols = makeEverySymbol();

    for (auto _ : state)
        for (const auto& s : symbols)
            benchmark::DoNotOptimize (dvk::theory::parseChord (s));

    reportPerChord (state, symbols.size());
}
BENCHMARK (BM_TheoryParseEveryChord);

static void BM_TheoryParseAndVoiceEveryChord (benchmark::State& state)
{
    const auto symbols = makeEverySymbol();
    // The loop does not store its result here, so each chord is voiced with this same vector as
    // the previous notes rather than with the last chord's voicing.
    std::vector<int> previous { 60, 64, 67 };

    for (auto _ : state)
    {
        for (const auto& s : symbols)
        {
            const auto chord = dvk::theory::parseChord (s);
            auto notes = dvk::theory::voiceChord (chord, 60, 1, 0.5f, &previous);
            benchmark::DoNotOptimize (notes.data());
        }
    }

    reportPerChord (state, symbols.size());
}
BENCHMARK (BM_TheoryParseAndVoiceEveryChord);
