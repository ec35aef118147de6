/*
 * Drives a GenerationOverlay and checks its state, layout and painted pixels. The phase counter is
 * the clock behind the moving parts: timerCallback advances it, getStatusLine turns it into a line
 * of text, and painting turns it into the angle of the ring's head. Tests either tick the timer or
 * set phase directly, then read the line or render again, because an image shows only the state at
 * the moment it was painted. The fixture's helpers repeat the overlay's geometry from its current
 * size, so they have to change together with its layout.
 */
#include <gtest/gtest.h>

#include "ui/shell/overlays/GenerationOverlay.h"
#include "ui/shell/theme/Theme.h"
#include "OverlayTestSupport.h"
#include "support/GlyphRecorder.h"

#include <cmath>

using dvk::GenerationOverlay;
using dvk::test::anyPixel;
using dvk::test::colourDistance;
using dvk::test::renderOver;

namespace
{
    const juce::Colour accentLight (0xff6ef2b4), mainText (0xffe6efea), mutedText (0xff8fa29a);
    const juce::Colour ring (0xff151c21), accent (0xff12b981);

    // The theme is declared before the overlay, so it is destroyed after it; TearDown also
    // detaches it first, so the overlay never holds a look-and-feel that is gone.
    class GenerationOverlayTest : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            overlay.setLookAndFeel (&theme);
            overlay.setSize (600, 500);
        }

        void TearDown() override { overlay.setLookAndFeel (nullptr); }

        // The overlay's spinner centre for its current size.
        float cx() const { return (float) overlay.getWidth() * 0.5f; }
        // The spinner sits 8 px above the middle: at 600 x 500 its centre is (300, 242).
        float cy() const { return (float) overlay.getHeight() * 0.5f - 8.0f; }

        // Angles are in radians, 0 at the top and growing clockwise, hence sine for x and minus
        // cosine for y. At 600 x 500, radius 68 and angle pi give pixel (300, 310), the bottom of
        // the ring.
        juce::Colour pixelOnCircle (const juce::Image& image, float radius, float angle) const
        {
            return image.getPixelAt ((int) std::floor (cx() + radius * std::sin (angle)),
                                     (int) std::floor (cy() - radius * std::cos (angle)));
        }

        // At 600 x 500 this box covers rows 336 to 369 and the status text box rows 376 to 395, so
        // a pixel found in one cannot come from the other.
        juce::Rectangle<int> statusLineBox() const  { return { 24, (int) (cy() + 94), overlay.getWidth() - 48, 34 }; }
        juce::Rectangle<int> statusTextBox() const  { return { 0, (int) (cy() + 134), overlay.getWidth(), 20 }; }

        dvk::Theme theme;
        GenerationOverlay overlay;
    };

    // Green minus red separates the two text colours whatever their brightness: accentLight gives
    // 242 - 110 = 132, mainText only 239 - 230 = 9. The limit of 90 leaves room for softened glyph
    // edges.
    bool isAccentLightText (juce::Colour c)   { return (int) c.getGreen() - (int) c.getRed() > 90; }
    bool isMainText (juce::Colour c)          { return colourDistance (c, mainText) < 40; }
}

TEST_F (GenerationOverlayTest, StartsWithItsCancelButtonAsOnlyChild)
{
    ASSERT_EQ (overlay.getNumChildComponents(), 1);
    EXPECT_EQ (overlay.getChildComponent (0), &overlay.cancelButton);
    EXPECT_TRUE (overlay.cancelButton.isVisible());
    EXPECT_EQ (overlay.cancelButton.getButtonText(), "Cancel Generation");
    EXPECT_EQ (overlay.cancelButton.findColour (juce::TextButton::buttonColourId).getARGB(), 0x00000000u);
    EXPECT_EQ (overlay.cancelButton.findColour (juce::TextButton::textColourOffId).getARGB(), 0xff8fa29au);
    EXPECT_EQ (overlay.phase, 0.0f);
    EXPECT_TRUE (overlay.statusText.isEmpty());
    EXPECT_FALSE (overlay.isRemix);
}

TEST_F (GenerationOverlayTest, CancelButtonCallsOnCancelAndIsHarmlessWithoutIt)
{
    overlay.cancelButton.triggerClick();   // no handler: nothing happens
    // A triggered click is only queued. Without this wait it could still be pending when onCancel
    // is set below, and the count would then reach 2.
    dvk::test::pumpFor (50);

    int calls = 0;
    overlay.onCancel = [&] { ++calls; };
    dvk::test::clickAndWait (overlay.cancelButton, [&] { return calls > 0; });
    EXPECT_EQ (calls, 1);
}

