#pragma once

#include "support/ImageChecks.h"
#include <gtest/gtest.h>

#include "processor/render/RenderRig.h"
#include "ui/output/page/OutputPage.h"
#include "ui/shell/overlays/OverlayTestSupport.h"
#include "ui/shell/theme/ThemeDrawing.h"

#include <functional>
#include <memory>

// An Output page over a prepared processor; the take is installed as the generation
// handlers install one, and the processor renders like a host would.
namespace dvk::test::output
{
    using dvk::test::colourNear;

    constexpr int pageWidth = 1200;
    constexpr int pageHeight = 800;

    class PageRig
    {
    public:
        explicit PageRig (int width = pageWidth, int height = pageHeight)
        {
            page = std::make_unique<OutputPage> (rig.p());
            page->setSize (width, height);
        }

        ~PageRig()
        {
            page.reset();
        }

        DravikAudioProcessor& p()   { return rig.p(); }

        /** A stereo full mix of a constant level as the take, then one refresh. */
        void installConstantMix (float level, int length = 48000)
        {
            rig.installMix (render::constant (level, length, 2));
            page->refresh();
        }

        /** The page's own painting (no children) into an image of the page's size. */
        juce::Image paintPage();

        render::RenderRig rig;
        std::unique_ptr<OutputPage> page;
    };

    /** Paints into a transparent software image. */
    inline juce::Image paintImage (int width, int height, const std::function<void (juce::Graphics&)>& paint)
    {
        juce::Image image (juce::Image::ARGB, width, height, true, juce::SoftwareImageType());
        {
            juce::Graphics g (image);
            paint (g);
        }
        return image;
    }

    inline juce::Image PageRig::paintPage()
    {
        return paintImage (page->getWidth(), page->getHeight(), [this] (juce::Graphics& g) { page->paint (g); });
    }

    /** The pixel of an area that best satisfies a ranking (most opaque, brightest). */
    inline juce::Colour bestPixel (const juce::Image& image, juce::Rectangle<int> area,
                                   const std::function<float (juce::Colour)>& rank)
    {
        juce::Colour best;
        float bestRank = -1.0f;
        area = area.getIntersection (image.getBounds());
        for (int y = area.getY(); y < area.getBottom(); ++y)
            for (int x = area.getX(); x < area.getRight(); ++x)
                if (rank (image.getPixelAt (x, y)) > bestRank)
                {
                    best = image.getPixelAt (x, y);
                    bestRank = rank (best);
                }
        return best;
    }

    inline juce::Colour strongestPixel (const juce::Image& image, juce::Rectangle<int> area)
    {
        return bestPixel (image, area, [] (juce::Colour c) { return (float) c.getAlpha(); });
    }

    inline juce::Colour brightestPixel (const juce::Image& image, juce::Rectangle<int> area)
    {
        return bestPixel (image, area, [] (juce::Colour c) { return c.getPerceivedBrightness(); });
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

    /** The page backdrop alone, as the page paints it under everything. */
    inline juce::Image paintBackdrop (int width, int height)
    {
        return paintImage (width, height, [width, height] (juce::Graphics& g) { dvk::theme::drawBackdrop (g, { 0, 0, width, height }); });
    }

    /** A mouse event on a component as the main mouse source would deliver it. */
    inline juce::MouseEvent mouseEvent (juce::Component& c, juce::Point<float> position, juce::Point<float> downPosition,
                                        int clicks = 1)
    {
        const auto now = juce::Time::getCurrentTime();
        return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), position, {},
                                 juce::MouseInputSource::defaultPressure, 0.0f, 0.0f, 0.0f, 0.0f,
                                 &c, &c, now, downPosition, now, clicks, position != downPosition);
    }

    /** The colour of a over b (both opaque results). */
    inline juce::uint32 blend (juce::uint32 over, float alpha, juce::uint32 under)
    {
        return juce::Colour (under).overlaidWith (juce::Colour (over).withAlpha (alpha)).getARGB();
    }
}
