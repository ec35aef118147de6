/*
 * Draws single widgets through the look-and-feel into small images and checks chosen pixels, so
 * colours and shapes are tested without opening a window. Most tests call a draw method directly
 * and pass hover, press and position as arguments, so no mouse is involved. The sampled points
 * follow from the geometry passed in, and a change of size or offset moves them. Colours are
 * compared with a tolerance where blending or smoothed edges make exact values unreliable.
 */
#include <gtest/gtest.h>

#include "ui/chorddna/DnaLookAndFeel.h"
#include "ui/shell/overlays/OverlayTestSupport.h"
#include "ui/shell/theme/Render.h"

namespace dvk::test::chorddna
{
namespace
{
    constexpr juce::uint32 pageBackground = 0xff08090a;

    // A button with its look-and-feel and a way to paint its background with room around it. The
    // look-and-feel is declared first, so it is destroyed after the button that uses it.
    struct ButtonRig
    {
        explicit ButtonRig (juce::uint32 colour, int height = 40)
        {
            button.setLookAndFeel (&lnf);
            button.setColour (juce::TextButton::buttonColourId, juce::Colour (colour));
            button.setSize (100, height);
        }

        // The button lets go of the look-and-feel before either is destroyed, as JUCE expects no
        // component to refer to one that is going away.
        ~ButtonRig() { button.setLookAndFeel (nullptr); }

        /** The button's background drawn at (10, 10) of a larger image over the page colour. */
        juce::Image paint (bool highlighted = false, bool down = false)
        {
            // The image leaves 10 px on every side of the 100 px wide button, so anything drawn
            // outside its edges can be sampled as well.
            return render (120, button.getHeight() + 20, [&] (juce::Graphics& g)
            {
                g.fillAll (juce::Colour (pageBackground));
                // From here on, button coordinates are image coordinates minus 10: image pixel
                // (60, 30) is the centre (50, 20) of a button 40 high.
                g.setOrigin (10, 10);
                // Only the background is drawn, so the label cannot cover a sampled pixel.
                lnf.drawButtonBackground (g, button, button.findColour (juce::TextButton::buttonColourId),
                                          highlighted, down);
            });
        }

