// A ten-minute take (the mix and six stereo stems at 48 kHz: 1.6 GB of float audio)
// installed the way a generation installs it, then:
//
// - BM_SaveTakeLockHold, BM_ExportInstrumentalLockHold: the longest stretch during which
//   the audio thread's try of stemsLock would have failed while saveTake(true) or
//   exportInstrumentalFile() runs ("longest_lock_ms"; the goal is below 1 ms), measured
//   by a thread that tries the lock the way the audio callback does, without pause.
// - BM_TakeInstallMemory: resident memory over the program's own baseline once the take
//   is installed and saved, as a multiple of the take's float audio ("rss_ratio"; the
//   goal without effects is at most 1.3), with no effect on (0) and with three effects
//   on every stem (1); "replaced_ratio" is the same once a second take of the same size
//   has replaced the first (what the first held went back to the system).

#include <benchmark/benchmark.h>

#include "processor/DravikAudioProcessor.h"

#include <juce_events/juce_events.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <thread>
#include <unistd.h>

namespace
{
    constexpr double takeRate = 48000.0;
    constexpr int takeMinutes = 10;
    constexpr int takeSamples = (int) takeRate * 60 * takeMinutes;
    constexpr double floatAudioBytes = 7.0 * 2.0 * takeSamples * sizeof (float);

    double residentBytes()
    {
        long pages = 0, resident = 0;
        if (auto* f = std::fopen ("/proc/self/statm", "r"))
        {
            if (std::fscanf (f, "%ld %ld", &pages, &resident) != 2)
                resident = 0;
            std::fclose (f);
        }
        return (double) resident * (double) ::sysconf (_SC_PAGESIZE);
    }

    juce::AudioBuffer<float> makeTone (int length, double frequency)
    {
        juce::AudioBuffer<float> b (2, length);
        for (int c = 0; c < 2; ++c)
        {
            auto* x = b.getWritePointer (c);
            const double w = juce::MathConstants<double>::twoPi * frequency / takeRate;
            for (int i = 0; i < length; ++i)
                x[i] = (float) (0.25 * std::sin (w * i + c));
        }
        return b;
    }

    /** The processor in a private home with a ten-minute take installed and saved. */
    struct TakeRig
    {
        TakeRig()
        {
            home = juce::File::getSpecialLocation (juce::File::tempDirectory)
                       .getNonexistentChildFile ("zolva-take-bench", "", false);
            home.createDirectory();
            ::setenv ("HOME", home.getFullPathName().toRawUTF8(), 1);
            ::setenv ("XDG_CONFIG_HOME", home.getChildFile (".config").getFullPathName().toRawUTF8(), 1);

            processor = std::make_unique<DravikAudioProcessor>();
            processor->prepareToPlay (takeRate, 512);
            baseline = residentBytes();
        }

        ~TakeRig()
        {
            processor->takeJobs.waitUntilIdle (600000);
            processor.reset();
            home.deleteRecursively();
        }

        void install()
        {
            auto& p = *processor;
            {
                auto mix = makeTone (takeSamples, 110.0);
                p.handleInstrumentalReady (mix, {});
            }
            {
                std::array<juce::AudioBuffer<float>, DravikAudioProcessor::numStems> stems;
                for (int s = 0; s < DravikAudioProcessor::numStems; ++s)
                    stems[(size_t) s] = makeTone (takeSamples, 55.0 * (s + 2));
                p.handleGenerationComplete (stems);
            }
            waitUntilSettled();
        }

        void waitUntilSettled()
        {
            processor->waitForStemRenders (600000);
            processor->takeJobs.waitUntilIdle (600000);
        }

        const juce::ScopedJuceInitialiser_GUI juceInit;
        juce::File home;
        std::unique_ptr<DravikAudioProcessor> processor;
        double baseline = 0.0;
    };

    /** Tries the lock without pause, as the audio callback does once per block, and keeps
        the longest time during which every try failed. */
    class LockProbe
    {
    public:
        explicit LockProbe (juce::SpinLock& l) : lock (l), thread ([this] { run(); }) {}

        ~LockProbe()
        {
            stop.store (true);
            thread.join();
        }

        double getLongestMs() const { return longest.load() * 1000.0; }

    private:
        void run()
        {
            using clock = std::chrono::steady_clock;
            auto lastFree = clock::now();
            while (! stop.load())
            {
                const auto now = clock::now();
                if (lock.tryEnter())
                {
                    lock.exit();
                    lastFree = now;
                }
                else
                {
                    const double held = std::chrono::duration<double> (now - lastFree).count();
                    if (held > longest.load())
                        longest.store (held);
                }
            }
        }

        juce::SpinLock& lock;
        std::atomic<bool> stop { false };
        std::atomic<double> longest { 0.0 };
        std::thread thread;
    };

    template <typename Operation>
    void measureLockHold (benchmark::State& state, Operation&& operation)
    {
        TakeRig rig;
        rig.install();

        double longestMs = 0.0;
        for (auto _ : state)
        {
            const auto start = std::chrono::steady_clock::now();
            double held = 0.0;
            {
                LockProbe probe (rig.processor->stemsLock);
                operation (*rig.processor);
                held = probe.getLongestMs();
            }
            state.SetIterationTime (std::chrono::duration<double> (std::chrono::steady_clock::now() - start).count());
            longestMs = juce::jmax (longestMs, held);
            rig.waitUntilSettled();
        }
        state.counters["longest_lock_ms"] = longestMs;
    }
}

static void BM_SaveTakeLockHold (benchmark::State& state)
{
    measureLockHold (state, [] (DravikAudioProcessor& p) { p.saveTake (true); });
}

static void BM_ExportInstrumentalLockHold (benchmark::State& state)
{
    measureLockHold (state, [] (DravikAudioProcessor& p) { p.exportInstrumentalFile().deleteFile(); });
}

static void BM_TakeInstallMemory (benchmark::State& state)
{
    const bool effects = state.range (0) != 0;
    for (auto _ : state)
    {
        TakeRig rig;
        rig.install();

        if (effects)
        {
            for (int s = 0; s < DravikAudioProcessor::numStems; ++s)
                for (int id : { dvk::fx::compression, dvk::fx::filter, dvk::fx::eq })
                    rig.processor->setStemFxOn (s, id, true);
            rig.waitUntilSettled();
        }

        const double over = residentBytes() - rig.baseline;
        state.counters["rss_over_baseline_mb"] = over / (1024.0 * 1024.0);
        state.counters["float_audio_mb"] = floatAudioBytes / (1024.0 * 1024.0);
        state.counters["rss_ratio"] = over / floatAudioBytes;

        rig.install();
        state.counters["replaced_ratio"] = (residentBytes() - rig.baseline) / floatAudioBytes;
    }
}

BENCHMARK (BM_SaveTakeLockHold)->Iterations (2)->UseManualTime()->Unit (benchmark::kMillisecond);
BENCHMARK (BM_ExportInstrumentalLockHold)->Iterations (2)->UseManualTime()->Unit (benchmark::kMillisecond);
BENCHMARK (BM_TakeInstallMemory)->Arg (0)->Arg (1)->Iterations (1)->Unit (benchmark::kMillisecond);
