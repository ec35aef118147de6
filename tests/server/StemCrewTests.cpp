#include <gtest/gtest.h>

#include "server/compose/StemCrew.h"

#include <atomic>
#include <set>

#if defined(__linux__)
#include <sched.h>
#endif

using namespace dvk::server::compose;

// Each round runs every job exactly once and returns only when all are done, round after
// round, with more jobs than threads, fewer, or none.
TEST (StemCrew, EveryJobRunsOnceEachRoundAndTheRoundEndsWhenAllAreDone)
{
    struct Case
    {
        int jobsPerRound, jobs, rounds;
    };
    const Case cases[] = { { 6, 6, 300 }, { 6, 2, 50 }, { 3, 11, 50 }, { 6, 0, 5 }, { 1, 4, 5 } };
    for (auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << c.jobsPerRound << " per round, " << c.jobs << " jobs");
        StemCrew crew (c.jobsPerRound);
        std::vector<std::atomic<int>> runs ((size_t) std::max (1, c.jobs));
        for (int round = 0; round < c.rounds; ++round)
        {
            crew.run (c.jobs, [&] (int job) { runs[(size_t) job].fetch_add (1); });
            for (int j = 0; j < c.jobs; ++j)
                ASSERT_EQ (runs[(size_t) j].load(), round + 1) << "job " << j << " in round " << round;
        }
    }
}

#if defined(__linux__)
// On one core (a server given one, or a pinned run) the caller does every job itself.
TEST (StemCrew, OnOneCoreTheCallerDoesEveryJob)
{
    cpu_set_t before;
    ASSERT_EQ (sched_getaffinity (0, sizeof (before), &before), 0);
    int core = 0;
    while (! CPU_ISSET (core, &before))
        ++core;
    cpu_set_t one;
    CPU_ZERO (&one);
    CPU_SET (core, &one);
    ASSERT_EQ (sched_setaffinity (0, sizeof (one), &one), 0);

    EXPECT_EQ (StemCrew::getUsableCores(), 1);
    std::set<std::thread::id> threads;
    {
        StemCrew crew (6);
        crew.run (6, [&] (int) { threads.insert (std::this_thread::get_id()); });   // one thread: no race
    }
    EXPECT_EQ (threads, std::set<std::thread::id> { std::this_thread::get_id() });

    sched_setaffinity (0, sizeof (before), &before);
}
#endif