TEST_F (GenerationOverlayTest, EveryTimerTickAdvancesThePhaseWhichKeepsItsValueWhenStopped)
{
    for (int i = 0; i < 30; ++i)
        overlay.timerCallback();
    // 30 ticks make 1.5, so one tick adds 0.05; the tolerance absorbs the rounding of repeated
    // float additions.
    EXPECT_NEAR (overlay.phase, 1.5f, 1.0e-4f);

    overlay.setVisible (false);
    // No messages are dispatched between these calls, so a timer cannot tick here and any change
    // of phase would come from the visibility change itself.
    overlay.setVisible (true);
    EXPECT_NEAR (overlay.phase, 1.5f, 1.0e-4f);
}

TEST_F (GenerationOverlayTest, LineTablesHoldTheirTextsInOrder)
{
    const auto& remix = GenerationOverlay::getRemixLines();
    const auto& fresh = GenerationOverlay::getNewSongLines();
    ASSERT_EQ (remix.size(), 22);
    // The table sizes fix where the status line wraps: at 1.5 of phase per line, 22 lines last
    // until 33 and 56 lines until 84.
    ASSERT_EQ (fresh.size(), 56);

    EXPECT_EQ (remix[0], "Initializing Guided Mode Engine");
    // The text holds non-ASCII characters, so its bytes must be read explicitly as UTF-8; a plain
    // char literal given to juce::String is expected to be ASCII.
    EXPECT_EQ (remix[3], juce::String (juce::CharPointer_UTF8 (
                             "Melody \xc2\xb7 chords \xc2\xb7 rhythm \xc2\xb7 energy \xc2\xb7 instrumentation")));
    // Index 5 is the placeholder that getStatusLine replaces, and it comes up at phase 5 * 1.5 =
    // 7.5.
    EXPECT_EQ (remix[5], "%PROMPT%");
    EXPECT_EQ (remix[21], "Your evolved version is on the way");
    EXPECT_EQ (fresh[0], "Analyzing your creative selections");
    EXPECT_EQ (fresh[16], "Matching the energy and mood you've selected");
    EXPECT_EQ (fresh[23], "Creating something fresh-not copying, but inspired by your direction");
    EXPECT_EQ (fresh[55], "Your next idea is coming to life");

    // A new-song job never meets the prompt line.
    EXPECT_FALSE (fresh.contains ("%PROMPT%"));
}

TEST_F (GenerationOverlayTest, StatusLineFollowsThePhase)
{
    // Each line lasts 1.5 of phase, so 82.5 / 1.5 = 55 picks the last new-song line. The dots run
    // on a cycle of their own and do not restart with the line: the second line opens with three
    // dots at 1.5. The prompt line gets no dots, and falls back to a general text when the
    // instruction is empty.
    struct Case { bool remix; const char* instruction; float phase; const char* text; bool accented; };
    const Case cases[] = {
        { false, "",               0.0f,   "Analyzing your creative selections.",    false },
        { false, "",               0.7f,   "Analyzing your creative selections..",   false },
        { false, "",               1.4f,   "Analyzing your creative selections...",  false },
        { false, "",               1.5f,   "Building music parts influenced by your choices...", false },
        { false, "more cowbell",   7.5f,   "Learning from legendary VST plugins...", false },
        { false, "",               82.5f,  "Your next idea is coming to life.",      false },
        { false, "",               84.0f,  "Analyzing your creative selections.",    false },   // wraps after 56 lines
        { true,  "",               0.0f,   "Initializing Guided Mode Engine.",       false },
        { true,  "",               7.5f,   "Applying your creative direction",       true },
        { true,  "more cowbell",   7.6f,   "\"more cowbell\"",                       true },
        { true,  "more cowbell",   9.0f,   "Planning musical changes..",              false },
        { true,  "",               33.0f,  "Initializing Guided Mode Engine..",       false },   // wraps after 22 lines
    };

    for (const auto& c : cases)
    {
        // All three inputs are set for each case, so nothing carries over from the case before.
        overlay.isRemix = c.remix;
        overlay.remixInstruction = c.instruction;
        overlay.phase = c.phase;
        const auto line = overlay.getStatusLine();
        EXPECT_EQ (line.text, c.text) << "phase " << c.phase;
        EXPECT_EQ (line.colour, c.accented ? accentLight : mainText) << "phase " << c.phase;
    }
}

TEST_F (GenerationOverlayTest, NewSongJobNeverShowsTheInstruction)
{
    overlay.remixInstruction = "more cowbell";
    // 56 lines of 30 ticks each carry the phase from 0 to 84, one full pass through the new-song
    // table, so each of its lines is checked with an instruction present.
    for (int i = 0; i < 56 * 30; ++i)
    {
        overlay.timerCallback();
        ASSERT_FALSE (overlay.getStatusLine().text.contains ("cowbell")) << "phase " << overlay.phase;
    }
}

