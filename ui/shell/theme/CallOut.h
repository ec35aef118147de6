#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

namespace dvk
{
    /** Opens a call-out on the desktop by area (screen coordinates), drawn with the look of the
        component that opens it, so that it takes the window's shape rules (square and opaque
        where no compositor runs). It hangs below the area when the display has room for it
        there, else sits above it, and only when neither fits beside it: a box beside its
        opener would be pushed to the display's top edge, far from what opened it. The
        framework owns and closes the box. Message thread only. */
    juce::CallOutBox& launchCallOut (std::unique_ptr<juce::Component> content, juce::Rectangle<int> area,
                                     juce::Component& opener);

    /** Closes at once every open call-out that was opened from window or from a component
        inside it (and any whose opener is gone). */
    void closeCallOutsOpenedIn (juce::Component& window);
}
