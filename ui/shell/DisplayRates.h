#pragma once

namespace dvk
{
    /** The refresh rate taken for a display that reports none (a virtual frame buffer,
        some remote desktops): the rate the window's poll runs at anyway, so that an idle
        window on such a display wakes the program half as often as at a monitor's 60. */
    constexpr double usualRefreshRateHz = 30.0;

    /** Gives every display that reports no refresh rate the usual one, so that the window
        frames on it are timed like a plain monitor's and not by the framework's fallback
        (100 a second on Linux). A window takes the rate when it is made and when it moves
        or is resized; the framework forgets it when it reads the displays again, so this is
        called before the window is made and on each poll. Returns true when it changed a
        display. Message thread only; does nothing without displays. */
    bool assumeUsualRefreshRates();
}
