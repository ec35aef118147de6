// The FX tab: controls mirror the effect chain, every edit writes the whole record, the
// stage toggles flip only their own flag, "Preset FX", the summary line and the layout.
#include "InstrumentsTestSupport.h"

using namespace dvk::test;

namespace
{
    // Drives the page's FX controls and compares them with the processor's effect settings, in
    // both directions: a test changes a control and reads the chain, or sets the chain and reads
    // the page. Each test starts from a fresh page with the standard presets on disk and tab 1
    // showing. Button presses go through click, which runs the message loop, while sliders and
    // boxes notify synchronously. Settings are copied out with fx, so a changed copy counts only
    // after setSettings.
    class EffectsTabTest : public InstrumentsPageTest
    {
    protected:
        // The presets must be on disk before makePage, which creates the processor if there is
        // none yet. The tab is switched last because it needs the page.
        void SetUp() override
        {
            writeStandardLibrary();
            makePage (1232, 700);
            page->showTab (1);
        }

        // Returns a snapshot by value, so it has to be called again after an edit to see the new
        // state.
        dvk::InstrumentFx::Settings fx() const { return processor->instrumentFx.getSettings(); }

        // triggerClick only posts a message; without the 20 ms of message loop the checks after it
        // would still see the state before the click.
        void click (juce::Button& b)
        {
            b.triggerClick();
            juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
        }
    };
}

TEST_F (EffectsTabTest, ControlsShowTheChainAndRanges)
{
    EXPECT_DOUBLE_EQ (page->feedbackSlider.getMaximum(), 0.95);
    EXPECT_DOUBLE_EQ (page->preDelaySlider.getMinimum(), 0.0);
    EXPECT_DOUBLE_EQ (page->preDelaySlider.getMaximum(), 120.0);
    EXPECT_DOUBLE_EQ (page->preDelaySlider.getValue(), 15.0);
    EXPECT_DOUBLE_EQ (page->analogAmountSlider.getValue(), 0.5);
    EXPECT_EQ (page->delaySyncBox.getText(), "1/8.");
    EXPECT_EQ (page->reverbRoomBox.getText(), "Hall");
    // Ping-Pong is lit although the delay is off: a button's colour shows its own flag, and an
    // unlit button has a fully transparent background.
    EXPECT_EQ (page->pingPongButton.findColour (juce::TextButton::buttonColourId).getARGB(), 0xff12b981u);
    EXPECT_EQ (page->delayButton.findColour (juce::TextButton::buttonColourId).getAlpha(), 0);
    EXPECT_TRUE (page->presetFxButton.getProperties()["flat"]);
    EXPECT_FALSE (page->delayButton.getProperties()["flat"]);

    // The chain's values come back into the controls on a layer switch.
    auto s = fx();
    s.room = 4;
    s.sync = 99;            // no such item: the box shows no selection
    s.size = 0.8f;
    processor->instrumentFx.setSettings (s);
    page->selectLayer (1);
    EXPECT_EQ (page->reverbRoomBox.getText(), "Cathedral");
    EXPECT_EQ (page->delaySyncBox.getSelectedId(), 0);
    EXPECT_NEAR (page->roomSizeSlider.getValue(), 0.8, 1e-6);

    // A box without a selection leaves its field as the chain has it.
    page->wobbleSlider.setValue (0.9, juce::sendNotificationSync);
    EXPECT_EQ (fx().sync, 99);
    EXPECT_NEAR (fx().wobble, 0.9f, 1e-6f);
}

