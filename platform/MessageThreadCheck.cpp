/*
 * Reports operations that ran off the message thread: reportOffMessageThread fills in a violation
 * and passes it to the installed handler, or to logOncePerSite when none is set. The handler runs
 * on the offending thread before the report returns, which lets describe name that thread. The
 * installed handler is atomic, so it can be swapped while reports come in.
 */
#include "platform/MessageThreadCheck.h"

#include <juce_events/juce_events.h>

namespace dvk::platform
{
    namespace
    {
        std::atomic<MessageThreadViolationHandler> installedHandler { nullptr };

        // The shipped programs: one log line per check site, an assertion in a debug
        // build, and the call runs on.
        void logOncePerSite (const MessageThreadViolation& violation)
        {
            if (violation.firstAtSite)
                juce::Logger::writeToLog (describe (violation));
            jassertfalse;
        }
    }

    MessageThreadViolationHandler setMessageThreadViolationHandler (MessageThreadViolationHandler handler) noexcept
    {
        return installedHandler.exchange (handler);
    }

    bool isMessageThread() noexcept
    {
        // Also true on another thread while it holds the message manager lock, and false when no
        // manager exists.
        return juce::MessageManager::existsAndIsLockedByCurrentThread();
    }

    juce::String describeCallingThread()
    {
        if (const auto* thread = juce::Thread::getCurrentThread())
            return "thread \"" + thread->getThreadName() + "\"";
        return "thread 0x" + juce::String::toHexString ((juce::pointer_sized_int) juce::Thread::getCurrentThreadId());
    }

    juce::String describe (const MessageThreadViolation& violation)
    {
        const juce::String where = juce::File::createFileWithoutCheckingPath (violation.file).getFileName()
            + ":" + juce::String (violation.line);
        if (violation.noMessageManager)
            return juce::String (violation.operation) + " runs only on the message thread, but ran on "
                + describeCallingThread() + " while no message manager existed (" + where + ").";
        return juce::String (violation.operation) + " runs only on the message thread, but ran on "
            + describeCallingThread() + " (" + where + ").";
    }

    void reportOffMessageThread (const char* operation, const char* file, int line, std::atomic<bool>& reported)
    {
        MessageThreadViolation violation;
        violation.operation = operation;
        violation.file = file;
        violation.line = line;
        // Looks without creating, since a manager created here would take this thread for the
        // message thread.
        violation.noMessageManager = juce::MessageManager::getInstanceWithoutCreating() == nullptr;
        // The exchange lets just one of several threads racing on the same flag count as first.
        violation.firstAtSite = ! reported.exchange (true);

        // Loaded once, so a swap between the test and the call cannot leave a null handler to
        // call.
        const auto handler = installedHandler.load();
        (handler != nullptr ? handler : logOncePerSite) (violation);
    }
}
