// The stem EQ editor: plot mappings, the drawn response, handle picking, dragging,
// reset gestures and the EQ switch, against a real processor's stem.
#include "ui/output/editors/EqEditor.h"
#include "processor/DravikAudioProcessor.h"
#include "support/Signals.h"
#include "support/TakeInstall.h"
#include "support/TempHome.h"
#include "EditorTestSupport.h"
#include "ui/shell/theme/Theme.h"

#include <gtest/gtest.h>

#include <cmath>

using dvk::EqEditor;
using namespace dvk::test::editors;
using dvk::test::TempHome;

namespace
{
    constexpr int stem = 2;
    constexpr int eqId = 11;

    // Each test gets its own processor and a 580 x 380 editor with the EQ off and the bands flat.
    // Gestures go into the editor while most outcomes are read from the processor, so a value that
    // the editor merely shows would not pass.
    class EqEditorTest : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            processor = std::make_unique<DravikAudioProcessor>();

            // A short noise source, so that re-renders happen and can be counted.
            dvk::test::installStem (*processor, stem, dvk::test::signals::noise (7, 4800, 2, 0.2f));

            editor = std::make_unique<EqEditor> (*processor, stem);
            editor->setSize (580, 380);
            editor->flatten();   // the EQ is off: the bands move, nothing renders
        }

        void TearDown() override
        {
            // The editor was built on the processor, so it has to go first.
            editor.reset();
            processor.reset();
        }

        // The stem's settings version serves as the render count. Tests read it before a gesture
        // and compare afterwards, since its absolute value also depends on the set-up.
        juce::uint64 renders() const { return processor->stemSettingsVersion[stem].load(); }

        // The final false stores the band without moving the settings version, so a test can place
        // bands between reading renders() and making a gesture.
        void setBand (int band, float hz, float db) { processor->setStemEqBand (stem, band, hz, db, false); }

        juce::Point<float> handleOf (int band) const
        {
            float hz = 0, db = 0;
            processor->getStemEqBand (stem, band, hz, db);
            return { editor->frequencyToX (hz), editor->gainToY (db) };
        }

        void switchEq (bool on)
        {
            // Writes the flag directly, unlike a press of the button, so the settings version
            // stays put and the count covers the gesture alone.
            processor->stems[stem].effectFlag (eqId).store (on);
        }

        // Declared first so that it is made before the processor and outlives it.
        TempHome home;
        std::unique_ptr<DravikAudioProcessor> processor;
        std::unique_ptr<EqEditor> editor;
    };
}

TEST_F (EqEditorTest, PlotSpansTwentyHertzToTwentyKilohertzAndFifteenDecibelsEachWay)
{
    // 580 x 380: the plot is (14, 54, 552, 312).
    struct Case { float hz; float x; };
    // Frequency is logarithmic over three decades: x = 14 + 552 * log10 (hz / 20) / 3. For 632.456
    // Hz the ratio is the square root of 1000, log10 gives 1.5, and x is 14 + 276 = 290. The way
    // back has a relative tolerance, as a fixed one would be far stricter at 20 kHz than at 20 Hz.
    for (auto c : { Case { 20.0f, 14.0f }, Case { 632.456f, 290.0f }, Case { 20000.0f, 566.0f } })
    {
        EXPECT_NEAR (editor->frequencyToX (c.hz), c.x, 0.05f) << c.hz;
        EXPECT_NEAR (editor->xToFrequency (c.x), c.hz, c.hz * 1.0e-4f) << c.hz;
    }

    // Gain is linear and grows upwards: 312 pixels for 30 dB make 10.4 per dB, so +15 dB lies 156
    // above the zero line at 210.
    EXPECT_FLOAT_EQ (editor->gainToY (15.0f), 54.0f);
    EXPECT_FLOAT_EQ (editor->gainToY (0.0f), 210.0f);
    EXPECT_FLOAT_EQ (editor->gainToY (-15.0f), 366.0f);
    EXPECT_FLOAT_EQ (editor->yToGain (210.0f), 0.0f);

    // Beyond the plot the mappings clamp.
    EXPECT_FLOAT_EQ (editor->xToFrequency (-50.0f), 20.0f);
    EXPECT_NEAR (editor->xToFrequency (900.0f), 20000.0f, 0.5f);
    EXPECT_FLOAT_EQ (editor->yToGain (0.0f), 15.0f);
    EXPECT_FLOAT_EQ (editor->yToGain (500.0f), -15.0f);
}

