/*
 * Tests a multiple-choice picker, its pop-up checklist and a prompt editor with gradient text. The
 * picker holds the options and the selected indices; a checklist built on it edits that selection
 * and reports through the picker's onChange. Clicks, opening and dismissal pass through the
 * message loop, so tests pump it before looking at the result, while direct calls such as
 * toggleOption act at once. Two tests destroy the picker while its checklist is still open.
 */
#include "ui/build/MultiPicker.h"
#include "ui/build/PromptEditor.h"

#include "support/Waits.h"

#include <gtest/gtest.h>

using dvk::test::pumpFor;

namespace
{
    juce::StringArray makeOptions (int n)
    {
        juce::StringArray names;
        for (int i = 0; i < n; ++i)
            names.add ("Sound " + juce::String (i));
        return names;
    }

    /** A picker on the desktop, so that a checklist call-out can point at it. */
    struct ShownPicker
    {
        ShownPicker()
        {
            picker.setBounds (200, 200, 180, 32);
            picker.addToDesktop (0);
            picker.setVisible (true);
        }
        ~ShownPicker() { picker.removeFromDesktop(); }

        dvk::MultiPicker picker;
    };

    // Walks the desktop's top-level components from the last to the first and looks for a
    // checklist directly inside a call-out box. The pointer belongs to that box and dangles once
    // the box closes.
    dvk::MultiPicker::Checklist* findOpenChecklist()
    {
        for (int i = juce::Desktop::getInstance().getNumComponents(); --i >= 0;)
            if (auto* box = dynamic_cast<juce::CallOutBox*> (juce::Desktop::getInstance().getComponent (i)))
                for (auto* child : box->getChildren())
                    if (auto* list = dynamic_cast<dvk::MultiPicker::Checklist*> (child))
                        return list;
        return nullptr;
    }
}

TEST (MultiPicker, NormalisedSelectionAndSummary)
{
    dvk::MultiPicker picker;
    picker.options = { "Punchy Kick", "Deep Kick", "Tight Kick", "Boom", "Click" };

    EXPECT_EQ (picker.getSummaryText(), "None");

    picker.selected = { 3, 1, 1 };
    // Sorts and drops duplicates, so { 3, 1, 1 } becomes { 1, 3 }. The summary names the first
    // selected option and counts the others, here option 1 and "+1".
    picker.normaliseSelection();
    EXPECT_EQ (picker.selected, (std::vector<int> { 1, 3 }));
    EXPECT_EQ (picker.getSummaryText(), "Deep Kick   +1");

    picker.selected = { 0, 2, 4 };
    EXPECT_EQ (picker.getSummaryText(), "Punchy Kick   +2");

    // Index 7 has no name among five options, so the summary falls back to the one-based number,
    // 8.
    picker.selected = { 7 };
    EXPECT_EQ (picker.getSummaryText(), "8");
}

TEST (MultiPicker, PaintsDimmedWhenDisabled)
{
    dvk::MultiPicker picker;
    picker.setSize (180, 32);
    picker.options = { "A" };
    auto enabledImage = picker.createComponentSnapshot (picker.getLocalBounds(), true, 1.0f);
    picker.enabled = false;
    auto disabledImage = picker.createComponentSnapshot (picker.getLocalBounds(), true, 1.0f);

    // The body's top is brightened only while enabled; its bottom is the plain colour either way.
    EXPECT_GT (enabledImage.getPixelAt (90, 3).getBrightness(), disabledImage.getPixelAt (90, 3).getBrightness());
    EXPECT_EQ (disabledImage.getPixelAt (170, 3).getARGB(), disabledImage.getPixelAt (170, 28).getARGB());
}

