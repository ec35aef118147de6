/*
 * Draws the theme's panels, cards, headings, labels, backdrops and glows into off-screen images
 * and checks the resulting pixels. Expected colours and positions are worked out from the layout:
 * a gradient is sampled at the pixel's centre, so row n is compared at n + 0.5, and small
 * tolerances absorb rounding. Some checks compare whole images instead, either with a reference
 * drawn by hand or with an earlier render. The backdrop functions keep rendered images between
 * calls, so those tests read the render count as a difference and depend on the order of their
 * draws.
 */
#include "ui/shell/theme/Theme.h"
#include "ui/shell/theme/ThemeDrawing.h"

#include "Render.h"

#include <gtest/gtest.h>

#include <iterator>
#include <vector>

namespace dvk
{
namespace
{
    using test::colourNear;
    using test::render;

    //==============================================================================
    TEST (ThemeDrawing, SoftShadowLayerAlphas)
    {
        // Card (20, 20, 60, 40), corner 0. Row 22 only layer 1 reaches (it starts at y 21; layer 2 at 23);
        // row 70 only layer 3 (layer 2 ends at 65, layer 3 at 73).
        struct Case { float strength; int layer1, layer3; };
        // Layer opacities are 0.22 and 0.10 times the strength. At 1.8 that gives 0.396 and 0.18,
        // so alphas 101 and 46. At 10 the products are 2.2 and 1.0: layer 1 needs the clamp, while
        // layer 3 just reaches full opacity.
        const Case cases[] = {
            { 0.0f, 0, 0 },
            { 1.0f, 56, 26 },     // round (255 * 0.22), round (255 * 0.10)
            { 1.8f, 101, 46 },    // 0.396 stays below full opacity
            { 10.0f, 255, 255 },  // clamped to 1
        };

        for (auto& c : cases)
        {
            SCOPED_TRACE (c.strength);
            const auto image = render (100, 100, [&] (juce::Graphics& g)
            {
                // A corner radius of 0 keeps the layers' edges straight, so the samples in column
                // 50 depend on the row alone.
                theme::drawSoftShadow (g, { 20.0f, 20.0f, 60.0f, 40.0f }, 0.0f, c.strength);
            });

            // With no strength the whole image has to stay empty, not just the four sampled
            // pixels.
            if (c.strength == 0.0f)
            {
                EXPECT_TRUE (test::isBlank (image));
            }

            // Rows 21 and 70 each see a single layer, so their alphas need no blending sum. Rows
            // 19 and 73 lie just outside the shadow: nothing is drawn above the card, and layer 3
            // ends at y 73, which makes that the first clear row.
            EXPECT_NEAR (image.getPixelAt (50, 21).getAlpha(), c.layer1, 1);
            EXPECT_NEAR (image.getPixelAt (50, 70).getAlpha(), c.layer3, 1);
            EXPECT_EQ (image.getPixelAt (50, 70).getRed(), 0);
            EXPECT_EQ (image.getPixelAt (50, 19).getAlpha(), 0);
            EXPECT_EQ (image.getPixelAt (50, 73).getAlpha(), 0);
        }
    }

    TEST (ThemeDrawing, PanelGradientRuleAndOutline)
    {
        const auto image = render (100, 40, [] (juce::Graphics& g) { theme::drawPanel (g, { 0.0f, 0.0f, 100.0f, 40.0f }, 6.0f); });

        // The gradient runs over the full 40 px height. Row 5 has its centre at 5.5, which is
        // 13.75 % of the way, and row 30 at 30.5, which is 76.25 %.
        const auto top = juce::Colour (0xff070b0e).interpolatedWith (juce::Colour (0xff10161a), 5.5f / 40.0f);
        const auto bottom = juce::Colour (0xff070b0e).interpolatedWith (juce::Colour (0xff10161a), 30.5f / 40.0f);
        EXPECT_TRUE (colourNear (image.getPixelAt (50, 5), top.getARGB(), 2));
        EXPECT_TRUE (colourNear (image.getPixelAt (50, 30), bottom.getARGB(), 2));
        EXPECT_TRUE (colourNear (image.getPixelAt (50, 0), 0xff182127, 1));                 // inner outline, top
        // Over these two rows the gradient's green changes by only about half a level (11 levels
        // across 40 rows), so a step of more than 5 can only come from the rule.
        EXPECT_GT (image.getPixelAt (50, 38).getGreen(), image.getPixelAt (50, 36).getGreen() + 5); // bottom rule
    }