TEST_F (GenerationOverlayTest, CancelButtonStaysCentredAndAboveTheBottomEdge)
{
    // The button keeps its 190 x 34 size however small the overlay is. An odd width rounds down,
    // (801 - 190) / 2 = 305, and a width of 100 gives a negative x of -45, so the button stays
    // centred and sticks out on both sides.
    struct Case { int w, h; juce::Rectangle<int> expected; };
    const Case cases[] = {
        { 800, 600, { 305, 450, 190, 34 } },
        { 801, 600, { 305, 450, 190, 34 } },
        { 600, 300, { 205, 242, 190, 34 } },   // short: 24 px above the bottom edge
        { 600, 400, { 205, 342, 190, 34 } },   // exactly where the two rules meet
        { 100, 80,  { -45, 22, 190, 34 } },
    };
    for (const auto& c : cases)
    {
        overlay.setSize (c.w, c.h);
        EXPECT_EQ (overlay.cancelButton.getBounds(), c.expected) << c.w << " x " << c.h;
    }
}

TEST_F (GenerationOverlayTest, ClicksOutsideTheButtonStopAtTheOverlay)
{
    juce::Component page;
    page.setSize (600, 500);
    // getComponentAt finds nothing in an invisible component, and a new component starts out
    // invisible.
    page.setVisible (true);
    juce::TextButton underneath ("Compose");
    underneath.setBounds (page.getLocalBounds());
    page.addAndMakeVisible (underneath);
    overlay.setBounds (page.getLocalBounds());
    // Added after the Compose button, the overlay lies above it. Both fill the page, so a click
    // that passed through the overlay would be answered by that button.
    page.addAndMakeVisible (overlay);

    EXPECT_EQ (page.getComponentAt (10, 10), &overlay);
    EXPECT_EQ (page.getComponentAt (300, 242), &overlay);
    EXPECT_EQ (page.getComponentAt (overlay.cancelButton.getBounds().getCentre()), &overlay.cancelButton);
    // The page does not own the overlay, which belongs to the fixture and outlives this test body.
    page.removeChildComponent (&overlay);
}

TEST_F (GenerationOverlayTest, PaintsTheDimmedPageRingAndFadingTrail)
{
    auto image = renderOver (overlay);

    // Corners: only the dimming colour over the page (the glow has faded out there).
    const auto dimmed = juce::Colours::white.overlaidWith (juce::Colour (0xed070b0e));
    // Blending the dimming colour over white gives about (24, 28, 30), so a little of the page
    // still shows through.
    EXPECT_LE (colourDistance (image.getPixelAt (2, 2), dimmed), 2);
    EXPECT_LE (colourDistance (image.getPixelAt (597, 497), dimmed), 2);

    // At phase 0 the trail lies behind the head at angle 0, so the bottom of the ring is bare.
    EXPECT_LE (colourDistance (pixelOnCircle (image, 68.0f, juce::MathConstants<float>::pi), ring), 2);

    // Just behind the head the trail is nearly opaque; half-way along it has faded to a quarter.
    EXPECT_LE (colourDistance (pixelOnCircle (image, 68.0f, -0.03f), ring.overlaidWith (accent.withAlpha ((juce::uint8) 230))), 6);
    // Negative angles lie behind the head because it turns clockwise. An alpha of 57 out of 255 is
    // about 0.22, against about 0.90 just behind the head.
    EXPECT_LE (colourDistance (pixelOnCircle (image, 68.0f, -0.99f), ring.overlaidWith (accent.withAlpha ((juce::uint8) 57))), 6);

    // The glow makes the centre greener than the corners.
    auto centre = image.getPixelAt ((int) cx(), (int) cy());
    // Comparing green minus red measures the tint alone; a centre that was merely brighter would
    // not pass.
    EXPECT_GT ((int) centre.getGreen() - (int) centre.getRed(), (int) dimmed.getGreen() - (int) dimmed.getRed() + 8);

    // As the phase grows the head moves on clockwise and the bottom of the ring lights up.
    overlay.phase = juce::MathConstants<float>::pi / 1.25f + 0.05f;
    // The head turns 1.25 radians per unit of phase, so this phase puts it at pi + 0.0625, just
    // past the bottom. The bottom pixel then lies in the bright start of the trail.
    image = renderOver (overlay);
    EXPECT_GT (colourDistance (pixelOnCircle (image, 68.0f, juce::MathConstants<float>::pi), ring), 60);
}

