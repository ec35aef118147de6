/*
 * Checks how rotary sliders, popup menus and tooltips are painted, and how menu items and tooltips
 * are measured. Painting is tested by rendering into an image and looking for ink: its colour, the
 * first column it appears in, or its absence. Small helpers draw a dial or a menu item with one
 * set of flags, so a test can vary a single flag and compare the results. Text widths depend on
 * the font, so expected positions are built from measured sizes or given a small range. The sizing
 * and placement tests call a Theme object directly and mostly need no image.
 */
#include "ui/shell/theme/Theme.h"
#include "ui/shell/theme/ThemeMenus.h"

#include "Render.h"

#include <gtest/gtest.h>

namespace dvk
{
namespace
{
    using test::colourNear;
    using test::render;

    // Angles in radians, with 0 pointing straight up. A position p lies at -2.4 + 4.8 * p, so 0.5
    // is the top and 0.8 is 1.44, just short of pointing right.
    constexpr float startAngle = -2.4f, endAngle = 2.4f;

    // The accent is pure red so that redExcess can tell it from the rest of the dial. The default
    // image size leaves a 2 px margin around a 100 px area placed at (2, 2).
    juce::Image dial (juce::Rectangle<float> area, float position, bool bipolar, bool enabled, int size = 104)
    {
        return render (size, size, [&] (juce::Graphics& g)
        {
            theme::paintRotarySlider (g, area, position, startAngle, endAngle, juce::Colours::red, bipolar, enabled);
        });
    }

    /** The most that red stands out above green and blue in any visible pixel. */
    int redExcess (const juce::Image& image)
    {
        // Starting at 0 means a picture without red gives 0 and not a negative number: a pixel of
        // (200, 30, 40) counts 160, a grey one 0. Faint pixels are skipped because their colour is
        // too coarse to judge at low alpha.
        int excess = 0;
        for (int y = 0; y < image.getHeight(); ++y)
            for (int x = 0; x < image.getWidth(); ++x)
            {
                const auto p = image.getPixelAt (x, y);
                if (p.getAlpha() > 40)
                    excess = juce::jmax (excess, (int) p.getRed() - juce::jmax ((int) p.getGreen(), (int) p.getBlue()));
            }
        return excess;
    }

    //==============================================================================
    TEST (ThemeRotary, RadiusBelowSixPaintsNothing)
    {
        struct Case { juce::Rectangle<float> area; bool drawn; };
        // The radius is half the shorter side. A width of 11.9 gives 5.95 and a height of 11 gives
        // 5.5, both too small, while 12 x 12 gives exactly 6 and is drawn.
        const Case cases[] = {
            { { 0.0f, 0.0f, 0.0f, 0.0f }, false },
            { { 2.0f, 2.0f, 11.9f, 40.0f }, false },
            { { 2.0f, 2.0f, 40.0f, 11.0f }, false },
            { { 2.0f, 2.0f, 12.0f, 12.0f }, true },
            { { 2.0f, 2.0f, 40.0f, 40.0f }, true },
        };

        for (auto& c : cases)
            EXPECT_EQ (! test::isBlank (dial (c.area, 0.7f, false, true, 48)), c.drawn) << c.area.toString();
    }

    TEST (ThemeRotary, ValueArcStartsAtTheReferenceAngle)
    {
        const juce::Rectangle<float> area (2.0f, 2.0f, 100.0f, 100.0f);
        // 0.003 radians expressed as a share of the 4.8 radians of travel, about 0.000625. An arc
        // this short is still left out.
        const float withinTolerance = 0.003f / (endAngle - startAngle);

        struct Case { const char* name; float position; bool bipolar; bool arc; };
        // The arc runs from the reference angle to the value. That reference is the top for a
        // bipolar dial and the start of the travel otherwise, so the same position of 0.5 shows no
        // arc in the first case and half the travel in the last.
        const Case cases[] = {
            { "bipolar at the middle",        0.5f,                   true,  false },
            { "bipolar just off the middle",  0.5f + withinTolerance, true,  false },
            { "bipolar above the middle",     0.8f,                   true,  true },
            { "bipolar below the middle",     0.2f,                   true,  true },
            { "unipolar at the start",        0.0f,                   false, false },
            { "unipolar just off the start",  withinTolerance,        false, false },
            { "unipolar at the middle",       0.5f,                   false, true },
        };

        for (auto& c : cases)
            EXPECT_EQ (redExcess (dial (area, c.position, c.bipolar, true)) > 150, c.arc) << c.name;

        // The bipolar arc lies on the side of the value only: at 0.8 nothing red left of the top.
        const auto right = dial (area, 0.8f, true, true);
        // At 0.8 the arc ends at 1.44 radians, so the upper right part of the dial must contain
        // red. The columns from 48 to 59, around the arc's start at the top, are left out of both
        // checks.
        EXPECT_GT (redExcess (right.getClippedImage ({ 60, 0, 44, 50 })), 150);
        EXPECT_LE (redExcess (right.getClippedImage ({ 0, 0, 48, 104 })), 8);
    }

