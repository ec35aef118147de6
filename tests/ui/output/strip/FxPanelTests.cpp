/*
 * Drives the effects panel of a stem strip and checks both sides of it: what the controls look
 * like and what reaches the processor. Clicks and synthetic mouse drags go in through the panel's
 * own buttons and sliders; the results are read back as stored settings and as a count of renders
 * of stem 0. The order matters throughout: a baseline count is taken after any set-up that
 * renders, and triggerClick only posts a message, so the loop is pumped before its effect is read.
 * The last two tests let the strip open the panel itself, in a call-out box on the desktop.
 */
#include "StripTestSupport.h"

#include "ui/output/strip/FxPanel.h"
#include "ui/output/strip/PluginHostWindow.h"

using namespace dvk::test::strip;

namespace
{
    struct PanelRig
    {
        explicit PanelRig (int stem = 0) : panel (strip.p(), stem)
        {
            strip.installStemLevels ({ 0.1f, 0.1f });
        }

        // Counts stem 0 whatever stem the rig was built with, so a test that compares counts needs
        // the default stem.
        juce::uint64 renders() const { return strip.renders (0); }

        // Must stay declared before the panel: the panel is built from this rig's processor and,
        // since members are destroyed in reverse, is gone before the processor is.
        StripRig strip;
        dvk::FxPanel panel;
    };

    /** Drags an amount control up (or down) in four moves to the target (250 pixels span
        the whole range), then releases it. */
    void dragAmountTo (juce::Slider& slider, double target, const std::function<void()>& duringDrag = {})
    {
        // A press at the centre anchors the drag; later positions are measured from it, not from
        // the previous move.
        const auto centre = slider.getLocalBounds().getCentre().toFloat();
        // Going from 0.4 to 0.9 gives 0.5 * 250 = 125 pixels, so the four moves land 31.25, 62.5,
        // 93.75 and 125 pixels above the centre.
        const double total = (target - slider.getValue()) * 250.0;
        slider.mouseDown (mouseAt (slider, centre, centre));
        auto pos = centre;
        for (int step = 1; step <= 4; ++step)
        {
            // Screen y grows downwards, hence the minus sign: a larger value needs a smaller y.
            pos = centre.translated (0.0f, (float) (-total * step / 4.0));
            slider.mouseDrag (mouseAt (slider, pos, centre));
            // Runs after a move and before the release, so a caller can see the state in the
            // middle of the gesture.
            if (duringDrag)
                duringDrag();
        }
        // Released where the last move ended, so letting go adds no movement of its own.
        slider.mouseUp (mouseAt (slider, pos, centre));
        // The tolerance is far below the sliders' 0.01 step, so targets have to lie on that step:
        // 0.7 and 0.9 do, 0.705 would not.
        EXPECT_NEAR (slider.getValue(), target, 1e-9);
    }
}

