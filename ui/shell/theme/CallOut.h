#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

namespace dvk
{
    /** Opens a call-out on the desktop pointing at area (screen coordinates), drawn with the
        look of the component that opens it, so that it takes the window's shape rules (square
        and opaque where no compositor runs). The framework owns and closes the box. */
    juce::CallOutBox& launchCallOut (std::unique_ptr<juce::Component> content, juce::Rectangle<int> area,
                                     juce::Component& opener);
}
