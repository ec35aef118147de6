/*
 * Runs posted functions one after another on a borrowed thread pool. Posting appends to a deque
 * and, when no Runner is in the pool, adds one; that Runner takes jobs from the front until the
 * deque is empty and then ends. The queue and its Runner hold the same Shared block through a
 * shared_ptr, so a running job can outlive the queue object. The mutex in that block guards the
 * deque and both flags.
 */
#include "processor/takes/TakeJobQueue.h"

#include <condition_variable>
#include <deque>
#include <mutex>

namespace dvk::takes
{
    struct TakeJobQueue::Shared
    {
        mutable std::mutex lock;
        mutable std::condition_variable changed;
        std::deque<Job> waiting;
        bool runnerQueued = false;   // a Runner sits in the pool (queued or running)
        bool jobRunning = false;

        bool isIdle() const     { return waiting.empty() && ! jobRunning && ! runnerQueued; }
    };

    // The pool job that drains the queue. Only one exists at a time.
    class TakeJobQueue::Runner : public juce::ThreadPoolJob
    {
    public:
        explicit Runner (std::shared_ptr<Shared> s) : juce::ThreadPoolJob ("Take store"), shared (std::move (s)) {}

        ~Runner() override
        {
            // Also reached when the pool drops this job before it ran.
            const std::lock_guard<std::mutex> guard (shared->lock);
            // Resets the flags only when runJob never reached its normal end. After a normal end a
            // newer Runner may already have claimed them.
            if (! finished)
            {
                shared->waiting.clear();
                shared->runnerQueued = false;
                shared->jobRunning = false;
                shared->changed.notify_all();
            }
        }

        JobStatus runJob() override
        {
            for (;;)
            {
                Job job;

                {
                    const std::lock_guard<std::mutex> guard (shared->lock);
                    shared->jobRunning = false;

                    if (shouldExit())
                        shared->waiting.clear();

                    if (shared->waiting.empty())
                    {
                        // Cleared under the same lock that saw the deque empty: a post either
                        // lands before that check or finds the flag false and adds a new Runner,
                        // so no job is stranded.
                        shared->runnerQueued = false;
                        finished = true;
                        shared->changed.notify_all();
                        return jobHasFinished;
                    }

                    job = std::move (shared->waiting.front());
                    shared->waiting.pop_front();
                    shared->jobRunning = true;
                }

                // Called without the lock, so a job may itself post another.
                if (job)
                    job();
            }
        }

    private:
        std::shared_ptr<Shared> shared;
        bool finished = false;   // guarded by shared->lock
    };

    TakeJobQueue::TakeJobQueue (juce::ThreadPool& p) : pool (p), shared (std::make_shared<Shared>()) {}

    TakeJobQueue::~TakeJobQueue()
    {
        const std::lock_guard<std::mutex> guard (shared->lock);
        shared->waiting.clear();
    }

    void TakeJobQueue::post (Job job)
    {
        const std::lock_guard<std::mutex> guard (shared->lock);
        shared->waiting.push_back (std::move (job));

        if (! shared->runnerQueued)
        {
            shared->runnerQueued = true;
            pool.addJob (new Runner (shared), true);
        }
    }

    bool TakeJobQueue::waitUntilIdle (int timeoutMs) const
    {
        std::unique_lock<std::mutex> guard (shared->lock);
        return shared->changed.wait_for (guard, std::chrono::milliseconds (juce::jmax (0, timeoutMs)),
                                         [this] { return shared->isIdle(); });
    }

    int TakeJobQueue::getNumPending() const
    {
        const std::lock_guard<std::mutex> guard (shared->lock);
        // The running job has already left the deque: two waiting and one running give 3.
        return (int) shared->waiting.size() + (shared->jobRunning ? 1 : 0);
    }
}
