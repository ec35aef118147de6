/*
 * Paints into an in-memory image and inspects its pixels, so theme drawing can be checked without
 * a window. The image starts fully transparent, which is why the checks for blank areas and ink
 * look at alpha alone.
 */
#pragma once

#include "support/ImageChecks.h"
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
            /* The inner scope ends the Graphics before the image is returned, so drawing is
               finished by then. */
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
        /* Sizes are compared first, so the loops read only pixels that exist in both images. */
        if (a.getBounds() != b.getBounds())
            return false;

        for (int y = 0; y < a.getHeight(); ++y)
            for (int x = 0; x < a.getWidth(); ++x)
                if (a.getPixelAt (x, y) != b.getPixelAt (x, y))
                    return false;
        return true;
    }

    /** Leftmost column of an area that holds any visible pixel, or -1. */
    inline int firstInkColumn (const juce::Image& image, juce::Rectangle<int> area)
    {
        /* Clipping keeps the loops inside the image; an area wholly outside becomes empty and
           gives -1. */
        area = area.getIntersection (image.getBounds());

        /* Columns form the outer loop, so the first hit is the leftmost. The result counts from
           the image's left edge, not the area's. */
        for (int x = area.getX(); x < area.getRight(); ++x)
            for (int y = area.getY(); y < area.getBottom(); ++y)
                if (image.getPixelAt (x, y).getAlpha() != 0)
                    return x;
        return -1;
    }
}
