/*
 * Runs each job on a thread of its own and keeps the thread objects in one list guarded by lock.
 * launch drops ended threads before adding a new one, while stopAll sets stopped and takes the
 * whole list in one locked step, so no job can slip in afterwards.
 */
#include "backend/BackgroundJobs.h"

namespace dvk::backend
{
BackgroundJobs::~BackgroundJobs()
{
    stopAll (4000);
}

void BackgroundJobs::removeFinished()
{
    threads.erase (std::remove_if (threads.begin(), threads.end(),
                                   [] (const std::unique_ptr<JobThread>& t) { return ! t->isThreadRunning(); }),
                   threads.end());
}

bool BackgroundJobs::launch (const juce::String& threadName, std::function<void()> job)
{
    const juce::ScopedLock sl (lock);
    if (stopped)
        return false;

    removeFinished();

    auto thread = std::make_unique<JobThread> (threadName, std::move (job));
    if (! thread->startThread())
        return false;

    threads.push_back (std::move (thread));
    return true;
}

bool BackgroundJobs::stopAll (int timeoutMs)
{
    std::vector<std::unique_ptr<JobThread>> ending;
    {
        const juce::ScopedLock sl (lock);
        stopped = true;
        // Taking the list out lets the waiting happen without the lock, so a job that calls back
        // into this object cannot deadlock.
        ending.swap (threads);
    }

    for (auto& t : ending)
    {
        t->signalThreadShouldExit();
        t->notify();
    }

    // The limit is shared: of 4000 ms, a first thread that takes 3000 leaves 1000 for the next.
    const auto deadline = juce::Time::getMillisecondCounter() + (juce::uint32) juce::jmax (0, timeoutMs);
    bool allEnded = true;

    for (auto& t : ending)
    {
        auto now = juce::Time::getMillisecondCounter();
        auto left = deadline > now ? (int) (deadline - now) : 0;
        if (! t->waitForThreadToExit (left))
            allEnded = false;
    }

    ending.clear();   // each waits for its thread to end: never killed
    return allEnded;
}

int BackgroundJobs::getNumRunning() const
{
    const juce::ScopedLock sl (lock);
    int n = 0;
    for (auto& t : threads)
        if (t->isThreadRunning())
            ++n;
    return n;
}
}
