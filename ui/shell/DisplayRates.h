#pragma once

namespace dvk
{
    /** The refresh rate taken for a display that reports none (a virtual frame buffer,
        some remote desktops): the rate the window's poll runs at anyway, so that an idle
        window on such a display wakes the program half as often as at a monitor's 60. */
    constexpr double usualRefreshRateHz = 30.0;

    /** The rate every display is taken to have while the program's windows are idle. */
    constexpr double idleRefreshRateHz = 10.0;

    /** Gives every display that reports no refresh rate the usual one, so that the window
        frames on it are timed like a plain monitor's and not by the framework's fallback
        (100 a second on Linux), and while the frames are slowed, gives every display the
        idle rate. A window takes the rate when it is made and when it moves or is resized;
        the framework forgets it when it reads the displays again, so this is called before
        the window is made and on each poll. Returns true when it changed a display. Message
        thread only; does nothing without displays. */
    bool assumeUsualRefreshRates();

    /** Slows the displays' rates to the idle one, or gives them back the rates they had
        (the usual one where they report none). Windows take the new rate when they are
        next timed again. Message thread only. */
    void setDisplaysIdle (bool idle);

    bool areDisplaysIdle();
}