TEST (FxPanel, RowsFollowTheEffectIdsWithTheirControls)
{
    PanelRig r;
    auto& panel = r.panel;
    EXPECT_EQ (panel.getWidth(), 168);
    EXPECT_EQ (panel.getHeight(), 614);
    // The panel already has its size from its constructor; laying it out a second time must give
    // the same bounds.
    panel.resized();

    const char* names[] = { "Reverb", "Delay", "Compression", "Reverse", "Filter", "Vinyl", "Autopan", "Phaser",
                            "Chorus", "De-esser", "Remove Bleed", "EQ", "Flanger", "Lo-Fi", "Tempo Delay" };
    // Fifteen effects less the two without an amount, Reverse (id 3) and EQ (id 11).
    EXPECT_EQ (panel.getNumAmountSliders(), 13);

    for (int id = 0; id < 15; ++id)
    {
        SCOPED_TRACE (names[id]);
        auto* toggle = panel.getToggle (id);
        ASSERT_NE (toggle, nullptr);
        EXPECT_EQ (toggle->getButtonText(), names[id]);
        // A row of 34 and a gap of 6 make the pitch of 40 below a margin of 8: EQ, id 11, starts
        // at 448.
        const int y = 8 + id * 40;
        EXPECT_EQ (toggle->getY(), y);
        EXPECT_EQ (toggle->getHeight(), 34);
        EXPECT_EQ (toggle->getX(), 8);

        auto* slider = panel.getAmountSlider (id);
        if (id == 3)
        {
            EXPECT_EQ (slider, nullptr);
            // With no second control the toggle fills the row: 168 - 2 * 8 = 152.
            EXPECT_EQ (toggle->getWidth(), 152);
        }
        else if (id == 11)
        {
            EXPECT_EQ (slider, nullptr);
            // 8 + 100 + a gap of 6 puts the edit button at 114, and 114 + 46 = 160 leaves the
            // right margin of 8.
            EXPECT_EQ (toggle->getWidth(), 100);
            EXPECT_EQ (panel.getEditButton().getBounds(), juce::Rectangle<int> (114, y, 46, 34));
        }
        else
        {
            ASSERT_NE (slider, nullptr);
            // The same sum for a knob: 8 + 112 + 6 = 126, and 126 + 34 = 160.
            EXPECT_EQ (toggle->getWidth(), 112);
            EXPECT_EQ (slider->getBounds(), juce::Rectangle<int> (126, y, 34, 34));
            EXPECT_EQ (slider->getSliderStyle(), juce::Slider::RotaryHorizontalVerticalDrag);
            EXPECT_EQ (slider->getTextBoxPosition(), juce::Slider::NoTextBox);
            EXPECT_DOUBLE_EQ (slider->getInterval(), 0.01);
            // Ids 2 and 4 are Compression and Filter, which reset to the middle of the range.
            EXPECT_DOUBLE_EQ (slider->getDoubleClickReturnValue(), (id == 2 || id == 4) ? 0.5 : 0.4);
            EXPECT_EQ (slider->getTooltip(), "Amount");
            EXPECT_EQ (slider->findColour (juce::Slider::rotarySliderFillColourId).getARGB(), 0xff12b981u);
        }
    }

    // Fifteen rows of 34 with 14 gaps of 6 take 594 of the 598 pixels.
    EXPECT_EQ (panel.getToggle (14)->getBottom(), 8 + 594);
    EXPECT_EQ (panel.getEditButton().getTooltip(), "Open the 4-band EQ curve editor");
    EXPECT_EQ (panel.getEditButton().findColour (juce::TextButton::textColourOffId).getARGB(), 0xff34e49fu);
    EXPECT_EQ (&panel.getLookAndFeel(), &dvk::theme::globalTheme);

    // paint() is called directly, so the child controls are not drawn; pixel (2, 2) also lies
    // inside the margin and shows the background.
    auto img = paintInto (168, 614, [&] (juce::Graphics& g) { panel.paint (g); });
    EXPECT_EQ (img.getPixelAt (2, 2).getARGB(), 0xff11171bu);
}

TEST (FxPanel, ControlsStartFromTheStoredSettings)
{
    StripRig strip;
    // Both settings are stored before the panel exists, so the values below can only come from
    // what its constructor reads.
    strip.p().setStemFxAmount (1, dvk::fx::delay, 0.73f, false);
    strip.p().setStemFxOn (1, dvk::fx::chorus, true);

    dvk::FxPanel panel (strip.p(), 1);
    EXPECT_NEAR (panel.getAmountSlider (dvk::fx::delay)->getValue(), 0.73, 1e-6);

    auto fill = [] (juce::TextButton* b) { return b->findColour (juce::TextButton::buttonColourId).getARGB(); };
    auto text = [] (juce::TextButton* b) { return b->findColour (juce::TextButton::textColourOffId).getARGB(); };
    EXPECT_EQ (fill (panel.getToggle (dvk::fx::chorus)), 0xff10ae79u);
    EXPECT_EQ (text (panel.getToggle (dvk::fx::chorus)), 0xff04120cu);
    EXPECT_EQ (panel.getToggle (dvk::fx::chorus)->findColour (juce::TextButton::textColourOnId).getARGB(), 0xff04120cu);
    // Delay has a stored amount but stays unlit: storing an amount does not switch an effect on.
    EXPECT_EQ (fill (panel.getToggle (dvk::fx::delay)), 0xff151c21u);
    EXPECT_EQ (text (panel.getToggle (dvk::fx::delay)), 0xff8fa29au);
    // The lit look comes from colours the panel sets, not from the button's own toggle state,
    // which a click must leave alone.
    EXPECT_FALSE (panel.getToggle (dvk::fx::chorus)->getClickingTogglesState());
}

