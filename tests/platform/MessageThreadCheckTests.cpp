/*
 * Checks that an operation guarded by DVK_ASSERT_MESSAGE_THREAD is reported when it runs off the
 * message thread, and that it still carries on afterwards. Small runners call a guarded probe on a
 * plain thread, a JUCE thread or a thread holding the message manager's lock, and wait for it to
 * end. A handler installed for one scope collects the reports in shared vectors, which the test
 * reads once the runner has returned. Other tests use the handler already in place, the default
 * one, or one that ends a child process.
 */
#include <gtest/gtest.h>
#include <gtest/gtest-spi.h>
#include <juce_events/juce_events.h>

#include "platform/MessageThreadCheck.h"
#include "support/Waits.h"

#include <functional>
#include <mutex>
#include <thread>
#include <vector>

using namespace dvk;

namespace
{
    // Guards both vectors below, which are filled from other threads. They grow together under one
    // lock, so the same index in each belongs to the same report.
    std::mutex reportsMutex;
    std::vector<platform::MessageThreadViolation> reports;
    std::vector<juce::String> reportTexts;

    // The text is made here because it names the running thread; made later by the test, it would
    // be described from the message thread.
    void recordViolation (const platform::MessageThreadViolation& violation)
    {
        const std::lock_guard<std::mutex> lock (reportsMutex);
        reports.push_back (violation);
        reportTexts.push_back (platform::describe (violation));   // on the offending thread
    }

    /** Reports go to the recorder while it lives (or to the handler given). */
    struct HandlerInstalled
    {
        // Installs the handler first and keeps the old one for the destructor, then empties the
        // vectors so that counts start at zero in each scope. A null handler selects the default
        // one.
        explicit HandlerInstalled (platform::MessageThreadViolationHandler handler = recordViolation)
            : previous (platform::setMessageThreadViolationHandler (handler))
        {
            const std::lock_guard<std::mutex> lock (reportsMutex);
            reports.clear();
            reportTexts.clear();
        }
        ~HandlerInstalled() { platform::setMessageThreadViolationHandler (previous); }

        const platform::MessageThreadViolationHandler previous;
    };

    std::atomic<int> checkedRuns { 0 };
    // A plain int is enough: the probe may write it on another thread, but the tests read it only
    // after that thread has been joined or waited for.
    int checkLine = 0;

    void checkedOperation()
    {
        // Must stay directly above the check, with not even a comment between them, because the +
        // 1 has to give the line of the macro that the report will carry.
        checkLine = __LINE__ + 1;
        DVK_ASSERT_MESSAGE_THREAD;
        ++checkedRuns;
    }

    // A site of its own for the default handler's test: its first report is made there.
    void checkedOperationOfTheProgram()
    {
        DVK_ASSERT_MESSAGE_THREAD;
        ++checkedRuns;
    }

    void runOnStdThread (const std::function<void()>& call)
    {
        // Joining before returning keeps the caller's function alive while it is used and makes
        // its effects visible to the caller.
        std::thread thread (call);
        thread.join();
    }

    void runOnJuceThread (const std::function<void()>& call)
    {
        // The name given to juce::Thread is what the report's text has to show in quotes. The
        // object must not be destroyed while its thread still runs, hence the wait before it goes
        // out of scope.
        struct Named : juce::Thread
        {
            explicit Named (std::function<void()> c) : juce::Thread ("Checker"), call (std::move (c)) {}
            void run() override { call(); }
            std::function<void()> call;
        } thread (call);
        thread.startThread();
        ASSERT_TRUE (thread.waitForThreadToExit (10000));
    }

    /** On another thread that holds the message manager's lock meanwhile, which the
        message thread (this one) grants while it runs its loop. */
    void runHoldingTheMessageManagerLock (const std::function<void()>& call)
    {
        // Joining straight away would deadlock: the lock is granted only while this thread runs
        // its message loop, so the loop is pumped until the flag is set. The inner scope releases
        // the lock before the flag goes up.
        std::atomic<bool> finished { false };
        std::thread thread ([&] {
            {
                const juce::MessageManagerLock lock;
                call();
            }
            finished.store (true);
        });
        EXPECT_TRUE (test::pumpUntil ([&] { return finished.load(); }, 10000));
        thread.join();
    }

    // Makes itself the current logger for its lifetime and keeps each message. The destructor sets
    // no logger at all rather than the one that was there before.
    class CapturedLog : public juce::Logger
    {
    public:
        CapturedLog() { juce::Logger::setCurrentLogger (this); }
        ~CapturedLog() override { juce::Logger::setCurrentLogger (nullptr); }

        juce::StringArray lines() const
        {
            const std::lock_guard<std::mutex> lock (mutex);
            return written;
        }

    private:
        void logMessage (const juce::String& message) override
        {
            const std::lock_guard<std::mutex> lock (mutex);
            written.add (message);
        }

        // Messages may arrive from the thread being checked while the test reads; mutable lets the
        // const lines() lock it and return a copy.
        mutable std::mutex mutex;
        juce::StringArray written;
    };
}

