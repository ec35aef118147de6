#pragma once

#include <juce_core/juce_core.h>

#include <atomic>

/*  The thread rule of the operations that only the message thread may run, as a check.
    DVK_ASSERT_MESSAGE_THREAD at the top of such an operation reports a call from any
    other thread that does not hold the message manager's lock, and one made while no
    message manager exists (then there is no message thread at all). What a report does is the handler's choice: the programs keep the
    default, which logs each check site once and asserts in a debug build but lets the
    call run on, so that a host is never taken down by it; the test programs install a
    handler that fails the running test, in every build type. */
namespace dvk::platform
{
    /** One call of a message-thread operation from another thread. */
    struct MessageThreadViolation
    {
        const char* operation = "";   // the function that carries the check
        const char* file = "";
        int line = 0;
        bool noMessageManager = false;   // no message manager existed
        bool firstAtSite = false;        // the first report of this check site
    };

    /** Called on the offending thread, once for each violation. */
    using MessageThreadViolationHandler = void (*) (const MessageThreadViolation&);

    /** Installs the handler of every later violation (nullptr: the default) and returns
        the one installed before (nullptr for the default). Any thread. */
    MessageThreadViolationHandler setMessageThreadViolationHandler (MessageThreadViolationHandler handler) noexcept;

    /** True on the message thread, and on a thread that holds the message manager's lock
        (the message thread waits meanwhile, so the caller stands in for it: a plug-in's
        host may make the editor so before the message thread is its own); false on every
        other thread and while no message manager exists. */
    bool isMessageThread() noexcept;

    /** "thread \"Pool\"" for a JUCE thread, else "thread 0x..." (the caller's). */
    juce::String describeCallingThread();

    /** The text of a violation: "compose runs only on the message thread, but ran on
        thread \"Pool\" (file:line)." */
    juce::String describe (const MessageThreadViolation& violation);

    /** The check's report; reported is the check site's own flag. */
    void reportOffMessageThread (const char* operation, const char* file, int line,
                                 std::atomic<bool>& reported);
}

/** At the top of an operation that only the message thread may run: reports a call from
    any other thread (see dvk::platform::isMessageThread). On the message thread it costs
    one comparison of thread ids. */
#define DVK_ASSERT_MESSAGE_THREAD                                                                             \
    do                                                                                                        \
    {                                                                                                         \
        if (! ::dvk::platform::isMessageThread())                                                             \
        {                                                                                                     \
            static std::atomic<bool> dvkMessageThreadReported { false };                                      \
            ::dvk::platform::reportOffMessageThread (__func__, __FILE__, __LINE__, dvkMessageThreadReported); \
        }                                                                                                     \
    } while (false)
