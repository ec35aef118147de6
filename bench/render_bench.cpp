// The whole audio callback under full load at 48 kHz in 512-sample blocks: a take of six
// stems with insert effects rendered, both sampler layers holding sixteen keys each
// through the analog stage, delay and reverb, the Chord DNA player looping a study, and
// one chord audition sounding all the time.
//
// "mean_share" is the average time of a block over the block's real-time budget
// (512 / 48000 s), i.e. the fraction of one core the callback takes (the goal is below
// 0.02); "cpu_mean_share" is the same from the thread's own processor clock, which leaves
// out the time other programs held the core (the figure to compare on a busy machine);
// "worst_share" is the same for the slowest of the 10 000 timed blocks and
// "p99_share" for the block that 99 % of them do not exceed; "cpu_worst_share" and
// "cpu_p99_share" are those two by the thread's own clock, so a block in which another
// program held the core does not count as slow.
//
// With ZOLVA_RENDER_TOP=N in the environment each benchmark lists its N slowest blocks by
// the thread's clock with what happened in or just before them (the chord struck, a room
// handed over, a preview or an audition started, the arpeggiator's and the Chord DNA
// player's events, the block's place in the reverb's 512- and 8192-sample partitions),
// which tells the work that makes a slow block from a preempted one.
//
// Run it on two cores (`taskset -c 5,6 zolva_bench ...`): the audio callback then keeps the
// first and the window's thread of BM_RenderEveryUserPath the second, as in a host, whose
// message thread does not run on the audio thread's core. On one core the two share it, and
// the time a room change takes to build on the window's side shows in the wall-clock figures
// of the block it interrupts.

#include <benchmark/benchmark.h>

#include "processor/DravikAudioProcessor.h"
#include "model/dna/Study.h"

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_events/juce_events.h>

#include <pthread.h>
#include <sched.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <memory>
#include <utility>
#include <thread>
#include <vector>

namespace
{
    constexpr double benchRate = 48000.0;
    constexpr int benchBlock = 512;
    constexpr int timedBlocks = 10000;
    constexpr int takeSeconds = 20;
    constexpr int toneSeconds = 30;

    /** HOME and XDG_* pointed at a fresh temporary folder for the object's life; the old
        values come back and the folder is deleted afterwards. */
    class ScopedBenchHome
    {
    public:
        ScopedBenchHome()
        {
            home = juce::File::getSpecialLocation (juce::File::tempDirectory)
                       .getNonexistentChildFile ("zolva-render-bench", "", false);
            home.createDirectory();
            const auto runtime = home.getChildFile ("run");
            runtime.createDirectory();

            const std::pair<const char*, juce::File> values[] = {
                { "HOME", home },
                { "XDG_CONFIG_HOME", home.getChildFile (".config") },
                { "XDG_CACHE_HOME", home.getChildFile (".cache") },
                { "XDG_DATA_HOME", home.getChildFile (".local/share") },
                { "XDG_RUNTIME_DIR", runtime },
            };

            for (const auto& [name, folder] : values)
            {
                const auto* old = std::getenv (name);
                saved.push_back ({ name, old != nullptr, old != nullptr ? juce::String::fromUTF8 (old) : juce::String() });
                ::setenv (name, folder.getFullPathName().toRawUTF8(), 1);
            }
        }

        ~ScopedBenchHome()
        {
            for (const auto& v : saved)
            {
                if (v.wasSet)
                    ::setenv (v.name, v.value.toRawUTF8(), 1);
                else
                    ::unsetenv (v.name);
            }
            home.deleteRecursively();
        }

        juce::File getFolder() const { return home; }

    private:
        struct Saved
        {
            const char* name;
            bool wasSet;
            juce::String value;
        };

        juce::File home;
        std::vector<Saved> saved;
    };

    /** The cores this process may run on, lowest first. */
    std::vector<int> allowedCores()
    {
        std::vector<int> cores;
        cpu_set_t set;
        CPU_ZERO (&set);
        if (::sched_getaffinity (0, sizeof (set), &set) == 0)
            for (int c = 0; c < CPU_SETSIZE; ++c)
                if (CPU_ISSET (c, &set))
                    cores.push_back (c);
        return cores;
    }

