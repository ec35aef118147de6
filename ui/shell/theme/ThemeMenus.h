#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** Painting of popup menus, tooltips and rotary dials. These routines read nothing from a
    look-and-feel, so any look-and-feel of the window can install them unchanged. */
namespace dvk::theme
{
    /** How floating windows (menus, call-outs, tooltips) meet the desktop: with rounded,
        shadowed corners where the desktop can show a window's transparent pixels, or square
        and opaque where no compositor runs (the transparent corners would show as black or
        white squares). */
    enum class Corners { rounded, square };

    /** The corners the current desktop can show. */
    Corners floatingWindowCorners();

    void paintPopupMenuBackground (juce::Graphics&, int width, int height, Corners = Corners::rounded);

    /** A call-out's body along its outline path (arrow included); with square corners the
        whole window is the body, outlined at its edge. */
    void paintCallOutBackground (juce::Graphics&, int width, int height, const juce::Path& outline, Corners);

    void paintPopupMenuItem (juce::Graphics&, juce::Rectangle<int> area,
                             bool isSeparator, bool isActive, bool isHighlighted, bool isTicked,
                             bool hasSubMenu, const juce::String& text,
                             const juce::String& shortcutKeyText,
                             const juce::Colour* textColour);

    void paintPopupMenuSectionHeader (juce::Graphics&, const juce::String& text, int width, int height);

    void paintTooltip (juce::Graphics&, const juce::String& text, int width, int height,
                       Corners = Corners::rounded);

    /** The tooltip's text as it is painted, and its layout in a given width: a tip measured
        with these wraps exactly as it is painted. */
    juce::AttributedString tooltipAttributedText (const juce::String& text);
    juce::TextLayout layoutTooltipText (const juce::String& text, float width);

    /** How much wider and taller a tooltip is than its text: 19 px left and 17 px right of
        it (the accent bar stands in the left margin), 8 px above and below, and the half
        pixel of the outline on each side. */
    constexpr juce::Point<int> tooltipTextInsets { 37, 17 };

    /** The size of a popup-menu row: separators 60 x 11; items at least 30 high and as wide
        as their text in the menu font plus 72. */
    void idealPopupMenuItemSize (const juce::String& text, bool isSeparator, int standardMenuItemHeight,
                                 int& idealWidth, int& idealHeight);

    /** Angles in radians, 0 pointing up and growing clockwise. A bipolar dial draws its value
        arc from the middle of its travel, any other from its start. */
    void paintRotarySlider (juce::Graphics&, juce::Rectangle<float> area, float position,
                            float startAngle, float endAngle, juce::Colour fill,
                            bool bipolar, bool enabled);
}
