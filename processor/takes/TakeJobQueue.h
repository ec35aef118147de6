#pragma once

#include <juce_core/juce_core.h>

#include <functional>
#include <memory>

namespace dvk::takes
{
    /** Runs take-store jobs (save, restore, prune) one at a time, in the order they were
        posted, on a thread of the given pool. Jobs never overlap, so a save, a restore and
        the pruning of another save never touch the take folders at the same time.

        A running job can ask juce::ThreadPoolJob::getCurrentThreadPoolJob()->shouldExit()
        to end early when the pool shuts down. When the pool removes the queue's job
        (its shutdown), the jobs still waiting are dropped. */
    class TakeJobQueue
    {
    public:
        using Job = std::function<void()>;

        /** Only keeps the reference: the pool may be constructed after the queue. */
        explicit TakeJobQueue (juce::ThreadPool& pool);

        /** Drops the jobs still waiting; a running one finishes on its pool thread. */
        ~TakeJobQueue();

        /** Queues a job; it runs after every job posted before it. */
        void post (Job job);

        /** Waits until no job is waiting or running; false when the time ran out. */
        bool waitUntilIdle (int timeoutMs) const;

        /** Jobs waiting or running. */
        int getNumPending() const;

    private:
        struct Shared;
        class Runner;

        juce::ThreadPool& pool;
        std::shared_ptr<Shared> shared;

        JUCE_DECLARE_NON_COPYABLE (TakeJobQueue)
    };
}
