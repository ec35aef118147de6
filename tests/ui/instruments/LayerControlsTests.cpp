// The layer selector and the Sound tab: knobs mirror the selected layer, every knob move
// writes all seven values, the voice-mode buttons, ON / OFF, and the envelope summary.
#include "InstrumentsTestSupport.h"

using namespace dvk::test;

namespace
{
    // Checks the traffic between the page's layer controls and the settings held by the
    // processor's layers. Selecting a layer copies its settings into the knobs and buttons without
    // writing anything back, while moving a knob writes the knob values to the selected layer. The
    // tests change either side directly and read the other, so most of them depend on which layer
    // is selected at that moment. Button clicks arrive through the message loop and need pumping,
    // whereas direct calls to the page and synchronous slider changes take effect at once.
    class LayerControlsTest : public InstrumentsPageTest
    {
    protected:
        void SetUp() override { makePage(); }

        // Returns a copy. Changing it does nothing until it is handed back with setSettings().
        dvk::SamplerLayer::Settings settingsOf (int layer) const
        {
            return processor->layers[(size_t) layer].getSettings();
        }
    };
}

TEST_F (LayerControlsTest, KnobsShowTheSelectedLayerWithoutWritingBack)
{
    // A fresh processor: the knobs show the layer defaults.
    EXPECT_DOUBLE_EQ (page->attackSlider.getValue(), (double) 0.004f);
    // The sliders hold the layer's float widened to double. 0.9f is not the same number as 0.9, so
    // comparing with the plain double literal would fail.
    EXPECT_DOUBLE_EQ (page->sustainSlider.getValue(), (double) 0.9f);
    EXPECT_DOUBLE_EQ (page->levelSlider.getValue(), (double) 0.85f);

    auto b = settingsOf (1);
    b.attack = 1.5f;
    b.transpose = -12;
    b.mono = true;
    // Layer B is changed behind the page's back while A is selected, so the knobs can show these
    // values just by reading the layer when it becomes selected.
    processor->layers[1].setSettings (b);
    const auto aBefore = settingsOf (0);

    // triggerClick() posts the click instead of running it, so the selection changes once the
    // message loop has run.
    page->layerBButton.triggerClick();
    pumpUntil ([this] { return page->selectedLayer == 1; }, 2000);
    EXPECT_DOUBLE_EQ (page->attackSlider.getValue(), 1.5);
    EXPECT_DOUBLE_EQ (page->transposeSlider.getValue(), -12.0);
    EXPECT_EQ (page->layerBButton.findColour (juce::TextButton::buttonColourId).getARGB(), 0xff12b981u);
    EXPECT_EQ (page->layerAButton.findColour (juce::TextButton::buttonColourId).getAlpha(), 0);
    EXPECT_EQ (page->monoButton.findColour (juce::TextButton::buttonColourId).getARGB(), 0xff12b981u);
    EXPECT_EQ (page->layerOnButton.getButtonText(), "OFF");    // layer B starts switched off

    page->selectLayer (0);
    EXPECT_DOUBLE_EQ (page->attackSlider.getValue(), (double) aBefore.attack);
    // Setting the knobs during a switch must not count as a user's move. If it did, B's 1.5 could
    // end up in A, or A's value in B.
    EXPECT_EQ (settingsOf (0).attack, aBefore.attack);
    EXPECT_EQ (settingsOf (1).attack, 1.5f);
    EXPECT_EQ (page->layerOnButton.getButtonText(), "ON");
}

TEST_F (LayerControlsTest, OneKnobMoveWritesAllSevenValues)
{
    // A value changed elsewhere since the last sync is overwritten by its knob.
    auto a = settingsOf (0);
    a.decay = 3.0f;
    a.bendRange = 7;
    processor->layers[0].setSettings (a);

    // Synchronous notification runs the slider's callback inside setValue(), so the layer can be
    // read on the next line without pumping.
    page->attackSlider.setValue (0.25, juce::sendNotificationSync);

    const auto s = settingsOf (0);
    EXPECT_FLOAT_EQ (s.attack, 0.25f);
    // The decay knob was never told about the 3.0 set above and still holds its old value, which
    // now replaces it. The bend range has no knob, so the write has to start from the layer's
    // current settings for the 7 to survive.
    EXPECT_FLOAT_EQ (s.decay, (float) page->decaySlider.getValue());
    EXPECT_FLOAT_EQ (s.release, (float) page->releaseSlider.getValue());
    EXPECT_EQ (s.bendRange, 7);                  // the page never edits the bend range
    EXPECT_FLOAT_EQ (settingsOf (1).attack, 0.004f);

    // Transpose moves in whole semitones from -24 to 24.
    struct Case { double value; int expected; };
    // 3.4 snaps to 3, while 30 and -40 are held at the ends of the range.
    for (const auto& c : { Case { 3.4, 3 }, Case { -12.0, -12 }, Case { 30.0, 24 }, Case { -40.0, -24 } })
    {
        page->transposeSlider.setValue (c.value, juce::sendNotificationSync);
        EXPECT_EQ (settingsOf (0).transpose, c.expected) << c.value;
    }

    EXPECT_DOUBLE_EQ (page->attackSlider.getMinimum(), 0.001);
    EXPECT_DOUBLE_EQ (page->attackSlider.getMaximum(), 4.0);
    EXPECT_DOUBLE_EQ (page->releaseSlider.getMaximum(), 8.0);
    // With JUCE's skew of 0.35 the middle of the knob's travel lies at 0.5 to the power 1 / 0.35,
    // about 14% of the range. That is roughly 0.55 s instead of 2 s, which gives short attacks
    // more room. Sustain is left linear.
    EXPECT_NEAR (page->attackSlider.getSkewFactor(), 0.35, 1e-9);
    EXPECT_DOUBLE_EQ (page->sustainSlider.getSkewFactor(), 1.0);
    EXPECT_EQ (page->attackSlider.getSliderStyle(), juce::Slider::RotaryVerticalDrag);
}

