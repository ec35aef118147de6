#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace dvk::theme
{
/** What the window's look and the Chord DNA page's own look paint alike: popup menus,
    rotary dials and tooltips, through the free painting routines of ThemeMenus.h. */
class SharedLookAndFeel : public juce::LookAndFeel_V4
{
public:
    SharedLookAndFeel() = default;
    ~SharedLookAndFeel() override = default;

    // PopupMenu
    void drawPopupMenuBackground (juce::Graphics&, int width, int height) override;
    void drawPopupMenuItem (juce::Graphics&, const juce::Rectangle<int>& area,
                            bool isSeparator, bool isActive, bool isHighlighted, bool isTicked,
                            bool hasSubMenu, const juce::String& text,
                            const juce::String& shortcutKeyText,
                            const juce::Drawable* icon, const juce::Colour* textColour) override;
    void drawPopupMenuSectionHeader (juce::Graphics&, const juce::Rectangle<int>& area,
                                     const juce::String& sectionName) override;
    juce::Font getPopupMenuFont() override;
    void getIdealPopupMenuItemSize (const juce::String& text, bool isSeparator,
                                    int standardMenuItemHeight,
                                    int& idealWidth, int& idealHeight) override;
    int getPopupMenuBorderSize() override;

    // Slider
    void drawRotarySlider (juce::Graphics&, int x, int y, int width, int height,
                           float sliderPosProportional, float rotaryStartAngle,
                           float rotaryEndAngle, juce::Slider&) override;

    // TooltipWindow
    void drawTooltip (juce::Graphics&, const juce::String& text, int width, int height) override;

    // CallOutBox: square and opaque where the desktop cannot show transparent corners.
    void drawCallOutBoxBackground (juce::CallOutBox&, juce::Graphics&, const juce::Path&,
                                   juce::Image& cachedImage) override;

private:
    JUCE_DECLARE_NON_COPYABLE (SharedLookAndFeel)
};
} // namespace dvk::theme
