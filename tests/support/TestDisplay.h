#pragma once

namespace dvk::test
{
    /** The test display has no window manager, so the atoms a window manager would create
        (WM_PROTOCOLS, WM_STATE, ...) do not exist; JUCE then names atom 0 in the requests
        that put a window on the desktop, and the program ends with an X error. This creates
        them through a connection of its own that stays open for the rest of the process (a
        display without clients resets and forgets its atoms). The test main calls it before
        anything touches juce::Desktop; true when the atoms exist, false without a display. */
    bool internWindowManagerAtoms();

    /** Test processes share one display: a modal window makes the framework walk the
        window tree from the focused window, which may belong to another process and vanish
        meanwhile. Xlib's default handler ends the process on that error; this one ignores
        errors, as a standalone program's own handler does. */
    void tolerateForeignWindowErrors();
}