    TEST (ThemeDrawing, CardsOnThePanelColourUseTheirFixedPair)
    {
        const juce::Rectangle<float> card (20.0f, 10.0f, 160.0f, 100.0f);
        // The card starts at y 10 and is 100 high, so the centre of sampled row 14 is 14.5 - 10 =
        // 4.5 px into its gradient.
        const auto nearTop = [] (juce::Colour top, juce::Colour bottom) { return top.interpolatedWith (bottom, 4.5f / 100.0f); };

        // The second colour differs from the panel colour by one step of blue. It shows that the
        // fixed pair needs an exact match and that a near match gets the computed shades.
        const juce::Colour panel (0xff11171b), offByOne (0xff11171c), blue (0xff203050);

        struct Case { const char* name; bool overlay; juce::Colour base; juce::Colour top, bottom; };
        // Apart from the panel colour, both kinds of card derive their gradient from the base:
        // raised cards brighten the top by 0.06, overlay cards by 0.08, and both darken the bottom
        // by 0.1. On the panel colour the two pairs differ in the top colour only.
        const Case cases[] = {
            { "raised on panel",   false, panel,    juce::Colour (0xff151b20), juce::Colour (0xff0d1216) },
            { "raised off by one", false, offByOne, offByOne.brighter (0.06f), offByOne.darker (0.1f) },
            { "raised blue",       false, blue,     blue.brighter (0.06f), blue.darker (0.1f) },
            { "overlay on panel",  true,  panel,    juce::Colour (0xff182026), juce::Colour (0xff0d1216) },
            { "overlay blue",      true,  blue,     blue.brighter (0.08f), blue.darker (0.1f) },
        };

        for (auto& c : cases)
        {
            SCOPED_TRACE (c.name);
            const auto image = render (200, 140, [&] (juce::Graphics& g)
            {
                if (c.overlay)
                    theme::drawOverlayCard (g, card, 10.0f, c.base);
                else
                    theme::drawRaisedCard (g, card, 10.0f, c.base);
            });

            EXPECT_TRUE (colourNear (image.getPixelAt (100, 14), nearTop (c.top, c.bottom).getARGB(), 2));
            EXPECT_TRUE (colourNear (image.getPixelAt (100, 10), 0xff232e35, 1));   // inner outline

            // The shadow under the card: layer 3 alone at 3 px past the card's 10 px drop.
            const float strength = c.overlay ? 1.8f : 0.8f;
            // The card ends at y 110. Layer 2 reaches 5 px below a card and layer 3 reaches 13 px,
            // so row 118 lies between 115 and 123 where layer 3 is alone. The expected alpha is 20
            // for a raised card (25.5 * 0.8) and 46 for an overlay card (25.5 * 1.8).
            EXPECT_NEAR (image.getPixelAt (100, 118).getAlpha(), juce::roundToInt (255.0f * 0.1f * strength), 1);
        }
    }

    //==============================================================================
    int textWidthOf (const juce::String& text)
    {
        // Has to use the same font, kerning and upper-casing as the heading, because the tests
        // place the rule from this width. The cast drops the fraction before the 3 px are added: a
        // measured 80.6 gives 83.
        return (int) theme::monoFont (9.5f, juce::Font::bold).withExtraKerningFactor (0.14f)
                                    .getStringWidthFloat (text.toUpperCase()) + 3;
    }