    TEST (ThemeRotary, DisabledDialKeepsTicksAndTrackButGreysTheRest)
    {
        const juce::Rectangle<float> area (2.0f, 2.0f, 100.0f, 100.0f);  // centre (52, 52), r = 50
        const auto enabled = dial (area, 0.5f, false, true);
        const auto disabled = dial (area, 0.5f, false, false);

        // The middle major tick straight up, and the empty track right of the value (angle 1.6).
        const juce::Point<int> tick (52, 4);
        // The point on a circle of radius 40 at angle 1.6, which comes to (91, 53). At position
        // 0.5 the arc ends at the top, so this part of the track has no value over it.
        const juce::Point<int> track ((int) (52.0f + 40.0f * std::sin (1.6f)), (int) (52.0f - 40.0f * std::cos (1.6f)));

        for (auto p : { tick, track })
        {
            // Two transparent pixels would also compare equal, so the enabled dial must have
            // something here first.
            EXPECT_GT (enabled.getPixelAt (p.x, p.y).getAlpha(), 0);
            EXPECT_EQ (enabled.getPixelAt (p.x, p.y), disabled.getPixelAt (p.x, p.y));
        }

        EXPECT_GT (redExcess (enabled), 150);
        const int faded = redExcess (disabled);
        // Disabled does not mean colourless: some red has to remain, but far less than the 150 the
        // enabled dial exceeds.
        EXPECT_TRUE (faded > 8 && faded < 60) << faded;

        // The pointer points straight up at the middle of the travel.
        EXPECT_TRUE (colourNear (enabled.getPixelAt (52, 34), 0xfff2f7f4, 3));
        EXPECT_TRUE (colourNear (disabled.getPixelAt (52, 34), 0xff5c6d66, 3));
    }

    //==============================================================================
    juce::Image menuItem (bool isSeparator, bool isActive, bool isHighlighted, bool isTicked, bool hasSubMenu,
                          const juce::String& shortcut = {}, const juce::Colour* colour = nullptr, int height = 30)
    {
        // The text and the width of 240 are fixed, so positions can be compared between images
        // that differ only in their flags. A null colour means the item has none of its own.
        return render (240, height, [&] (juce::Graphics& g)
        {
            theme::paintPopupMenuItem (g, { 0, 0, 240, height }, isSeparator, isActive, isHighlighted, isTicked,
                                       hasSubMenu, "Open recent", shortcut, colour);
        });
    }

    TEST (ThemePopupMenu, TickColumnShiftsTheText)
    {
        const auto plain = menuItem (false, true, false, false, false);
        const auto ticked = menuItem (false, true, false, true, false);

        // The text is inset by 18 px; the two extra columns allow for the space in front of the
        // first letter.
        const int plainStart = test::firstInkColumn (plain, plain.getBounds());
        EXPECT_GE (plainStart, 18);
        EXPECT_LE (plainStart, 20);

        // The tick spans 22 .. 32 (plus its stroke); the text follows 18 + 4 px after the inset.
        EXPECT_TRUE (colourNear (test::strongestPixel (ticked, { 20, 0, 14, 30 }), 0xff34e49f, 3));
        // The search starts at 35, beyond the tick, or the tick would be taken for the start of
        // the text. Both items show the same text, so the letter's own offset cancels out: a plain
        // start at 19 means 41 with a tick.
        EXPECT_EQ (test::firstInkColumn (ticked, { 35, 0, 205, 30 }) - plainStart, 22);
    }

