#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "ui/shell/theme/SharedLookAndFeel.h"

namespace dvk::dna
{
/** Colours of the Chord DNA page. */
namespace colours
{
    inline const juce::Colour accent      { 0xff0eac79 };
    inline const juce::Colour accentLight { 0xff4df0a9 };
    inline const juce::Colour accentDark  { 0xff0a8560 };
    inline const juce::Colour highlight   { 0xff9dffd6 };
    inline const juce::Colour warning     { 0xffd9a43c };
    inline const juce::Colour background  { 0xff08090a };
    inline const juce::Colour text        { 0xfff0f3f1 };
    inline const juce::Colour mutedText   { 0xff98a39f };
    inline const juce::Colour dimText     { 0xff616b68 };
    inline const juce::Colour line        { 0xff242b2d };
    inline const juce::Colour raised      { 0xff273033 };
    inline const juce::Colour surfaceTop  { 0xff1e2325 };
    inline const juce::Colour surfaceLow  { 0xff14181a };
    inline const juce::Colour onAccent    { 0xff04140d };
    inline const juce::Colour cardTop     { 0xff15191a };
    inline const juce::Colour cardBottom  { 0xff0d1011 };
}

/** The look of the Chord DNA page: its own buttons, toggles, combo boxes, linear sliders and
    scroll bars; popup menus, rotary dials and tooltips painted as in the rest of the window.
    Buttons read the boolean component properties "flat" (no glow, highlight or outline) and
    "boxy" (corner 8 instead of a pill). */
class DnaLookAndFeel : public theme::SharedLookAndFeel
{
public:
    DnaLookAndFeel();
    ~DnaLookAndFeel() override = default;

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
    void drawToggleButton (juce::Graphics&, juce::ToggleButton&,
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

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DnaLookAndFeel)
};
} // namespace dvk::dna