    /** Keeps the calling thread on one core. */
    void keepThreadOn (int core)
    {
        cpu_set_t set;
        CPU_ZERO (&set);
        CPU_SET (core, &set);
        ::pthread_setaffinity_np (::pthread_self(), sizeof (set), &set);
    }

    /** With two or more cores allowed, the calling thread (the audio callback) keeps the
        first and the returned core is the one for the window's thread; with one, -1. */
    int placeAudioThread (const std::vector<int>& cores)
    {
        if (cores.size() < 2)
            return -1;
        keepThreadOn (cores[0]);
        return cores[1];
    }

    /** Lets the calling thread run on every core the process was allowed again. */
    void releaseThread (const std::vector<int>& cores)
    {
        cpu_set_t set;
        CPU_ZERO (&set);
        for (const int c : cores)
            CPU_SET (c, &set);
        ::pthread_setaffinity_np (::pthread_self(), sizeof (set), &set);
    }

    /** A stereo stem: a pulsing tone per stem with a little noise. */
    juce::AudioBuffer<float> makeStemAudio (int stem, int length)
    {
        juce::AudioBuffer<float> b (2, length);
        juce::Random random (stem + 1);
        const double frequency = 55.0 * (stem + 1);
        for (int c = 0; c < 2; ++c)
        {
            auto* x = b.getWritePointer (c);
            for (int i = 0; i < length; ++i)
            {
                const double t = i / benchRate;
                const double envelope = std::exp (-3.0 * std::fmod (t * 2.0, 1.0));
                x[i] = (float) (0.2 * envelope * std::sin (juce::MathConstants<double>::twoPi * frequency * t + c)
                                + 0.01 * (random.nextFloat() * 2.0f - 1.0f));
            }
        }
        return b;
    }

    /** A long harmonic stereo tone as the layers' preset sample (root note 60). */
    dvk::InstrumentLibrary::Preset writeTonePreset (const juce::File& folder)
    {
        folder.createDirectory();
        const auto file = folder.getChildFile ("Tone.wav");
        const int n = (int) benchRate * toneSeconds;
        juce::AudioBuffer<float> audio (2, n);
        for (int i = 0; i < n; ++i)
        {
            const double t = i / benchRate;
            const auto v = (float) (0.3 * std::sin (juce::MathConstants<double>::twoPi * 261.63 * t)
                                    + 0.1 * std::sin (juce::MathConstants<double>::twoPi * 523.25 * t));
            audio.setSample (0, i, v);
            audio.setSample (1, i, v * 0.9f);
        }

        juce::WavAudioFormat wav;
        auto stream = file.createOutputStream();
        std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (stream.get(), benchRate, 2, 24, {}, 0));
        if (writer != nullptr)
        {
            stream.release();
            writer->writeFromAudioSampleBuffer (audio, 0, n);
        }

