#pragma once

namespace dvk::platform
{
    /** For a program that is its own process (the standalone): SIGINT, SIGTERM and SIGHUP
        (a terminal's Ctrl-C, the desktop's log-out, a closed terminal) ask the application
        to quit the way its window's close button does, so that what the user has open is
        saved first, instead of ending it on the spot. A second such signal ends the program
        at once, as usual. Installed once for the process; later calls do nothing. Never
        call it inside a host: the signals belong to the host's process. */
    void routeQuitSignalsToTheApplication();
}
