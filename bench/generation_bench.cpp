// One Compose of the default blueprint against the project's own backend, run on a
// loopback port for the benchmark: the time until the instrumental is installed (stage
// 4) and until the stems are installed ("Generation complete."), with the protocol's
// own poll interval. Beside them, the parts the client spends itself: downloading and
// decoding the audio (and resampling it, for a 44.1 kHz host), installing it and writing
// the take.

#include <benchmark/benchmark.h>

#include "backend/BackendClient.h"
#include "backend/SessionFile.h"
#include "processor/DravikAudioProcessor.h"
#include "platform/Paths.h"

#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

// Measures composes end to end against a real server process and then splits the client's own work
// into phases. The first benchmark to ask for the shared backend starts it: it redirects the
// environment to a temporary home, spawns the server, learns its port from its output and
// registers an account. That order matters, because the child inherits the environment as it
// stands at the spawn. Each benchmark then drives its own processor by polling its state from this
// thread, and skips itself when setup or a compose fails.
extern char** environ;

namespace
{
    /** A private home, the backend program and a signed-in account, for the whole run. */
    class BenchBackend
    {
    public:
        // Any failed step returns early with ready still false. The object is complete even then,
        // so its destructor still cleans up the child and the folder.
        BenchBackend()
        {
            juce::initialiseJuce_GUI();

            home = juce::File::getSpecialLocation (juce::File::tempDirectory).getNonexistentChildFile ("zolva-bench-home", "", false);
            home.createDirectory();
            for (auto* name : { "HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME" })
                ::setenv (name, home.getChildFile (juce::String (name).toLowerCase()).getFullPathName().toRawUTF8(), 1);
            ::setenv ("HOME", home.getFullPathName().toRawUTF8(), 1);

            auto self = juce::File::getSpecialLocation (juce::File::currentExecutableFile);
            // The server is looked up relative to the benchmark's own path: build/bench/x leads to
            // build/server/zolva-backend.
            auto program = self.getParentDirectory().getParentDirectory().getChildFile ("server/zolva-backend");
            if (! program.existsAsFile())
                return;

            auto output = home.getChildFile ("backend-output.txt");
            posix_spawn_file_actions_t actions;
            posix_spawn_file_actions_init (&actions);
            posix_spawn_file_actions_addopen (&actions, 1, output.getFullPathName().toRawUTF8(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            // File actions run in the order they were added, so standard error joins the file
            // opened just above and not the original output.
            posix_spawn_file_actions_adddup2 (&actions, 1, 2);
            // argv needs writable char pointers, hence named strings that live until posix_spawn
            // has returned.
            std::string path = program.getFullPathName().toStdString();
            std::string data = home.getChildFile ("backend-data").getFullPathName().toStdString();
            // Port 0 leaves the choice of a free port to the system; the loop below reads the
            // chosen one back.
            std::string a1 = "--port", a2 = "0", a3 = "--data-dir";
            char* argv[] = { path.data(), a1.data(), a2.data(), a3.data(), data.data(), nullptr };
            if (posix_spawn (&pid, path.c_str(), &actions, nullptr, argv, environ) != 0)
                pid = -1;
            posix_spawn_file_actions_destroy (&actions);

            const juce::String marker ("listening on http://127.0.0.1:");
            // Waits up to 2000 x 10 ms = 20 s, and not at all if the spawn failed.
            for (int i = 0; i < 2000 && port == 0 && pid > 0; ++i)
            {
                auto text = output.loadFileAsString();
                if (text.contains (marker))
                    port = text.fromFirstOccurrenceOf (marker, false, false).getIntValue();
                juce::Thread::sleep (10);
            }

            if (port == 0)
                return;

            dvk::platform::ensureAppDataFolder();
            dvk::platform::getAppDataFile ("backend.txt").replaceWithText ("http://127.0.0.1:" + juce::String (port) + "\n");

            DravikAudioProcessor p;
            p.registerAccount ("bench@example.com", "correct horse battery");
            // Polls for up to 30 s while the state is 2. Only 3 counts as signed in, so a timeout
            // leaves ready false.
            for (int i = 0; i < 3000 && p.authState.load() == 2; ++i)
                juce::Thread::sleep (10);
            ready = p.authState.load() == 3;
            // Lets background jobs finish, for at most another 30 s, before this temporary
            // processor is destroyed.
            for (int i = 0; i < 3000 && p.backend->getNumBackgroundJobsRunning() > 0; ++i)
                juce::Thread::sleep (10);
        }

        ~BenchBackend()
        {
            // The check matters: kill with a pid of -1 would signal every process the user may
            // signal. Waiting for the child ensures it has exited before its data folder is
            // deleted.
            if (pid > 0)
            {
                ::kill (pid, SIGTERM);
                int status = 0;
                ::waitpid (pid, &status, 0);
            }
            home.deleteRecursively();
            juce::shutdownJuce_GUI();
        }

        bool ready = false;

    private:
        juce::File home;
        pid_t pid = -1;
        int port = 0;
    };

    // Built on first use, shared by both benchmarks and destroyed at program exit, so runs that
    // select neither start no server.
    BenchBackend& getBackend()
    {
        static BenchBackend backend;
        return backend;
    }

    double nowMs()   { return juce::Time::getMillisecondCounterHiRes(); }

    /** One compose; the times until stage 4 and until the stems are installed. */
    bool composeOnce (DravikAudioProcessor& p, double& toStage4, double& toStems)
    {
        const double start = nowMs();
        p.compose();

        toStage4 = toStems = 0.0;
        // The compose counts as over only when both conditions are false. The 1 ms sleep sets the
        // resolution of both times.
        while (p.backend->isThreadRunning() || p.isGenerating())
        {
            if (toStage4 == 0.0 && p.generationStage.load() == 4)
                toStage4 = nowMs() - start;
            juce::Thread::sleep (1);
        }
        toStems = nowMs() - start;
        // Stage 4 can pass between two polls; the total time then stands in for it.
        if (toStage4 == 0.0)
            toStage4 = toStems;
        // The take is written after toStems was read, so this wait is not in the result but keeps
        // the writing out of the next run.
        p.takeJobs.waitUntilIdle (60000);
        return p.getStatusText() == "Generation complete.";
    }

    void BM_ComposeDefaultBlueprint (benchmark::State& state)
    {
        if (! getBackend().ready)
        {
            state.SkipWithError ("zolva-backend is not built or did not start");
            return;
        }

        DravikAudioProcessor p;
        double stage4 = 0.0, stems = 0.0;
        int runs = 0;

        for (auto _ : state)
        {
            double a = 0.0, b = 0.0;
            if (! composeOnce (p, a, b))
            {
                state.SkipWithError (p.getStatusText().toRawUTF8());
                return;
            }
            // Manual time is in seconds while b is in milliseconds: 2500 becomes 2.5.
            state.SetIterationTime (b / 1000.0);
            stage4 += a;
            stems += b;
            ++runs;
        }

        state.counters["ms_to_stage4"] = stage4 / juce::jmax (1, runs);
        state.counters["ms_to_stems"] = stems / juce::jmax (1, runs);
        state.counters["take_seconds"] = (double) p.fullMix.getNumSamples() / p.sampleRate;
    }

    /** The client's own share: downloading and decoding a song's mix (resampled when the
        host runs at 44.1 kHz), installing it and six stems of its length with their
        conditioning, and writing the take. */
    void BM_ClientShareOfACompose (benchmark::State& state)
    {
        if (! getBackend().ready)
        {
            state.SkipWithError ("zolva-backend is not built or did not start");
            return;
        }

        DravikAudioProcessor p;
        // The host rate comes from the benchmark argument; 44100 is the case that brings in
        // resampling.
        p.prepareToPlay (state.range (0), 512);
        double a = 0.0, b = 0.0;
        // This untimed compose provides the audioUrl that the loop downloads from; its times a and
        // b are not used.
        if (! composeOnce (p, a, b))
        {
            state.SkipWithError (p.getStatusText().toRawUTF8());
            return;
        }

        double download = 0.0, install = 0.0, save = 0.0;
        int runs = 0;

        for (auto _ : state)
        {
            juce::AudioBuffer<float> mix;

            // The stems download in parallel, so one file stands for the wait of all.
            const double t0 = nowMs();
            p.backend->downloadAudio (p.backend->audioUrl, mix);
            std::array<juce::AudioBuffer<float>, 6> copies;
            // The copies are made before t1, so their cost falls under download and not under
            // install.
            for (size_t i = 0; i < 6; ++i)
                copies[i].makeCopyOf (mix);
            const double t1 = nowMs();

            // The handlers are called directly, without compose(), so the flag is cleared by hand
            // first.
            p.cancelRequested.store (false);
            p.handleInstrumentalReady (mix, {});
            p.handleGenerationComplete (copies);
            const double t2 = nowMs();
            p.takeJobs.waitUntilIdle (60000);
            const double t3 = nowMs();

            // The three phases add up to the iteration: marks at 0, 400, 450 and 700 ms give 400,
            // 50 and 250, and 0.7 s in all.
            state.SetIterationTime ((t3 - t0) / 1000.0);
            download += t1 - t0;
            install += t2 - t1;
            save += t3 - t2;
            ++runs;
        }

        state.counters["ms_download_decode_mix"] = download / juce::jmax (1, runs);
        state.counters["ms_install_six_stems"] = install / juce::jmax (1, runs);
        state.counters["ms_write_take"] = save / juce::jmax (1, runs);
    }
}

BENCHMARK (BM_ComposeDefaultBlueprint)->Iterations (3)->UseManualTime()->Unit (benchmark::kMillisecond);
BENCHMARK (BM_ClientShareOfACompose)->Arg (48000)->Arg (44100)->Iterations (3)->UseManualTime()->Unit (benchmark::kMillisecond);
