#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** Small geometry and fill steps that the theme's painting routines share. */
namespace dvk::theme::shapes
{
    /** The half-pixel inset rectangle of a component of the given size. */
    inline juce::Rectangle<float> insetBounds (int width, int height)
    {
        return { 0.5f, 0.5f, (float) juce::jmax (0, width - 1), (float) juce::jmax (0, height - 1) };
    }

    /** Sets a linear gradient from top at the top centre of area to bottom at its bottom centre. */
    inline void setVerticalGradient (juce::Graphics& g, juce::Colour top, juce::Colour bottom,
                                     juce::Rectangle<float> area)
    {
        g.setGradientFill (juce::ColourGradient (top, area.getCentreX(), area.getY(),
                                                 bottom, area.getCentreX(), area.getBottom(), false));
    }

    /** Fills area as a rounded rectangle under a vertical gradient. */
    inline void fillVertical (juce::Graphics& g, juce::Rectangle<float> area, float corner,
                              juce::Colour top, juce::Colour bottom)
    {
        setVerticalGradient (g, top, bottom, area);
        g.fillRoundedRectangle (area, corner);
    }

    /** Outlines area as a rounded rectangle with a 1 px line. */
    inline void outline (juce::Graphics& g, juce::Rectangle<float> area, float corner, juce::Colour colour)
    {
        g.setColour (colour);
        g.drawRoundedRectangle (area, corner, 1.0f);
    }

    /** Strokes a horizontal 1 px line. */
    inline void hLine (juce::Graphics& g, float x1, float x2, float y, juce::Colour colour)
    {
        g.setColour (colour);
        g.drawLine (x1, y, x2, y, 1.0f);
    }
}