        dvk::InstrumentLibrary::Preset preset;
        preset.name = "Tone";
        preset.displayName = "Tone";
        preset.category = "Keys";
        preset.rootNote = 60;
        preset.file = file;
        return preset;
    }

    /** Installs the take the way the generation handlers do, under stemsLock. */
    void installStems (DravikAudioProcessor& p)
    {
        const int length = (int) benchRate * takeSeconds;
        std::vector<juce::AudioBuffer<float>> audio;
        for (int s = 0; s < DravikAudioProcessor::numStems; ++s)
            audio.push_back (makeStemAudio (s, length));

        const juce::SpinLock::ScopedLockType sl (p.stemsLock);
        for (int s = 0; s < DravikAudioProcessor::numStems; ++s)
        {
            p.stems[(size_t) s].source = audio[(size_t) s];
            p.stems[(size_t) s].playback = audio[(size_t) s];
            p.stems[(size_t) s].hasContent.store (true);
        }
        p.stemsReady.store (true);
        p.takeLength.store (length);
        p.playPosition.store (0);
        p.hasTake.store (true);
    }

    /** Every stem gets a compressor, an EQ and one more effect of its own, each re-rendering it
        on the pool. Returns once the renders are done (false if they are not within a minute),
        so that the timed blocks play the rendered stems and no render runs beside them. */
    bool renderStemEffects (DravikAudioProcessor& p)
    {
        const int own[DravikAudioProcessor::numStems] = {
            dvk::fx::reverb, dvk::fx::delay, dvk::fx::chorus, dvk::fx::phaser, dvk::fx::filter, dvk::fx::vinyl
        };
        for (int s = 0; s < DravikAudioProcessor::numStems; ++s)
        {
            p.setStemFxOn (s, dvk::fx::compression, true);
            p.setStemFxOn (s, dvk::fx::eq, true);
            p.setStemFxOn (s, own[s], true);
        }
        p.stems[1].pan.store (-0.5f);
        p.stems[4].pan.store (0.6f);
        p.stems[3].gain.store (0.8f);
        return p.waitForStemRenders (60000);
    }

    /** The first playable study of the built-in catalogue, made current and playing. */
    bool startStudy (DravikAudioProcessor& p)
    {
        p.catalogue.load();
        for (const auto& study : p.catalogue.studies)
        {
            if (! dvk::dna::isPlayable (study))
                continue;

            p.selectStudy (study.id);
            if (! p.chordPlayer.hasSchedule())
                continue;

            p.startChordPlayback();
            return p.chordPlayer.playing.load();
        }
        return false;
    }

    void addChord (juce::MidiBuffer& midi, bool on)
    {
        for (int k = 0; k < dvk::SamplerLayer::numVoices; ++k)
        {
            const int note = 48 + k;
            midi.addEvent (on ? juce::MidiMessage::noteOn (1, note, (juce::uint8) 100)
                              : juce::MidiMessage::noteOff (1, note),
                           on ? 1 : 0);
        }
    }

    /** The chord struck anew every `every` blocks, before a voice ends with its sample. */
    bool restrikeWhenDue (juce::MidiBuffer& midi, int k, int every)
    {
        if (k == 0 || k % every != 0)
            return false;

        addChord (midi, false);
        addChord (midi, true);
        return true;
    }

    /** Untimed blocks before the timed ones: the chord goes down in the first and every
        buffer is touched once. With pauseAfter >= 0 the thread rests 300 ms after that
        block, so that work the first blocks started elsewhere can finish. */
    constexpr int warmUpBlocks = 200;

    void warmUp (DravikAudioProcessor& p, juce::AudioBuffer<float>& block, juce::MidiBuffer& midi, int pauseAfter = -1)
    {
        for (int k = 0; k < warmUpBlocks; ++k)
        {
            midi.clear();
            if (k == 0)
                addChord (midi, true);
            block.clear();
            p.processBlock (block, midi);
            if (k == pauseAfter)
                juce::Thread::sleep (300);
        }
    }

    /** The calling thread's processor time in seconds: unlike the wall clock it does not
        count the time the thread waits while others run, so it stays comparable between
        runs on a loaded machine. */
    double threadSeconds() noexcept
    {
        timespec t {};
        ::clock_gettime (CLOCK_THREAD_CPUTIME_ID, &t);
        return (double) t.tv_sec + 1.0e-9 * (double) t.tv_nsec;
    }

    /** Yields until an eighth of a block's budget has passed since its start: the rhythm of
        the timed blocks, a host's callbacks coming eight times faster than real time. */
    void waitForNextBlock (std::chrono::steady_clock::time_point start, double budget)
    {
        const auto due = start + std::chrono::microseconds ((long long) (1.0e6 * budget / 8.0));
        while (std::chrono::steady_clock::now() < due)
            std::this_thread::yield();
    }

    struct BlockTime
    {
        double wall = 0.0, thread = 0.0;
    };

    /** One block through the callback, timed by the wall clock and the thread's own clock. */
    BlockTime timeBlock (DravikAudioProcessor& p, juce::AudioBuffer<float>& block, juce::MidiBuffer& midi)
    {
        const double threadStart = threadSeconds();
        const auto start = std::chrono::steady_clock::now();
        p.processBlock (block, midi);
        const auto end = std::chrono::steady_clock::now();
        const double threadEnd = threadSeconds();
        benchmark::DoNotOptimize (block.getReadPointer (0));
        return { std::chrono::duration<double> (end - start).count(), threadEnd - threadStart };
    }

    /** What happened in a block or since the one before it. */
    struct BlockEvents
    {
        bool restrike = false;   // the chord was struck again in the block's MIDI
        int rooms = 0;           // new rooms handed to the reverb since the last block
        int previews = 0;        // previews started since the last block
        int auditions = 0;       // chord auditions started since the last block
        int arpEvents = 0;       // the arpeggiator's output in the block's last piece
        int chordEvents = 0;     // the Chord DNA player's events for its sampler voice
        int layerVoices = 0;     // voices sounding in the two layers and the chord voice
        bool previewPlaying = false;
        juce::int64 firstSample = 0;   // samples rendered since prepareToPlay before the block
    };

    /** The window-side events that land between blocks, counted by whoever causes them. */
    struct EventCounters
    {
        std::atomic<int> rooms { 0 }, previews { 0 }, auditions { 0 };
    };

    /** Tags each block with the events of EventCounters since the block before and reads
        what the block itself did from the processor. */
    class EventTagger
    {
    public:
        EventTagger (const EventCounters& c, juce::int64 samplesBefore) : counters (c), rendered (samplesBefore) {}

        BlockEvents before (bool restrike)
        {
            BlockEvents e;
            e.restrike = restrike;
            e.rooms = take (counters.rooms, rooms);
            e.previews = take (counters.previews, previews);
            e.auditions = take (counters.auditions, auditions);
            e.firstSample = rendered;
            return e;
        }

        void after (BlockEvents& e, const DravikAudioProcessor& p, int numSamples)
        {
            e.arpEvents = p.instrumentMidi.getNumEvents();
            e.chordEvents = p.chordVoiceMidi.getNumEvents();
            e.layerVoices = p.layers[0].getNumActiveVoices() + p.layers[1].getNumActiveVoices()
                + p.chordVoiceLayer.getNumActiveVoices();
            e.previewPlaying = p.previewPosition.load() >= 0;
            rendered += numSamples;
        }

    private:
        static int take (const std::atomic<int>& counter, int& seen)
        {
            const int now = counter.load();
            const int since = now - seen;
            seen = now;
            return since;
        }

        const EventCounters& counters;
        juce::int64 rendered;
        int rooms = 0, previews = 0, auditions = 0;
    };

    /** The block times of a run and the counters both render benchmarks report: the mean,
        99th-percentile and worst block time over the block's real-time budget. */
    struct BlockTimes
    {
        explicit BlockTimes (juce::String benchmarkName) : name (std::move (benchmarkName))
        {
            all.reserve ((size_t) timedBlocks);
            threadAll.reserve ((size_t) timedBlocks);
            events.reserve ((size_t) timedBlocks);
        }

        void add (benchmark::State& state, BlockTime time, const BlockEvents& what = {})
        {
            const double seconds = time.wall;
            state.SetIterationTime (seconds);
            sum += seconds;
            threadSum += time.thread;
            worst = juce::jmax (worst, seconds);
            all.push_back (seconds);
            threadAll.push_back (time.thread);
            events.push_back (what);
        }

        void report (benchmark::State& state, double budget)
        {
            const double blocks = (double) juce::jmax ((benchmark::IterationCount) 1, state.iterations());
            state.counters["mean_share"] = sum / blocks / budget;
            state.counters["cpu_mean_share"] = threadSum / blocks / budget;
            state.counters["worst_share"] = worst / budget;
            if (all.empty())
                return;

            listSlowest (budget);

            state.counters["p99_share"] = percentile99 (all) / budget;
            state.counters["cpu_p99_share"] = percentile99 (threadAll) / budget;
            state.counters["cpu_worst_share"] = *std::max_element (threadAll.begin(), threadAll.end()) / budget;
        }

        double sum = 0.0, threadSum = 0.0, worst = 0.0;
        std::vector<double> all, threadAll;
        std::vector<BlockEvents> events;
        juce::String name;

    private:
        static double percentile99 (std::vector<double> values)
        {
            const auto p99 = values.begin() + (std::ptrdiff_t) (0.99 * (double) (values.size() - 1));
            std::nth_element (values.begin(), p99, values.end());
            return *p99;
        }

        /** The slowest blocks by the thread's clock with their events, on stderr, when
            ZOLVA_RENDER_TOP asks for them. */
        void listSlowest (double budget) const
        {
            const auto* asked = std::getenv ("ZOLVA_RENDER_TOP");
            const int count = juce::jmin (asked != nullptr ? std::atoi (asked) : 0, (int) threadAll.size());
            if (count <= 0)
                return;

            std::vector<int> order ((size_t) threadAll.size());
            for (size_t i = 0; i < order.size(); ++i)
                order[i] = (int) i;
            std::partial_sort (order.begin(), order.begin() + count, order.end(),
                               [this] (int a, int b) { return threadAll[(size_t) a] > threadAll[(size_t) b]; });

            std::fprintf (stderr, "%s: the %d slowest blocks by the thread's clock (mean %.2f %%)\n",
                          name.toRawUTF8(), count, 100.0 * threadSum / (double) threadAll.size() / budget);
            for (int r = 0; r < count; ++r)
            {
                const auto i = (size_t) order[(size_t) r];
                const auto& e = events[i];
                std::fprintf (stderr,
                              "  block %5d  cpu %5.2f %%  wall %6.2f %%  at %% 512 = %3d, %% 8192 = %4d  voices %2d  arp %2d"
                              "  chord %2d%s%s%s%s%s\n",
                              (int) i, 100.0 * threadAll[i] / budget, 100.0 * all[i] / budget,
                              (int) (e.firstSample % 512), (int) (e.firstSample % 8192), e.layerVoices, e.arpEvents,
                              e.chordEvents, e.restrike ? "  restrike" : "", e.rooms > 0 ? "  room" : "",
                              e.previews > 0 ? "  preview-start" : "", e.auditions > 0 ? "  audition" : "",
                              e.previewPlaying ? "  preview" : "");
            }
        }
    };
}

