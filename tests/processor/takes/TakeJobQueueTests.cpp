/*
 * Checks that jobs posted to a queue on a shared thread pool run singly and in posting order, and
 * that waiting jobs are dropped when the pool is cleared or the processor is destroyed. Jobs
 * report through counters and flags that outlive them, and the tests wait for a flag or an idle
 * queue before reading results.
 */
#include <gtest/gtest.h>

#include "processor/takes/TakeJobQueue.h"
#include "processor/DravikAudioProcessor.h"
#include "support/TempHome.h"

#include <atomic>
#include <mutex>
#include <vector>

using dvk::takes::TakeJobQueue;

TEST (TakeJobQueue, JobsRunOneAtATimeInOrder)
{
    juce::ThreadPool pool (6);
    TakeJobQueue queue (pool);

    std::atomic<int> running { 0 }, mostAtOnce { 0 };
    std::mutex orderLock;
    std::vector<int> order;

    for (int i = 0; i < 40; ++i)
    {
        queue.post ([&, i]
        {
            auto now = ++running;
            mostAtOnce.store (juce::jmax (mostAtOnce.load(), now));
            // Uneven pauses of 0 to 2 ms would shuffle the order if two jobs overlapped.
            juce::Thread::sleep (i % 3);
            {
                const std::lock_guard<std::mutex> g (orderLock);
                order.push_back (i);
            }
            --running;
        });

        if (i % 7 == 0)
            juce::Thread::sleep (2);   // let the queue run dry now and then
    }

    // The jobs capture locals by reference, and the order is read below without its lock, so they
    // must have finished first.
    ASSERT_TRUE (queue.waitUntilIdle (10000));
    EXPECT_EQ (mostAtOnce.load(), 1);
    ASSERT_EQ (order.size(), 40u);
    for (int i = 0; i < 40; ++i)
        EXPECT_EQ (order[(size_t) i], i);
    EXPECT_EQ (queue.getNumPending(), 0);
}

TEST (TakeJobQueue, PoolShutdownDropsWaitingJobsAndTheQueueStaysUsable)
{
    auto pool = std::make_unique<juce::ThreadPool> (2);
    TakeJobQueue queue (*pool);
    std::atomic<int> ran { 0 };
    std::atomic<bool> started { false };

    queue.post ([&]
    {
        started = true;
        auto* job = juce::ThreadPoolJob::getCurrentThreadPoolJob();
        while (job != nullptr && ! job->shouldExit())
            juce::Thread::sleep (1);
        ++ran;
    });
    for (int i = 0; i < 5; ++i)
        queue.post ([&] { ++ran; });

    // Removal has to meet a job that is already running; otherwise that one could be dropped as
    // well.
    while (! started)
        juce::Thread::sleep (1);

    pool->removeAllJobs (true, 5000);
    EXPECT_EQ (ran.load(), 1);   // the running job ended early, the waiting ones were dropped
    EXPECT_TRUE (queue.waitUntilIdle (1000));

    // Adding 10 separates this job from the dropped ones: 1 + 10 gives 11.
    queue.post ([&] { ran += 10; });
    EXPECT_TRUE (queue.waitUntilIdle (5000));
    EXPECT_EQ (ran.load(), 11);

    pool.reset();
}

TEST (TakeJobQueue, TheProcessorDropsWaitingTakeJobsWhenItGoes)
{
    dvk::test::TempHome home;
    auto ran = std::make_shared<std::atomic<int>> (0);
    std::atomic<bool> started { false };

    {
        DravikAudioProcessor p;
        p.takeJobs.post ([ran, &started]
        {
            started = true;
            juce::Thread::sleep (100);
            ++*ran;
        });
        // Steps of 100 would make even one wrongly run job obvious in the total.
        for (int i = 0; i < 5; ++i)
            p.takeJobs.post ([ran] { *ran += 100; });

        while (! started)
            juce::Thread::sleep (1);
    }

    EXPECT_EQ (ran->load(), 1);   // the running job finished; the waiting ones never ran
}
