// A default blueprint (seven sections) composed and rendered end to end: score, six stems
// and their mix written as WAV files. Reports seconds of audio per second of wall time and
// the process's peak memory.

#include "server/compose/Composer.h"
#include "model/spec/DravikSpec.h"

#include <benchmark/benchmark.h>

#include <sys/resource.h>

namespace
{
    void composeDefaultBlueprint (benchmark::State& state)
    {

        dvk::server::compose::SongRequest request;
        juce::String error;
        if (! dvk::server::compose::parseSongRequest (DravikSpec().toRequestJson(), request, error))
        {
            state.SkipWithError (error.toRawUTF8());
            return;
        }

        // Every song goes to a folder of its own, as the service gives each song one; the last
        // song's files are removed untimed (the service prunes old songs later, off the job).
        auto root = juce::File::getSpecialLocation (juce::File::tempDirectory)
                        .getNonexistentChildFile ("zolva-compose-bench", {}, false);
        std::atomic<bool> abort { false };
        double audioSeconds = 0.0;
        juce::uint32 seed = 1;

        for (auto _ : state)
        {
            const auto folder = root.getChildFile (juce::String (seed));
            dvk::server::compose::ComposedSong song;
            dvk::server::compose::StemSeeds seeds {};
            if (! dvk::server::compose::composeSong (request, seed++, seeds, {}, folder, abort, song, error))
            {
                state.SkipWithError (error.toRawUTF8());
                break;
            }
            audioSeconds += song.audio.seconds;

            state.PauseTiming();
            folder.deleteRecursively();
            state.ResumeTiming();
        }
        root.deleteRecursively();

        rusage usage {};
        getrusage (RUSAGE_SELF, &usage);
        state.counters["audio_s_per_wall_s"] = benchmark::Counter (audioSeconds, benchmark::Counter::kIsRate);
        state.counters["peak_rss_MB"] = (double) usage.ru_maxrss / 1024.0;
    }
}

BENCHMARK (composeDefaultBlueprint)->Unit (benchmark::kMillisecond)->UseRealTime()->MinTime (3.0);