TEST_F (LayerControlsTest, EnvelopeSummaryLine)
{
    EXPECT_EQ (page->getEnvelopeSummary(), "A 0.004s   D 0.60s   S 90%   R 0.40s   GLIDE 0.08s");

    struct Case { int transpose; const char* ending; };
    // The layer is changed directly and the knobs are not synced, so the summary must come from
    // the layer itself. Transpose appears with its sign and is left out at 0; having 0 last shows
    // that an earlier ending goes away again.
    for (const auto& c : { Case { -12, "GLIDE 0.08s   -12 st" }, Case { 5, "GLIDE 0.08s   +5 st" }, Case { 0, "GLIDE 0.08s" } })
    {
        auto s = settingsOf (0);
        s.transpose = c.transpose;
        processor->layers[0].setSettings (s);
        EXPECT_TRUE (page->getEnvelopeSummary().endsWith (c.ending)) << page->getEnvelopeSummary();
    }
}

TEST_F (LayerControlsTest, VoiceModeButtonsAndLegato)
{
    EXPECT_EQ (page->polyButton.findColour (juce::TextButton::buttonColourId).getARGB(), 0xff12b981u);
    EXPECT_FALSE (page->legatoButton.isEnabled());

    // In Poly, Legato is disabled but still toggles and shows its flag.
    page->toggleLegato();
    // The page's method is called directly here because a disabled button takes no clicks. The
    // flag set in Poly must still be there after the change to Mono below.
    EXPECT_TRUE (settingsOf (0).legato);
    EXPECT_FALSE (page->legatoButton.isEnabled());
    EXPECT_EQ (page->legatoButton.findColour (juce::TextButton::buttonColourId).getARGB(), 0xff12b981u);

    page->monoButton.triggerClick();
    pumpUntil ([this] { return settingsOf (0).mono; }, 2000);
    EXPECT_TRUE (settingsOf (0).mono);
    EXPECT_TRUE (settingsOf (0).legato);
    EXPECT_TRUE (page->legatoButton.isEnabled());

    page->polyButton.triggerClick();
    pumpUntil ([this] { return ! settingsOf (0).mono; }, 2000);
    EXPECT_FALSE (settingsOf (0).mono);
    EXPECT_FALSE (settingsOf (1).mono);
}

TEST_F (LayerControlsTest, OnOffSwitchesTheSelectedLayerAndSilencesIt)
{
    processor->layers[0].noteOn (60, 1.0f);
    ASSERT_TRUE (processor->layers[0].isKeyDown (60));

    page->layerOnButton.triggerClick();
    // The wait gives up after two seconds without failing the test by itself; the expectations
    // that follow report a click that had no effect.
    pumpUntil ([this] { return ! processor->layerOn[0].load(); }, 2000);
    EXPECT_FALSE (processor->layerOn[0].load());
    EXPECT_FALSE (processor->layers[0].isKeyDown (60));
    EXPECT_EQ (page->layerOnButton.getButtonText(), "OFF");
    EXPECT_EQ (page->layerOnButton.findColour (juce::TextButton::buttonColourId).getAlpha(), 0);

    // Off does not disable the knobs: they still edit the layer.
    page->levelSlider.setValue (0.5, juce::sendNotificationSync);
    EXPECT_FLOAT_EQ (settingsOf (0).level, 0.5f);

    // Switching on again must not bring back the note that was held before, so silencing has to
    // release the key and not just mute the layer.
    page->toggleSelectedLayer();
    EXPECT_TRUE (processor->layerOn[0].load());
    EXPECT_FALSE (processor->layers[0].isKeyDown (60));      // nothing comes back
    EXPECT_EQ (page->layerOnButton.getButtonText(), "ON");
    EXPECT_FALSE (processor->layerOn[1].load());
}
