#pragma once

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

    /** Largest difference of the red, green and blue channels. */
    inline int colourDistance (juce::Colour a, juce::Colour b)
    {
        return juce::jmax (std::abs ((int) a.getRed() - (int) b.getRed()),
                           std::abs ((int) a.getGreen() - (int) b.getGreen()),
                           std::abs ((int) a.getBlue() - (int) b.getBlue()));
    }

    /** True when some pixel of the area satisfies the test. */
    inline bool anyPixel (const juce::Image& image, juce::Rectangle<int> area,
                          const std::function<bool (juce::Colour)>& test)
    {
        area = area.getIntersection (image.getBounds());
        for (int y = area.getY(); y < area.getBottom(); ++y)
            for (int x = area.getX(); x < area.getRight(); ++x)
                if (test (image.getPixelAt (x, y)))
                    return true;
        return false;
    }

    /** Runs the message loop until the condition holds or the time runs out. */
    inline bool pumpUntil (const std::function<bool()>& condition, int timeoutMs = 5000)
    {
        const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;
        while (! condition())
        {
            if (juce::Time::getMillisecondCounter() > end)
                return condition();
            juce::MessageManager::getInstance()->runDispatchLoopUntil (5);
        }
        return true;
    }

    /** Clicks a button as the user does: the click arrives through the message loop. */
    inline void clickAndWait (juce::Button& button, const std::function<bool()>& until)
    {
        button.triggerClick();
        pumpUntil (until, 2000);
    }

    /** Lets posted messages run for a moment (to show that nothing happens). */
    inline void pumpFor (int ms)
    {
        juce::MessageManager::getInstance()->runDispatchLoopUntil (ms);
    }
}