TEST_F (EqEditorTest, ResponseFollowsTheBandsAndSkipsBandsBelowAHundredthOfADecibel)
{
    EXPECT_DOUBLE_EQ (editor->getCurveSampleRate(), 44100.0) << "an unprepared host draws at 44100 Hz";

    setBand (1, 1000.0f, 6.0f);
    EXPECT_NEAR (editor->getResponseDb (1000.0), 6.0, 0.05);
    EXPECT_NEAR (editor->getResponseDb (20.0), 0.0, 0.2);

    setBand (0, 100.0f, -9.0f);
    EXPECT_NEAR (editor->getResponseDb (25.0), -9.0, 0.5) << "low shelf";
    setBand (3, 8000.0f, 12.0f);
    // The looser tolerance leaves room for a reading little more than an octave above the corner,
    // where the shelf may still be rising and the other bands add their tails.
    EXPECT_NEAR (editor->getResponseDb (19000.0), 12.0, 1.0) << "high shelf";

    // A bump of 0.04 dB is skipped altogether.
    editor->flatten();
    setBand (2, 2500.0f, 0.04f);
    // Exact equality holds because a skipped band adds nothing at all. The switch-over lies above
    // 0.04 and no higher than 0.05 dB, as the next pair of lines shows.
    EXPECT_EQ (editor->getResponseDb (2500.0), 0.0);
    setBand (2, 2500.0f, 0.05f);
    EXPECT_GT (editor->getResponseDb (2500.0), 0.04);
}

TEST_F (EqEditorTest, FlattenPutsTheHandlesOnTheZeroLineAndRendersOnceWhenOn)
{
    switchEq (true);
    setBand (0, 150.0f, 4.0f);
    setBand (1, 700.0f, -3.0f);
    setBand (2, 3000.0f, 8.0f);
    setBand (3, 12000.0f, -12.0f);

    const auto before = renders();
    editor->flatten();
    // Four bands are rewritten, yet the version moves by one, so the stem is rendered once and not
    // per band.
    EXPECT_EQ (renders(), before + 1);

    const float expected[] = { 90.0f, 400.0f, 2500.0f, 9000.0f };
    for (int b = 0; b < 4; ++b)
    {
        // db starts at 1 so that the zero below has to come from the processor.
        float hz = 0, db = 1;
        processor->getStemEqBand (stem, b, hz, db);
        EXPECT_FLOAT_EQ (hz, expected[b]);
        EXPECT_FLOAT_EQ (db, 0.0f);
        EXPECT_FLOAT_EQ (handleOf (b).y, 210.0f);
    }
    for (double f : { 20.0, 90.0, 1000.0, 9000.0, 20000.0 })
        EXPECT_EQ (editor->getResponseDb (f), 0.0);

    // With the EQ off the bands change but nothing is re-rendered.
    switchEq (false);
    setBand (1, 700.0f, -3.0f);
    const auto offBefore = renders();
    editor->flatten();
    EXPECT_EQ (renders(), offBefore);
    float hz = 0, db = 1;
    processor->getStemEqBand (stem, 1, hz, db);
    EXPECT_FLOAT_EQ (db, 0.0f);
}

TEST_F (EqEditorTest, HandlePickingPrefersTheNearestAndTheLowerBandOnATie)
{
    for (int b = 0; b < 4; ++b)
        setBand (b, 1000.0f, 3.0f);
    EXPECT_EQ (editor->findBandAt (handleOf (0)), 0) << "overlapping handles pick band 0";

    editor->flatten();
    setBand (1, 1000.0f, 2.0f);
    setBand (2, 1100.0f, 2.0f);   // about 7.6 pixels to the right of band 1
    const auto h1 = handleOf (1), h2 = handleOf (2);
    // Halfway between the two in x and 5 pixels up: 3.8 across and 5 up give about 6.3 pixels to
    // both handles, so the band order has to decide.
    const juce::Point<float> middle ((h1.x + h2.x) / 2.0f, h1.y - 5.0f);
    ASSERT_LT (middle.getDistanceFrom (h1), 22.0f) << "the handles must be close enough for a tie";
    EXPECT_EQ (editor->findBandAt (middle), 1);

    editor->flatten();
    const auto h3 = handleOf (2);
    // The reach is a strict limit: 21.9 pixels still picks the band, 22 picks none. After
    // flatten() the neighbouring handles are more than 100 pixels away and cannot interfere.
    EXPECT_EQ (editor->findBandAt (h3 + juce::Point<float> (0.0f, 21.9f)), 2);
    EXPECT_EQ (editor->findBandAt (h3 + juce::Point<float> (0.0f, 22.0f)), -1);
    EXPECT_EQ (editor->findBandAt ({ 300.0f, 60.0f }), -1);
}