    TEST (ThemePopupMenu, SeparatorIsOneInsetLine)
    {
        // The other flags and the shortcut are set on purpose: a separator ignores them and paints
        // nothing but its line.
        const auto image = menuItem (true, true, true, true, true, "Ctrl+S", nullptr, 11);

        // Line at y = 5.5, 1 px high, from x = 12 to 228.
        for (int y = 0; y < 11; ++y)
            for (int x = 0; x < 240; ++x)
            {
                const bool onLine = (y == 5 || y == 6) && x >= 12 && x < 228;
                EXPECT_EQ (image.getPixelAt (x, y).getAlpha() > 0, onLine) << x << "," << y;
                if (onLine)
                {
                    const auto p = image.getPixelAt (x, y);   // half of each of two rows
                    EXPECT_NEAR (p.getAlpha(), 128, 3);
                    EXPECT_TRUE (colourNear (p.withAlpha ((juce::uint8) 255), 0xff182127, 2));
                }
            }
    }

    TEST (ThemePopupMenu, HighlightAndTextColours)
    {
        // The cases hold a pointer to this colour, so it must live as long as they do.
        const auto red = juce::Colours::red;

        struct Case { const char* name; bool active, highlighted; const juce::Colour* colour; bool fill; juce::uint32 text; };
        // The fill needs an item that is both active and highlighted; the mouse over an inactive
        // item changes nothing. An item's own colour wins over the highlight and the inactive grey
        // for the text, but does not affect the fill.
        const Case cases[] = {
            { "active highlighted",          true,  true,  nullptr, true,  0xff34e49f },
            { "active",                      true,  false, nullptr, false, 0xffe6efea },
            { "inactive under the mouse",    false, true,  nullptr, false, 0xff5c6d66 },
            { "inactive",                    false, false, nullptr, false, 0xff5c6d66 },
            { "inactive with its own colour", false, true, &red,    false, 0xffff0000 },
            { "highlighted with own colour", true,  true,  &red,    true,  0xffff0000 },
        };

        for (auto& c : cases)
        {
            SCOPED_TRACE (c.name);
            const auto image = menuItem (false, c.active, c.highlighted, false, false, {}, c.colour);

            // Column 10 is left of the text's inset, so only the fill can colour it. The fill is
            // translucent, with an alpha of 0x29, or 41 of 255.
            if (c.fill)
                EXPECT_TRUE (colourNear (image.getPixelAt (10, 15), 0x2912b981, 3));
            else
                EXPECT_EQ (image.getPixelAt (10, 15).getAlpha(), 0);

            const auto ink = test::strongestPixel (image, { 18, 2, 150, 26 });
            EXPECT_EQ (ink.getAlpha(), 255);
            EXPECT_TRUE (colourNear (ink, c.text, 8));
        }
    }

    TEST (ThemePopupMenu, SubMenuArrowAndShortcut)
    {
        // Content ends at 222: the arrow takes 206 .. 222, the shortcut the 58 px before it.
        const auto active = menuItem (false, true, false, false, true, "Ctrl+O");
        // Has no shortcut, since it only serves to compare the arrow's colour.
        const auto inactive = menuItem (false, false, false, false, true);

        EXPECT_TRUE (colourNear (test::strongestPixel (active, { 206, 0, 16, 30 }), 0xff8fa29a, 3));
        EXPECT_TRUE (colourNear (test::strongestPixel (inactive, { 206, 0, 16, 30 }), 0xff5c6d66, 3));
        const auto shortcut = test::strongestPixel (active, { 148, 0, 58, 30 });
        EXPECT_GT (shortcut.getAlpha(), 200);
        // The shortcut has the dim colour even on an active item, while the arrow turns dim only
        // on an inactive one.
        EXPECT_TRUE (colourNear (shortcut.withAlpha ((juce::uint8) 255), 0xff5c6d66, 3));
        EXPECT_TRUE (test::isBlank (active.getClippedImage ({ 223, 0, 17, 30 })));
    }