static void BM_RenderFullLoad (benchmark::State& state)
{
    const juce::ScopedJuceInitialiser_GUI juceInit;
    const ScopedBenchHome home;

    BlockTimes times ("BM_RenderFullLoad");
    int voices = 0;
    bool ready = false;

    {
        auto processor = std::make_unique<DravikAudioProcessor>();
        auto& p = *processor;
        p.prepareToPlay (benchRate, benchBlock);

        installStems (p);
        const bool rendered = renderStemEffects (p);

        const auto preset = writeTonePreset (home.getFolder().getChildFile ("presets"));
        bool loaded = true;
        for (auto& layer : p.layers)
        {
            auto settings = layer.getSettings();
            settings.release = 1.0f;
            layer.setSettings (settings);
            loaded = layer.loadPreset (preset) && loaded;
        }
        p.layerOn[0].store (true);
        p.layerOn[1].store (true);

        auto fx = p.instrumentFx.getSettings();
        fx.analogOn = true;
        fx.delayOn = true;
        fx.reverbOn = true;
        fx.room = 2;
        fx.size = 0.6f;
        p.instrumentFx.setSettings (fx);

        const bool studyPlaying = startStudy (p);
        p.auditionChord (0);
        p.setTakePlaying (true);
        ready = rendered && loaded && studyPlaying && p.takePlaying.load();

        juce::AudioBuffer<float> block (2, benchBlock);
        juce::MidiBuffer midi;
        midi.ensureSize (4096);

        const auto cores = allowedCores();
        placeAudioThread (cores);
        warmUp (p, block, midi, 100);

        // A voice ends with its sample and an audition after 1.6 s: the chord is struck
        // anew (in the timed block, as a host would send it) well before the sample runs
        // out, and the audition restarted between blocks on this thread.
        const int restrikeEvery = (int) ((toneSeconds - 5) * benchRate / benchBlock);
        const int auditionEvery = (int) (1.5 * benchRate / benchBlock);

        EventCounters counters;
        EventTagger tagger (counters, (juce::int64) warmUpBlocks * benchBlock);

        int k = 0;
        for (auto _ : state)
        {
            midi.clear();
            const bool restrike = restrikeWhenDue (midi, k, restrikeEvery);
            if (k > 0 && k % auditionEvery == 0)
            {
                p.auditionChord (0);
                ++counters.auditions;
            }
            block.clear();

            auto events = tagger.before (restrike);
            const auto time = timeBlock (p, block, midi);
            tagger.after (events, p, benchBlock);
            times.add (state, time, events);
            ++k;

            if (k == timedBlocks / 2)
                voices = p.layers[0].getNumActiveVoices() + p.layers[1].getNumActiveVoices();
        }

        releaseThread (cores);

        p.releaseResources();
    }

    if (! ready)
        state.SkipWithError ("the full load could not be set up (stem renders, preset, study or take)");

    times.report (state, benchBlock / benchRate);
    state.counters["layer_voices"] = voices;
}
BENCHMARK (BM_RenderFullLoad)->Iterations (timedBlocks)->UseManualTime()->Unit (benchmark::kMicrosecond);