TEST_F (EqEditorTest, DraggingStoresLiveClampsAndRendersOnRelease)
{
    switchEq (true);
    const auto start = handleOf (2);
    const auto before = renders();

    editor->mouseDown (mouseAt (*editor, start + juce::Point<float> (3.0f, 2.0f)));
    EXPECT_EQ (editor->getDragBand(), 2);

    // Past the top right corner of the plot, so both values stop at their upper limits; the next
    // drag does the same at the lower left.
    editor->mouseDrag (mouseAt (*editor, { 900.0f, -100.0f }));
    float hz = 0, db = 0;
    processor->getStemEqBand (stem, 2, hz, db);
    EXPECT_NEAR (hz, 20000.0f, 0.5f);
    EXPECT_FLOAT_EQ (db, 15.0f);
    EXPECT_EQ (renders(), before) << "no re-render while the drag lasts";

    editor->mouseDrag (mouseAt (*editor, { -40.0f, 600.0f }));
    processor->getStemEqBand (stem, 2, hz, db);
    EXPECT_FLOAT_EQ (hz, 20.0f);
    EXPECT_FLOAT_EQ (db, -15.0f);

    editor->mouseUp (mouseAt (*editor, { -40.0f, 600.0f }));
    EXPECT_EQ (editor->getDragBand(), -1);
    EXPECT_EQ (renders(), before + 1);

    // A press 22 pixels or more from every handle starts nothing.
    editor->mouseDown (mouseAt (*editor, { 300.0f, 60.0f }));
    EXPECT_EQ (editor->getDragBand(), -1);
    editor->mouseUp (mouseAt (*editor, { 300.0f, 60.0f }));
    // A release that ends no drag must leave the version alone.
    EXPECT_EQ (renders(), before + 1);
}

TEST_F (EqEditorTest, WithTheEqOffNoDragStartsButADoubleClickStillResetsTheGain)
{
    switchEq (false);
    setBand (1, 500.0f, 7.0f);
    const auto handle = handleOf (1);

    editor->mouseDown (mouseAt (*editor, handle));
    EXPECT_EQ (editor->getDragBand(), -1);
    editor->mouseDrag (mouseAt (*editor, { 100.0f, 100.0f }));
    float hz = 0, db = 0;
    processor->getStemEqBand (stem, 1, hz, db);
    EXPECT_FLOAT_EQ (hz, 500.0f);
    EXPECT_FLOAT_EQ (db, 7.0f);

    const auto before = renders();
    editor->mouseDoubleClick (mouseAt (*editor, handle, leftButton(), 2));
    processor->getStemEqBand (stem, 1, hz, db);
    EXPECT_FLOAT_EQ (hz, 500.0f) << "the frequency is kept";
    EXPECT_FLOAT_EQ (db, 0.0f);
    EXPECT_EQ (renders(), before);

    // With the EQ on the reset re-renders.
    switchEq (true);
    setBand (1, 500.0f, 7.0f);
    editor->mouseDoubleClick (mouseAt (*editor, handleOf (1), leftButton(), 2));
    // The old count is still the right base: the reset with the EQ off, switchEq and setBand all
    // left the version alone, so the one step comes from this double click.
    EXPECT_EQ (renders(), before + 1);
}

TEST_F (EqEditorTest, EqOnButtonSwitchesTheStemsEqAndIsStyledForItsState)
{
    auto& button = editor->getEqOnButton();
    EXPECT_EQ (button.getButtonText(), "EQ ON");
    EXPECT_EQ (editor->getFlattenButton().getButtonText(), "Flatten");
    EXPECT_FALSE (button.getToggleState());
    EXPECT_EQ (button.findColour (juce::TextButton::buttonColourId).getARGB(), 0xff151c21u);
    EXPECT_EQ (button.findColour (juce::TextButton::textColourOffId).getARGB(), 0xff8fa29au);

    editor->resized();
    // Two 78-pixel buttons with a gap of 6 end at 488 + 78 = 566, the right edge of the plot.
    EXPECT_EQ (button.getBounds(), juce::Rectangle<int> (404, 10, 78, 24));
    EXPECT_EQ (editor->getFlattenButton().getBounds(), juce::Rectangle<int> (488, 10, 78, 24));

    const auto before = renders();
    clickThroughLoop (button);
    EXPECT_TRUE (processor->isStemFxOn (stem, eqId));
    EXPECT_EQ (renders(), before + 1);
    EXPECT_EQ (button.findColour (juce::TextButton::buttonColourId).getARGB(), 0xff11b07au);
    EXPECT_EQ (button.findColour (juce::TextButton::textColourOnId).getARGB(), 0xff04120cu);

    clickThroughLoop (button);
    EXPECT_FALSE (processor->isStemFxOn (stem, eqId));
}