    TEST (ThemePopupMenu, IdealItemSizes)
    {
        Theme theme;

        struct Case { juce::String text; bool separator; int standard; int width, height; };
        // A separator is 60 x 11 whatever its text and standard height. Other items get 72 px on
        // top of the text's width, rounded up, and a height of at least 30: a standard height of
        // 20 gives 30, and 36 stays 36.
        const Case cases[] = {
            { "Anything", true, 40, 60, 11 },
            { "", false, 20, 72, 30 },
            { "", false, 36, 72, 36 },
            { "Export MIDI", false, 24,
              (int) std::ceil (theme::displayFont (13.0f).getStringWidthFloat ("Export MIDI")) + 72, 30 },
        };

        for (auto& c : cases)
        {
            // Starting at -1 makes a size that was not filled in fail the comparison.
            int w = -1, h = -1;
            theme.getIdealPopupMenuItemSize (c.text, c.separator, c.standard, w, h);
            EXPECT_EQ (w, c.width) << c.text;
            EXPECT_EQ (h, c.height) << c.text;
        }
    }

    TEST (ThemePopupMenu, SectionHeaderBarAndCaption)
    {
        const auto image = render (200, 20, [] (juce::Graphics& g)
        {
            theme::paintPopupMenuSectionHeader (g, "Recent", 200, 20);
        });

        // Bar: (18, 5, 2, 9).
        for (int y = 0; y < 20; ++y)
            for (int x : { 18, 19 })
            {
                // The bar lies on whole pixels, covering rows 5 to 13, so its colour has to match
                // exactly and the rows around it have to be empty.
                if (y >= 5 && y < 14)
                    EXPECT_TRUE (colourNear (image.getPixelAt (x, y), 0xff12b981, 0)) << x << "," << y;
                else
                    EXPECT_EQ (image.getPixelAt (x, y).getAlpha(), 0) << x << "," << y;
            }

        // Caption from x = 27 in the dim colour.
        EXPECT_TRUE (test::isBlank (image.getClippedImage ({ 20, 0, 7, 20 })));
        EXPECT_TRUE (colourNear (test::strongestPixel (image, { 27, 0, 150, 20 }), 0xff5c6d66, 4));
    }

    TEST (ThemePopupMenu, BackgroundBodyAndShadow)
    {
        // The image is 10 px taller than the menu, which leaves room to see the shadow below the
        // body.
        const auto image = render (200, 110, [] (juce::Graphics& g) { theme::paintPopupMenuBackground (g, 200, 100); });

        // 49.5 / 99 is exactly half, so the expected colour in the middle of the body is the
        // average of the two gradient colours.
        const auto mid = juce::Colour (0xff1a2228).interpolatedWith (juce::Colour (0xff0d1216), 49.5f / 99.0f);
        EXPECT_TRUE (colourNear (image.getPixelAt (100, 50), mid.getARGB(), 2));
        EXPECT_TRUE (colourNear (image.getPixelAt (100, 0), 0xff232e35, 0));
        EXPECT_TRUE (colourNear (image.getPixelAt (100, 101), 0x73000000, 2));   // shadow below the body
    }

    //==============================================================================
    TEST (ThemeTooltip, BoundsOpenAwayFromTheCentreAndStayInside)
    {
        Theme theme;
        const juce::String tip ("Regenerate this stem");
        // The parent does not start at the origin, so a centre taken from its width and height
        // alone would choose the wrong side for some of the pointers.
        const juce::Rectangle<int> parent (100, 50, 1000, 800);   // centre (600, 450)

        // Measured size of the tip, for the placement checks.
        const auto probe = theme.getTooltipBounds (tip, { 200, 100 }, parent);
        const int w = probe.getWidth(), h = probe.getHeight();
        // ASSERT stops here if the tip has no sensible size, as the expected bounds below are all
        // built from w and h.
        ASSERT_GT (w, 24);
        ASSERT_GT (h, 18);

        struct Case { juce::Point<int> pointer; juce::Rectangle<int> expected; };
        // The tip opens 14 px right of and 18 px below the pointer. On the other side its right
        // edge is 12 px left of the pointer: 888 for a pointer at 900. Above, y - (h - 18) - 24
        // comes to y - h - 6, so its bottom edge is 6 px above the pointer: 694 for 700.
        const Case cases[] = {
            { { 200, 100 },  { 214, 118, w, h } },                          // top left: right of and below
            { { 900, 100 },  { 900 - w - 12, 118, w, h } },                 // right half: to the left
            { { 200, 700 },  { 214, 700 - (h - 18) - 24, w, h } },          // bottom half: above
            { { 900, 700 },  { 900 - w - 12, 700 - (h - 18) - 24, w, h } },
            { { 600, 450 },  { 614, 468, w, h } },                          // exactly at the centre counts as left/top
            { { 1095, 60 },  { 1095 - w - 12, 78, w, h } },
            { { 590, 845 },  { 604, 845 - (h - 18) - 24, w, h } },
            { { 102, 52 },   { 116, 70, w, h } },
        };

        for (auto& c : cases)
        {
            const auto bounds = theme.getTooltipBounds (tip, c.pointer, parent);
            EXPECT_EQ (bounds, c.expected.constrainedWithin (parent)) << c.pointer.toString();
            EXPECT_TRUE (parent.contains (bounds)) << c.pointer.toString();
        }
    }