    bool hasRule (const juce::Image& image, int y, juce::uint32 colour)
    {
        // Compares exactly, alpha included, so a blended or half-covered pixel does not count. One
        // match anywhere in the row is enough, so the colour asked for must differ from the bar
        // and the text crossing that row.
        for (int x = 0; x < image.getWidth(); ++x)
            if (image.getPixelAt (x, y) == juce::Colour (colour))
                return true;
        return false;
    }

    TEST (ThemeDrawing, SectionHeadingRuleNeedsMoreThan16Pixels)
    {
        const juce::String text ("Arrangement");
        const int textWidth = textWidthOf (text);

        // Width = bar 3 + gap 9 + text + what is left.
        struct Case { int left; bool rule; };
        // 16 and 17 sit on either side of the limit. The negative case makes the area narrower
        // than its text.
        const Case cases[] = { { -20, false }, { 0, false }, { 16, false }, { 17, true }, { 200, true } };

        for (auto& c : cases)
        {
            SCOPED_TRACE (c.left);
            // The 12 is the bar plus the gap. The floor of 20 keeps the area usable when the space
            // left is negative.
            const int width = juce::jmax (20, 12 + textWidth + c.left);

            // The image is 20 px wider than the heading, so anything spilling over the right edge
            // lands in the strip checked at the end.
            const auto image = render (width + 20, 20, [&] (juce::Graphics& g)
            {
                theme::drawSectionHeading (g, text, { 0, 0, width, 20 });
            });

            // Bar (0, 1, 3, 17).
            EXPECT_TRUE (colourNear (image.getPixelAt (1, 10), 0xff12b981, 1));
            EXPECT_EQ (image.getPixelAt (1, 0).getAlpha(), 0);
            EXPECT_EQ (image.getPixelAt (1, 19).getAlpha(), 0);

            EXPECT_EQ (hasRule (image, 10, 0xff182127), c.rule);
            if (c.rule)
            {
                // The rule is already there 10 px after the text and runs to the last column of
                // the area. With 17 px left, the two columns checked are 10 and 16 px past the
                // text.
                EXPECT_EQ (image.getPixelAt (12 + textWidth + 10, 10), juce::Colour (0xff182127));
                EXPECT_EQ (image.getPixelAt (width - 1, 10), juce::Colour (0xff182127));
                EXPECT_EQ (image.getPixelAt (width, 10).getAlpha(), 0);
            }

            // Nothing is drawn outside the heading's area.
            EXPECT_TRUE (test::isBlank (image.getClippedImage ({ width, 0, 20, 20 })));
        }
    }

    TEST (ThemeDrawing, SectionHeadingTextInItsOwnColour)
    {
        const auto image = render (300, 20, [] (juce::Graphics& g) { theme::drawSectionHeading (g, "Drums", { 0, 0, 300, 20 }); });
        // The 9 px gap between the bar's right edge at 3 and the text's start at 12 stays empty.
        EXPECT_TRUE (test::isBlank (image.getClippedImage ({ 3, 0, 9, 20 })));
        const auto ink = test::strongestPixel (image, { 12, 0, textWidthOf ("Drums"), 20 });
        // Thin glyph strokes may not cover any pixel completely, so the alpha is forced to 255 and
        // only the colour is compared.
        EXPECT_TRUE (colourNear (ink.withAlpha ((juce::uint8) 255), 0xff8fa29a, 3));
    }

