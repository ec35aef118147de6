#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "ui/shell/theme/SharedLookAndFeel.h"

namespace dvk
{
namespace theme
{
    /** The window's named colours. */
    namespace palette
    {
        inline const juce::Colour background   { 0xff070b0e }; // window and page background
        inline const juce::Colour panel        { 0xff11171b }; // cards, combo boxes, popup menus
        inline const juce::Colour surface      { 0xff151c21 }; // text editors, chips, secondary buttons
        inline const juce::Colour raised       { 0xff1f282f }; // scroll-bar thumb, hovered dark buttons
        inline const juce::Colour line         { 0xff232e35 }; // outlines and dividers
        inline const juce::Colour panelEdge    { 0xff182127 }; // panel outlines, heading rules, separators
        inline const juce::Colour dimText      { 0xff5c6d66 }; // dim labels, disabled items
        inline const juce::Colour mutedText    { 0xff8fa29a }; // secondary text, inactive tabs
        inline const juce::Colour text         { 0xffe6efea }; // main text
        inline const juce::Colour textBright   { 0xfff2f7f4 }; // slider thumb, selected text
        inline const juce::Colour textSoft     { 0xffe9edf3 }; // tooltip text colour id
        inline const juce::Colour accent       { 0xff12b981 }; // primary buttons, active tabs, focus, caret
        inline const juce::Colour accentBright { 0xff34e49f }; // top of accent gradients, menu highlight text
        inline const juce::Colour accentLight  { 0xff6ef2b4 }; // highlights, update-banner border
        inline const juce::Colour chipOn       { 0xff10ae79 }; // selected chip or toggle background
        inline const juce::Colour accentDeep   { 0xff0a8560 }; // pressed accent, accent outline tint
        inline const juce::Colour onAccent     { 0xff04120c }; // text on accent
        inline const juce::Colour danger       { 0xffe2584c }; // error text
    }

    /** The first candidate that equals one of the installed family names exactly (letter case
        counts), or an empty string when none of them is installed. */
    juce::String firstInstalledFamily (const juce::StringArray& candidates,
                                       const juce::StringArray& installedFamilies);

    /** The same against the typeface families installed on this machine (read once per process). */
    juce::String firstInstalledFamily (const juce::StringArray& candidates);

    /** The display family chosen for this process; empty when none of its candidates is installed. */
    juce::String displayTypefaceName();

    /** Display family fonts. An empty family gives the framework's default sans-serif face. */
    juce::Font displayFont (float height, int styleFlags = juce::Font::plain);
    juce::Font displayFontBold (float height);

    /** Mono family fonts; monoLabelFont is bold with the caption kerning. */
    juce::Font monoFont (float height, int styleFlags = juce::Font::plain);
    juce::Font monoLabelFont (float height);

    /** Extra kerning of every caption and section heading. */
    constexpr float captionKerning = 0.14f;
}

/** The look-and-feel of the whole window. Buttons choose their look by data: a
    buttonColourId of exactly the accent makes a primary button, a transparent colour a dark
    outlined one, and the boolean component properties "flat", "boxy", "tab" and "tabActive"
    refine it. */
class Theme : public theme::SharedLookAndFeel
{
public:
    Theme();
    ~Theme() override;

    // ScrollBar and LookAndFeel
    void drawScrollbar (juce::Graphics&, juce::ScrollBar&, int x, int y, int width, int height,
                        bool isScrollbarVertical, int thumbStartPosition, int thumbSize,
                        bool isMouseOver, bool isMouseDown) override;
    juce::Typeface::Ptr getTypefaceForFont (const juce::Font&) override;

    // Button
    void drawButtonBackground (juce::Graphics&, juce::Button&, const juce::Colour& backgroundColour,
                               bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;
    void drawButtonText (juce::Graphics&, juce::TextButton&,
                         bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;


    // ComboBox
    void drawComboBox (juce::Graphics&, int width, int height, bool isButtonDown,
                       int buttonX, int buttonY, int buttonW, int buttonH,
                       juce::ComboBox&) override;
    juce::Font getComboBoxFont (juce::ComboBox&) override;

    // Label
    juce::Font getLabelFont (juce::Label&) override;

    // Slider
    void drawLinearSlider (juce::Graphics&, int x, int y, int width, int height,
                           float sliderPos, float minSliderPos, float maxSliderPos,
                           juce::Slider::SliderStyle, juce::Slider&) override;

    // TooltipWindow
    juce::Rectangle<int> getTooltipBounds (const juce::String& tipText, juce::Point<int> screenPos,
                                           juce::Rectangle<int> parentArea) override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Theme)
};

namespace theme
{
    /** The process-wide instance, alive from static initialisation to process exit. Components
        that install it must be gone before then. */
    extern Theme globalTheme;
}
} // namespace dvk