    TEST (ThemeTooltip, LongTipsWrapAndAreClamped)
    {
        Theme theme;
        const auto tip = juce::String::repeatedString ("A very long explanation that needs several lines. ", 6);

        // Here the limit of 380 applies, because the parent is wider than 380 + 24. The height
        // above 40 shows that the text wrapped onto further lines.
        const auto wide = theme.getTooltipBounds (tip, { 10, 10 }, { 0, 0, 1000, 800 });
        EXPECT_LE (wide.getWidth(), 380);
        EXPECT_GT (wide.getHeight(), 40);

        // A parent narrower than 404 px limits the tip to its width less 24 px; it still fits inside.
        const juce::Rectangle<int> narrow (0, 0, 300, 400);
        // The pointer is left of the centre at 150, so the tip would open to the right from x =
        // 154. A tip close to 276 wide does not fit there and is pushed back until its right edge
        // meets the parent's at 300.
        const auto clamped = theme.getTooltipBounds (tip, { 140, 20 }, narrow);
        EXPECT_LE (clamped.getWidth(), 276);
        EXPECT_TRUE (narrow.contains (clamped));
        EXPECT_EQ (clamped.getRight(), 300);
    }

    TEST (ThemeTooltip, TheMeasuredBoxHoldsTheTextAsItIsPainted)
    {
        // Tips of many lengths: the text laid out in the painted box's width needs no more
        // height than the box gives it, so no line is cut off at the bottom.
        Theme theme;
        // Twenty tips, from 1 to 58 repetitions, so that lines break at many different places.
        for (int words = 1; words < 60; words += 3)
        {
            const auto tip = juce::String::repeatedString ("Regenerate this stem ", words).trim();
            const auto box = theme.getTooltipBounds (tip, { 10, 10 }, { 0, 0, 1000, 800 });
            // Lays the text out again in the width that is left inside the finished box. If that
            // width were narrower than the one used for measuring, a word could move to an extra
            // line and the box would be too low.
            const auto painted = theme::layoutTooltipText (tip, (float) (box.getWidth() - theme::tooltipTextInsets.x));
            EXPECT_LE (painted.getHeight(), (float) (box.getHeight() - theme::tooltipTextInsets.y)) << words;
        }
    }

    TEST (ThemeTooltip, PaintedBodyTickAndText)
    {
        const auto image = render (220, 40, [] (juce::Graphics& g) { theme::paintTooltip (g, "Solo this stem", 220, 40); });

        // Accent tick (9.5, 15, 2, 10), body outline at the edge, text from x = 19.5 in the main text colour.
        EXPECT_TRUE (colourNear (image.getPixelAt (10, 20), 0xff12b981, 0));
        EXPECT_TRUE (colourNear (image.getPixelAt (110, 0), 0xff232e35, 0));
        // The body behind the text is opaque, so the text has to be found by its brightness; alpha
        // would not set it apart.
        EXPECT_TRUE (colourNear (test::brightestPixel (image, { 19, 8, 180, 24 }), 0xffe6efea, 8));

        int textStart = -1;
        // Starts at column 12, just past the tick, which would otherwise count as text. If nothing
        // bright is found the start stays at -1 and fails the lower bound.
        for (int x = 12; x < 200 && textStart < 0; ++x)
            for (int y = 8; y < 32; ++y)
                if (image.getPixelAt (x, y).getPerceivedBrightness() > 0.4f)
                {
                    textStart = x;
                    break;
                }

        EXPECT_GE (textStart, 19);
        EXPECT_LE (textStart, 22);
    }
}
} // namespace dvk