    TEST (ThemeDrawing, DnaHeadingBarHasAMinimumHeight)
    {
        // Only 6 px high, to bring out the minimum. The plain bar is the area's height less 3,
        // starting 1 px down: 17 px in a 20 px heading, 3 px here.
        const juce::Rectangle<int> area (0, 10, 300, 6);
        const auto dna = render (300, 30, [&] (juce::Graphics& g)
        {
            theme::drawDnaSectionHeading (g, "Chords", area, juce::Colour (0xffff8800));
        });
        const auto plain = render (300, 30, [&] (juce::Graphics& g) { theme::drawSectionHeading (g, "Chords", area); });

        // Height 6: the Chord DNA bar is 8 high from y 9, the plain bar 3 high from y 11.
        EXPECT_TRUE (colourNear (dna.getPixelAt (1, 10), 0xffff8800, 1));
        EXPECT_TRUE (colourNear (dna.getPixelAt (1, 15), 0xffff8800, 1));
        // The first and last rows of the bar need only be nearly opaque; the rows further in are
        // compared by colour.
        EXPECT_GT (dna.getPixelAt (1, 9).getAlpha(), 200);
        EXPECT_GT (dna.getPixelAt (1, 16).getAlpha(), 200);
        EXPECT_EQ (dna.getPixelAt (1, 8).getAlpha(), 0);
        EXPECT_EQ (dna.getPixelAt (1, 17).getAlpha(), 0);
        EXPECT_EQ (plain.getPixelAt (1, 10).getAlpha(), 0);
        EXPECT_TRUE (colourNear (plain.getPixelAt (1, 12), 0xff12b981, 1));

        // The rule sits on the area's middle row, 10 + 6 / 2 = 13, in both headings, but each has
        // its own colour.
        EXPECT_TRUE (hasRule (dna, 13, 0xff181d1f));
        EXPECT_TRUE (hasRule (plain, 13, 0xff182127));
    }

    TEST (ThemeDrawing, CapsLabelIsUpperCaseMono)
    {
        const juce::Rectangle<int> area (0, 0, 200, 16);
        const auto drawn = render (200, 16, [&] (juce::Graphics& g) { theme::drawCapsLabel (g, "Key", area, juce::Colour (0xff8fa29a)); });
        // The reference is drawn by hand with the text already in capitals, so a change to the
        // label's font size, kerning or justification has to be made here too.
        const auto expected = render (200, 16, [&] (juce::Graphics& g)
        {
            g.setColour (juce::Colour (0xff8fa29a));
            g.setFont (theme::monoFont (8.5f, juce::Font::bold).withExtraKerningFactor (0.14f));
            g.drawText ("KEY", area, juce::Justification::centredLeft, false);
        });

        // Two empty images would also be equal, so the comparison below means something only once
        // this holds.
        EXPECT_FALSE (test::isBlank (drawn));
        EXPECT_TRUE (test::sameImages (drawn, expected));
    }

    //==============================================================================
    TEST (ThemeDrawing, BackdropDrawsItsImageAtTheArea)
    {
        struct Case { juce::Rectangle<int> area; };
        // The first area comes back after another size, so the result must not depend on which
        // size was drawn last.
        const Case cases[] = {
            { { 10, 10, 100, 50 } },
            { { 0, 0, 40, 40 } },     // another size: re-rendered
            { { 10, 10, 100, 50 } },  // and back
            { { 5, 5, 0, 0 } },       // empty area: a 1 x 1 image
            { { 5, 5, 0, 30 } },
        };

        for (auto& c : cases)
        {
            SCOPED_TRACE (c.area.toString());
            const auto image = render (130, 80, [&] (juce::Graphics& g) { theme::drawBackdrop (g, c.area); });

            // Width and height are raised to 1 separately while the position stays: an area of 0 x
            // 30 at (5, 5) covers a column 1 px wide and 30 high.
            const auto drawn = c.area.withSize (juce::jmax (1, c.area.getWidth()), juce::jmax (1, c.area.getHeight()));
            // ASSERT ends the test at the first wrong pixel; EXPECT could report up to 130 * 80 =
            // 10400 failures for one area.
            for (int y = 0; y < 80; ++y)
                for (int x = 0; x < 130; ++x)
                    ASSERT_EQ (image.getPixelAt (x, y).getAlpha(), drawn.contains (x, y) ? 255 : 0) << x << "," << y;
        }
    }

