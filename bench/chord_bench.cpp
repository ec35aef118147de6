// Cost of Chord DNA playback on the audio thread: the player voicing a study on the preview
// synth, followed by the space effect, per 512-sample block at 48 kHz. The counter
// "realtime_fraction" is the share of the block's real-time budget (10.67 ms) one core spends;
// the goal is below 0.02.

#include "engine/chord/ChordPlayer.h"
#include "engine/chord/PreviewSynth.h"
#include "engine/chord/SpaceFx.h"
#include "model/dna/Study.h"

#include <benchmark/benchmark.h>

#include <chrono>

namespace
{
    dvk::dna::Study makeBenchStudy()
    {
        dvk::dna::Study s;
        s.id = "bench";
        s.title = "Bench";
        s.key = "A minor";
        s.bpm = 120;
        s.timeSignatureNumerator = 4;
        s.timeSignatureDenominator = 4;
        s.bars = 4;
        s.status = dvk::dna::Study::verified;

        const char* symbols[] = { "Am9", "Fmaj7", "C6/9", "G13", "Dm11", "E7b9", "Am7", "Bbmaj7#11" };
        for (int i = 0; i < 8; ++i)
        {
            dvk::dna::ChordEvent e;
            e.symbol = symbols[i];
            e.startBeats = i * 2.0;
            e.lengthBeats = 2.0;
            s.chords.push_back (e);
        }
        return s;
    }

    void chordPlayerWithSpace (benchmark::State& state)
    {
        constexpr double rate = 48000.0;
        constexpr int blockSize = 512;

        dvk::dna::PlayerSettings voicing;
        voicing.spread = 0.5f;
        voicing.humanize = 0.4f;

        dvk::dna::ChordPlayer player;
        dvk::PreviewSynth synth;
        dvk::dna::SpaceFx space;

        player.prepare (rate, blockSize);
        synth.prepare (rate);
        space.prepare (rate);
        synth.tone = (int) state.range (0);
        space.setLevel (3);
        space.setTempo (120.0);

        player.setSchedule (dvk::dna::ChordPlayer::buildSchedule (makeBenchStudy(), voicing));
        player.bpm = 120.0;
        player.metronome = true;
        player.play();

        juce::AudioBuffer<float> bus (2, blockSize);

        // Fill the voices first: a few seconds of playing.
        juce::ScopedNoDenormals warmUp;
        for (int i = 0; i < 400; ++i)
        {
            bus.clear();
            player.renderBlock (bus, synth, 0.0, -1.0, false, nullptr);
            space.process (bus);
        }

        // The audio callback runs with denormals off, as the render path sets it up.
        juce::ScopedNoDenormals noDenormals;
        const auto started = std::chrono::steady_clock::now();

        for (auto _ : state)
        {
            bus.clear();
            player.renderBlock (bus, synth, 0.0, -1.0, false, nullptr);
            space.process (bus);
            benchmark::DoNotOptimize (bus.getReadPointer (0)[0]);
        }

        const double elapsed = std::chrono::duration<double> (std::chrono::steady_clock::now() - started).count();
        const double blockSeconds = blockSize / rate;
        state.counters["realtime_fraction"] = elapsed / ((double) state.iterations() * blockSeconds);
        state.counters["voices"] = synth.getActiveVoices();
    }
}

BENCHMARK (chordPlayerWithSpace)->DenseRange (0, 3)->Unit (benchmark::kMicrosecond);

// The space effect alone at each level on a stereo bus of noise, per 512-sample block at 48 kHz.
static void BM_SpaceFxAlone (benchmark::State& state)
{
    constexpr double rate = 48000.0;
    constexpr int blockSize = 512;

    dvk::dna::SpaceFx space;
    space.setLevel ((int) state.range (0));
    space.setTempo (120.0);
    space.prepare (rate);

    juce::AudioBuffer<float> noise (2, blockSize), bus (2, blockSize);
    juce::Random random (3);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < blockSize; ++i)
            noise.setSample (c, i, 0.2f * (random.nextFloat() * 2.0f - 1.0f));

    const juce::ScopedNoDenormals noDenormals;
    for (auto _ : state)
    {
        bus.makeCopyOf (noise, true);
        space.process (bus);
        benchmark::DoNotOptimize (bus.getReadPointer (0)[0]);
    }
}
BENCHMARK (BM_SpaceFxAlone)->DenseRange (1, 3)->Unit (benchmark::kMicrosecond);