TEST_F (EqEditorTest, PaintingShadesThePlotWhileOffAndDrawsTheCurveWhileOn)
{
    // A point of the plot away from the grid lines, the curve, the handles and the text.
    const juce::Point<int> quiet (40, 100);
    const juce::Colour background (0xff070b0e);

    auto off = renderComponent (*editor);
    // The shade has an alpha of 0xb8, about 72 %, so over the background it lifts blue from 14 to
    // roughly 23. That is clear of the tolerance of 2, which keeps the shaded and the plain plot
    // apart.
    EXPECT_LE (colourDistance (off.getPixelAt (quiet.x, quiet.y), background.overlaidWith (juce::Colour (0xb811171b))), 2);

    switchEq (true);
    auto on = renderComponent (*editor);
    EXPECT_LE (colourDistance (on.getPixelAt (quiet.x, quiet.y), background), 2);

    // The flat curve runs along the 0 dB line in the accent colour.
    const auto curve = on.getPixelAt (40, 210);
    // y = 210 is the 0 dB line. High green with low red identifies the accent without tying the
    // test to one anti-aliased shade.
    EXPECT_GT (curve.getGreen(), 150);
    EXPECT_LT (curve.getRed(), 60);

    // The grey curve of the switched-off EQ is no accent.
    const auto grey = off.getPixelAt (40, 210);
    EXPECT_LT (std::abs ((int) grey.getGreen() - (int) grey.getRed()), 40);
}

TEST (EqEditorInvalidStem, ReadsDefaultBandsAndChangesNothing)
{
    TempHome home;
    DravikAudioProcessor processor;
    // Stem 9 stands for an index without a stem behind it. The processor is declared first, so the
    // editor is destroyed before it.
    EqEditor editor (processor, 9);
    editor.setSize (580, 380);

    EXPECT_FALSE (editor.isEqOn());
    EXPECT_EQ (editor.findBandAt ({ editor.frequencyToX (90.0f), editor.gainToY (0.0f) }), 0);
    editor.flatten();
    clickThroughLoop (editor.getEqOnButton());
    EXPECT_FALSE (editor.getEqOnButton().getToggleState());
    renderComponent (editor);
}

TEST_F (EqEditorTest, EqOnReadsDarkOnGreenWhileOnAndFollowsChangesMadeElsewhere)
{
    dvk::Theme theme;
    auto& button = editor->getEqOnButton();
    button.setLookAndFeel (&theme);

    // Switched on with the button: the body is green and the text dark on it.
    clickThroughLoop (button);
    ASSERT_TRUE (button.getToggleState());
    auto image = renderComponent (button);
    // Six pixels in from the left and halfway down is body, clear of the label; the label is
    // searched for in the reduced rectangle instead.
    const auto body = image.getPixelAt (6, button.getHeight() / 2);
    EXPECT_GT (body.getGreen(), 140);
    EXPECT_TRUE (anyPixel (image, button.getLocalBounds().reduced (12, 6),
                           [] (juce::Colour c) { return c.getPerceivedBrightness() < 0.25f; }));

    // Switched off in the FX panel: the button follows on the editor's next tick.
    processor->setStemFxOn (stem, eqId, false);
    ASSERT_TRUE (pumpUntil ([&] { return ! button.getToggleState(); }, 2000));
    EXPECT_EQ (button.findColour (juce::TextButton::buttonColourId).getARGB(), 0xff151c21u);
    processor->setStemFxOn (stem, eqId, true);
    ASSERT_TRUE (pumpUntil ([&] { return button.getToggleState(); }, 2000));
    // While the EQ is on, the dark text is stored under textColourOffId as well as textColourOnId,
    // so it does not depend on which of the two a look and feel reads.
    EXPECT_EQ (button.findColour (juce::TextButton::textColourOffId).getARGB(), 0xff04120cu);

    // The theme is a local and dies with this test body, while the button lives until TearDown, so
    // the link has to be cut first.
    button.setLookAndFeel (nullptr);
}
