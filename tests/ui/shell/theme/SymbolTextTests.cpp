// The three symbols the desktop fonts lack are painted as shapes in the text's colour and
// size, while the rest of the string is drawn as text; and floating windows (menus, call-outs,
// tooltips) paint square opaque corners when the desktop cannot show transparent ones.
#include "ui/shell/theme/SymbolText.h"
#include "ui/shell/theme/ThemeMenus.h"

#include "Render.h"
#include "support/GlyphRecorder.h"

#include <gtest/gtest.h>

namespace dvk
{
namespace
{
    using test::colourNear;
    using test::render;

    const juce::juce_wchar symbols[] = { 0xff0b, 0x24d8, 0x2913 };

    juce::String withSymbol (juce::juce_wchar symbol, const char* rest)
    {
        return juce::String::charToString (symbol) + rest;
    }

    TEST (SymbolText, EachSymbolIsAShapeInTheTextsSizeAndColourAndTheRestIsText)
    {
        const auto font = juce::Font (14.0f, juce::Font::bold);

        for (auto symbol : symbols)
        {
            SCOPED_TRACE (juce::String::toHexString ((int) symbol));
            EXPECT_TRUE (theme::isDrawnSymbol (symbol));

            // The shape stands on the baseline, within the advance, and scales with the font.
            const auto small = theme::symbolPath (symbol, 10.0f).getBounds();
            const auto large = theme::symbolPath (symbol, 20.0f).getBounds();
            EXPECT_GT (small.getHeight(), 5.0f);
            EXPECT_LE (small.getBottom(), 0.01f);
            EXPECT_GE (small.getX(), 0.0f);
            EXPECT_LE (small.getRight(), theme::symbolAdvance (symbol, 10.0f));
            EXPECT_NEAR (large.getHeight(), 2.0f * small.getHeight(), 1.0f);

            // Drawn in green: no glyph for the symbol reaches the renderer, the words do,
            // and the shape's pixels carry the current colour.
            const auto text = withSymbol (symbol, " WAV");
            juce::Image image (juce::Image::ARGB, 120, 30, true, juce::SoftwareImageType());
            test::GlyphRecorder recorder (image);
            {
                juce::Graphics g (recorder);
                g.setColour (juce::Colour (0xff00ff00));
                g.setFont (font);
                theme::drawSymbolText (g, text, { 0, 0, 120, 30 }, juce::Justification::centredLeft);
            }
            EXPECT_EQ (recorder.getText(), "WAV");

            const auto symbolArea = juce::Rectangle<int> (0, 0, (int) theme::symbolAdvance (symbol, font.getHeight()), 30);
            EXPECT_TRUE (test::anyPixel (image, symbolArea, [] (juce::Colour c)
                                         { return c.getAlpha() > 200 && c.getGreen() > 200 && c.getRed() < 40; }));

            const float expectedWidth = theme::symbolAdvance (symbol, font.getHeight()) + font.getStringWidthFloat (" WAV");
            EXPECT_FLOAT_EQ (theme::symbolTextWidth (text, font), expectedWidth);
        }

        // Plain text goes through unchanged, ellipsis included.
        EXPECT_FALSE (theme::containsDrawnSymbol ("File"));
        const auto cut = test::recordText (40, 20, [&] (juce::Graphics& g)
        {
            g.setFont (font);
            theme::drawSymbolText (g, "A long plain label", { 0, 0, 40, 20 }, juce::Justification::centredLeft, true);
        });
        EXPECT_TRUE (cut.endsWith ("..."));
    }

    TEST (SymbolText, CentredLikeDrawText)
    {
        // A symbol string centred in a wide box leaves the same margin on both sides.
        const auto image = render (200, 30, [] (juce::Graphics& g)
        {
            g.setColour (juce::Colours::white);
            g.setFont (juce::Font (13.0f));
            theme::drawSymbolText (g, withSymbol (0xff0b, " Genre"), { 0, 0, 200, 30 }, juce::Justification::centred);
        });

        const int left = test::firstInkColumn (image, { 0, 0, 200, 30 });
        int right = -1;
        for (int x = 199; x >= 0 && right < 0; --x)
            for (int y = 0; y < 30; ++y)
                if (image.getPixelAt (x, y).getAlpha() != 0)
                {
                    right = x;
                    break;
                }
        ASSERT_GE (left, 0);
        EXPECT_NEAR (left, 199 - right, 4);
    }

    //==============================================================================
    TEST (FloatingWindowCorners, SquareCornersAreOpaqueAndRoundedOnesTransparent)
    {
        juce::Path callOut;
        callOut.addRoundedRectangle (10.0f, 20.0f, 180.0f, 70.0f, 9.0f);
        callOut.addTriangle (90.0f, 20.0f, 110.0f, 20.0f, 100.0f, 8.0f);

        struct Case
        {
            const char* what;
            std::function<void (juce::Graphics&, theme::Corners)> paint;
        };
        const Case cases[] = {
            { "menu",     [] (juce::Graphics& g, theme::Corners c) { theme::paintPopupMenuBackground (g, 200, 100, c); } },
            { "tooltip",  [] (juce::Graphics& g, theme::Corners c) { theme::paintTooltip (g, "Solo this stem", 200, 100, c); } },
            { "call-out", [&] (juce::Graphics& g, theme::Corners c) { theme::paintCallOutBackground (g, 200, 100, callOut, c); } },
        };

        for (const auto& c : cases)
        {
            SCOPED_TRACE (c.what);
            const auto square = render (200, 100, [&] (juce::Graphics& g) { c.paint (g, theme::Corners::square); });
            const auto rounded = render (200, 100, [&] (juce::Graphics& g) { c.paint (g, theme::Corners::rounded); });

            for (auto corner : { juce::Point<int> (0, 0), juce::Point<int> (199, 0), juce::Point<int> (0, 99), juce::Point<int> (199, 99) })
            {
                EXPECT_EQ (square.getPixelAt (corner.x, corner.y).getAlpha(), 255) << corner.toString();
                EXPECT_LT (rounded.getPixelAt (corner.x, corner.y).getAlpha(), 255) << corner.toString();
            }

            // Dark body either way.
            EXPECT_LT (square.getPixelAt (1, 1).getPerceivedBrightness(), 0.25f);
        }

        // Under the test display no compositor runs: the window's menus take square corners.
        EXPECT_EQ (theme::floatingWindowCorners(),
                   juce::Desktop::canUseSemiTransparentWindows() ? theme::Corners::rounded : theme::Corners::square);
    }
}
}
