/*
 * Paints the controls of one page directly onto the graphics context, working out size, hover,
 * press and enabled state afresh on each call and keeping nothing between paints. The constructor
 * fills the colour table that JUCE components query by id, while the draw methods mostly use fixed
 * ARGB values, so a palette change usually has to be made in both places. A button's background
 * colour also selects its style: two exact accent values and full transparency have their own
 * looks, and other colours are shaded from themselves. The button background and text methods test
 * the same two accent constants, which keeps a caption's style in step with its body.
 */
#include "ui/chorddna/DnaLookAndFeel.h"

#include "ui/shell/theme/Theme.h"
#include "ui/shell/theme/ThemeDrawing.h"
#include "ui/shell/theme/ThemeMenus.h"
#include "ui/shell/theme/ThemeShapes.h"

namespace dvk::dna
{
namespace
{
    // A component that never set the property reads as false, so buttons are unflagged by default.
    bool readFlag (const juce::Component& c, const char* name)
    {
        return (bool) c.getProperties().getWithDefault (name, false);
    }

    // These are compared bit for bit, alpha included, with a button's colour. A button given a
    // slightly different green, or the same green at another alpha, misses the accent branches and
    // is painted as an ordinary tinted button. The values must stay equal to colours::accent and
    // colours::accentLight.
    constexpr juce::uint32 accentArgb = 0xff0eac79;
    constexpr juce::uint32 lightAccentArgb = 0xff4df0a9;
}

DnaLookAndFeel::DnaLookAndFeel()
{
    // These are defaults: a component that sets a colour id on itself overrides the entry here.
    // The values repeat those in the colours namespace rather than referring to it.
    setColour (juce::ResizableWindow::backgroundColourId, juce::Colour (0xff08090a));
    setColour (juce::Label::textColourId, juce::Colour (0xfff0f3f1));
    setColour (juce::ComboBox::backgroundColourId, juce::Colour (0xff191d1f));
    setColour (juce::ComboBox::textColourId, juce::Colour (0xfff0f3f1));
    setColour (juce::ComboBox::outlineColourId, juce::Colour (0xff242b2d));
    setColour (juce::ComboBox::arrowColourId, juce::Colour (0xff98a39f));
    setColour (juce::PopupMenu::backgroundColourId, juce::Colour (0xff111415));
    setColour (juce::PopupMenu::textColourId, juce::Colour (0xfff0f3f1));
    setColour (juce::PopupMenu::highlightedBackgroundColourId, juce::Colour (0xff0eac79));
    setColour (juce::PopupMenu::highlightedTextColourId, juce::Colour (0xff04140d));
    setColour (juce::Slider::rotarySliderFillColourId, juce::Colour (0xff0eac79));
    setColour (juce::Slider::thumbColourId, juce::Colour (0xfff0f3f1));
    setColour (juce::Slider::textBoxTextColourId, juce::Colour (0xfff0f3f1));
    // Zero alpha makes the outline invisible, so slider text boxes show no border.
    setColour (juce::Slider::textBoxOutlineColourId, juce::Colour (0x00000000));
    setColour (juce::TextEditor::backgroundColourId, juce::Colour (0xff030404));
    setColour (juce::TextEditor::textColourId, juce::Colour (0xfff0f3f1));
    setColour (juce::TextEditor::outlineColourId, juce::Colour (0xff242b2d));
    setColour (juce::TextEditor::focusedOutlineColourId, juce::Colour (0xff0eac79));
    setColour (juce::TextEditor::highlightColourId, juce::Colour (0x4c0eac79));
    setColour (juce::TextEditor::highlightedTextColourId, juce::Colour (0xff04140d));
    setColour (juce::CaretComponent::caretColourId, juce::Colour (0xff4df0a9));
    setColour (juce::ScrollBar::thumbColourId, juce::Colour (0xff273033));
    setColour (juce::TooltipWindow::backgroundColourId, juce::Colour (0xff1b2123));
    setColour (juce::TooltipWindow::textColourId, juce::Colour (0xfff0f3f1));
    setColour (juce::TooltipWindow::outlineColourId, juce::Colour (0xff273033));
}

//==============================================================================
void DnaLookAndFeel::drawScrollbar (juce::Graphics& g, juce::ScrollBar&, int x, int y, int width, int height,
                                    bool isScrollbarVertical, int thumbStartPosition, int thumbSize,
                                    bool isMouseOver, bool)
{
    // The thumb is always 6 pixels thick and centred across the bar: with x 0 and width 14 it
    // starts at 0 + 7 - 3 = 4 and ends at 10. The start position and size apply along the bar
    // only, so the two orientations swap which axis they use.
    const auto thumb = isScrollbarVertical
                         ? juce::Rectangle<int> (x + width / 2 - 3, thumbStartPosition, 6, thumbSize)
                         : juce::Rectangle<int> (thumbStartPosition, y + height / 2 - 3, thumbSize, 6);

    g.setColour (juce::Colour (isMouseOver ? 0xbf0eac79 : 0xff273033));
    g.fillRoundedRectangle (thumb.toFloat(), 3.0f);
}

juce::Typeface::Ptr DnaLookAndFeel::getTypefaceForFont (const juce::Font& font)
{
    // The qualified call goes straight to the JUCE base, so an override in SharedLookAndFeel would
    // not take part.
    return juce::LookAndFeel_V4::getTypefaceForFont (font);
}

//==============================================================================
void DnaLookAndFeel::drawButtonBackground (juce::Graphics& g, juce::Button& button,
                                           const juce::Colour& backgroundColour,
                                           bool isHighlighted, bool isDown)
{
    using namespace theme::shapes;

    const auto b = insetBounds (button.getWidth(), button.getHeight());
    const bool flat = readFlag (button, "flat");
    // Half the height gives fully round ends: a body 24 pixels high gets a radius of 12.
    const float r = readFlag (button, "boxy") ? 8.0f : b.getHeight() * 0.5f;
    const bool enabled = button.isEnabled();
    const auto argb = backgroundColour.getARGB();

    // The glow is a filled shape, not a ring, so it must be drawn before the body covers its
    // middle. It grows 2.5 pixels on each side and its radius grows by the same amount, which
    // keeps the corners concentric: a 60 by 24 body with radius 12 gets a 65 by 29 glow with
    // radius 14.5.
    auto glow = [&] (juce::Colour colour)
    {
        g.setColour (colour);
        g.fillRoundedRectangle ({ b.getX() - 2.5f, b.getY() - 2.5f,
                                  juce::jmax (b.getWidth() + 5.0f, 0.0f), juce::jmax (b.getHeight() + 5.0f, 0.0f) },
                                r + 2.5f);
    };
    // The line stops r / 2 short of each end so that it does not run out over the rounded corners;
    // a radius of 12 trims 6 pixels from both sides.
    auto topHighlight = [&] (juce::Colour colour)
    {
        hLine (g, b.getX() + r / 2.0f, b.getRight() - r / 2.0f, b.getY() + 1.0f, colour);
    };

    if (argb == accentArgb)
    {
        // A disabled button gets no glow because the veil at the end covers only the body and
        // would leave the glow at full strength around it.
        if (! flat && enabled)
            glow (juce::Colour (0x4c0eac79));

        // The pressed state is tested first because JUCE reports a pressed button as highlighted
        // too; the other order would never show the pressed shade.
        const juce::uint32 top = isDown ? 0xff0a8560 : (isHighlighted ? 0xff2dd49f : 0xff1dd198);
        fillVertical (g, b, r, juce::Colour (top), juce::Colour (0xff0eac79));
        topHighlight (juce::Colour (0x42ffffff));
        outline (g, b, r, juce::Colour (0xff0a8560));
    }
    else if (argb == lightAccentArgb)
    {
        if (! flat && enabled)
            glow (juce::Colour (0x474df0a9));

        // While pressed, the top colour equals the bottom one, so the gradient becomes a flat
        // fill. Hovering changes nothing in this style.
        fillVertical (g, b, r, juce::Colour (isDown ? 0xff4df0a9 : 0xff9dffd6), juce::Colour (0xff4df0a9));
        outline (g, b, r, juce::Colour (0xff33a070));
    }
    else if (backgroundColour.getAlpha() == 0)
    {
        // A fully transparent background does not mean an unpainted button: it selects the neutral
        // dark surface. Pressing swaps the two colours of the resting gradient, which makes the
        // button look sunken.
        if (isDown)
            fillVertical (g, b, r, juce::Colour (0xff14181a), juce::Colour (0xff1e2325));
        else if (isHighlighted)
            fillVertical (g, b, r, juce::Colour (0xff273033), juce::Colour (0xff1e2325));
        else
            fillVertical (g, b, r, juce::Colour (0xff1e2325), juce::Colour (0xff14181a));

        // In this branch the flat flag removes both the top line and the outline; in the accent
        // branches it removes only the glow.
        if (! flat)
        {
            topHighlight (juce::Colour (0x0fffffff));
            outline (g, b, r, juce::Colour (isHighlighted ? 0x8c0eac79 : 0xff242b2d));
        }
    }
    else
    {
        // The state shade is worked out first and the gradient is then spread 0.08 lighter and
        // darker around it, so one colour supplies the whole look.
        const auto base = isDown ? backgroundColour.darker (0.12f)
                                 : (isHighlighted ? backgroundColour.brighter (0.1f) : backgroundColour);
        fillVertical (g, b, r, base.brighter (0.08f), base.darker (0.08f));

        if (! flat)
            outline (g, b, r, juce::Colour (0xff242b2d));
    }

    if (! enabled)
    {
        // The veil comes last so that it dims gradient, highlight and outline together. It is the
        // page background colour at alpha 0xa8, about 66 percent.
        g.setColour (juce::Colour (0xa808090a));
        g.fillRoundedRectangle (b, r);
    }
}

void DnaLookAndFeel::drawButtonText (juce::Graphics& g, juce::TextButton& button, bool, bool)
{
    // The background colour is not passed to this method, so it is looked up again. Style and text
    // colour come from buttonColourId and textColourOffId whatever the toggle state.
    const auto argb = button.findColour (juce::TextButton::buttonColourId).getARGB();
    const bool labelStyle = argb == accentArgb || argb == lightAccentArgb;

    g.setColour (button.isEnabled() ? button.findColour (juce::TextButton::textColourOffId)
                                    : juce::Colour (0xff616b68));

    if (labelStyle)
    {
        // Accent buttons show their caption in capitals, converted only for drawing, so
        // getButtonText still returns the original spelling. The false argument means that text
        // too long for the button is cut without an ellipsis.
        g.setFont (theme::monoLabelFont (11.0f));
        g.drawText (button.getButtonText().toUpperCase(), button.getLocalBounds(),
                    juce::Justification::centred, false);
    }
    else
    {
        g.setFont (theme::displayFontBold (12.5f));
        g.drawText (button.getButtonText(), button.getLocalBounds(), juce::Justification::centred, false);
    }
}

void DnaLookAndFeel::drawToggleButton (juce::Graphics& g, juce::ToggleButton& button, bool isHighlighted, bool)
{
    const int w = button.getWidth();
    const int h = button.getHeight();
    const bool on = button.getToggleState();

    const int bw = juce::jmin (w, 18);
    // Integer division keeps the box on whole pixels: with bw 18 and a height of 24 it sits at x
    // 1, y 4.
    const juce::Rectangle<float> box ((float) ((bw - 15) / 2), (float) ((h - 15) / 2), 15.0f, 15.0f);

    g.setColour (juce::Colour (on ? 0xff0eac79 : 0xff1e2325));
    g.fillRoundedRectangle (box, 4.0f);

    g.setColour (juce::Colour (on ? 0xff0a8560 : (isHighlighted ? 0xff273033 : 0xff242b2d)));
    // A 1 pixel stroke is centred on its path, so the half pixel inset keeps it inside the 15
    // pixel box instead of spilling over the edge.
    g.drawRoundedRectangle ({ box.getX() + 0.5f, box.getY() + 0.5f, 14.0f, 14.0f }, 4.0f, 1.0f);

    if (on)
    {
        juce::Path tick;
        tick.startNewSubPath (box.getX() + 3.5f, box.getY() + 7.5f);
        tick.lineTo (box.getX() + 7.0f, box.getY() + 11.0f);
        tick.lineTo (box.getX() + 12.0f, box.getY() + 4.0f);
        g.setColour (juce::Colour (0xff04140d));
        g.strokePath (tick, juce::PathStrokeType (1.8f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
    }

    g.setColour (juce::Colour (0xfff0f3f1));
    g.setFont (theme::displayFont (12.5f));
    // The caption starts 4 pixels after the box column. A width of 100 leaves 100 - 18 - 4 = 78
    // pixels for it, and a very narrow button leaves 0 rather than a negative width.
    g.drawText (button.getButtonText(), juce::Rectangle<int> (bw + 4, 0, juce::jmax (w - bw - 4, 0), h),
                juce::Justification::centredLeft, false);
}

//==============================================================================
//==============================================================================
void DnaLookAndFeel::drawComboBox (juce::Graphics& g, int width, int height, bool, int, int, int, int,
                                   juce::ComboBox& box)
{
    using namespace theme::shapes;

    const auto b = insetBounds (width, height);
    const bool enabled = box.isEnabled();
    // Passing true counts the pointer as over the box when it is on a child, such as the text
    // label; otherwise the hover look would vanish there.
    const bool over = box.isMouseOver (true);

    fillVertical (g, b, 8.0f, juce::Colour (over && enabled ? 0xff273033 : 0xff1e2325), juce::Colour (0xff14181a));

    if (! enabled)
    {
        // This veil goes on before the outline and arrow, so a disabled box dims its fill while
        // its edge and arrow keep their normal strength.
        g.setColour (juce::Colour (0x8c08090a));
        g.fillRoundedRectangle (b, 8.0f);
    }

    outline (g, b, 8.0f, juce::Colour (over ? 0x8c0eac79 : 0xff242b2d));

    const float cy = (float) height / 2.0f;
    juce::Path arrow;
    // The arrow is placed from the right edge and ignores the button rectangle passed in. At width
    // 120 its points lie at x 104.5, 108 and 111.5, with the tip lowest.
    arrow.startNewSubPath ((float) width - 15.5f, cy - 1.8f);
    arrow.lineTo ((float) width - 12.0f, cy + 2.2f);
    arrow.lineTo ((float) width - 8.5f, cy - 1.8f);
    g.setColour (juce::Colour (over ? 0xfff0f3f1 : 0xff616b68));
    g.strokePath (arrow, juce::PathStrokeType (1.5f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
}

juce::Font DnaLookAndFeel::getComboBoxFont (juce::ComboBox&)
{
    return theme::displayFont (12.5f);
}

juce::Font DnaLookAndFeel::getLabelFont (juce::Label&)
{
    return theme::displayFont (12.5f);
}

//==============================================================================
void DnaLookAndFeel::drawLinearSlider (juce::Graphics& g, int x, int y, int width, int height,
                                       float sliderPos, float minSliderPos, float maxSliderPos,
                                       juce::Slider::SliderStyle style, juce::Slider& slider)
{
    // Only the plain horizontal style is painted here. Vertical, bar and multi-value sliders get
    // the stock JUCE drawing, again bypassing SharedLookAndFeel.
    if (style != juce::Slider::LinearHorizontal)
    {
        juce::LookAndFeel_V4::drawLinearSlider (g, x, y, width, height, sliderPos, minSliderPos, maxSliderPos,
                                                style, slider);
        return;
    }

    const float fx = (float) x;
    const float cy = (float) y + (float) height * 0.5f;
    // For this style sliderPos is already a pixel x position, not a value, so p - fx is the filled
    // length: a track starting at 10 with p at 60 fills 50 pixels.
    const float p = sliderPos;

    theme::drawDnaCard (g, { fx, cy - 2.5f, (float) width, 5.0f }, 2.5f);

    // The rotary fill id colours linear sliders as well, so one setColour call on that id
    // recolours either kind.
    const auto f = slider.isEnabled() ? slider.findColour (juce::Slider::rotarySliderFillColourId)
                                      : juce::Colour (0xff273033);

    // The cast selects the overload that takes alpha from 0 to 255; 0x59 is about 35 percent. This
    // 9 pixel halo lies under the 5 pixel bar and shows 2 pixels above and below it.
    g.setColour (f.withAlpha ((juce::uint8) 0x59));
    g.fillRoundedRectangle ({ fx, cy - 4.5f, juce::jmax (p - fx, 0.0f), 9.0f }, 5.0f);

    g.setColour (f);
    g.fillRoundedRectangle ({ fx, cy - 2.5f, juce::jmax (p - fx, 0.0f), 5.0f }, 2.5f);

    // The dark disc hides the end of the bar, so the ring and dot drawn over it stand out. It must
    // follow the bar and precede the ring.
    g.setColour (juce::Colour (0xff050607));
    g.fillEllipse (p - 7.5f, cy - 7.5f, 15.0f, 15.0f);
    g.setColour (f);
    g.drawEllipse (p - 6.5f, cy - 6.5f, 13.0f, 13.0f, 1.6f);
    g.fillEllipse (p - 2.5f, cy - 2.5f, 5.0f, 5.0f);
}

} // namespace dvk::dna