// Every path a user can switch on at once, at several host block sizes: the load above plus
// the arpeggiator on the layers, the Chord DNA study played by the sampler's chord voice,
// the metronome, drum and file previews started now and then, and the reverb's room
// changed every quarter of a second while it plays (on the message thread, as the window
// does, while this thread plays the audio callback). Hosted stem instruments are left out. The shares are of each block's own budget.
static void BM_RenderEveryUserPath (benchmark::State& state)
{
    const juce::ScopedJuceInitialiser_GUI juceInit;
    const ScopedBenchHome home;
    const int blockSize = (int) state.range (0);

    BlockTimes times ("BM_RenderEveryUserPath/" + juce::String (blockSize));
    bool ready = false;
    int roomChanges = 0;

    {
        auto processor = std::make_unique<DravikAudioProcessor>();
        auto& p = *processor;
        p.prepareToPlay (benchRate, blockSize);

        installStems (p);
        const bool rendered = renderStemEffects (p);

        const auto preset = writeTonePreset (home.getFolder().getChildFile ("presets"));
        bool loaded = p.chordVoiceLayer.loadPreset (preset);
        for (auto& layer : p.layers)
            loaded = layer.loadPreset (preset) && loaded;
        p.layerOn[0].store (true);
        p.layerOn[1].store (true);
        p.chordVoiceEnabled.store (true);

        dvk::ArpSettings arp;
        arp.enabled = true;
        arp.mode = 2;
        arp.octaves = 3;
        arp.rate = 6;
        p.arpeggiator.setSettings (arp);

        auto fx = p.instrumentFx.getSettings();
        fx.analogOn = true;
        fx.delayOn = true;
        fx.reverbOn = true;
        fx.room = 4;
        fx.size = 1.0f;
        p.instrumentFx.setSettings (fx);

        const bool studyPlaying = startStudy (p);
        p.chordPlayer.metronome.store (true);
        p.setTakePlaying (true);
        ready = rendered && loaded && studyPlaying && p.takePlaying.load();

        const auto previewFile = preset.file;

        juce::AudioBuffer<float> block (2, blockSize);
        juce::MidiBuffer midi;
        midi.ensureSize (4096);

        // The window's side: room changes, previews and auditions while the audio plays.
        // As in the program, that thread is the message thread and this one the audio
        // thread: it takes the role over for the timed blocks and hands it back after.
        EventCounters counters;
        std::atomic<bool> running { true };
        juce::WaitableEvent windowIsMessageThread, timingStarts;
        const auto cores = allowedCores();
        const int windowCore = placeAudioThread (cores);
        std::thread window ([&] {
            if (windowCore >= 0)
                keepThreadOn (windowCore);
            juce::MessageManager::getInstance()->setCurrentThreadAsMessageThread();
            windowIsMessageThread.signal();

            // The changes start with the timed blocks, so that every run times the same
            // rooms in the same order however long the warm-up took.
            timingStarts.wait();

            int tick = 0;
            while (running.load())
            {
                juce::Thread::sleep (250);
                auto changed = p.instrumentFx.getSettings();
                changed.room = tick % 5;
                changed.size = 0.3f + 0.1f * (float) (tick % 7);
                p.instrumentFx.setSettings (changed);
                ++roomChanges;
                ++counters.rooms;

                if (tick % 2 == 0)
                {
                    p.previewDrumSound (tick % 8, tick % 3);
                    ++counters.previews;
                }
                if (tick % 8 == 3)
                {
                    p.previewAudioFile (previewFile);
                    ++counters.previews;
                }
                if (tick % 6 == 1)
                {
                    p.auditionChord (0);
                    ++counters.auditions;
                }
                ++tick;
            }
        });
        windowIsMessageThread.wait();

        // On the audio thread's own core, right before the timed blocks, so they start warm.
        warmUp (p, block, midi);

        const int restrikeEvery = (int) ((toneSeconds - 5) * benchRate / blockSize);

        EventTagger tagger (counters, (juce::int64) warmUpBlocks * blockSize);
        timingStarts.signal();

        int k = 0;
        for (auto _ : state)
        {
            midi.clear();
            const bool restrike = restrikeWhenDue (midi, k, restrikeEvery);
            block.clear();

            const auto start = std::chrono::steady_clock::now();
            auto events = tagger.before (restrike);
            const auto time = timeBlock (p, block, midi);
            tagger.after (events, p, blockSize);
            times.add (state, time, events);
            ++k;

            // Real time between blocks, so that the window's changes land among them.
            waitForNextBlock (start, blockSize / benchRate);
        }

        running.store (false);
        window.join();
        releaseThread (cores);
        juce::MessageManager::getInstance()->setCurrentThreadAsMessageThread();
        p.releaseResources();
    }

    if (! ready)
        state.SkipWithError ("the load could not be set up (stem renders, preset, study or take)");

    times.report (state, blockSize / benchRate);
    state.counters["room_changes"] = roomChanges;
}
BENCHMARK (BM_RenderEveryUserPath)->Arg (512)->Arg (64)->Arg (441)->Arg (1024)
    ->Iterations (timedBlocks)->UseManualTime()->Unit (benchmark::kMicrosecond);

