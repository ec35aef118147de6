/*
 * Paints popup menus, call-outs, tooltips and rotary dials straight onto the context it is given,
 * keeping nothing between calls and leaving that context's colour, fill and font changed. Menu and
 * tooltip backgrounds share one helper that fills the body and hands back the corner radius for
 * the outline, so the fill and its edge always agree. Within each routine the drawing order is the
 * layering: shadows and halos go down first, then bodies, then lines and text. The sizing
 * functions at the end use the same fonts as the painters, so a margin or font changed in a
 * painter must be changed there as well.
 */
#include "ui/shell/theme/ThemeMenus.h"

#include "ui/shell/theme/Theme.h"
#include "ui/shell/theme/ThemeShapes.h"

namespace dvk::theme
{
namespace
{
    juce::PathStrokeType roundStroke (float thickness)
    {
        return { thickness, juce::PathStrokeType::curved, juce::PathStrokeType::rounded };
    }

    /** The body of a menu or tooltip: a soft shadow under rounded corners, or, with square
        corners, the whole window filled and no shadow (it would need transparent pixels).
        Returns the corner size the outline takes. */
    float fillFloatingBody (juce::Graphics& g, juce::Rectangle<float> b, Corners corners, float corner,
                            juce::Colour shadow, juce::Colour top)
    {
        using namespace shapes;
        const juce::Colour bottom (0xff0d1216);

        if (corners == Corners::square)
        {
            // The gradient below covers only b, which callers inset by half a pixel, so this fill
            // gives the window's outermost pixels full colour too.
            g.fillAll (bottom);
            corner = 0.0f;
        }
        else
        {
            g.setColour (shadow);
            // Grown by 1 px and moved down by 2, the shadow starts 1 px below the body's top edge
            // and ends 3 px below its bottom. It must come before the body, which covers its
            // middle.
            g.fillRoundedRectangle (b.translated (0.0f, 2.0f).expanded (1.0f), corner + 1.0f);
        }

        fillVertical (g, b, corner, top, bottom);
        return corner;
    }
}

//==============================================================================
void paintRotarySlider (juce::Graphics& g, juce::Rectangle<float> area, float position,
                        float startAngle, float endAngle, juce::Colour fill, bool bipolar, bool enabled)
{
    // Half the shorter side keeps the dial circular in an oblong area; under 12 px across, nothing
    // is drawn.
    const float r = juce::jmin (area.getWidth(), area.getHeight()) * 0.5f;

    if (r < 6.0f)
        return;

    const float cx = area.getCentreX();
    const float cy = area.getCentreY();
    // The position is a proportion of the travel and is not clamped here: from -2 to 2 radians,
    // 0.75 gives 1.0, while a value above 1 would run past the end angle.
    const float valueAngle = startAngle + position * (endAngle - startAngle);

    // A disabled dial keeps its hue and brightness but loses most of its saturation and drops to
    // about 45% opacity.
    if (! enabled)
        fill = juce::Colour (fill.getHue(), 0.15f, fill.getBrightness(), (juce::uint8) 0x73);

    auto pointAt = [cx, cy] (float radius, float angle)
    {
        // Sine for x and minus cosine for y put angle 0 at the top and turn clockwise, because y
        // grows downwards. This matches the angles addCentredArc takes, so ticks, arcs and pointer
        // line up.
        return juce::Point<float> (cx + radius * std::sin (angle), cy - radius * std::cos (angle));
    };

    // Ticks: eleven across the travel, the ends and the middle longer and stronger.
    for (int i = 0; i <= 10; ++i)
    {
        const float angle = startAngle + ((float) i / 10.0f) * (endAngle - startAngle);
        const bool major = i % 5 == 0;
        const float outer = 0.995f * r;
        // Minor ticks keep only the outer 55% of a major tick's length, from about 0.943 r to
        // 0.995 r.
        const float inner = major ? 0.9f * r : 0.9f * r + 0.45f * (outer - 0.9f * r);

        g.setColour (juce::Colour (major ? 0xf2232e35 : 0x73232e35));
        g.drawLine ({ pointAt (inner, angle), pointAt (outer, angle) }, major ? 1.3f : 1.0f);
    }

    // Track and value arc.
    const float tw = juce::jmax (0.13f * r, 3.0f);
    // The track lies between knob and ticks: at r = 50 it is 6.5 px wide and spans 36.75 to 43.25,
    // with the knob ending at 31.75 and the ticks starting at 45.
    const float arcRadius = 0.8f * r;

    auto strokeArc = [&] (float from, float to, juce::Colour colour, float thickness)
    {
        juce::Path arc;
        arc.addCentredArc (cx, cy, arcRadius, arcRadius, 0.0f, from, to, true);
        g.setColour (colour);
        g.strokePath (arc, juce::PathStrokeType (thickness, juce::PathStrokeType::curved,
                                                 juce::PathStrokeType::butt));
    };

    // Being 2 px wider than the track drawn over it, this arc leaves a 1 px dark rim along both
    // long sides.
    strokeArc (startAngle, endAngle, juce::Colour (0xff05080a), tw + 2.0f);
    strokeArc (startAngle, endAngle, juce::Colour (0xff182127), tw);

    const float reference = bipolar ? (startAngle + endAngle) * 0.5f : startAngle;

    // Skips the value arc when the value sits practically on its reference, where only a sliver
    // would show.
    if (std::abs (valueAngle - reference) > 0.004f)
    {
        // A bipolar value below the middle lies before its reference, so the ends are sorted: with
        // travel -2 to 2 and position 0.25, the arc runs from -1 to 0.
        const float from = juce::jmin (valueAngle, reference);
        const float to = juce::jmax (valueAngle, reference);
        strokeArc (from, to, fill.withAlpha (enabled ? 0.22f : 0.1f), tw + 5.0f);
        strokeArc (from, to, fill, tw);
    }

    // Knob: a soft stacked shadow, then the body.
    const float k = 0.635f * r;

    g.setColour (juce::Colour (0x33000000));
    for (int n = 3; n >= 1; --n)
    {
        const float grow = 0.6f * (float) n;
        // Each ellipse's top moves down while its size grows, so the shadow falls mostly below:
        // the largest reaches 1.8 px past the knob's sides and 6.9 px past its bottom. The overlap
        // darkens towards the knob.
        g.fillEllipse (cx - k - grow, cy - k + 1.1f * (float) n, 2.0f * (k + grow), 2.0f * (k + grow));
    }

    g.setGradientFill (juce::ColourGradient (juce::Colour (0xff3a464e), cx, cy - k,
                                             juce::Colour (0xff10161a), cx, cy + k, false));
    g.fillEllipse (cx - k, cy - k, 2.0f * k, 2.0f * k);

    // Cap with its highlight and rim.
    const float k2 = 0.88f * k;
    const juce::Rectangle<float> cap (cx - k2, cy - k2, 2.0f * k2, 2.0f * k2);

    juce::ColourGradient capGradient (juce::Colour (0xff272f35), cx, cy - k2,
                                      juce::Colour (0xff0e1317), cx, cy + k2, false);
    capGradient.addColour (0.52, juce::Colour (0xff1a2127));
    g.setGradientFill (capGradient);
    g.fillEllipse (cap);

    g.setColour (juce::Colour (0x1affffff));
    // At 0.8 of the cap's radius above its centre the circle is 0.6 radii wide on each side, so a
    // half-width of 0.52 keeps the highlight inside the rim.
    g.drawLine (cx - 0.52f * k2, cy - 0.8f * k2, cx + 0.52f * k2, cy - 0.8f * k2, 1.0f);

    g.setColour (juce::Colour (0x66000000));
    g.drawEllipse (cap, 1.0f);

    // Pointer, over a shadow copy one pixel lower.
    const juce::Line<float> pointer (pointAt (0.46f * k2, valueAngle), pointAt (0.86f * k2, valueAngle));
    const juce::Point<float> drop (0.0f, 1.2f);

    g.setColour (juce::Colour (0x8c000000));
    g.drawLine ({ pointer.getStart() + drop, pointer.getEnd() + drop }, juce::jmax (0.085f * r, 2.0f));

    g.setColour (juce::Colour (enabled ? 0xfff2f7f4 : 0xff5c6d66));
    g.drawLine (pointer, juce::jmax (0.075f * r, 1.8f));
}

//==============================================================================
Corners floatingWindowCorners()
{
    return juce::Desktop::canUseSemiTransparentWindows() ? Corners::rounded : Corners::square;
}

void paintPopupMenuBackground (juce::Graphics& g, int width, int height, Corners corners)
{
    using namespace shapes;

    const auto b = insetBounds (width, height);
    const float corner = fillFloatingBody (g, b, corners, 12.0f, juce::Colour (0x73000000), juce::Colour (0xff1a2228));
    // Both ends stop 7.7 px from the window's sides, since b's right edge is already inset by 0.5.
    hLine (g, 7.7f, b.getRight() - 7.2f, 1.25f, juce::Colour (0x12ffffff));
    outline (g, b, corner, juce::Colour (0xff232e35));
}

void paintCallOutBackground (juce::Graphics& g, int width, int height, const juce::Path& outline, Corners corners)
{
    // The path is ignored here, so a square call-out shows no arrow.
    if (corners == Corners::square)
    {
        // The whole window is the body: a square panel, its edge outlined.
        g.fillAll (juce::Colour (0xff151c21));
        g.setColour (juce::Colour (0xff232e35));
        g.drawRect (0, 0, width, height, 1);
        return;
    }

    g.setColour (juce::Colour (0xff151c21));
    g.fillPath (outline);
    g.setColour (juce::Colour (0xff232e35));
    g.strokePath (outline, juce::PathStrokeType (1.5f));
}

void paintPopupMenuItem (juce::Graphics& g, juce::Rectangle<int> area,
                         bool isSeparator, bool isActive, bool isHighlighted, bool isTicked,
                         bool hasSubMenu, const juce::String& text,
                         const juce::String& shortcutKeyText, const juce::Colour* textColour)
{
    if (isSeparator)
    {
        g.setColour (juce::Colour (0xff182127));
        g.fillRect (juce::Rectangle<float> ((float) area.getX() + 12.0f,
                                            (float) area.getY() + (float) juce::jmax (0, area.getHeight()) * 0.5f,
                                            (float) juce::jmax (0, area.getWidth() - 24), 1.0f));
        return;
    }

    // The row is consumed from its edges inwards: tick column, then submenu arrow, then shortcut,
    // and the text takes what remains. Reordering these steps moves the columns.
    auto row = area.reduced (6, 1);

    if (isHighlighted && isActive)
    {
        g.setColour (juce::Colour (0x2912b981));
        g.fillRoundedRectangle (row.toFloat(), 8.0f);
        shapes::outline (g, row.toFloat().reduced (0.5f), 8.0f, juce::Colour (0x6612b981));
    }

    auto content = row.reduced (12, 0);
    // An unticked row gives up no width, so its text starts 18 px from the area's left edge; a
    // ticked one starts at 40 (18 + 18 + 4).
    const auto tickColumn = content.removeFromLeft (isTicked ? 18 : 0);

    if (isTicked)
    {
        const float tx = (float) (tickColumn.getX() + (tickColumn.getWidth() - 10) / 2);
        const float ty = (float) (tickColumn.getY() + (tickColumn.getHeight() - 10) / 2);

        juce::Path tick;
        tick.startNewSubPath (tx, ty + 5.0f);
        tick.lineTo (tx + 4.0f, ty + 10.0f);
        tick.lineTo (tx + 10.0f, ty);

        g.setColour (juce::Colour (0xff34e49f));
        g.strokePath (tick, roundStroke (1.8f));
        content.removeFromLeft (4);
    }

    if (hasSubMenu)
    {
        const auto arrowColumn = content.removeFromRight (16);
        const float ax = (float) (arrowColumn.getX() + (arrowColumn.getWidth() - 6) / 2);
        const float ay = (float) (arrowColumn.getY() + (arrowColumn.getHeight() - 10) / 2);

        juce::Path arrow;
        arrow.startNewSubPath (ax, ay);
        arrow.lineTo (ax + 6.0f, ay + 5.0f);
        arrow.lineTo (ax, ay + 10.0f);

        g.setColour (juce::Colour (isActive ? 0xff8fa29a : 0xff5c6d66));
        g.strokePath (arrow, roundStroke (1.4f));
    }

    if (shortcutKeyText.isNotEmpty())
    {
        const auto shortcutColumn = content.removeFromRight (58);
        g.setColour (juce::Colour (0xff5c6d66));
        g.setFont (monoFont (10.5f));
        g.drawText (shortcutKeyText, shortcutColumn, juce::Justification::centredRight, false);
    }

    // A caller's colour wins over the inactive and highlighted colours alike.
    if (textColour != nullptr)
        g.setColour (*textColour);
    else
        g.setColour (juce::Colour (! isActive ? 0xff5c6d66 : (isHighlighted ? 0xff34e49f : 0xffe6efea)));

    g.setFont (displayFont (13.0f));
    // A minimum scale of 1 stops long text from being squeezed; it is shortened instead.
    g.drawFittedText (text, content, juce::Justification::centredLeft, 1, 1.0f);
}

void paintPopupMenuSectionHeader (juce::Graphics& g, const juce::String& text, int width, int height)
{
    auto a = juce::Rectangle<int> (0, 0, width, height).reduced (18, 0);
    const auto bar = a.removeFromLeft (2);

    g.setColour (juce::Colour (0xff12b981));
    g.fillRect (bar.withSizeKeepingCentre (2, 9));

    a.removeFromLeft (7);
    g.setColour (juce::Colour (0xff5c6d66));
    g.setFont (monoLabelFont (9.0f));
    g.drawText (text.toUpperCase(), a, juce::Justification::centredLeft, false);
}

//==============================================================================
void paintTooltip (juce::Graphics& g, const juce::String& text, int width, int height, Corners corners)
{
    using namespace shapes;

    const auto b = insetBounds (width, height);
    // The body is painted while the arguments are evaluated, hence before the outline is stroked
    // over it.
    outline (g, b, fillFloatingBody (g, b, corners, 8.0f, juce::Colour (0x80000000), juce::Colour (0xff1c242a)),
             juce::Colour (0xff232e35));

    g.setColour (juce::Colour (0xff12b981));
    g.fillRect (juce::Rectangle<float> (9.5f, b.getCentreY() - 5.0f, 2.0f, 10.0f));

    // A 200 x 40 window leaves 163 x 23 for the text, exactly tooltipTextInsets less; change the
    // two together.
    tooltipAttributedText (text).draw (g, b.reduced (17.0f, 8.0f).withTrimmedLeft (2.0f));
}

juce::AttributedString tooltipAttributedText (const juce::String& text)
{
    juce::AttributedString attributed;
    attributed.setJustification (juce::Justification::centredLeft);
    attributed.setWordWrap (juce::AttributedString::byWord);
    attributed.append (text, displayFont (12.5f), juce::Colour (0xffe6efea));
    return attributed;
}

// The width is that of the text alone, without the tooltip's insets.
juce::TextLayout layoutTooltipText (const juce::String& text, float width)
{
    juce::TextLayout layout;
    layout.createLayout (tooltipAttributedText (text), width);
    return layout;
}

void idealPopupMenuItemSize (const juce::String& text, bool isSeparator, int standardMenuItemHeight,
                             int& idealWidth, int& idealHeight)
{
    if (isSeparator)
    {
        idealWidth = 60;
        idealHeight = 11;
        return;
    }

    idealHeight = juce::jmax (standardMenuItemHeight, 30);
    // Rounding up avoids cutting the last fraction of a pixel. Of the 72 px, 36 are the painter's
    // side margins; the other 36 can hold a tick column (22) or a submenu arrow (16).
    idealWidth = (int) std::ceil (displayFont (13.0f).getStringWidthFloat (text)) + 72;
}
} // namespace dvk::theme
