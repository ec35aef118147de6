/*
 * Runs numbered jobs in parallel on threads that live as long as the crew. run() publishes a job
 * and its count as a new round, wakes the threads and takes items itself through work(), as they
 * do. It returns once no item is left and no thread is busy. One mutex guards the round's state,
 * so rounds must come one at a time, not from several callers at once.
 */
#include "server/compose/StemCrew.h"

#include <algorithm>
#include <system_error>

#if defined(__linux__)
#include <sched.h>
#endif

namespace dvk::server::compose
{
    int StemCrew::getUsableCores()
    {
#if defined(__linux__)
        // The affinity mask counts only the cores this process may run on, which can be fewer than
        // the machine has.
        cpu_set_t set;
        CPU_ZERO (&set);
        if (sched_getaffinity (0, sizeof (set), &set) == 0)
            return std::max (1, CPU_COUNT (&set));
#endif
        return (int) std::max (1u, std::thread::hardware_concurrency());
    }

    StemCrew::StemCrew (int jobsPerRound)
    {
        // One less because the caller works too: 6 jobs on 4 cores start 3 threads. Zero or less
        // starts none, and run() then loops alone.
        const int wanted = std::min (jobsPerRound, getUsableCores()) - 1;
        try
        {
            for (int t = 0; t < wanted; ++t)
                threads.emplace_back ([this] {
                    int seen = 0;
                    for (;;)
                    {
                        const std::function<void (int)>* job = nullptr;
                        int count = 0;
                        {
                            std::unique_lock<std::mutex> guard (lock);
                            started.wait (guard, [&] { return quitting || round != seen; });
                            if (quitting)
                                return;
                            seen = round;
                            if (current == nullptr)
                                continue;   // woken for a round that is over already
                            job = current;
                            count = currentCount;
                            // Counted under the same lock that read the job, so run() cannot
                            // return while this thread still uses the caller's function.
                            ++busy;
                        }
                        work (*job, count);
                        {
                            const std::lock_guard<std::mutex> guard (lock);
                            --busy;
                        }
                        finished.notify_all();
                    }
                });
        }
        catch (const std::system_error&)
        {
            // No more threads to be had: the ones there are (or the caller alone) do the jobs.
        }
    }

    StemCrew::~StemCrew()
    {
        {
            // Set under the lock, so a thread about to sleep cannot miss the wake-up.
            const std::lock_guard<std::mutex> guard (lock);
            quitting = true;
        }
        started.notify_all();
        for (auto& t : threads)
            t.join();
    }

    void StemCrew::work (const std::function<void (int)>& job, int count)
    {
        for (;;)
        {
            int item;
            {
                // Held only to take a number: each item goes to one thread, and the jobs
                // themselves overlap.
                const std::lock_guard<std::mutex> guard (lock);
                if (next >= count)
                    return;
                item = next++;
            }
            job (item);
        }
    }

    void StemCrew::run (int count, const std::function<void (int)>& job)
    {
        if (threads.empty())
        {
            for (int i = 0; i < count; ++i)
                job (i);
            return;
        }

        {
            const std::lock_guard<std::mutex> guard (lock);
            current = &job;
            currentCount = count;
            next = 0;
            ++round;
        }
        started.notify_all();
        work (job, count);

        // Every job is taken; wait for the threads still on one. A thread that wakes this late
        // finds none left and goes back to waiting.
        std::unique_lock<std::mutex> guard (lock);
        finished.wait (guard, [this] { return busy == 0; });
        // Cleared before the lock is released, because the pointer is to the caller's function,
        // which may be gone after the return.
        current = nullptr;
    }
}
