// The instrument path under full load: two sampler layers with sixteen voices each through
// the whole effect chain at 48 kHz in 512-sample blocks, and the load of a long preset.
//
// "budget_share" is the wall time spent per second of audio: the fraction of one core's
// real-time budget the work takes (the goal is below 0.05).

#include "engine/instrument/Arpeggiator.h"
#include "engine/instrument/InstrumentFx.h"
#include "engine/instrument/SamplerLayer.h"

#include <benchmark/benchmark.h>
#include <juce_audio_formats/juce_audio_formats.h>

#include <cmath>
#include <memory>

namespace
{
    constexpr double benchRate = 48000.0;
    constexpr int benchBlock = 512;

    /** A stereo file of a harmonic tone written once into a temporary folder. */
    juce::File writeToneFile (const juce::String& name, double seconds, double rate)
    {
        auto file = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("zolva-bench").getChildFile (name);
        if (file.existsAsFile())
            return file;

        file.getParentDirectory().createDirectory();
        const int n = (int) (seconds * rate);
        juce::AudioBuffer<float> audio (2, n);
        for (int i = 0; i < n; ++i)
        {
            const double t = (double) i / rate;
            const float v = (float) (0.3 * std::sin (2.0 * juce::MathConstants<double>::pi * 261.63 * t)
                                     + 0.1 * std::sin (2.0 * juce::MathConstants<double>::pi * 523.25 * t));
            audio.setSample (0, i, v);
            audio.setSample (1, i, v * 0.9f);
        }

        juce::WavAudioFormat wav;
        auto stream = file.createOutputStream();
        std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (stream.get(), rate, 2, 24, {}, 0));
        if (writer != nullptr)
        {
            stream.release();
            writer->writeFromAudioSampleBuffer (audio, 0, n);
        }
        return file;
    }

    dvk::InstrumentLibrary::Preset makePreset (const juce::File& file)
    {
        dvk::InstrumentLibrary::Preset p;
        p.category = "Keys";
        p.name = file.getFileNameWithoutExtension();
        p.file = file;
        p.rootNote = 60;
        return p;
    }
}

static void BM_TwoLayersSixteenVoicesFullChain (benchmark::State& state)
{
    const auto preset = makePreset (writeToneFile ("tone-20s.wav", 20.0, benchRate));

    dvk::SamplerLayer layers[2];
    for (auto& layer : layers)
    {
        layer.prepare (benchRate, benchBlock);
        auto s = layer.getSettings();
        s.release = 1.0f;
        s.glide = 0.08f;
        layer.setSettings (s);
        layer.loadPreset (preset);
    }

    dvk::InstrumentFx fx;
    auto fxSettings = fx.getSettings();
    fxSettings.analogOn = true;
    fxSettings.delayOn = true;
    fxSettings.reverbOn = true;
    fxSettings.room = 2;
    fxSettings.size = 0.5f;
    fx.setSettings (fxSettings);
    fx.prepare (benchRate, benchBlock);
    fx.setHostBpm (120.0);

    dvk::Arpeggiator arp;
    arp.prepare (benchRate);

    juce::MidiBuffer chord, empty;
    for (int note = 48; note < 64; ++note)
        chord.addEvent (juce::MidiMessage::noteOn (1, note, (juce::uint8) 100), 0);

    juce::AudioBuffer<float> bus (2, benchBlock);
    for (auto& layer : layers)
        layer.renderNextBlock (bus, chord);

    long long blocks = 0;
    for (auto _ : state)
    {
        bus.clear();
        arp.process (empty, benchBlock, 120.0);
        layers[0].renderNextBlock (bus, empty);
        layers[1].renderNextBlock (bus, empty);
        fx.process (bus);
        benchmark::DoNotOptimize (bus.getReadPointer (0));
        ++blocks;

        // Keep every voice sounding: restart the chord before the 20 s sample runs out.
        if (blocks % 1500 == 0)
        {
            state.PauseTiming();
            for (auto& layer : layers)
                layer.renderNextBlock (bus, chord);
            state.ResumeTiming();
        }
    }

    state.counters["voices"] = layers[0].getNumActiveVoices() + layers[1].getNumActiveVoices();
    state.counters["budget_share"] = benchmark::Counter ((double) blocks * benchBlock / benchRate,
                                                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK (BM_TwoLayersSixteenVoicesFullChain)->Unit (benchmark::kMicrosecond)->MinTime (2.0);

static void BM_LoadThirtySecondStereoPreset (benchmark::State& state)
{
    // Written at 44.1 kHz and loaded into a 48 kHz layer: decoding and conversion both count.
    const auto preset = makePreset (writeToneFile ("tone-30s-44k.wav", 30.0, 44100.0));
    dvk::SamplerLayer layer;
    layer.prepare (benchRate, benchBlock);

    for (auto _ : state)
        benchmark::DoNotOptimize (layer.loadPreset (preset));
}
BENCHMARK (BM_LoadThirtySecondStereoPreset)->Unit (benchmark::kMillisecond)->Iterations (5);

static void BM_BuildHallImpulseResponse (benchmark::State& state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize (dvk::InstrumentFx::makeReverbImpulse (2, 0.78f, benchRate).getNumSamples());
}
BENCHMARK (BM_BuildHallImpulseResponse)->Unit (benchmark::kMillisecond);