        dna::DnaLookAndFeel lnf;
        juce::TextButton button { "Learn This Progression" };
    };
}

TEST (DnaLookAndFeel, PaletteColours)
{
    dna::DnaLookAndFeel lnf;
    struct Case { int id; juce::uint32 argb; };
    for (const auto& c : { Case { juce::ResizableWindow::backgroundColourId, 0xff08090a },
                           Case { juce::PopupMenu::highlightedBackgroundColourId, 0xff0eac79 },
                           Case { juce::PopupMenu::highlightedTextColourId, 0xff04140d },
                           Case { juce::Slider::textBoxOutlineColourId, 0x00000000 },
                           Case { juce::TextEditor::highlightColourId, 0x4c0eac79 },
                           Case { juce::CaretComponent::caretColourId, 0xff4df0a9 },
                           Case { juce::ScrollBar::thumbColourId, 0xff273033 },
                           Case { juce::TooltipWindow::outlineColourId, 0xff273033 } })
        EXPECT_EQ (lnf.findColour (c.id).getARGB(), c.argb) << c.id;
}

TEST (DnaLookAndFeel, AccentButtonGlowsOnlyWhileEnabled)
{
    ButtonRig rig (0xff0eac79);
    const auto enabled = rig.paint();
    const auto glow = enabled.getPixelAt (8, 30);   // 2 px outside the button's left edge
    EXPECT_GT (colourDistance (glow, juce::Colour (pageBackground)), 20);

    rig.button.setEnabled (false);
    const auto disabled = rig.paint();
    // Without a glow the margin shows the plain page colour again.
    EXPECT_TRUE (colourNear (disabled.getPixelAt (8, 30), pageBackground));

    // The gradient is still there, under the 0xa808090a veil.
    const auto centre = enabled.getPixelAt (60, 30);
    const auto veiled = disabled.getPixelAt (60, 30);
    // The expected colour is worked out from the enabled picture. The veil's alpha 0xa8 is 168 of
    // 255, about 66 percent, so a green of 172 would drop to about 65. A tolerance of 3 absorbs
    // rounding.
    const auto expected = centre.overlaidWith (juce::Colour (0xa808090a));
    EXPECT_TRUE (colourNear (veiled, expected.getARGB(), 3));
}

TEST (DnaLookAndFeel, FlatTransparentButtonHasNoOutline)
{
    ButtonRig outlined (0x00000000);
    ButtonRig flat (0x00000000);
    // The drawing code is told about the style through a named component property, so the button
    // needs no class of its own.
    flat.button.getProperties().set ("flat", true);

    // Row 0 of the button holds its 1 px outline; a flat button only shows the half-covered fill there.
    EXPECT_TRUE (colourNear (outlined.paint().getPixelAt (60, 10), 0xff242b2d, 6));
    const auto flatEdge = flat.paint().getPixelAt (60, 10);
    EXPECT_FALSE (colourNear (flatEdge, 0xff242b2d, 3));

    // Hovered outline turns green.
    const auto hovered = outlined.paint (true).getPixelAt (60, 10);
    // The resting outline 0xff242b2d has a green only 7 above its red, so a lead of more than 20
    // shows that the colour has changed.
    EXPECT_GT (hovered.getGreen(), hovered.getRed() + 20);
}

TEST (DnaLookAndFeel, BoxyButtonsGetCornerEight)
{
    ButtonRig pill (0xff0eac79);
    ButtonRig boxy (0xff0eac79);
    boxy.button.getProperties().set ("boxy", true);

    // (4, 4) inside the button lies inside a corner of 8 but outside a corner of 19.5.
    EXPECT_GT (colourDistance (boxy.paint().getPixelAt (14, 14), juce::Colour (pageBackground)), 40);
    // Image pixel (14, 14) is (4, 4) in the button. It lies about 5 px from the centre of a corner
    // of 8, so it is filled, but about 21 px from the centre of a corner of 19.5, so it is not.
    // The limit is a distance and not a match with the page colour, as the glow can tint this
    // spot.
    EXPECT_LT (colourDistance (pill.paint().getPixelAt (14, 14), juce::Colour (pageBackground)), 40);
}

TEST (DnaLookAndFeel, ScrollBarThumbWithoutTrack)
{
    dna::DnaLookAndFeel lnf;
    juce::ScrollBar bar (true);

    for (bool over : { false, true })
    {
        const auto image = render (12, 100, [&] (juce::Graphics& g)
        {
            // The thumb starts at 20 and is 40 long, so it covers rows 20 to 60. Row 40 is its
            // middle and row 90 is well below it.
            lnf.drawScrollbar (g, bar, 0, 0, 12, 100, true, 20, 40, over, false);
        });
        EXPECT_TRUE (colourNear (image.getPixelAt (6, 40), over ? 0xbf0eac79 : 0xff273033, 3));
        EXPECT_EQ (image.getPixelAt (6, 90).getAlpha(), 0);   // no track
        // A 6 px thumb centred in 12 px covers columns 3 to 8, so column 1 stays empty.
        EXPECT_EQ (image.getPixelAt (1, 40).getAlpha(), 0);   // 6 px wide, centred
    }
}

TEST (DnaLookAndFeel, HorizontalSliderGetsTrackBarAndRingedThumb)
{
    dna::DnaLookAndFeel lnf;
    juce::Slider slider (juce::Slider::LinearHorizontal, juce::Slider::NoTextBox);
    slider.setLookAndFeel (&lnf);

    const auto image = render (200, 30, [&] (juce::Graphics& g)
    {
        // The thumb position is given in pixels, 100 on a track from 0 to 200, which puts its
        // centre at (100, 15). Column 50 then lies halfway along the filled part.
        lnf.drawLinearSlider (g, 0, 0, 200, 30, 100.0f, 0.0f, 200.0f, juce::Slider::LinearHorizontal, slider);
    });
    EXPECT_TRUE (colourNear (image.getPixelAt (100, 15), 0xff0eac79, 12));   // centre dot
    EXPECT_TRUE (colourNear (image.getPixelAt (100, 10), 0xff050607, 12));   // dark thumb inside the ring
    EXPECT_TRUE (colourNear (image.getPixelAt (50, 15), 0xff0eac79, 12));    // value bar

    slider.setEnabled (false);
    const auto off = render (200, 30, [&] (juce::Graphics& g)
    {
        lnf.drawLinearSlider (g, 0, 0, 200, 30, 100.0f, 0.0f, 200.0f, juce::Slider::LinearHorizontal, slider);
    });
    // The same spot on the value bar turns grey once the slider is disabled.
    EXPECT_TRUE (colourNear (off.getPixelAt (50, 15), 0xff273033, 12));
    slider.setLookAndFeel (nullptr);
}

TEST (DnaLookAndFeel, ToggleButtonBoxAndTick)
{
    dna::DnaLookAndFeel lnf;
    juce::ToggleButton toggle ("Voice leading");
    toggle.setSize (120, 24);

    for (bool on : { false, true })
    {
        toggle.setToggleState (on, juce::dontSendNotification);
        const auto image = render (120, 24, [&] (juce::Graphics& g) { lnf.drawToggleButton (g, toggle, false, false); });
        // Box at (1, 4), 15 x 15.
        EXPECT_TRUE (colourNear (image.getPixelAt (12, 16), on ? 0xff0eac79 : 0xff1e2325, 6)) << on;
    }
}
} // namespace dvk::test::chorddna
