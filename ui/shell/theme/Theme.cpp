/*
 * Styles the window's JUCE controls and supplies its fonts. The Theme constructor loads the
 * palette into JUCE colour ids, and the draw methods then paint buttons, combo boxes, scroll bars
 * and horizontal sliders with gradients of their own. Fonts go through one path: a family name is
 * looked up once among the installed typefaces, kept in a function-local static, and turned into a
 * font by makeFont, which accepts an empty name. Button background and button text are separate
 * calls that read the same component properties and the same accent colour, so a change to one
 * usually needs the matching change in the other.
 */
#include "ui/shell/theme/Theme.h"

#include "ui/shell/theme/ThemeDrawing.h"
#include "ui/shell/theme/ThemeMenus.h"
#include "ui/shell/theme/ThemeShapes.h"
#include "ui/shell/theme/SymbolText.h"

#include <cmath>

namespace dvk
{
namespace theme
{
    namespace
    {
        // The list is fetched on the first call and kept, so a typeface installed while the
        // process runs is not noticed.
        const juce::StringArray& installedTypefaceFamilies()
        {
            static const juce::StringArray names = juce::Font::findAllTypefaceNames();
            return names;
        }

        // Resolved on first use and then fixed. The order is a preference: Consolas is used only
        // when neither Menlo nor SF Mono is installed. With none of the six present the name is
        // empty, and makeFont falls back to a face whose characters need not be equally wide.
        juce::String monoTypefaceName()
        {
            static const juce::String name = firstInstalledFamily ({ "Menlo", "SF Mono", "Consolas",
                                                                     "Cascadia Mono", "DejaVu Sans Mono",
                                                                     "Courier New" });
            return name;
        }

        juce::Font makeFont (const juce::String& family, float height, int styleFlags)
        {
            // An empty family means that no candidate was found. The constructor without a name
            // lets JUCE choose its default face instead of searching for a typeface called "".
            if (family.isEmpty())
                return juce::Font (height, styleFlags);

            return juce::Font (family, height, styleFlags);
        }
    }

    juce::String firstInstalledFamily (const juce::StringArray& candidates,
                                       const juce::StringArray& installedFamilies)
    {
        // The outer loop runs over the candidates, so their order decides and the order of the
        // installed list does not matter. With candidates Menlo, Consolas and installed Consolas,
        // Menlo the result is Menlo. Passing false makes the comparison case-sensitive.
        for (auto& candidate : candidates)
            if (installedFamilies.contains (candidate, false))
                return candidate;

        return {};
    }

    juce::String firstInstalledFamily (const juce::StringArray& candidates)
    {
        return firstInstalledFamily (candidates, installedTypefaceFamilies());
    }

    juce::String displayTypefaceName()
    {
        // The static is set on the first call, so every display font in the process has the same
        // family, whatever its height or style.
        static const juce::String name = firstInstalledFamily ({ "Futura", "Futura PT", "Century Gothic",
                                                                 "Avenir Next", "Segoe UI",
                                                                 "Helvetica Neue" });
        return name;
    }

    juce::Font displayFont (float height, int styleFlags)
    {
        return makeFont (displayTypefaceName(), height, styleFlags);
    }

    juce::Font displayFontBold (float height)
    {
        return displayFont (height, juce::Font::bold);
    }

    juce::Font monoFont (float height, int styleFlags)
    {
        return makeFont (monoTypefaceName(), height, styleFlags);
    }

    juce::Font monoLabelFont (float height)
    {
        // JUCE takes the kerning factor as a proportion of the font height, so the added spacing
        // grows with the text: 0.14 at height 10 adds 1.4 units after each character.
        return monoFont (height, juce::Font::bold).withExtraKerningFactor (captionKerning);
    }

