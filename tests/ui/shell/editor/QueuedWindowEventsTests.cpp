// A click that a synchronous request of the program has already pulled off the display
// connection (here a pointer query, as timers and tooltips make) is still taken at the next
// tick of the window's timer, without waiting for another event to arrive.
#include <gtest/gtest.h>

#include "ui/shell/QueuedWindowEvents.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <X11/Xlib.h>
#include <dlfcn.h>

namespace
{
    /** A second connection to the test display that sends pointer events to a window. */
    struct EventSender
    {
        EventSender()
        {
            if (auto* x11 = dlopen ("libX11.so.6", RTLD_NOW | RTLD_LOCAL))
            {
                open = reinterpret_cast<decltype (open)> (dlsym (x11, "XOpenDisplay"));
                send = reinterpret_cast<decltype (send)> (dlsym (x11, "XSendEvent"));
                sync = reinterpret_cast<decltype (sync)> (dlsym (x11, "XSync"));
                close = reinterpret_cast<decltype (close)> (dlsym (x11, "XCloseDisplay"));
                if (open != nullptr && send != nullptr && sync != nullptr && close != nullptr)
                    display = open (nullptr);
            }
        }

        ~EventSender()
        {
            if (display != nullptr)
                close (display);
        }

        void click (::Window window, int x, int y)
        {
            for (int type : { ButtonPress, ButtonRelease })
            {
                XEvent e {};
                e.xbutton.type = type;
                e.xbutton.display = display;
                e.xbutton.window = window;
                e.xbutton.x = x;
                e.xbutton.y = y;
                e.xbutton.button = Button1;
                e.xbutton.state = type == ButtonRelease ? Button1Mask : 0;
                e.xbutton.same_screen = True;
                e.xbutton.time = CurrentTime;
                send (display, window, True, type == ButtonPress ? ButtonPressMask : ButtonReleaseMask, &e);
            }
            sync (display, False);
        }

        Display* (*open) (const char*) = nullptr;
        int (*send) (Display*, ::Window, Bool, long, XEvent*) = nullptr;
        int (*sync) (Display*, Bool) = nullptr;
        int (*close) (Display*) = nullptr;
        Display* display = nullptr;
    };
}

TEST (QueuedWindowEvents, AClickAlreadyReadOffTheConnectionIsTakenAtTheNextTick)
{
    EventSender sender;
    if (sender.display == nullptr)
        GTEST_SKIP() << "no display";

    juce::TextButton button ("OK");
    int clicks = 0;
    button.onClick = [&] { ++clicks; };
    button.setBounds (0, 0, 200, 100);
    button.addToDesktop (0);
    button.setVisible (true);
    juce::MessageManager::getInstance()->runDispatchLoopUntil (300);   // mapped and exposed

    auto* peer = button.getPeer();
    ASSERT_NE (peer, nullptr);

    sender.click ((::Window) peer->getNativeHandle(), 50, 50);
    juce::Thread::sleep (100);

    // The pointer query reads the click into the client's queue along with its reply; the
    // connection's socket is empty again, so nothing would wake the framework for it.
    juce::Desktop::getInstance().getMainMouseSource().getScreenPosition();
    juce::Desktop::getMousePosition();
    EXPECT_EQ (clicks, 0);

    dvk::deliverQueuedWindowEvents();
    EXPECT_EQ (clicks, 1);

    button.removeFromDesktop();
}
