// The ARP tab: the controls follow the arpeggiator, every control writes the complete
// record, the chord symbol from root and quality, chord-mode enabling, the summary line.
#include "InstrumentsTestSupport.h"

using namespace dvk::test;

namespace
{
    class ArpeggiatorTabTest : public InstrumentsPageTest
    {
    protected:
        void SetUp() override
        {
            writeStandardLibrary();
            makePage (1232, 700);
            page->showTab (2);
        }

        dvk::ArpSettings arp() const { return processor->arpeggiator.getSettings(); }

        void click (juce::Button& b)
        {
            b.triggerClick();
            juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
        }
    };
}

TEST_F (ArpeggiatorTabTest, StartsFromTheArpeggiatorDefaults)
{
    EXPECT_EQ (page->arpDirectionBox.getText(), "Up");
    EXPECT_EQ (page->arpRateBox.getText(), "1/16");
    EXPECT_EQ (page->chordRootBox.getText(), "C#");
    EXPECT_EQ (page->chordQualityBox.getText(), "m7");
    EXPECT_EQ (page->chordRootBox.getNumItems(), 12);
    EXPECT_EQ (page->chordQualityBox.getNumItems(), 16);
    EXPECT_DOUBLE_EQ (page->octavesSlider.getValue(), 1.0);
    EXPECT_NEAR (page->gateSlider.getValue(), 0.6, 1e-6);

    // Held-notes mode: the chord controls are disabled, "Held Notes" is lit.
    EXPECT_FALSE (page->chordRootBox.isEnabled());
    EXPECT_FALSE (page->chordQualityBox.isEnabled());
    EXPECT_FALSE (page->followKeyButton.isEnabled());
    EXPECT_EQ (page->heldNotesButton.findColour (juce::TextButton::buttonColourId).getARGB(), 0xff12b981u);
    EXPECT_EQ (page->arpOnButton.findColour (juce::TextButton::buttonColourId).getAlpha(), 0);
    EXPECT_TRUE (page->chordButton.getProperties()["flat"]);

    EXPECT_EQ (page->getArpSummary(), "Held notes  -  Up, 1/16, 1 octave");
}

TEST_F (ArpeggiatorTabTest, ChordSymbolFromRootAndQuality)
{
    auto s = arp();
    s.velocity = 77;                        // the page never edits it
    processor->arpeggiator.setSettings (s);

    click (page->chordButton);
    ASSERT_TRUE (arp().chordMode);
    EXPECT_TRUE (page->chordRootBox.isEnabled());
    EXPECT_TRUE (page->followKeyButton.isEnabled());

    struct Case { const char* root; const char* quality; const char* symbol; };
    const Case cases[] {
        { "G",  "major", "G" },             // the bare root parses back to "major"
        { "F#", "m7b5",  "F#m7b5" },
        { "A#", "sus4",  "A#sus4" },
        { "C",  "maj9",  "Cmaj9" },
    };

    auto selectText = [] (juce::ComboBox& box, const juce::String& text)
    {
        for (int i = 0; i < box.getNumItems(); ++i)
            if (box.getItemText (i) == text)
                box.setSelectedItemIndex (i, juce::sendNotificationSync);
    };

    for (const auto& c : cases)
    {
        selectText (page->chordRootBox, c.root);
        selectText (page->chordQualityBox, c.quality);
        EXPECT_EQ (arp().chordSymbol, c.symbol);
        EXPECT_EQ (page->chordRootBox.getText(), c.root);
        EXPECT_EQ (page->chordQualityBox.getText(), c.quality);
        EXPECT_EQ (arp().velocity, 77);
    }

    EXPECT_EQ (page->getArpSummary(), "Cmaj9  -  Up, 1/16, 1 octave");

    // Back to held notes: the chord stays stored and the boxes keep it, disabled.
    click (page->heldNotesButton);
    EXPECT_FALSE (arp().chordMode);
    EXPECT_EQ (arp().chordSymbol, "Cmaj9");
    EXPECT_FALSE (page->chordQualityBox.isEnabled());
    EXPECT_EQ (page->chordQualityBox.getText(), "maj9");
}

