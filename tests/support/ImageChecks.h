#pragma once

// What the interface tests share: rendering a component headless, reading pixels of the
// result, and running the message loop until something has happened.

#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include "support/Waits.h"

#include <cstdlib>
#include <functional>

namespace dvk::test
{
    /** A component with its children painted into an opaque image over the given colour. */
    inline juce::Image renderComponent (juce::Component& c, juce::Colour under = juce::Colours::black)
    {
        juce::Image image (juce::Image::ARGB, juce::jmax (1, c.getWidth()), juce::jmax (1, c.getHeight()), true,
                           juce::SoftwareImageType());
        juce::Graphics g (image);
        g.fillAll (under);
        c.paintEntireComponent (g, true);
        return image;
    }

    /** Every channel, alpha included, within tolerance of the expected ARGB value. */
    inline ::testing::AssertionResult colourNear (juce::Colour actual, juce::uint32 expected, int tolerance = 2)
    {
        const juce::Colour e (expected);
        const bool ok = std::abs (actual.getAlpha() - e.getAlpha()) <= tolerance
                     && std::abs (actual.getRed() - e.getRed()) <= tolerance
                     && std::abs (actual.getGreen() - e.getGreen()) <= tolerance
                     && std::abs (actual.getBlue() - e.getBlue()) <= tolerance;
        if (ok)
            return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << "pixel 0x" << actual.toDisplayString (true)
                                             << ", expected 0x" << e.toDisplayString (true);
    }

    /** Largest difference of the red, green and blue channels. */
    inline int colourDistance (juce::Colour a, juce::Colour b)
    {
        return juce::jmax (std::abs ((int) a.getRed() - (int) b.getRed()),
                           std::abs ((int) a.getGreen() - (int) b.getGreen()),
                           std::abs ((int) a.getBlue() - (int) b.getBlue()));
    }

    /** The most opaque pixel of an area (the colour of text or strokes drawn there), the
        first found among equals; transparent black for an empty area. */
    inline juce::Colour strongestPixel (const juce::Image& image, juce::Rectangle<int> area)
    {
        juce::Colour best;
        area = area.getIntersection (image.getBounds());
        for (int y = area.getY(); y < area.getBottom(); ++y)
            for (int x = area.getX(); x < area.getRight(); ++x)
                if (image.getPixelAt (x, y).getAlpha() > best.getAlpha())
                    best = image.getPixelAt (x, y);
        return best;
    }

    /** The brightest pixel of an area: text drawn over an opaque body. */
    inline juce::Colour brightestPixel (const juce::Image& image, juce::Rectangle<int> area)
    {
        juce::Colour best;
        area = area.getIntersection (image.getBounds());
        for (int y = area.getY(); y < area.getBottom(); ++y)
            for (int x = area.getX(); x < area.getRight(); ++x)
                if (image.getPixelAt (x, y).getPerceivedBrightness() > best.getPerceivedBrightness())
                    best = image.getPixelAt (x, y);
        return best;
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
}
