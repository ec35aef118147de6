#include "ui/shell/FrameRetiming.h"

#include <juce_gui_basics/juce_gui_basics.h>

#if JUCE_LINUX || JUCE_BSD
// Last: the window system's header defines names the framework uses.
#include <X11/Xlib.h>
#endif

namespace dvk
{
#if JUCE_LINUX || JUCE_BSD
    void retimeFramesOfAllWindows()
    {
        if (juce::ComponentPeer::getNumPeers() == 0)
            return;

        // A connection of its own, only for the notices: the framework's is not shared.
        auto* const display = XOpenDisplay (nullptr);
        if (display == nullptr)
            return;

        for (int i = juce::ComponentPeer::getNumPeers(); --i >= 0;)
        {
            auto* peer = juce::ComponentPeer::getPeer (i);
            const auto window = peer != nullptr ? (::Window) peer->getNativeHandle() : (::Window) 0;
            if (window == 0)
                continue;

            // The framework takes a configure notice for a window with a title bar of the
            // window system's as a move of that window, which closes an open menu or call-out:
            // such a window keeps its rate until the menu has gone.
            if ((peer->getStyleFlags() & juce::ComponentPeer::windowHasTitleBar) != 0
                && juce::Component::getNumCurrentlyModalComponents() > 0)
                continue;

            const auto bounds = peer->getBounds();
            XEvent event {};
            event.xconfigure.type = ConfigureNotify;
            event.xconfigure.display = display;
            event.xconfigure.event = window;
            event.xconfigure.window = window;
            event.xconfigure.x = bounds.getX();
            event.xconfigure.y = bounds.getY();
            event.xconfigure.width = bounds.getWidth();
            event.xconfigure.height = bounds.getHeight();
            event.xconfigure.above = 0;
            event.xconfigure.override_redirect = 0;

            XSendEvent (display, window, 0, StructureNotifyMask, &event);
        }

        XCloseDisplay (display);   // sends the notices
    }
#else
    void retimeFramesOfAllWindows()
    {}
#endif
}
