#pragma once

#include <gtest/gtest.h>

#include "processor/DravikAudioProcessor.h"
#include "support/Measures.h"
#include "support/LocalBackend.h"
#include "support/SignedInHome.h"

#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

namespace dvk::test
{
    /** Short waits between the polls of the processor's worker. */
    inline void useShortPolls (DravikAudioProcessor& p, int giveUpMs = 3000)
    {
        useShortPolls (*p.backend, giveUpMs);
    }

    /** Waits until the worker has ended its job. */
    inline bool waitForWorker (DravikAudioProcessor& p, int timeoutMs = 30000)
    {
        juce::Thread::sleep (5);
        return waitUntil ([&] { return ! p.backend->isThreadRunning(); }, timeoutMs);
    }

    /** Waits until the note poller (if any) has ended. */
    inline bool waitForNotePoll (DravikAudioProcessor& p, int timeoutMs = 30000)
    {
        return waitUntil ([&]
        {
            const juce::ScopedLock sl (p.backend->notePollLock);
            return p.backend->notePoll == nullptr || ! p.backend->notePoll->isThreadRunning();
        }, timeoutMs);
    }

    /** Waits until every take job (saves, restores) has run. */
    inline bool waitForTakeJobs (DravikAudioProcessor& p, int timeoutMs = 30000)
    {
        return p.takeJobs.waitUntilIdle (timeoutMs);
    }

    /** Every change of the stage and the status text, as another thread sees them. */
    class StatusRecorder
    {
    public:
        struct Entry
        {
            int stage;
            juce::String text;
            int regenerating;
            bool operator== (const Entry& o) const { return stage == o.stage && text == o.text && regenerating == o.regenerating; }
        };

        explicit StatusRecorder (DravikAudioProcessor& p) : processor (p)
        {
            thread = std::thread ([this]
            {
                while (! stopping.load())
                {
                    Entry e;
                    {
                        // The processor changes a stage and its text together under this lock.
                        const juce::ScopedLock sl (processor.statusLock);
                        e = { processor.generationStage.load(), processor.getStatusText(), processor.regeneratingStem.load() };
                    }
                    {
                        const std::lock_guard<std::mutex> lock (mutex);
                        if (entries.empty() || ! (entries.back() == e))
                            entries.push_back (e);
                    }
                    std::this_thread::sleep_for (std::chrono::microseconds (200));
                }
            });
        }

        ~StatusRecorder()   { stop(); }

        void stop()
        {
            stopping.store (true);
            if (thread.joinable())
                thread.join();
        }

        std::vector<Entry> getEntries() const
        {
            const std::lock_guard<std::mutex> lock (mutex);
            return entries;
        }

    private:
        DravikAudioProcessor& processor;
        std::atomic<bool> stopping { false };
        std::thread thread;
        mutable std::mutex mutex;
        std::vector<Entry> entries;
    };

    inline std::ostream& operator<< (std::ostream& os, const StatusRecorder::Entry& e)
    {
        return os << "[" << e.stage << "] " << e.text << " (" << e.regenerating << ")";
    }

    using measures::maxDifference;
}
