#pragma once

#include <juce_core/juce_core.h>

#include <functional>
#include <memory>
#include <vector>

namespace dvk::backend
{
    /** Short jobs that each run on a thread of their own (a sign-in, an account check, an
        update check) and that never outlive their owner: stopping tells every job's thread
        to stop, which cancels a request in flight (see performRequest), and then joins
        them. A job sees the stop through juce::Thread::currentThreadShouldExit() and then
        writes nothing more. */
    class BackgroundJobs
    {
    public:
        BackgroundJobs() = default;
        ~BackgroundJobs();

        /** Starts the job on a new thread. Finished threads are cleaned up on the way.
            Returns false (and runs nothing) after stopAll or when no thread could start. */
        bool launch (const juce::String& threadName, std::function<void()> job);

        /** Tells every job to stop, waits for all of them (at most timeoutMs in total,
            then without limit rather than killing a thread), and refuses new jobs from
            then on. Returns true when all ended within the time. */
        bool stopAll (int timeoutMs);

        /** The number of jobs still running. */
        int getNumRunning() const;

    private:
        class JobThread : public juce::Thread
        {
        public:
            JobThread (const juce::String& name, std::function<void()> f)
                : juce::Thread (name), job (std::move (f)) {}
            ~JobThread() override { waitForThreadToExit (-1); }
            void run() override { job(); }

        private:
            std::function<void()> job;
        };

        void removeFinished();

        mutable juce::CriticalSection lock;
        std::vector<std::unique_ptr<JobThread>> threads;
        bool stopped = false;

        JUCE_DECLARE_NON_COPYABLE (BackgroundJobs)
    };
}
