#pragma once

#include <juce_events/juce_events.h>

#include <functional>

/*  Waiting in a test for something another thread or the message loop brings about. Both
    give the condition's last answer when the time runs out. */
namespace dvk::test
{
    /** Asks the condition every pollMs on this thread (which does nothing else meanwhile)
        until it holds or timeoutMs have passed. */
    inline bool waitUntil (const std::function<bool()>& condition, int timeoutMs = 20000, int pollMs = 10)
    {
        const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;
        while (! condition())
        {
            if (juce::Time::getMillisecondCounter() > end)
                return condition();
            juce::Thread::sleep (pollMs);
        }
        return true;
    }

    /** Lets the message loop run for ms, to deliver what was posted (or to show that
        nothing happens). */
    inline void pumpFor (int ms)
    {
        juce::MessageManager::getInstance()->runDispatchLoopUntil (ms);
    }

    /** Runs the message loop in slices of sliceMs until the condition holds or timeoutMs
        have passed. */
    inline bool pumpUntil (const std::function<bool()>& condition, int timeoutMs = 5000, int sliceMs = 5)
    {
        const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;
        while (! condition())
        {
            if (juce::Time::getMillisecondCounter() > end)
                return condition();
            juce::MessageManager::getInstance()->runDispatchLoopUntil (sliceMs);
        }
        return true;
    }
}
