#pragma once

#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace dvk::server::compose
{
    /** Threads kept for the length of a song, one fewer than the cores the process may run
        on (and than the jobs of a round): each round, run() hands the jobs out to them and
        to the calling thread, and returns when all are done. On one core the calling thread
        does every job itself, with no thread started and nothing to wait for. */
    class StemCrew
    {
    public:
        explicit StemCrew (int jobsPerRound);
        ~StemCrew();

        /** Calls job (0) .. job (count - 1), in any order and on any of the threads. */
        void run (int count, const std::function<void (int)>& job);

        /** The cores this process may run on (its affinity), at least one. */
        static int getUsableCores();

    private:
        void work (const std::function<void (int)>& job, int count);

        std::vector<std::thread> threads;
        std::mutex lock;
        std::condition_variable started, finished;
        const std::function<void (int)>* current = nullptr;
        int currentCount = 0, next = 0, round = 0, busy = 0;
        bool quitting = false;
    };
}