TEST (MessageThreadCheck, ReportsEveryCallOffTheMessageThreadWithTheOperationAndThread)
{
    struct Case
    {
        const char* where;
        std::function<void (const std::function<void()>&)> run;
        // Reports for one call. Holding the message manager's lock counts as being on the message
        // thread, so that row expects none, as does the direct call.
        int expectedReports;
        const char* threadText;   // in the report's text
    };
    const std::vector<Case> cases {
        { "the message thread", [] (const std::function<void()>& call) { call(); }, 0, "" },
        { "a plain thread", runOnStdThread, 1, "thread 0x" },
        { "a named JUCE thread", runOnJuceThread, 1, "thread \"Checker\"" },
        { "a thread that holds the message manager's lock", runHoldingTheMessageManagerLock, 0, "" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.where);
        const HandlerInstalled recorder;
        checkedRuns = 0;

        c.run (checkedOperation);
        c.run (checkedOperation);

        // Taken only after both runs: recordViolation needs the same mutex, so holding it earlier
        // would block the thread that the runner is waiting for.
        const std::lock_guard<std::mutex> lock (reportsMutex);
        EXPECT_EQ (checkedRuns.load(), 2) << "the call runs on after a report";
        // Fatal on a mismatch, so the loop below examines only the expected number of reports.
        ASSERT_EQ ((int) reports.size(), 2 * c.expectedReports) << "every call is reported, not only the first";
        for (size_t i = 0; i < reports.size(); ++i)
        {
            EXPECT_STREQ (reports[i].operation, "checkedOperation");
            EXPECT_EQ (reports[i].line, checkLine);
            EXPECT_TRUE (juce::String (reports[i].file).endsWith ("MessageThreadCheckTests.cpp"));
            EXPECT_FALSE (reports[i].noMessageManager);
            EXPECT_TRUE (reportTexts[i].startsWith ("checkedOperation runs only on the message thread, but ran on "))
                << reportTexts[i];
            EXPECT_TRUE (reportTexts[i].contains (c.threadText)) << reportTexts[i];
            EXPECT_TRUE (reportTexts[i].contains ("MessageThreadCheckTests.cpp:" + juce::String (checkLine)))
                << reportTexts[i];
        }
    }
}

// No handler is installed here, so the one already in place is what gets tested. The macro has to
// be the all-threads form, as the failure is raised on the other thread, and it accepts exactly
// one failure containing the given text.
TEST (MessageThreadCheck, InTheTestProgramsACallOffTheMessageThreadFailsTheTest)
{
    // The handler the test programs' main installs, whatever the build type.
    EXPECT_NONFATAL_FAILURE_ON_ALL_THREADS (runOnStdThread (checkedOperation),
                                            "checkedOperation runs only on the message thread, but ran on thread 0x");
    EXPECT_NONFATAL_FAILURE_ON_ALL_THREADS (runOnJuceThread (checkedOperation),
                                            "checkedOperation runs only on the message thread, but ran on thread \"Checker\"");
}

TEST (MessageThreadCheck, TheProgramsLogEachCheckSiteOnceAndCarryOn)
{
    // The default handler, as a host runs the plug-in: no failure, no crash, one line.
    const HandlerInstalled programDefault (nullptr);
    const CapturedLog log;
    // The counter is shared with the other tests, so it starts again here; three calls off the
    // message thread and one on it make the 4 expected below.
    checkedRuns = 0;

    for (int i = 0; i < 3; ++i)
        runOnStdThread (checkedOperationOfTheProgram);
    checkedOperationOfTheProgram();   // on the message thread: nothing to say

    EXPECT_EQ (checkedRuns.load(), 4);
    const auto lines = log.lines();
    int reportLines = 0;
    // Counted by its opening words, so unrelated messages in the log do not matter.
    for (const auto& line : lines)
        if (line.startsWith ("checkedOperationOfTheProgram runs only on the message thread, but ran on thread 0x"))
            ++reportLines;
    EXPECT_EQ (reportLines, 1) << lines.joinIntoString ("\n");
}

TEST (MessageThreadCheck, ACallWhileNoMessageManagerExistsIsReportedAsSuch)
{
    // This style starts the test program afresh for the child instead of only forking, which suits
    // a process that may already have other threads.
    GTEST_FLAG_SET (death_test_style, "threadsafe");
    // Deleting the message manager affects only the child process. The exit code tells the
    // outcomes apart: 3 is a report that knows the manager is gone, 4 a report that does not, 5
    // means the thread still passed as the message thread, and 6 means the check reported nothing.
    // _Exit leaves at once, without running destructors or exit handlers.
    EXPECT_EXIT (
        {
            platform::setMessageThreadViolationHandler ([] (const platform::MessageThreadViolation& violation) { std::_Exit (violation.noMessageManager ? 3 : 4); });
            juce::MessageManager::deleteInstance();
            if (platform::isMessageThread())
                std::_Exit (5);
            checkedOperation();
            std::_Exit (6);
        },
        ::testing::ExitedWithCode (3), "");
}
