/*
 * Prepares the X11 display for tests by loading libX11 at run time and calling it through function
 * pointers, so the test program needs no X11 headers here. Each function does its work once per
 * process.
 */
#include "TestDisplay.h"

#include <initializer_list>

#include <dlfcn.h>

namespace dvk::test
{
bool internWindowManagerAtoms()
{
    // The static's initialiser runs on the first call only; later calls return the stored answer,
    // a failure included.
    static const bool done = []
    {
        using OpenDisplay = void* (*) (const char*);
        using InternAtom = unsigned long (*) (void*, const char*, int);

        auto* x11 = dlopen ("libX11.so.6", RTLD_NOW | RTLD_LOCAL);
        if (x11 == nullptr)
            return false;
        auto openDisplay = reinterpret_cast<OpenDisplay> (dlsym (x11, "XOpenDisplay"));
        auto internAtom = reinterpret_cast<InternAtom> (dlsym (x11, "XInternAtom"));
        if (openDisplay == nullptr || internAtom == nullptr)
            return false;

        static void* display = openDisplay (nullptr);   // kept open on purpose
        if (display == nullptr)
            return false;

        // The 0 is XInternAtom's only-if-exists flag: with it off, a missing atom is created
        // instead of reported as absent.
        for (auto* name : { "WM_PROTOCOLS", "WM_TAKE_FOCUS", "WM_DELETE_WINDOW", "WM_CHANGE_STATE",
                            "WM_STATE", "_NET_WM_PING", "_NET_WM_WINDOW_TYPE", "_NET_WM_WINDOW_TYPE_NORMAL",
                            "_NET_WM_STATE", "_NET_WM_STATE_HIDDEN" })
            if (internAtom (display, name, 0) == 0)
                return false;
        return true;
    }();
    return done;
}

void tolerateForeignWindowErrors()
{
    static const bool done = []
    {
        using Handler = int (*) (void*, void*);
        using SetErrorHandler = Handler (*) (Handler);
        auto* x11 = dlopen ("libX11.so.6", RTLD_NOW | RTLD_LOCAL);
        if (x11 == nullptr)
            return false;
        auto setHandler = reinterpret_cast<SetErrorHandler> (dlsym (x11, "XSetErrorHandler"));
        if (setHandler == nullptr)
            return false;
        // The handler is installed for the whole process, and Xlib ignores its return value.
        setHandler ([] (void*, void*) { return 0; });
        return true;
    }();
    (void) done;
}
}