TEST (MultiPicker, ChecklistSizes)
{
    // The heights fit 32 px a row plus 54 px around the list: 3 rows give 96 + 54 = 150 and 10
    // rows give 320 + 54 = 374. 25 rows stay at 374 and scroll.
    EXPECT_EQ (dvk::MultiPicker::Checklist::getSizeFor (25), juce::Rectangle<int> (0, 0, 270, 374));
    EXPECT_EQ (dvk::MultiPicker::Checklist::getSizeFor (3), juce::Rectangle<int> (0, 0, 270, 150));
    EXPECT_EQ (dvk::MultiPicker::Checklist::getSizeFor (10), juce::Rectangle<int> (0, 0, 270, 374));

    dvk::MultiPicker picker;
    picker.options = makeOptions (25);
    dvk::MultiPicker::Checklist list (picker);
    EXPECT_EQ (list.getWidth(), 270);
    EXPECT_EQ (list.getHeight(), 374);
    // Clear ends at 212 + 48 = 260, 10 px from the right edge. All ends at 166 + 42 = 208, 4 px
    // before Clear.
    EXPECT_EQ (list.getClearButton().getBounds(), juce::Rectangle<int> (212, 8, 48, 24));
    EXPECT_EQ (list.getAllButton().getBounds(), juce::Rectangle<int> (166, 8, 42, 24));
    EXPECT_EQ (list.getViewport().getBounds(), juce::Rectangle<int> (8, 38, 254, 330));
    EXPECT_EQ (list.getList().getHeight(), 25 * 32);
    EXPECT_LT (list.getList().getWidth(), 254);    // the scroll bar takes its share
    // Row 2 starts at 2 * 32 = 64 and the button is inset by 3 px above and below, which gives 67
    // and a height of 32 - 6 = 26.
    EXPECT_EQ (list.getOptionButton (2)->getY(), 67);
    EXPECT_EQ (list.getOptionButton (2)->getHeight(), 26);
}

TEST (MultiPicker, OptionsToggleAndAllClearNotify)
{
    dvk::MultiPicker picker;
    picker.options = makeOptions (4);
    picker.selected = { 2 };
    int changes = 0;
    picker.onChange = [&] { ++changes; };

    dvk::MultiPicker::Checklist list (picker);
    // The buttons take their colours from the selection the picker already had when the list was
    // built.
    EXPECT_EQ (list.getOptionButton (2)->findColour (juce::TextButton::buttonColourId).getARGB(), 0xff12b981u);
    EXPECT_EQ (list.getOptionButton (0)->findColour (juce::TextButton::buttonColourId).getARGB(), 0xff151c21u);
    EXPECT_EQ (list.getOptionButton (0)->findColour (juce::TextButton::textColourOffId).getARGB(), 0xff8fa29au);
    EXPECT_TRUE (list.getOptionButton (0)->getTriggeredOnMouseDown());

    // triggerClick only posts a message, so the selection changes during the pump that follows.
    list.getOptionButton (0)->triggerClick();
    pumpFor (50);
    // Option 0 was added after 2 yet comes first: toggling keeps the selection in ascending order.
    EXPECT_EQ (picker.selected, (std::vector<int> { 0, 2 }));
    EXPECT_EQ (list.getOptionButton (0)->findColour (juce::TextButton::textColourOffId).getARGB(), 0xff04120cu);
    list.toggleOption (2);
    EXPECT_EQ (picker.selected, (std::vector<int> { 0 }));
    EXPECT_EQ (changes, 2);

    changes = 0;
    // All adds three options here but counts as one change, as does Clear, hence the total of 2
    // below.
    list.getAllButton().triggerClick();
    pumpFor (50);
    EXPECT_EQ (picker.selected, (std::vector<int> { 0, 1, 2, 3 }));
    list.getClearButton().triggerClick();
    pumpFor (50);
    EXPECT_TRUE (picker.selected.empty());
    EXPECT_EQ (changes, 2);
    EXPECT_EQ (picker.getSummaryText(), "None");
}

TEST (MultiPicker, OpensOnlyWhenEnabledWithOptions)
{
    ShownPicker shown;
    auto& picker = shown.picker;

    picker.enabled = true;
    EXPECT_FALSE (picker.openChecklist());        // no options
    picker.options = makeOptions (3);
    picker.enabled = false;
    EXPECT_FALSE (picker.openChecklist());
    // Gives a box that was wrongly launched time to appear, so that finding none means something.
    pumpFor (50);
    EXPECT_EQ (findOpenChecklist(), nullptr);

    picker.enabled = true;
    EXPECT_TRUE (picker.openChecklist());
    pumpFor (50);
    auto* list = findOpenChecklist();
    ASSERT_NE (list, nullptr);
    EXPECT_EQ (list->getHeight(), 150);
    EXPECT_EQ (list->getPicker(), &picker);
    // dismiss posts a message too; the box is still there until the loop has run.
    list->findParentComponentOfClass<juce::CallOutBox>()->dismiss();
    pumpFor (50);
    EXPECT_EQ (findOpenChecklist(), nullptr);
}