//==============================================================================
// What the machine alone does to a block's time: a fixed chain of arithmetic, as long as
// a 1.5 % share of the block's budget, timed in the render benchmarks' rhythm on the same
// core. It touches no memory and makes no call, so whatever its p99 and worst blocks add
// over its mean (interrupts, the hypervisor, frequency changes) is the floor under the
// render's own figures on this machine.
namespace
{
    double fixedChain (long steps) noexcept
    {
        double a = 1.0001;
        for (long i = 0; i < steps; ++i)
            a = a * 1.0000001 + 1.0e-9;
        return a;
    }

    /** Steps of fixedChain that take `seconds` of the thread's clock (the median of trials). */
    long stepsFor (double seconds)
    {
        constexpr long trialSteps = 20000;
        std::vector<double> trials;
        for (int t = 0; t < 61; ++t)
        {
            const double start = threadSeconds();
            benchmark::DoNotOptimize (fixedChain (trialSteps));
            trials.push_back (threadSeconds() - start);
        }
        std::nth_element (trials.begin(), trials.begin() + 30, trials.end());
        return juce::jmax (1L, (long) ((double) trialSteps * seconds / juce::jmax (1.0e-9, trials[30])));
    }
}

static void BM_MachineFloor (benchmark::State& state)
{
    const int blockSize = (int) state.range (0);
    const double budget = blockSize / benchRate;
    BlockTimes times ("BM_MachineFloor/" + juce::String (blockSize));

    const auto cores = allowedCores();
    placeAudioThread (cores);
    const long steps = stepsFor (0.015 * budget);

    for (auto _ : state)
    {
        const auto start = std::chrono::steady_clock::now();
        const double threadStart = threadSeconds();
        benchmark::DoNotOptimize (fixedChain (steps));
        const double threadEnd = threadSeconds();
        const auto end = std::chrono::steady_clock::now();
        times.add (state, { std::chrono::duration<double> (end - start).count(), threadEnd - threadStart });

        waitForNextBlock (start, budget);
    }

    releaseThread (cores);
    times.report (state, budget);
}
BENCHMARK (BM_MachineFloor)->Arg (512)->Arg (64)->Iterations (timedBlocks)->UseManualTime()->Unit (benchmark::kMicrosecond);
