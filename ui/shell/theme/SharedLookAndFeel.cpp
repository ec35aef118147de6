/*
 * Answers the framework's drawing and sizing calls for menus, dials, tooltips and call-outs,
 * mostly by handing them to the theme's painters. It holds no state of its own. Menu backgrounds,
 * tooltips and call-outs ask floatingWindowCorners on each paint, so their shape follows its
 * current answer.
 */
#include "ui/shell/theme/SharedLookAndFeel.h"

#include "ui/shell/theme/Theme.h"
#include "ui/shell/theme/ThemeMenus.h"

namespace dvk::theme
{
void SharedLookAndFeel::drawPopupMenuBackground (juce::Graphics& g, int width, int height)
{
    paintPopupMenuBackground (g, width, height, floatingWindowCorners());
}

void SharedLookAndFeel::drawPopupMenuItem (juce::Graphics& g, const juce::Rectangle<int>& area,
                                           bool isSeparator, bool isActive, bool isHighlighted, bool isTicked,
                                           bool hasSubMenu, const juce::String& text,
                                           const juce::String& shortcutKeyText,
                                           const juce::Drawable*, const juce::Colour* textColour)
{
    paintPopupMenuItem (g, area, isSeparator, isActive, isHighlighted, isTicked, hasSubMenu,
                        text, shortcutKeyText, textColour);
}

void SharedLookAndFeel::drawPopupMenuSectionHeader (juce::Graphics& g, const juce::Rectangle<int>& area,
                                                    const juce::String& sectionName)
{
    paintPopupMenuSectionHeader (g, sectionName, area.getWidth(), area.getHeight());
}

juce::Font SharedLookAndFeel::getPopupMenuFont()
{
    return displayFont (13.0f);
}

void SharedLookAndFeel::getIdealPopupMenuItemSize (const juce::String& text, bool isSeparator,
                                                   int standardMenuItemHeight, int& idealWidth, int& idealHeight)
{
    idealPopupMenuItemSize (text, isSeparator, standardMenuItemHeight, idealWidth, idealHeight);
}

int SharedLookAndFeel::getPopupMenuBorderSize()
{
    return 6;
}

void SharedLookAndFeel::drawRotarySlider (juce::Graphics& g, int x, int y, int width, int height,
                                          float sliderPosProportional, float rotaryStartAngle,
                                          float rotaryEndAngle, juce::Slider& slider)
{
    // Two pixels stay free on each side, so a 40 px dial is painted 36 px wide; jmax keeps a tiny
    // slider from giving a negative size.
    const juce::Rectangle<float> area ((float) (x + 2), (float) (y + 2),
                                       (float) juce::jmax (0, width - 4), (float) juce::jmax (0, height - 4));
    // Zero must lie inside the range: -12 to 12 is bipolar, 0 to 1 is not. The small margin keeps
    // a limit that is only nearly zero from counting.
    const bool bipolar = slider.getMinimum() < -0.0001 && slider.getMaximum() > 0.0001;

    paintRotarySlider (g, area, sliderPosProportional, rotaryStartAngle, rotaryEndAngle,
                       slider.findColour (juce::Slider::rotarySliderFillColourId),
                       bipolar, slider.isEnabled());
}

void SharedLookAndFeel::drawTooltip (juce::Graphics& g, const juce::String& text, int width, int height)
{
    paintTooltip (g, text, width, height, floatingWindowCorners());
}

void SharedLookAndFeel::drawCallOutBoxBackground (juce::CallOutBox& box, juce::Graphics& g,
                                                  const juce::Path& path, juce::Image& cachedImage)
{
    const auto corners = floatingWindowCorners();

    // The soft shadow needs transparent pixels around the body; a square window has none.
    if (corners == Corners::rounded)
    {
        // The shadow is blurred only while the caller's image is null and reused afterwards, which
        // spares the cost on later paints. The image starts out cleared to transparent.
        if (cachedImage.isNull())
        {
            cachedImage = { juce::Image::ARGB, box.getWidth(), box.getHeight(), true };
            juce::Graphics shadow (cachedImage);
            juce::DropShadow (juce::Colours::black.withAlpha (0.7f), 8, { 0, 2 }).drawForPath (shadow, path);
        }

        // drawImageAt takes its opacity from the current colour, so an opaque one is set to show
        // the shadow at full strength.
        g.setColour (juce::Colours::black);
        g.drawImageAt (cachedImage, 0, 0);
    }

    // Painted last, so the body covers the shadow, and with the same corners value that decided
    // whether there is one.
    paintCallOutBackground (g, box.getWidth(), box.getHeight(), path, corners);
}
} // namespace dvk::theme