    TEST (ThemeDrawing, BackdropsAreRenderedOncePerSizeForTheFourSizesLastDrawn)
    {
        // Callers of several sizes share each backdrop function: alternating between them
        // renders nothing once each size is cached, and the look is the same every time.
        using Draw = void (*) (juce::Graphics&, juce::Rectangle<int>);
        const Draw functions[] = { theme::drawBackdrop, theme::drawHeaderBackdrop };
        // The first two sizes have the same pixel count with width and height swapped, so they
        // must be kept apart by both dimensions.
        const juce::Rectangle<int> sizes[] = { { 0, 0, 311, 97 }, { 0, 0, 97, 311 }, { 0, 0, 64, 64 }, { 0, 0, 200, 30 } };

        for (auto draw : functions)
        {
            const auto paint = [draw] (juce::Rectangle<int> area)
            {
                return render (area.getWidth(), area.getHeight(), [&] (juce::Graphics& g) { draw (g, area); });
            };

            std::vector<juce::Image> first;
            const int before = theme::getBackdropRenderCount();
            for (auto area : sizes)
                first.push_back (paint (area));
            // At most 4 and not exactly 4, because a size may already be cached from an earlier
            // draw.
            EXPECT_LE (theme::getBackdropRenderCount() - before, 4);

            const int cached = theme::getBackdropRenderCount();
            // Twelve draws without a single render. Each round goes through the sizes in order, so
            // the first one ends up as the one drawn longest ago, which the next step relies on.
            for (int round = 0; round < 3; ++round)
                for (size_t i = 0; i < std::size (sizes); ++i)
                    EXPECT_TRUE (test::sameImages (paint (sizes[i]), first[i])) << i;
            EXPECT_EQ (theme::getBackdropRenderCount(), cached);

            // A fifth size makes room by dropping the one drawn longest ago (the first).
            paint ({ 0, 0, 50, 50 });
            EXPECT_EQ (theme::getBackdropRenderCount(), cached + 1);
            // The fourth size was drawn most recently before the new one, so it must still be
            // cached and leave the count alone.
            paint (sizes[3]);
            EXPECT_EQ (theme::getBackdropRenderCount(), cached + 1);
            // This paint is a draw as well as a check: the dropped size is rendered again, which
            // raises the count to cached + 2, and must look as it did the first time.
            EXPECT_TRUE (test::sameImages (paint (sizes[0]), first[0]));
            EXPECT_EQ (theme::getBackdropRenderCount(), cached + 2);
        }
    }

    TEST (ThemeDrawing, BackdropGradientAndGlow)
    {
        const auto image = render (400, 300, [] (juce::Graphics& g) { theme::drawBackdrop (g, { 0, 0, 400, 300 }); });

        // The first glow brightens the top left in the accent; the bottom stays the dark base.
        const auto topLeft = image.getPixelAt (24, 12);
        const auto topRight = image.getPixelAt (300, 12);
        EXPECT_GT (topLeft.getGreen(), topRight.getGreen());
        EXPECT_GT (topLeft.getGreen(), topLeft.getRed());
        EXPECT_LT (image.getPixelAt (100, 299).getBrightness(), 0.06f);
        EXPECT_FALSE (test::sameImages (image.getClippedImage ({ 0, 0, 10, 10 }), image.getClippedImage ({ 390, 290, 10, 10 })));
    }

    TEST (ThemeDrawing, HeaderBackdropIsTheRenderedStripMoved)
    {
        const auto direct = render (300, 60, [] (juce::Graphics& g) { theme::renderHeaderBackdrop (g, { 0, 0, 300, 60 }); });

        // Whatever the first round finds cached, the second draws a size that was drawn just
        // before. Both must match the strip rendered directly.
        for (int round = 0; round < 2; ++round)
        {
            // The image ends exactly where the strip does, at 20 + 300 and 10 + 60, so the free
            // margins are on the left and above, where the two transparent pixels are checked.
            const auto cached = render (320, 70, [] (juce::Graphics& g) { theme::drawHeaderBackdrop (g, { 20, 10, 300, 60 }); });
            EXPECT_TRUE (test::sameImages (cached.getClippedImage ({ 20, 10, 300, 60 }), direct));
            EXPECT_EQ (cached.getPixelAt (19, 10).getAlpha(), 0);
            EXPECT_EQ (cached.getPixelAt (20, 9).getAlpha(), 0);
        }

        // Top row lighter, bottom row darker than the rows beside them; the accent glow on the left.
        EXPECT_GT (direct.getPixelAt (200, 0).getBrightness(), direct.getPixelAt (200, 1).getBrightness());
        EXPECT_LT (direct.getPixelAt (200, 59).getBrightness(), direct.getPixelAt (200, 58).getBrightness());
        EXPECT_GT (direct.getPixelAt (2, 30).getGreen(), direct.getPixelAt (200, 30).getGreen());
        // 45 % of 300 px is 135. Columns 140 and 290 are both beyond it and must be identical, so
        // without the glow a row has one colour.
        EXPECT_EQ (direct.getPixelAt (140, 30), direct.getPixelAt (290, 30));   // no glow past 45 %
    }

