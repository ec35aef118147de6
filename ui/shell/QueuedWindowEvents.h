#pragma once

namespace dvk
{
    /** Hands the framework the window-system events that already wait in the client's own
        queue. On Linux the framework reads its display connection only when the socket has
        new data; a synchronous request made meanwhile (a pointer query of a timer, a window
        property read) pulls every event that has arrived into the client's queue, and a click
        or an exposed area then waits there until the next event, such as a pointer move.
        Called on each tick of the window's timer, this takes them within one tick. Message
        thread only; does nothing on other systems or without a display. */
    void deliverQueuedWindowEvents();
}
