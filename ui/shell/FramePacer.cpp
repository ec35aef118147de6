/*
 * Runs a callback at a steady interval, from display frames while they arrive and from a timer
 * otherwise; both share one due check, so together they don't double the rate.
 */
#include "ui/shell/FramePacer.h"

namespace dvk
{
namespace
{
    double nowMs() { return juce::Time::getMillisecondCounterHiRes(); }
}

FramePacer::FramePacer (juce::Component& component, int interval, std::function<void()> tick)
    : intervalMs (juce::jmax (1, interval)),
      onTick (std::move (tick)),
      frames (&component, [this] { frameArrived(); })
{
    startTimer (intervalMs);
}

FramePacer::~FramePacer()
{
    stopTimer();
}

bool FramePacer::isFollowingFrames() const noexcept
{
    return nowMs() - lastFrame < framesStopAfterMs;
}

void FramePacer::frameArrived()
{
    const auto now = nowMs();
    lastFrame = now;
    callIfDue (now);
}

void FramePacer::timerCallback()
{
    const auto now = nowMs();

    if (now - lastFrame < framesStopAfterMs)
    {
        if (getTimerInterval() != standbyIntervalMs)
            startTimer (standbyIntervalMs);
        return;
    }

    if (getTimerInterval() != intervalMs)
        startTimer (intervalMs);

    callIfDue (now);
}

void FramePacer::callIfDue (double now)
{
    // Without the slack, at a 33 ms interval, a frame arriving after 32.9 ms would be refused and
    // the call would slip to the next one, near 50 ms at 60 Hz.
    if (now - lastCall < (double) intervalMs - frameSlackMs)
        return;

    lastCall = now;
    if (onTick != nullptr)
        onTick();
}
}