TEST (MultiPicker, ChecklistOutlivingItsPickerClosesSafely)
{
    auto shown = std::make_unique<ShownPicker>();
    shown->picker.options = makeOptions (3);
    ASSERT_TRUE (shown->picker.openChecklist());
    pumpFor (50);
    auto* list = findOpenChecklist();
    ASSERT_NE (list, nullptr);
    // The raw list pointer cannot tell that its component was deleted, whereas a SafePointer turns
    // null.
    juce::Component::SafePointer<juce::Component> safeList (list);

    shown.reset();                 // the form was rebuilt under the open call-out
    list->toggleOption (1);        // must not touch the gone picker
    // The list still has to exist for this second call, so closing may not happen inside
    // toggleOption but later, in the message loop.
    list->selectAll();
    pumpFor (400);
    EXPECT_EQ (safeList.getComponent(), nullptr);
}

TEST (MultiPicker, ChangeThatDeletesThePickerIsSafe)
{
    auto shown = std::make_unique<ShownPicker>();
    shown->picker.options = makeOptions (3);
    // The callback destroys the picker that owns it, in the middle of toggleOption. Nothing may
    // use the picker after the notification.
    shown->picker.onChange = [&] { shown.reset(); };
    ASSERT_TRUE (shown->picker.openChecklist());
    pumpFor (50);
    auto* list = findOpenChecklist();
    ASSERT_NE (list, nullptr);
    juce::Component::SafePointer<juce::Component> safeList (list);
    list->toggleOption (0);
    EXPECT_EQ (shown, nullptr);
    pumpFor (400);
    EXPECT_EQ (safeList.getComponent(), nullptr);
}

TEST (PromptEditor, GradientEnd)
{
    // The three results fit the second argument plus 6, held at least 4 above the first and at
    // most at the third: 100 gives 106, 10 gives 24 and 400 gives 300.
    EXPECT_FLOAT_EQ (dvk::PromptEditor::getGradientEnd (20.0f, 10.0f, 300.0f), 24.0f);   // one short line
    EXPECT_FLOAT_EQ (dvk::PromptEditor::getGradientEnd (20.0f, 100.0f, 300.0f), 106.0f);
    EXPECT_FLOAT_EQ (dvk::PromptEditor::getGradientEnd (20.0f, 400.0f, 300.0f), 300.0f);
}

TEST (PromptEditor, TextIsPaintedInTheGradientNotWhite)
{
    dvk::PromptEditor editor;
    editor.setSize (400, 200);
    EXPECT_TRUE (editor.isMultiLine());
    EXPECT_TRUE (editor.getReturnKeyStartsNewLine());
    EXPECT_EQ (editor.findColour (juce::CaretComponent::caretColourId).getARGB(), 0xff34e49fu);

    editor.setText ("WWWWWWWW", false);
    auto image = editor.createComponentSnapshot (editor.getLocalBounds(), true, 1.0f);

    int textPixels = 0, whitePixels = 0;
    for (int y = 0; y < 60; ++y)
        for (int x = 0; x < 300; ++x)
        {
            const auto c = image.getPixelAt (x, y);
            // Green above 150 picks out lit text for both gradient and white glyphs; only white
            // also has red and blue near the maximum. The limit of a tenth leaves room for a few
            // stray pixels.
            if (c.getGreen() > 150)
            {
                ++textPixels;
                if (c.getRed() > 245 && c.getBlue() > 245)
                    ++whitePixels;
            }
        }

    EXPECT_GT (textPixels, 50);
    EXPECT_LT (whitePixels, textPixels / 10);

    // A tiny editor draws no overlay, so its text stays white.
    dvk::PromptEditor tiny;
    tiny.setSize (7, 7);
    tiny.setText ("W", false);
    EXPECT_NO_FATAL_FAILURE (tiny.createComponentSnapshot (tiny.getLocalBounds(), true, 1.0f));
}
