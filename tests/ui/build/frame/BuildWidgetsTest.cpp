/*
 * Exercises the small controls of the build form one by one, each without a page around it. Most
 * tests call a control's mouse or editor handlers directly, which act at once, and then compare
 * its state and the callbacks it made. Real button clicks and call-out windows go through the
 * message loop instead and need pumping. The controls report through callbacks that a test sets
 * before acting.
 */
#include "ui/build/BuildPage.h"
#include "ui/build/BuildWidgets.h"

#include "support/Waits.h"

#include <gtest/gtest.h>

using dvk::test::pumpFor;

namespace
{
    // Builds a single, undragged click at a position in the component's own coordinates. The same
    // point serves as the current and the mouse-down position, and the component is both the
    // target and the origin of the event.
    juce::MouseEvent makeMouseEvent (juce::Component& c, juce::Point<float> pos, juce::ModifierKeys mods)
    {
        auto source = juce::Desktop::getInstance().getMainMouseSource();
        return juce::MouseEvent (source, pos, mods, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, &c, &c,
                                 juce::Time::getCurrentTime(), pos, juce::Time::getCurrentTime(), 1, false);
    }
}

// Both text colours are set to the same value, so the label looks the same whatever the button's
// own toggle state is. Switching off makes the fill fully transparent rather than another solid
// colour, and the label text is left alone.
TEST (BuildChips, SetChipOnSetsTheThreeColours)
{
    juce::TextButton chip ("Dark");
    dvk::BuildPage::setChipOn (chip, true);
    EXPECT_EQ (chip.findColour (juce::TextButton::buttonColourId).getARGB(), 0xff10ae79u);
    EXPECT_EQ (chip.findColour (juce::TextButton::textColourOffId).getARGB(), 0xff04120cu);
    EXPECT_EQ (chip.findColour (juce::TextButton::textColourOnId).getARGB(), 0xff04120cu);

    dvk::BuildPage::setChipOn (chip, false);
    EXPECT_EQ (chip.findColour (juce::TextButton::buttonColourId).getARGB(), 0x00000000u);
    EXPECT_EQ (chip.findColour (juce::TextButton::textColourOffId).getARGB(), 0xff8fa29au);
    EXPECT_EQ (chip.findColour (juce::TextButton::textColourOnId).getARGB(), 0xff8fa29au);
    EXPECT_EQ (chip.getButtonText(), "Dark");
}

// The tempo starts at 120 and is kept within 40 to 220; values outside are moved to the nearer end
// rather than refused.
TEST (BpmReadout, SetBpmClamps)
{
    dvk::BpmReadout readout;
    EXPECT_EQ (readout.getBpm(), 120);
    readout.setBpm (10);   EXPECT_EQ (readout.getBpm(), 40);
    readout.setBpm (500);  EXPECT_EQ (readout.getBpm(), 220);
    readout.setBpm (97);   EXPECT_EQ (readout.getBpm(), 97);
}

// Typed text goes through the same limits as setBpm. Empty text is not treated as a cancel: it
// ends up at the lower limit of 40 and is reported like any other value.
TEST (BpmReadout, TypedValuesAreClampedAndCommittedOnce)
{
    struct Case { const char* typed; int expected; };
    const Case cases[] = { { "300", 220 }, { "7", 40 }, { "", 40 }, { "128", 128 } };

    for (const auto& c : cases)
    {
        // A new readout for each case, so that neither the tempo nor an open editor carries over.
        dvk::BpmReadout readout;
        readout.setSize (120, 44);
        readout.setBpm (140);
        int calls = 0, last = -1;
        readout.onChange = [&] (int v) { ++calls; last = v; };

        readout.openEditor();
        auto* ed = readout.getInlineEditor();
        ASSERT_NE (ed, nullptr);
        EXPECT_EQ (ed->getText(), "140");
        // The editor is inset by 5 at the sides and 4 at top and bottom: 120 - 10 = 110 and 44 - 8
        // = 36.
        EXPECT_EQ (ed->getBounds(), juce::Rectangle<int> (5, 4, 110, 36));
        ed->setText (c.typed, false);
        // Committing closes the editor, so the pointer must not be used after this call; the test
        // asks the readout again instead.
        ed->onReturnKey();

        EXPECT_EQ (readout.getInlineEditor(), nullptr) << c.typed;
        EXPECT_EQ (readout.getBpm(), c.expected) << c.typed;
        // Closing an editor can also take its focus away, and losing focus commits too, so this
        // makes sure one entry is reported just once.
        EXPECT_EQ (calls, 1) << c.typed;
        EXPECT_EQ (last, c.expected) << c.typed;
    }
}

// Escape is the one way out that drops the typed text: the tempo stays and no callback is made.
// Losing focus counts as accepting it.
TEST (BpmReadout, EscapeKeepsTheTempoAndFocusLossCommits)
{
    dvk::BpmReadout readout;
    readout.setSize (120, 44);
    readout.setBpm (150);
    int calls = 0;
    readout.onChange = [&] (int) { ++calls; };

    readout.openEditor();
    readout.getInlineEditor()->setText ("99", false);
    readout.getInlineEditor()->onEscapeKey();
    EXPECT_EQ (readout.getInlineEditor(), nullptr);
    EXPECT_EQ (readout.getBpm(), 150);
    EXPECT_EQ (calls, 0);

    readout.openEditor();
    readout.getInlineEditor()->setText ("99", false);
    readout.getInlineEditor()->onFocusLost();
    EXPECT_EQ (readout.getBpm(), 99);
    EXPECT_EQ (calls, 1);
}