TEST_F (EffectsTabTest, EditsWriteTheWholeRecord)
{
    // The synchronous notification runs the page's handler before setValue returns, so no message
    // loop is needed here.
    page->feedbackSlider.setValue (0.7, juce::sendNotificationSync);
    page->ageSlider.setValue (0.1, juce::sendNotificationSync);
    page->preDelaySlider.setValue (60.0, juce::sendNotificationSync);
    // The chain stores the zero-based item index, not the combo box's item id, where 0 means no
    // selection.
    page->delaySyncBox.setSelectedItemIndex (6, juce::sendNotificationSync);
    page->reverbRoomBox.setSelectedItemIndex (0, juce::sendNotificationSync);

    const auto s = fx();
    EXPECT_NEAR (s.feedback, 0.7f, 1e-6f);
    EXPECT_NEAR (s.hfLoss, 0.1f, 1e-6f);
    // The tolerance is wider here because neighbouring floats near 60 lie about 4e-6 apart, more
    // than the 1e-6 used above.
    EXPECT_NEAR (s.predelay, 60.0f, 1e-4f);
    EXPECT_EQ (s.sync, 6);
    EXPECT_EQ (s.room, 0);
    EXPECT_FALSE (s.delayOn);          // the toggles are not touched by knob moves
    EXPECT_TRUE (s.pingPong);
}

TEST_F (EffectsTabTest, TogglesFlipOnlyTheirOwnFlag)
{
    // These values go straight to the chain with no layer switch or refresh after them. A toggle
    // that wrote back every control's value could overwrite them, which the checks on the later
    // snapshot would catch.
    auto s = fx();
    s.sync = 1;
    s.feedback = 0.6f;
    s.delayMix = 0.4f;
    processor->instrumentFx.setSettings (s);

    // Ping-Pong can be switched while the delay is off, and is kept.
    click (page->pingPongButton);
    EXPECT_FALSE (fx().pingPong);
    EXPECT_FALSE (fx().delayOn);

    click (page->delayButton);
    EXPECT_TRUE (fx().delayOn);
    EXPECT_EQ (page->delayButton.findColour (juce::TextButton::buttonColourId).getARGB(), 0xff12b981u);
    EXPECT_EQ (page->delayButton.findColour (juce::TextButton::textColourOffId).getARGB(), 0xff04120cu);
    click (page->delayButton);
    EXPECT_FALSE (fx().delayOn);

    const auto after = fx();
    EXPECT_EQ (after.sync, 1);
    EXPECT_FLOAT_EQ (after.feedback, 0.6f);
    EXPECT_FLOAT_EQ (after.delayMix, 0.4f);
    EXPECT_FALSE (after.pingPong);

    click (page->analogButton);
    click (page->reverbButton);
    EXPECT_TRUE (fx().analogOn);
    EXPECT_TRUE (fx().reverbOn);
}

TEST_F (EffectsTabTest, SummaryLineShowsTheChain)
{
    EXPECT_EQ (page->getEffectSummary(), "ANALOG OFF   DELAY OFF   REVERB OFF");

    auto s = fx();
    s.analogOn = s.delayOn = s.reverbOn = true;
    // 0.456 is 45.6 percent and must show as 46, so the summary rounds where truncation would give
    // 45.
    s.analogAmount = 0.456f;
    processor->instrumentFx.setSettings (s);
    EXPECT_EQ (page->getEffectSummary(), "ANALOG 46%   DELAY 1/8.   REVERB Hall");

    // Both indices lie outside the named items. The names come out empty but the labels and the
    // three-space separators stay, hence four spaces after DELAY and one after REVERB.
    s.sync = 7;
    s.room = -1;
    processor->instrumentFx.setSettings (s);
    EXPECT_EQ (page->getEffectSummary(), "ANALOG 46%   DELAY    REVERB ");
}