TEST (FxPanel, TogglesRenderAtOnceAndLightTheStripsFxButton)
{
    PanelRig r;
    const auto before = r.renders();

    r.panel.getToggle (dvk::fx::reverse)->triggerClick();
    pumpFor (50);
    EXPECT_TRUE (r.strip.p().isStemFxOn (0, dvk::fx::reverse));
    EXPECT_EQ (r.renders(), before + 1);
    EXPECT_EQ (r.panel.getToggle (dvk::fx::reverse)->findColour (juce::TextButton::buttonColourId).getARGB(), 0xff10ae79u);

    // The strip is refreshed by hand before its button is read; the panel's toggle above needed no
    // such call.
    r.strip.s().refreshControls();
    EXPECT_EQ (r.strip.s().getFxButton().findColour (juce::TextButton::textColourOffId).getARGB(), 0xff34e49fu);

    // Called directly rather than through a click, so no pumping is needed. Switching off renders
    // as well, hence before + 2.
    r.panel.toggleEffect (dvk::fx::reverse);
    EXPECT_FALSE (r.strip.p().isStemFxOn (0, dvk::fx::reverse));
    EXPECT_EQ (r.renders(), before + 2);
    r.strip.s().refreshControls();
    EXPECT_EQ (r.strip.s().getFxButton().findColour (juce::TextButton::textColourOffId).getARGB(), 0xff8fa29au);
}

TEST (FxPanel, AmountOfAnEffectThatIsOffIsStoredButNotRendered)
{
    PanelRig r;
    auto* reverb = r.panel.getAmountSlider (dvk::fx::reverb);
    // Gives the drag a known start without telling the processor or causing a render.
    reverb->setValue (0.4, juce::dontSendNotification);
    const auto before = r.renders();

    dragAmountTo (*reverb, 0.9);
    EXPECT_NEAR (r.strip.p().getStemFxAmount (0, dvk::fx::reverb), 0.9f, 1e-6);
    EXPECT_EQ (r.renders(), before);

    // Switching on makes the one render that the drag did not, and must leave the stored 0.9
    // untouched.
    r.panel.toggleEffect (dvk::fx::reverb);
    EXPECT_EQ (r.renders(), before + 1);
    EXPECT_NEAR (r.strip.p().getStemFxAmount (0, dvk::fx::reverb), 0.9f, 1e-6);
}

TEST (FxPanel, AmountOfAnEffectThatIsOnRendersOnceWhenReleased)
{
    PanelRig r;
    r.panel.toggleEffect (dvk::fx::reverb);
    auto* reverb = r.panel.getAmountSlider (dvk::fx::reverb);
    // Taken after the toggle, whose own render would otherwise be counted against the drag.
    const auto before = r.renders();

    std::vector<float> stored;
    dragAmountTo (*reverb, 0.7, [&]
    {
        stored.push_back (r.strip.p().getStemFxAmount (0, dvk::fx::reverb));
        // Amounts are stored while dragging, but the render has to wait for the release.
        EXPECT_EQ (r.renders(), before);
    });
    EXPECT_GT (stored.size(), 1u);
    EXPECT_EQ (r.renders(), before + 1);
    EXPECT_NEAR (r.strip.p().getStemFxAmount (0, dvk::fx::reverb), 0.7f, 1e-6);

    // A plain click leaves the sound as it is.
    const auto centre = reverb->getLocalBounds().getCentre().toFloat();
    reverb->mouseDown (mouseAt (*reverb, centre, centre));
    reverb->mouseUp (mouseAt (*reverb, centre, centre));
    EXPECT_EQ (r.renders(), before + 1);

    // The reset from 0.7 to 0.4 is a real change, so it costs one more render, however many
    // presses the gesture is made of.
    doubleClick (*reverb);
    EXPECT_NEAR (r.strip.p().getStemFxAmount (0, dvk::fx::reverb), 0.4f, 1e-6);
    EXPECT_EQ (r.renders(), before + 2);
}

TEST (FxPanel, DoubleClickSetsTheEffectsResetAmount)
{
    struct Row { int id; float amount; };
    for (const auto& row : { Row { dvk::fx::compression, 0.5f }, Row { dvk::fx::filter, 0.5f }, Row { dvk::fx::delay, 0.4f },
                             Row { dvk::fx::tempoDelay, 0.4f }, Row { dvk::fx::removeBleed, 0.4f } })
    {
        SCOPED_TRACE (row.id);
        PanelRig r;
        auto* slider = r.panel.getAmountSlider (row.id);
        // 0.93 is no row's reset amount, so a double click that did nothing would fail the check.
        slider->setValue (0.93, juce::dontSendNotification);
        doubleClick (*slider);
        EXPECT_NEAR (r.strip.p().getStemFxAmount (0, row.id), row.amount, 1e-6);
    }
}

