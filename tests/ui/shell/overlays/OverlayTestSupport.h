#pragma once

#include "support/ImageChecks.h"
#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace dvk::test
{
    /** Paints a component with its children into an opaque image over the given colour,
        as it would appear on screen over a page of that colour. */
    inline juce::Image renderOver (juce::Component& c, juce::Colour under = juce::Colours::white)
    {
        juce::Image image (juce::Image::ARGB, juce::jmax (1, c.getWidth()), juce::jmax (1, c.getHeight()), true);
        juce::Graphics g (image);
        g.fillAll (under);
        c.paintEntireComponent (g, true);
        return image;
    }

    /** Clicks a button as the user does: the click arrives through the message loop. */
    inline void clickAndWait (juce::Button& button, const std::function<bool()>& until)
    {
        button.triggerClick();
        pumpUntil (until, 2000);
    }
}
