#pragma once

#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

/** Headless rendering into software images, and pixel checks on the result. */
namespace dvk::test
{
    inline juce::Image render (int width, int height, const std::function<void (juce::Graphics&)>& paint)
    {
        juce::Image image (juce::Image::ARGB, width, height, true, juce::SoftwareImageType());
        {
            juce::Graphics g (image);
            paint (g);
        }
        return image;
    }

    inline bool isBlank (const juce::Image& image)
    {
        for (int y = 0; y < image.getHeight(); ++y)
            for (int x = 0; x < image.getWidth(); ++x)
                if (image.getPixelAt (x, y).getAlpha() != 0)
                    return false;
        return true;
    }

    inline bool sameImages (const juce::Image& a, const juce::Image& b)
    {
        if (a.getBounds() != b.getBounds())
            return false;

        for (int y = 0; y < a.getHeight(); ++y)
            for (int x = 0; x < a.getWidth(); ++x)
                if (a.getPixelAt (x, y) != b.getPixelAt (x, y))
                    return false;
        return true;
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

    /** The most opaque pixel in an area: the colour of text or strokes drawn there. */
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

    /** Leftmost column of an area that holds any visible pixel, or -1. */
    inline int firstInkColumn (const juce::Image& image, juce::Rectangle<int> area)
    {
        area = area.getIntersection (image.getBounds());

        for (int x = area.getX(); x < area.getRight(); ++x)
            for (int y = area.getY(); y < area.getBottom(); ++y)
                if (image.getPixelAt (x, y).getAlpha() != 0)
                    return x;
        return -1;
    }
}