TEST (DiceButton, RollsOnlyWhenReleasedInside)
{
    dvk::DiceButton die;
    die.setSize (30, 30);
    int clicks = 0;
    die.onClick = [&] { ++clicks; };
    EXPECT_EQ (die.getFace(), 5);

    // x = 40 lies outside the 30 wide button, so letting go there neither rolls nor reports a
    // click.
    die.mouseUp (makeMouseEvent (die, { 40.0f, 10.0f }, {}));
    EXPECT_EQ (clicks, 0);
    EXPECT_EQ (die.getFace(), 5);

    // A roll may land on the face already showing, so the test checks the range and the number of
    // clicks, not that the face changed.
    for (int i = 0; i < 20; ++i)
    {
        die.mouseUp (makeMouseEvent (die, { 10.0f, 10.0f }, {}));
        EXPECT_GE (die.getFace(), 1);
        EXPECT_LE (die.getFace(), 6);
    }
    EXPECT_EQ (clicks, 20);
}

// A face outside 1 to 6 falls back to the six-pip pattern instead of drawing nothing.
TEST (DiceButton, PipCellsPerFace)
{
    const int counts[] = { 6, 1, 2, 3, 4, 5, 6, 6 };   // faces 0..7; 0 and 7 draw six
    for (int face = 0; face < 8; ++face)
        EXPECT_EQ (dvk::DiceButton::getPipCells (face).size(), counts[face]) << face;
}

TEST (ArrangementStrip, BlockGeometryAndHitTesting)
{
    dvk::ArrangementStrip strip;
    strip.setSize (500, 40);
    strip.setSections ({ "Intro", "Verse", "Hook", "Verse", "Hook", "Bridge", "Outro" });

    // Inside a margin of 6, seven blocks share 488 with six gaps of 4: (488 - 24) / 7 is 66 after
    // rounding down. Blocks therefore start every 70, the second at 6 + 70 = 76.
    EXPECT_EQ (strip.getBlockBounds (0), juce::Rectangle<int> (6, 6, 66, 28));
    EXPECT_EQ (strip.getBlockBounds (1), juce::Rectangle<int> (76, 6, 66, 28));

    // The gap after a block belongs to that block, so x = 75 still hits block 0 although it is
    // drawn only up to 71. The left margin and anything past the seventh block give -1.
    struct Hit { int x; int block; };
    const Hit hits[] = { { 6, 0 }, { 75, 0 }, { 76, 1 }, { 5, -1 }, { 0, -1 }, { 6 + 7 * 70, -1 } };
    for (const auto& h : hits)
        EXPECT_EQ (strip.getBlockAt (h.x), h.block) << h.x;

    std::vector<int> removed;
    strip.onRemove = [&] (int i) { removed.push_back (i); };
    strip.mouseDown (makeMouseEvent (strip, { 75.0f, 20.0f }, {}));
    strip.mouseDown (makeMouseEvent (strip, { 76.0f, 20.0f }, {}));
    // A press in the margin hits no block and so reports nothing.
    strip.mouseDown (makeMouseEvent (strip, { 2.0f, 20.0f }, {}));
    EXPECT_EQ (removed, (std::vector<int> { 0, 1 }));
    // onRemove only hands over the index; whoever owns the sections must take the entry out and
    // call setSections.
    EXPECT_EQ (strip.getSections().size(), 7);   // the strip itself does not change
    EXPECT_EQ (strip.getTooltip(), "The order of sections. Click a block to remove it.");
}

// Section names are matched with exact case: "hook" gets the same plain colour as names without a
// colour of their own, such as "Intro".
TEST (ArrangementStrip, SectionColoursAndHover)
{
    EXPECT_EQ (dvk::ArrangementStrip::colourForSection ("Hook").getARGB(), 0xff12b981u);
    EXPECT_EQ (dvk::ArrangementStrip::colourForSection ("Verse").getARGB(), 0xff1f282fu);
    EXPECT_EQ (dvk::ArrangementStrip::colourForSection ("Bridge").getARGB(), 0x4c12b981u);
    EXPECT_EQ (dvk::ArrangementStrip::colourForSection ("Intro").getARGB(), 0xff151c21u);
    EXPECT_EQ (dvk::ArrangementStrip::colourForSection ("hook").getARGB(), 0xff151c21u);

    // Hovering brightens a block; the Bridge colour keeps its alpha.
    EXPECT_EQ (dvk::ArrangementStrip::colourForSection ("Bridge").brighter (0.18f).getAlpha(), 0x4c);

    dvk::ArrangementStrip strip;
    strip.setSize (300, 40);
    strip.setSections ({ "Hook" });
    auto before = strip.createComponentSnapshot (strip.getLocalBounds(), true, 1.0f);
    // The snapshots are painted on demand, so the hover shows in the second one without a repaint
    // message. Pixel (30, 30) shows the bare block fill, which is why it can be compared exactly.
    strip.mouseMove (makeMouseEvent (strip, { 30.0f, 30.0f }, {}));
    EXPECT_EQ (strip.getHoveredBlock(), 0);
    auto after = strip.createComponentSnapshot (strip.getLocalBounds(), true, 1.0f);
    EXPECT_GT (after.getPixelAt (30, 30).getBrightness(), before.getPixelAt (30, 30).getBrightness());
    EXPECT_EQ (before.getPixelAt (30, 30).getARGB(), 0xff12b981u);
    strip.mouseExit (makeMouseEvent (strip, { 400.0f, 30.0f }, {}));
    EXPECT_EQ (strip.getHoveredBlock(), -1);
}