TEST_F (EffectsTabTest, PresetFxDecidesWhetherAPresetBringsItsChain)
{
    ASSERT_TRUE (processor->presetFxOn.load());
    EXPECT_EQ (page->presetFxButton.findColour (juce::TextButton::buttonColourId).getARGB(), 0xff12b981u);

    click (page->presetFxButton);
    EXPECT_FALSE (processor->presetFxOn.load());
    EXPECT_EQ (page->presetFxButton.findColour (juce::TextButton::buttonColourId).getAlpha(), 0);

    // The delay and reverb are still off here, so a preset that brought its own chain despite the
    // switch would show up as a changed flag.
    const auto before = fx();
    page->loadPresetAt (2);
    page->loadPresetAt (3);
    EXPECT_EQ (fx().delayOn, before.delayOn);
    EXPECT_EQ (fx().reverbOn, before.reverbOn);

    click (page->presetFxButton);
    page->loadPresetAt (2);
    // Read straight after the load without waiting, so the chain has to be set within loadPresetAt
    // itself, whatever the sample load is doing.
    const auto designed = fx();
    EXPECT_TRUE (designed.delayOn);
    EXPECT_TRUE (designed.reverbOn);
    EXPECT_NE (page->getEffectSummary(), "ANALOG OFF   DELAY OFF   REVERB OFF");

    // The tab follows the designed chain, so the next knob move keeps it.
    EXPECT_EQ (page->reverbRoomBox.getSelectedItemIndex(), designed.room);
    EXPECT_EQ (page->reverbButton.findColour (juce::TextButton::buttonColourId).getARGB(), 0xff12b981u);
    page->wobbleSlider.setValue (0.2, juce::sendNotificationSync);
    EXPECT_EQ (fx().room, designed.room);
    EXPECT_EQ (fx().sync, designed.sync);
    EXPECT_FLOAT_EQ (fx().reverbMix, designed.reverbMix);
    EXPECT_TRUE (fx().reverbOn);
}

TEST_F (EffectsTabTest, LayoutCutsThreeSections)
{
    // Inner area x 332, y 84, 860 x 126; u = (860 - 32) / 12 = 69.
    EXPECT_EQ (page->presetFxButton.getBounds(), juce::Rectangle<int> (332 + 860 - 104, 84, 104, 24));
    EXPECT_EQ (page->analogButton.getBounds(), juce::Rectangle<int> (332, 112, 68, 24));

    // The sections take 5, 4 and 3 units of 69, which is 345, 276 and 207, with 16 between them.
    // The delay starts at 693 and the reverb at 985, ending at 1192, the inner area's right edge.
    const int delayX = 332 + 345 + 16, reverbX = delayX + 276 + 16;
    EXPECT_EQ (page->delayButton.getBounds(), juce::Rectangle<int> (delayX, 112, 68, 24));
    EXPECT_EQ (page->delaySyncBox.getBounds(), juce::Rectangle<int> (delayX + 76, 112, 72, 24));
    // The 68 wide toggle, a gap of 8, the 72 wide box and another gap of 8 put this button 156
    // from the section's left.
    EXPECT_EQ (page->pingPongButton.getBounds(), juce::Rectangle<int> (delayX + 68 + 80 + 8, 112, 84, 24));
    EXPECT_EQ (page->reverbButton.getBounds(), juce::Rectangle<int> (reverbX, 112, 68, 24));
    EXPECT_EQ (page->reverbRoomBox.getBounds(), juce::Rectangle<int> (reverbX + 76, 112, 72, 24));

    // Knob columns of min (width / n, 76) centred in each section, 98 - 43 = 55 high.
    EXPECT_EQ (page->analogAmountSlider.getBounds(), juce::Rectangle<int> (332 + 5, 141, 59, 55));
    // Three columns of 276 / 3 = 92 are capped at 76, so they fill 228 and leave 24 on each side.
    // An inset of 5 at both edges makes the knob 66 wide; the uncapped columns of 69 in the other
    // sections give 59.
    EXPECT_EQ (page->feedbackSlider.getBounds(), juce::Rectangle<int> (delayX + (276 - 228) / 2 + 5, 141, 66, 55));
    EXPECT_EQ (page->preDelaySlider.getBounds(), juce::Rectangle<int> (reverbX + 2 * 69 + 5, 141, 59, 55));
}