    TEST (ThemeDrawing, RadialGlowCoversTheBoundArea)
    {
        const auto image = render (100, 100, [] (juce::Graphics& g)
        {
            const theme::GlowTarget target { g, { 10, 10, 80, 80 } };
            theme::fillRadialGlow (target, { 50.0f, 50.0f }, 30.0f, juce::Colour (0xff12b981));
        });

        EXPECT_TRUE (colourNear (image.getPixelAt (50, 50), 0xff12b981, 6));
        // This point is 35 px from the centre, beyond the radius of 30 but still within the bound
        // area, which ends at y 90. The point at y 65 below is halfway out and so only partly
        // transparent.
        EXPECT_EQ (image.getPixelAt (50, 85).getAlpha(), 0);     // past the radius: transparent
        EXPECT_EQ (image.getPixelAt (5, 50).getAlpha(), 0);      // outside the bound area
        EXPECT_GT (image.getPixelAt (50, 65).getAlpha(), 0);
        EXPECT_LT (image.getPixelAt (50, 65).getAlpha(), 255);
    }

    TEST (ThemeDrawing, LogoGlyphAndDnaCards)
    {
        const auto logo = theme::makeLogoGlyph (100.0f);
        const auto bounds = logo.getBounds();
        // For a size of 100 the bounds read as percentages of the size: 26 to 78 across and 3 to
        // 100 down.
        EXPECT_FLOAT_EQ (bounds.getX(), 26.0f);
        EXPECT_FLOAT_EQ (bounds.getY(), 3.0f);
        EXPECT_FLOAT_EQ (bounds.getRight(), 78.0f);
        EXPECT_FLOAT_EQ (bounds.getBottom(), 100.0f);
        EXPECT_FALSE (logo.isEmpty());

        const auto panel = render (100, 60, [] (juce::Graphics& g)
        {
            theme::drawDnaPanel (g, { 0.0f, 0.0f, 100.0f, 60.0f }, 6.0f, juce::Colour (0xff202020),
                                 juce::Colour (0xff101010), juce::Colour (0xffff0000));
        });
        EXPECT_TRUE (colourNear (panel.getPixelAt (50, 0), 0xffff0000, 1));
        // Row 30 is 30.5 / 60, or 50.8 % of the way from the first colour to the second, which
        // gives a grey of about 24.
        EXPECT_TRUE (colourNear (panel.getPixelAt (50, 30),
                                 juce::Colour (0xff202020).interpolatedWith (juce::Colour (0xff101010), 30.5f / 60.0f).getARGB(), 2));

        const auto card = render (100, 60, [] (juce::Graphics& g) { theme::drawDnaCard (g, { 0.0f, 0.0f, 100.0f, 60.0f }, 6.0f); });
        EXPECT_TRUE (colourNear (card.getPixelAt (50, 0), 0xff181d1f, 1));
        // Row 1 is the first one inside the outline, 1.5 / 60 = 2.5 % into the gradient, so it is
        // still almost the top colour.
        EXPECT_TRUE (colourNear (card.getPixelAt (50, 1), juce::Colour (0xff030404).interpolatedWith (juce::Colour (0xff0b0e0f), 1.5f / 60.0f).getARGB(), 2));
    }
}
} // namespace dvk