TEST (FxPanel, EqToggleSwitchesTheEqAndEditOnlyOpensTheEditor)
{
    PanelRig r;
    int opened = 0;
    r.panel.onEq = [&] { ++opened; };
    const auto before = r.renders();

    r.panel.getEditButton().triggerClick();
    pumpFor (50);
    EXPECT_EQ (opened, 1);
    EXPECT_FALSE (r.strip.p().isStemFxOn (0, dvk::fx::eq));
    EXPECT_EQ (r.renders(), before);

    r.panel.getToggle (dvk::fx::eq)->triggerClick();
    pumpFor (50);
    EXPECT_TRUE (r.strip.p().isStemFxOn (0, dvk::fx::eq));
    EXPECT_EQ (r.renders(), before + 1);

    dvk::FxPanel unwired (r.strip.p(), 0);   // no onEq set: nothing happens
    unwired.getEditButton().triggerClick();
    pumpFor (50);
}

TEST (FxPanel, TheStripShowsItInACallOutBoxWhoseEditOpensTheEqWindow)
{
    StripRig r;
    r.s().showFxPanel();

    // Looks through the desktop from its last component to its first and returns the panel found
    // directly inside a call-out box, or null while there is none.
    auto findPanel = []() -> dvk::FxPanel*
    {
        for (int i = juce::Desktop::getInstance().getNumComponents(); --i >= 0;)
            if (auto* box = dynamic_cast<juce::CallOutBox*> (juce::Desktop::getInstance().getComponent (i)))
                for (auto* child : box->getChildren())
                    if (auto* p = dynamic_cast<dvk::FxPanel*> (child))
                        return p;
        return nullptr;
    };

    // The box closes itself when the program loses the focus, which another program on the
    // same display may take at any moment: the panel is only reached through a safe pointer,
    // and a box closed that way is opened again.
    juce::Component::SafePointer<dvk::FxPanel> panel;
    const auto end = juce::Time::getMillisecondCounter() + 10000;
    while (r.s().getEqWindow() == nullptr && juce::Time::getMillisecondCounter() < end)
    {
        // Looked up afresh on each pass, since the box of the previous pass may have closed
        // meanwhile.
        if ((panel = findPanel()) == nullptr)
        {
            if (r.s().getFxCallOut() == nullptr)
                r.s().showFxPanel();
            pumpFor (20);
            continue;
        }

        // The click is a posted message: if the box closes before it arrives, no EQ window appears
        // and the loop tries again until the ten seconds are over.
        panel->getEditButton().triggerClick();
        pumpFor (50);
    }

    ASSERT_NE (r.s().getEqWindow(), nullptr);
    EXPECT_EQ (r.s().getEqWindow()->getName(), "ZOLVA  -  Drums EQ");

    // The box may already be gone by now, in which case the safe pointer is null and there is
    // nothing to dismiss.
    if (panel != nullptr)
        if (auto* box = dynamic_cast<juce::CallOutBox*> (panel->getParentComponent()))
            box->dismiss();
    // dismiss() works through a message too; pumping lets the box go while the strip and processor
    // still exist.
    pumpFor (100);
}

TEST (FxPanel, TheCallOutGoesWithItsStrip)
{
    // The call-out floats on the desktop and its panel holds the processor: closing the
    // window (or unloading the plug-in) must not leave it behind.
    juce::Component::SafePointer<juce::CallOutBox> box;
    {
        StripRig r;
        r.installStemLevels ({ 0.1f, 0.1f });
        r.s().getFxButton().triggerClick();
        ASSERT_TRUE (dvk::test::pumpUntil ([&] { return r.s().getFxCallOut() != nullptr; }, 2000));
        box = r.s().getFxCallOut();
        ASSERT_NE (box.getComponent(), nullptr);
        EXPECT_NE (dynamic_cast<dvk::FxPanel*> (box->getChildComponent (0)), nullptr);
        // The false asks whether the box is modal at all, not whether it is the foremost modal
        // component.
        EXPECT_TRUE (box->isCurrentlyModal (false));
        EXPECT_EQ (&box->getLookAndFeel(), &r.s().getLookAndFeel());   // the window's shape rules
    }

    // Closed with the strip, and gone on the next turn of the message loop.
    if (box != nullptr)
    {
        EXPECT_FALSE (box->isVisible());
        EXPECT_FALSE (box->isCurrentlyModal (false));
    }
    EXPECT_TRUE (dvk::test::pumpUntil ([&] { return box == nullptr; }, 2000));
}