TEST (AddGenrePanel, BlankNameOrEscapeAddsNothing)
{
    {
        dvk::AddGenrePanel panel;
        EXPECT_EQ (panel.getWidth(), 300);
        EXPECT_EQ (panel.getHeight(), 124);
        // The margins are 18 at the sides, and the buttons are set from the right: 300 - 18 - 88 =
        // 194, then 194 - 8 - 88 = 98.
        EXPECT_EQ (panel.getAddButton().getBounds(), juce::Rectangle<int> (194, 78, 88, 32));
        EXPECT_EQ (panel.getCancelButton().getBounds(), juce::Rectangle<int> (98, 78, 88, 32));
        EXPECT_EQ (panel.getNameField().getBounds(), juce::Rectangle<int> (18, 36, 264, 34));

        int calls = 0;
        panel.onAdd = [&] (const juce::String&) { ++calls; };
        // A name of nothing but spaces is empty once trimmed, so it is not reported. The panel is
        // not in a call-out here, and both ways of leaving it must cope with that.
        panel.getNameField().setText ("   ", false);
        panel.addClicked();
        panel.getNameField().onEscapeKey();
        EXPECT_EQ (calls, 0);
    }

    dvk::AddGenrePanel panel;
    juce::String added;
    panel.onAdd = [&] (const juce::String& name) { added = name; };
    panel.getNameField().setText ("  Hyperpop ", false);
    // Goes through the real button, which proves it is wired to the add step; unlike the direct
    // call above, it needs the message loop.
    panel.getAddButton().triggerClick();
    pumpFor (50);
    EXPECT_EQ (added, "Hyperpop");
}

// Adding must report the name first and close the call-out afterwards, since closing it destroys
// the panel that holds the callback and the text.
TEST (AddGenrePanel, AddInsideACallOutClosesItAndStillCallsBack)
{
    juce::Component anchor;
    anchor.setBounds (100, 100, 40, 20);
    anchor.addToDesktop (0);
    anchor.setVisible (true);

    auto panel = std::make_unique<dvk::AddGenrePanel>();
    juce::String added;
    panel->onAdd = [&] (const juce::String& name) { added = name; };
    // The call-out takes over the panel below, which empties the unique pointer. The safe pointer
    // still reaches the panel and turns null once it is destroyed.
    juce::Component::SafePointer<dvk::AddGenrePanel> safe (panel.get());
    panel->getNameField().setText ("Jersey Club", false);
    juce::CallOutBox::launchAsynchronously (std::move (panel), anchor.getScreenBounds(), nullptr);
    pumpFor (50);
    ASSERT_NE (safe.getComponent(), nullptr);

    safe->addClicked();
    // Checked before any pumping: the callback runs inside addClicked, while the closing needs the
    // message loop and is waited for below.
    EXPECT_EQ (added, "Jersey Club");
    pumpFor (200);
    EXPECT_EQ (safe.getComponent(), nullptr);
}

// A right press goes to onRightClick if that is set and then does not count as a click as well.
// With no such callback it falls back to an ordinary press, so the pill still responds.
TEST (GroovePill, RightClickWithoutCallbackActsAsPress)
{
    dvk::GroovePill pill ("Trap");
    pill.setSize (80, 30);
    // A JUCE button ignores presses while it is invisible, and a new component starts out that
    // way.
    pill.setVisible (true);
    pill.setTriggeredOnMouseDown (true);   // so a press shows up as a click at once
    int clicks = 0, rightClicks = 0;
    pill.onClick = [&] { ++clicks; };

    pill.mouseDown (makeMouseEvent (pill, { 5.0f, 5.0f }, juce::ModifierKeys::rightButtonModifier));
    EXPECT_EQ (clicks, 1);

    pill.onRightClick = [&] { ++rightClicks; };
    pill.mouseDown (makeMouseEvent (pill, { 5.0f, 5.0f }, juce::ModifierKeys::rightButtonModifier));
    EXPECT_EQ (rightClicks, 1);
    EXPECT_EQ (clicks, 1);

    pill.mouseDown (makeMouseEvent (pill, { 5.0f, 5.0f }, juce::ModifierKeys::leftButtonModifier));
    EXPECT_EQ (clicks, 2);
    EXPECT_EQ (rightClicks, 1);
}