    // The constructor reads the palette colours, which are objects initialised at start-up too.
    // They are defined in Theme.h, ahead of this line, and so are ready when it runs.
    Theme globalTheme;
}

namespace
{
    // Must stay equal to palette::accent. The button code compares whole ARGB values, so a button
    // given a changed palette::accent would no longer match and would be painted as an ordinary
    // coloured one.
    constexpr juce::uint32 accentArgb = 0xff12b981;

    // A property that was never set comes back as an empty var, which converts to false, so
    // components set only the flags they want.
    bool property (const juce::Component& component, const juce::Identifier& name)
    {
        return (bool) component.getProperties()[name];
    }
}

//==============================================================================
Theme::Theme()
{
    using namespace theme;

    // Colours set on a look-and-feel are defaults: a component that calls setColour itself for the
    // same id keeps its own value.
    setColour (juce::ResizableWindow::backgroundColourId, palette::background);
    setColour (juce::Label::textColourId, palette::text);
    setColour (juce::ComboBox::backgroundColourId, palette::panel);
    setColour (juce::ComboBox::textColourId, palette::text);
    setColour (juce::ComboBox::outlineColourId, palette::line);
    setColour (juce::ComboBox::arrowColourId, palette::mutedText);
    setColour (juce::PopupMenu::backgroundColourId, palette::panel);
    setColour (juce::PopupMenu::textColourId, palette::text);
    setColour (juce::PopupMenu::highlightedBackgroundColourId, palette::accent);
    setColour (juce::PopupMenu::highlightedTextColourId, palette::onAccent);
    setColour (juce::Slider::textBoxTextColourId, palette::text);
    // Zero alpha leaves the slider's text box without a visible outline.
    setColour (juce::Slider::textBoxOutlineColourId, juce::Colour (0x00000000));
    setColour (juce::Slider::rotarySliderFillColourId, palette::accent);
    setColour (juce::Slider::thumbColourId, palette::textBright);
    setColour (juce::TextEditor::backgroundColourId, palette::surface);
    setColour (juce::TextEditor::textColourId, palette::text);
    setColour (juce::TextEditor::outlineColourId, palette::line);
    setColour (juce::TextEditor::focusedOutlineColourId, palette::accent);
    // The accent at alpha 0x38, about 22 percent, so the editor's background still shows through a
    // selection.
    setColour (juce::TextEditor::highlightColourId, juce::Colour (0x3812b981));
    setColour (juce::TextEditor::highlightedTextColourId, palette::textBright);
    setColour (juce::CaretComponent::caretColourId, palette::accent);
    setColour (juce::ScrollBar::thumbColourId, palette::raised);
    setColour (juce::TooltipWindow::backgroundColourId, palette::textBright);
    setColour (juce::TooltipWindow::textColourId, palette::textSoft);
    setColour (juce::TooltipWindow::outlineColourId, palette::textBright);
}

Theme::~Theme() = default;

//==============================================================================
void Theme::drawScrollbar (juce::Graphics& g, juce::ScrollBar&, int x, int y, int width, int height,
                           bool isScrollbarVertical, int thumbStartPosition, int thumbSize,
                           bool isMouseOver, bool)
{
    // Only the thumb is painted, with no track behind it, so whatever lies under the scroll bar
    // stays visible.
    g.setColour (juce::Colour (isMouseOver ? 0xff5c6d66 : 0xff1f282f));

    // The thumb is 6 pixels thick and centred across the bar: a vertical bar 12 wide at x = 0 gets
    // a thumb from 3 to 9. Along the bar, the start position is used as it arrives, without adding
    // x or y.
    const auto thumb = isScrollbarVertical
                         ? juce::Rectangle<int> (x + width / 2 - 3, thumbStartPosition, 6, thumbSize)
                         : juce::Rectangle<int> (thumbStartPosition, y + height / 2 - 3, thumbSize, 6);

    g.fillRoundedRectangle (thumb.toFloat(), 3.0f);
}

juce::Typeface::Ptr Theme::getTypefaceForFont (const juce::Font& font)
{
    // The qualified name calls JUCE's version directly, passing over any override in a class
    // between it and Theme.
    return juce::LookAndFeel_V4::getTypefaceForFont (font);
}

//==============================================================================
void Theme::drawButtonBackground (juce::Graphics& g, juce::Button& button,
                                  const juce::Colour& backgroundColour,
                                  bool isHighlighted, bool isDown)
{
    using namespace theme::shapes;

    // The cases below are tried in a fixed order and the first match wins: accent colour, then
    // tab, then any other colour that is not fully transparent, and last the dark default. A tab
    // whose colour is exactly the accent is therefore painted as a primary button.
    const auto b = insetBounds (button.getWidth(), button.getHeight());
    const bool flat = property (button, "flat");
    const bool boxy = property (button, "boxy");
    // Half the height gives fully rounded ends, for example a radius of 14 at height 28; boxy
    // buttons keep a radius of 8 at any height.
    const float corner = boxy ? 8.0f : b.getHeight() * 0.5f;

    auto fill = [&] (juce::Colour top, juce::Colour bottom) { fillVertical (g, b, corner, top, bottom); };
    auto topLine = [&] (juce::Colour colour)
    {
        // The line stops half a corner radius short of each side, because at the full width it
        // would run out over the rounded corners.
        hLine (g, b.getX() + corner * 0.5f, b.getRight() - corner * 0.5f, b.getY() + 1.0f, colour);
    };

    if (backgroundColour.getARGB() == accentArgb)
    {
        if (! flat)
        {
            // Painted before the fill, which covers most of it. Shifted down by 3 and grown by 1,
            // the shadow shows 4 pixels below the button and 1 at each side, and nothing above it.
            g.setColour (juce::Colour (0x470a8560));
            g.fillRoundedRectangle (b.translated (0.0f, 3.0f).expanded (1.0f), corner + 1.0f);
        }

        // Pressed is tested before highlighted, since a button held down is normally under the
        // mouse as well. Only the top colour changes; the bottom stays the accent.
        const auto top = isDown ? 0xff0a8560 : (isHighlighted ? 0xff3fe5a4 : 0xff34e49f);
        fill (juce::Colour (top), juce::Colour (accentArgb));
        topLine (juce::Colour (0x4cffffff));
        outline (g, b, corner, juce::Colour (0x8c0a8560));
        return;
    }

    if (property (button, "tab"))
    {
        // An inactive tab that is neither hovered nor pressed paints nothing, so the strip behind
        // it shows. The return below applies in that case too, which keeps tabs away from the
        // coloured and dark styles.
        if (property (button, "tabActive"))
        {
            g.setColour (juce::Colour (0x4c12b981));
            g.fillRoundedRectangle (b.translated (0.0f, 2.0f).expanded (1.0f), corner + 1.0f);
            fill (juce::Colour (0xff34e49f), juce::Colour (accentArgb));
            topLine (juce::Colour (0x38ffffff));
        }
        else if (isHighlighted || isDown)
        {
            g.setColour (juce::Colours::white.withAlpha (isDown ? 0.07f : 0.045f));
            g.fillRoundedRectangle (b, corner);
        }

        return;
    }

    if (backgroundColour.getAlpha() != 0)
    {
        auto base = backgroundColour;

        // The state shifts the base colour first and the gradient is derived from the result, so
        // the contrast between top and bottom stays much the same in every state. JUCE's brighter
        // and darker keep the alpha, so a translucent colour stays translucent.
        if (isDown)
            base = base.darker (0.08f);
        else if (isHighlighted)
            base = base.brighter (0.03f);

        fill (base.brighter (0.05f), base.darker (0.05f));

        if (! flat)
        {
            topLine (juce::Colour (0x0fffffff));
            outline (g, b, corner, juce::Colour (0xff232e35));
        }

        return;
    }

    // A fully transparent button colour ends up here and still gets an opaque dark fill.
    if (isDown)
        fill (juce::Colour (0xff0d1215), juce::Colour (0xff10161a));
    else if (isHighlighted)
        fill (juce::Colour (0xff1f282f), juce::Colour (0xff1a2228));
    else
        fill (juce::Colour (0xff1a2228), juce::Colour (0xff10161a));

    if (! flat)
    {
        topLine (juce::Colour (0x0effffff));
        outline (g, b, corner, juce::Colour (isHighlighted ? 0x8c12b981 : 0xff232e35));
    }
}

void Theme::drawButtonText (juce::Graphics& g, juce::TextButton& button, bool, bool)
{
    auto text = button.getButtonText();
    juce::Font font;

    if (property (button, "tab"))
    {
        // The dark text belongs to the accent fill that drawButtonBackground gives an active tab;
        // an inactive tab has no fill, so its text is light grey.
        g.setColour (juce::Colour (property (button, "tabActive") ? 0xff04120c : 0xff8fa29a));
        font = theme::monoFont (10.5f, juce::Font::bold).withExtraKerningFactor (theme::captionKerning);
        text = text.toUpperCase();
    }
    else
    {
        g.setColour (button.findColour (juce::TextButton::textColourOffId));

        // The same exact match as in drawButtonBackground. No background colour is passed to this
        // method, so the button's own buttonColourId is read.
        if (button.findColour (juce::TextButton::buttonColourId).getARGB() == accentArgb)
        {
            font = theme::monoFont (11.5f, juce::Font::bold).withExtraKerningFactor (theme::captionKerning);
            text = text.toUpperCase();
        }
        else
        {
            font = theme::displayFont (12.5f, juce::Font::bold);
        }
    }

    g.setFont (font);
    // drawSymbolText works with the context's current font and colour, so both have to be set
    // before this call.
    theme::drawSymbolText (g, text, button.getLocalBounds(), juce::Justification::centred);
}

//==============================================================================
//==============================================================================
void Theme::drawComboBox (juce::Graphics& g, int width, int height, bool, int, int, int, int,
                          juce::ComboBox& box)
{
    using namespace theme::shapes;

    const auto b = insetBounds (width, height);
    // With false, focus held by a child component, such as the text editor of an editable box,
    // does not count.
    const bool focused = box.hasKeyboardFocus (false);

    fillVertical (g, b, 8.0f, juce::Colour (focused ? 0xff1f282f : 0xff1a2228), juce::Colour (0xff10161a));
    hLine (g, 5.5f, b.getRight() - 5.0f, 1.5f, juce::Colour (0x0fffffff));
    outline (g, b, 8.0f, juce::Colour (focused ? 0x7312b981 : 0xff232e35));

    // The arrow is placed from the right edge and ignores the button rectangle JUCE passes in: at
    // width 120 its tip is at x = 107 and it spans 103.5 to 110.5. The path is left open and
    // stroked, which gives a chevron and not a filled triangle.
    const float ax = (float) width - 13.0f;
    const float ay = (float) height * 0.5f;

    juce::Path arrow;
    arrow.startNewSubPath (ax - 3.5f, ay - 1.8f);
    arrow.lineTo (ax, ay + 2.2f);
    arrow.lineTo (ax + 3.5f, ay - 1.8f);

    g.setColour (juce::Colour (focused ? 0xfff2f7f4 : 0xff5c6d66));
    g.strokePath (arrow, juce::PathStrokeType (1.5f, juce::PathStrokeType::curved,
                                               juce::PathStrokeType::rounded));
}

juce::Font Theme::getComboBoxFont (juce::ComboBox&)
{
    // The size is fixed and does not follow the height of the box.
    return theme::displayFont (13.0f);
}

juce::Font Theme::getLabelFont (juce::Label&)
{
    // The label's own font is not consulted, so a size given through Label::setFont has no effect
    // where the drawing asks the look-and-feel for the font.
    return theme::displayFont (13.0f);
}

//==============================================================================
void Theme::drawLinearSlider (juce::Graphics& g, int x, int y, int width, int height,
                              float sliderPos, float minSliderPos, float maxSliderPos,
                              juce::Slider::SliderStyle style, juce::Slider& slider)
{
    // Vertical, bar and multi-thumb styles go to JUCE, because the code below assumes one thumb
    // moving from left to right.
    if (style != juce::Slider::LinearHorizontal)
    {
        juce::LookAndFeel_V4::drawLinearSlider (g, x, y, width, height, sliderPos, minSliderPos,
                                                maxSliderPos, style, slider);
        return;
    }

    using namespace theme::shapes;

    const float left = (float) x;
    const float cy = (float) y + (float) height * 0.5f;

    theme::drawPanel (g, { left, cy - 3.0f, (float) width, 6.0f }, 3.0f);

    // sliderPos is a pixel position, not the slider's value: with x = 10 and sliderPos = 60 the
    // bar is 50 wide. The lower limit of 0 prevents a negative width when the position lies left
    // of the track.
    const juce::Rectangle<float> value (left, cy - 3.0f, juce::jmax (0.0f, sliderPos - left), 6.0f);
    fillVertical (g, value, 3.0f, juce::Colour (0xff34e49f), juce::Colour (accentArgb));

    // The thumb is built from back to front: this shadow 2 pixels lower, the gradient disc, its
    // rim and the accent dot. The disc reaches 9 pixels to each side of sliderPos, also at the
    // ends of the track.
    g.setColour (juce::Colour (0x29000000));
    g.fillEllipse (sliderPos - 9.0f, cy - 7.0f, 18.0f, 18.0f);

    const juce::Rectangle<float> thumb (sliderPos - 9.0f, cy - 9.0f, 18.0f, 18.0f);
    g.setGradientFill (juce::ColourGradient (juce::Colour (0xffffffff), sliderPos, cy - 9.0f,
                                             juce::Colour (0xff10161a), sliderPos, cy + 9.0f, false));
    g.fillEllipse (thumb);
    g.setColour (juce::Colour (0xff232e35));
    g.drawEllipse (thumb, 1.0f);

    g.setColour (juce::Colour (accentArgb));
    g.fillEllipse (sliderPos - 3.0f, cy - 3.0f, 6.0f, 6.0f);
}

//==============================================================================
juce::Rectangle<int> Theme::getTooltipBounds (const juce::String& tipText, juce::Point<int> screenPos,
                                              juce::Rectangle<int> parentArea)
{
    // Leaves 24 pixels of the parent's width free and never exceeds 380: a parent 300 wide gives
    // 276, one 800 wide gives 380.
    const int maxWidth = juce::jmin (parentArea.getWidth() - 24, 380);

    // Measured as it is painted: the painting font, word wrap, and the painting insets.
    const auto layout = theme::layoutTooltipText (tipText, (float) (maxWidth - theme::tooltipTextInsets.x));

    // Rounded up, because a box even a fraction narrower than the measured text could make the
    // last word wrap.
    const int tw = (int) std::ceil (layout.getWidth());
    const int th = (int) std::ceil (layout.getHeight());
    const int w = juce::jmin (tw + theme::tooltipTextInsets.x, maxWidth);
    const int h = th + theme::tooltipTextInsets.y + 1;

    // The tip goes to the side of the pointer with more room. In a parent from 0 to 1000, a
    // pointer at 700 is past the middle, so the tip ends 12 pixels to its left; at 300 it starts
    // at 314. The vertical choice works the same way.
    const int x = parentArea.getX() + parentArea.getWidth() / 2 < screenPos.x ? screenPos.x - w - 12
                                                                              : screenPos.x + 14;
    const int y = parentArea.getY() + parentArea.getHeight() / 2 < screenPos.y ? screenPos.y - (th + 24)
                                                                               : screenPos.y + 18;

    // Moves a tip that would stick out back inside the parent, and shrinks it if it is larger than
    // the parent.
    return juce::Rectangle<int> (x, y, w, h).constrainedWithin (parentArea);
}

} // namespace dvk
