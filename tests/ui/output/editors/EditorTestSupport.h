/*
 * Feeds synthetic mouse events straight into a component's handlers and paints components into
 * memory images, so that editor tests need no window or real pointer. mouseAt is the base:
 * dragThrough turns its events into a press, moves and a release, and the result can be read from
 * the component or from the pixels of renderComponent. clickThroughLoop goes another way, since a
 * triggered click is posted as a message and arrives while the dispatch loop runs.
 */
#pragma once

#include "support/ImageChecks.h"
#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

/** Mouse gestures and headless rendering for the stem editors and Sample mode. */
namespace dvk::test::editors
{
    using dvk::test::anyPixel;
    using dvk::test::pumpUntil;

    inline juce::ModifierKeys leftButton()   { return juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier); }
    inline juce::ModifierKeys rightButton()  { return juce::ModifierKeys (juce::ModifierKeys::rightButtonModifier); }
    inline juce::ModifierKeys shiftLeft()
    {
        return juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier | juce::ModifierKeys::shiftModifier);
    }

    /** A mouse event on the component at a local position, as the framework delivers it. */
    inline juce::MouseEvent mouseAt (juce::Component& c, juce::Point<float> position,
                                     juce::ModifierKeys mods = leftButton(), int clicks = 1)
    {
        const auto now = juce::Time::getCurrentTime();
        /* The press position passed here is the event's own position, so the event reports no
           travel since the press. A handler under test has to remember where the press landed. */
        return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), position, mods,
                                 juce::MouseInputSource::defaultPressure,
                                 juce::MouseInputSource::defaultOrientation,
                                 juce::MouseInputSource::defaultRotation,
                                 juce::MouseInputSource::defaultTiltX,
                                 juce::MouseInputSource::defaultTiltY,
                                 &c, &c, now, position, now, clicks, false);
    }

    /** Press, drag through the points, release. */
    inline void dragThrough (juce::Component& c, juce::Point<float> from, std::initializer_list<juce::Point<float>> path,
                             juce::ModifierKeys mods = leftButton())
    {
        c.mouseDown (mouseAt (c, from, mods));
        /* With an empty path the release falls on the press point, which makes the gesture a plain
           click. */
        juce::Point<float> last = from;
        for (auto p : path)
        {
            c.mouseDrag (mouseAt (c, p, mods));
            last = p;
        }
        c.mouseUp (mouseAt (c, last, mods));
    }

    inline juce::Image renderComponent (juce::Component& c)
    {
        /* At least 1 x 1, so that an unsized component still gives a valid image; the software
           type keeps the pixels in ordinary memory for reading back. */
        juce::Image image (juce::Image::ARGB, juce::jmax (1, c.getWidth()), juce::jmax (1, c.getHeight()), true,
                           juce::SoftwareImageType());
        juce::Graphics g (image);
        c.paintEntireComponent (g, true);
        return image;
    }

    /** Largest difference of the four channels. */
    inline int colourDistance (juce::Colour a, juce::Colour b)
    {
        return juce::jmax (juce::jmax (std::abs ((int) a.getRed() - (int) b.getRed()),
                                       std::abs ((int) a.getGreen() - (int) b.getGreen())),
                           juce::jmax (std::abs ((int) a.getBlue() - (int) b.getBlue()),
                                       std::abs ((int) a.getAlpha() - (int) b.getAlpha())));
    }

    /** Clicks a button as the user does, through the message loop. */
    inline void clickThroughLoop (juce::Button& button)
    {
        button.triggerClick();
        juce::MessageManager::getInstance()->runDispatchLoopUntil (30);
    }
}