TEST_F (ArpeggiatorTabTest, ButtonsAndKnobsKeepTheOtherFields)
{
    auto s = arp();
    s.velocity = 90;
    s.chordSymbol = "Ebm7";
    processor->arpeggiator.setSettings (s);

    click (page->arpOnButton);
    click (page->latchButton);
    EXPECT_TRUE (arp().enabled);
    EXPECT_TRUE (arp().latch);
    EXPECT_EQ (arp().velocity, 90);
    EXPECT_EQ (page->arpOnButton.findColour (juce::TextButton::buttonColourId).getARGB(), 0xff12b981u);

    // Gate and swing keep two decimals; octaves and repeats are whole numbers 1 to 4.
    page->gateSlider.setValue (0.617, juce::sendNotificationSync);
    page->swingSlider.setValue (0.9, juce::sendNotificationSync);
    page->octavesSlider.setValue (2.6, juce::sendNotificationSync);
    page->repeatsSlider.setValue (2.0, juce::sendNotificationSync);
    page->arpRateBox.setSelectedId (2, juce::sendNotificationSync);
    page->arpDirectionBox.setSelectedId (3, juce::sendNotificationSync);

    const auto after = arp();
    EXPECT_NEAR (after.gate, 0.62f, 1e-6f);
    EXPECT_NEAR (after.swing, 0.75f, 1e-6f);
    EXPECT_EQ (after.octaves, 3);
    EXPECT_EQ (after.repeats, 2);
    EXPECT_EQ (after.rate, 1);
    EXPECT_EQ (after.mode, 2);
    EXPECT_EQ (after.velocity, 90);
    EXPECT_TRUE (after.enabled);
    EXPECT_TRUE (after.latch);

    // The combo boxes write the symbol back from their own selection (the stored root
    // Eb reads back as D#).
    EXPECT_EQ (after.chordSymbol, "D#m7");
    EXPECT_EQ (page->getArpSummary(), "Held notes  -  Up / Down, 1/8T, 3 octaves, x2, latched");
}

TEST_F (ArpeggiatorTabTest, RefreshFollowsChangesMadeElsewhereWhileTheTabShows)
{
    auto s = arp();
    s.mode = 5;
    s.chordMode = true;
    s.chordSymbol = "Bdim7";
    processor->arpeggiator.setSettings (s);

    page->refresh();
    EXPECT_EQ (page->arpDirectionBox.getText(), "Random");
    EXPECT_EQ (page->chordRootBox.getText(), "B");
    EXPECT_EQ (page->chordQualityBox.getText(), "dim7");
    EXPECT_TRUE (page->chordRootBox.isEnabled());
    EXPECT_TRUE (dvk::InstrumentsPage::sameArpSettings (page->lastArpSettings, arp()));

    // On another tab the controls are not re-read.
    page->showTab (0);
    s.mode = 1;
    processor->arpeggiator.setSettings (s);
    page->refresh();
    EXPECT_EQ (page->arpDirectionBox.getText(), "Random");

    // A symbol that does not parse leaves both boxes as they are.
    s.chordSymbol = "not a chord";
    processor->arpeggiator.setSettings (s);
    page->showTab (2);
    page->refresh();
    EXPECT_EQ (page->arpDirectionBox.getText(), "Down");
    EXPECT_EQ (page->chordQualityBox.getText(), "dim7");
}

TEST_F (ArpeggiatorTabTest, LayoutOfTheTwoRows)
{
    // Inner area x 332, y 84, 860 wide, 113 high without the caption strip.
    EXPECT_EQ (page->arpOnButton.getBounds(), juce::Rectangle<int> (332, 87, 56, 28));
    EXPECT_EQ (page->heldNotesButton.getBounds(), juce::Rectangle<int> (332 + 72, 87, 96, 28));
    EXPECT_EQ (page->chordButton.getBounds(), juce::Rectangle<int> (332 + 172, 87, 70, 28));
    EXPECT_EQ (page->latchButton.getBounds(), juce::Rectangle<int> (332 + 860 - 62, 87, 62, 28));

    // Second row y 126, 71 high: J = min (860 / 3, 260) = 260, K = 126.
    EXPECT_EQ (page->arpDirectionBox.getBounds(), juce::Rectangle<int> (332, 126 + 21, 126, 28));
    EXPECT_EQ (page->arpRateBox.getBounds(), juce::Rectangle<int> (332 + 134, 126 + 21, 126, 28));

    // Knob columns of (860 - 260 - 24) / 4 = 144; squares of min (71 - 18, 134) = 53.
    EXPECT_EQ (page->octavesSlider.getBounds(), juce::Rectangle<int> (332 + 284 + 72 - 26, 126, 53, 53));
    EXPECT_EQ (page->swingSlider.getBounds(), juce::Rectangle<int> (332 + 284 + 3 * 144 + 72 - 26, 126, 53, 53));
}
