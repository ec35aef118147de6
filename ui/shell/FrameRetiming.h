#pragma once

namespace dvk
{
    /** Has every window of the program time its frames again from its display's rate.

        The framework takes a window's frame rate from its display when the window is made
        and whenever the window system says the window was configured. This sends each
        window that notice as a window manager does for a window it moved (a synthetic
        configure notice, which every client must take): the framework reads the window's
        real place and size again, finds them unchanged, and takes the display's rate anew.
        A window with the window system's own title bar is left as it is while a menu or
        dialog is open. Message thread only; does nothing without a display or on other
        systems. */
    void retimeFramesOfAllWindows();
}
