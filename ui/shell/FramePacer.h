#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace dvk
{
    /** Calls a function about every interval on the frames of the window a component is
        shown in, so that a window's poll wakes the program no more often than its repaints
        already do. While the component has no window, or its frames stop coming, a timer of
        the same interval stands in; while frames come, that timer only looks in once a
        second. Message thread only. */
    class FramePacer : private juce::Timer
    {
    public:
        FramePacer (juce::Component& component, int intervalMs, std::function<void()> onTick);
        ~FramePacer() override;

        int getIntervalMs() const noexcept      { return intervalMs; }

        /** True while the window's frames pace the calls. */
        bool isFollowingFrames() const noexcept;

        /** Frames since the last call that are this close to the interval count as on time:
            a 60 Hz window then calls every second frame. */
        static constexpr double frameSlackMs = 4.0;

        /** Frames older than this count as stopped, and the timer takes over. */
        static constexpr double framesStopAfterMs = 250.0;

        static constexpr int standbyIntervalMs = 1000;

    private:
        void frameArrived();
        void timerCallback() override;
        void callIfDue (double now);

        const int intervalMs;
        std::function<void()> onTick;
        double lastCall = -1.0e9, lastFrame = -1.0e9;
        juce::VBlankAttachment frames;

        JUCE_DECLARE_NON_COPYABLE (FramePacer)
    };
}