TEST_F (GenerationOverlayTest, PromptLineIsDrawnInTheAccentAndOtherLinesInTheTextColour)
{
    // The instruction stays empty, so phase 7.5 shows the fallback text, which is accented just
    // like a real prompt.
    overlay.isRemix = true;
    overlay.phase = 7.5f;
    auto prompt = renderOver (overlay);
    EXPECT_TRUE (anyPixel (prompt, statusLineBox(), isAccentLightText));

    overlay.phase = 0.0f;
    auto plain = renderOver (overlay);
    EXPECT_TRUE (anyPixel (plain, statusLineBox(), isMainText));
    EXPECT_FALSE (anyPixel (plain, statusLineBox(), isAccentLightText));
}

TEST_F (GenerationOverlayTest, StatusTextLineIsBlankWhenEmptyAndStaysInsideItsBoxWhenLong)
{
    // Red alone is enough to spot text here: the muted text has 143, the dimmed page about 24.
    auto bright = [] (juce::Colour c) { return c.getRed() > 100; };

    auto empty = renderOver (overlay);
    EXPECT_FALSE (anyPixel (empty, statusTextBox(), bright));

    overlay.statusText = "Separating stems";
    auto shown = renderOver (overlay);
    EXPECT_TRUE (anyPixel (shown, statusTextBox(), [] (juce::Colour c) { return colourDistance (c, mutedText) < 40; }));

    // A text far wider than the overlay is cut inside the box; nothing spills onto the rows around it.
    overlay.statusText = juce::String::repeatedString ("Downloading the instrumental and six stems ", 12);
    auto cut = renderOver (overlay);
    EXPECT_TRUE (anyPixel (cut, statusTextBox(), bright));
    const auto box = statusTextBox();
    // At this size the strip covers rows 397 to 402, starting one pixel below the box.
    EXPECT_FALSE (anyPixel (cut, { 0, box.getBottom() + 1, overlay.getWidth(), 6 }, bright));
}

TEST_F (GenerationOverlayTest, TaglineStandsUnderTheCancelButtonAtEveryHeight)
{
    // 728 is the page height of the default window; 500 and 300 are short hosts' windows.
    for (int height : { 728, 500, 300, 900 })
    {
        SCOPED_TRACE (height);
        overlay.setSize (1280, height);

        // The tagline is the only text in mono caps below the status text: find its rows.
        const auto image = renderOver (overlay, juce::Colours::black);
        // Normally the tagline starts 10 px below the button. At height 300 the button ends at
        // 276, and 286 would leave too little room, so the limit 300 - 24 = 276 applies.
        const int taglineTop = juce::jmin (overlay.cancelButton.getBottom() + 10, height - 24);
        const auto taglineRow = juce::Rectangle<int> (0, taglineTop, 1280, 16);
        EXPECT_TRUE (anyPixel (image, taglineRow.reduced (300, 2), [] (juce::Colour c) { return c.getBrightness() > 0.3f; }));
        EXPECT_GE (taglineRow.getY(), juce::jmin (overlay.cancelButton.getBottom(), height - 24));

        juce::String drawn;
        dvk::test::recordGlyphs (overlay, &drawn);
        // Bright pixels alone would also be found for a shortened tagline, so the drawn text must
        // contain all of it.
        EXPECT_TRUE (dvk::test::drewWhole (drawn, GenerationOverlay::getTagline()));
    }
}

TEST_F (GenerationOverlayTest, AOneStemRegenerationNamesItsStem)
{
    overlay.statusText = "Composing your song...";
    overlay.isRemix = true;                  // left over from an earlier remix
    // A stem name takes precedence over both the remix lines and the status text, which are set
    // here so that either would show up if it won.
    overlay.regeneratingStem = "Bass";

    // Phase 7.5 would be the prompt line of a remix, and 40 lies beyond the first pass through the
    // 22 remix lines.
    for (float phase : { 0.0f, 1.0f, 7.5f, 40.0f })
    {
        overlay.phase = phase;
        const auto line = overlay.getStatusLine();
        // The first dot is part of the expected start, so one, two or three dots all match.
        EXPECT_TRUE (line.text.startsWith ("Regenerating Bass.")) << line.text;
        EXPECT_FALSE (line.text.contains ("Guided Mode")) << line.text;
    }

    // The backend's words about the whole song stay off the overlay.
    juce::String drawn;
    dvk::test::recordGlyphs (overlay, &drawn);
    EXPECT_TRUE (dvk::test::drewWhole (drawn, "Regenerating Bass"));
    EXPECT_FALSE (drawn.contains ("Composing"));

    // An empty stem name means the whole song again, and the same status text must then reappear.
    overlay.regeneratingStem = {};
    overlay.isRemix = false;
    dvk::test::recordGlyphs (overlay, &drawn);
    EXPECT_TRUE (dvk::test::drewWhole (drawn, "Composing your song..."));
}
