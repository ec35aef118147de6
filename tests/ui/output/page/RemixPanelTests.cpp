/*
 * Checks the remix panel of the Output page: when its controls are shown and enabled, where they
 * sit, and what a submission does. An instruction can come from a chip, the Return key or the
 * button. It is refused when there is no song, when a job is running or when the text is blank;
 * otherwise the take is reset and the backend worker starts on its own thread. The widgets catch
 * up with the processor in refresh(), and tests that start the worker wait for it to end.
 */
#include <gtest/gtest.h>

#include "support/GlyphRecorder.h"
#include "ui/output/page/PageRig.h"
#include "backend/BackendClient.h"
#include "ui/shell/theme/ThemeDrawing.h"

namespace
{
    using dvk::test::output::PageRig;

    struct RemixRig : PageRig
    {
        explicit RemixRig (int w = 1200, int h = 800) : PageRig (w, h)
        {
            installConstantMix (0.1f);
        }

        // This body runs before the base class is torn down, so the backend is cancelled while the
        // page and the processor still exist, even when a failed ASSERT leaves a test early.
        ~RemixRig()
        {
            p().backend->cancel();
        }

        // Remixing needs a song id. The refresh is what lets the button and the chips pick up the
        // change and become enabled.
        void allowRemix()
        {
            p().backend->setSongId ("song-1");
            page->refresh();
        }
    };

    // This and controlsHidden() each need all eleven controls to agree, so a half-shown panel
    // fails both. Neither can be replaced by negating the other.
    bool controlsShown (dvk::OutputPage& page)
    {
        bool all = page.remixEditor.isVisible() && page.remixButton.isVisible();
        for (auto* chip : page.remixChips)
            all = all && chip->isVisible();
        return all;
    }

    bool controlsHidden (dvk::OutputPage& page)
    {
        bool none = ! page.remixEditor.isVisible() && ! page.remixButton.isVisible();
        for (auto* chip : page.remixChips)
            none = none && ! chip->isVisible();
        return none;
    }
}

TEST (RemixPanel, ChipsCarryTheirInstructions)
{
    RemixRig r;
    const std::pair<const char*, const char*> expected[] = {
        { "Darker melody", "Make the melody darker" }, { "Stronger bass", "Add a stronger bassline" },
        { "More bounce", "More West Coast bounce" }, { "Simpler piano", "Simpler piano chords" },
        { "Jazz harmony", "Add jazz harmony" }, { "Live instruments", "More live instruments" },
        { "Bigger hook", "Bigger hook" }, { "Simpler drums", "Less busy drums" },
        { "Cinematic", "Make it sound more cinematic" },
    };

    ASSERT_EQ (r.page->remixChips.size(), 9);
    for (int i = 0; i < 9; ++i)
    {
        EXPECT_EQ (r.page->remixChips[i]->getButtonText(), expected[i].first);
        EXPECT_EQ (r.page->remixChips[i]->getTooltip(), expected[i].second);
    }

    EXPECT_EQ (r.page->remixEditor.getHint(), "Describe a change... e.g. warmer keys, harder drums");
    EXPECT_TRUE (r.page->remixEditor.isMultiLine());
    EXPECT_FALSE (r.page->remixEditor.getReturnKeyStartsNewLine());
    EXPECT_TRUE (r.page->remixButton.getTooltip().isNotEmpty());
}

TEST (RemixPanel, LaysOutTheEditorButtonAndChips)
{
    RemixRig r;      // remix area (920, 472, 256, 312): inner (936, 485, 224, 286)
    auto& page = *r.page;

    EXPECT_EQ (page.remixEditor.getBounds(), juce::Rectangle<int> (936, 509, 224, 46));
    EXPECT_EQ (page.remixButton.getBounds(), juce::Rectangle<int> (936, 563, 224, 28));
    // The inner area keeps 24 px free at the top; then come the editor (509 to 555), 8 px, the
    // button (563 to 591), 10 px and the chips. Two 109 px columns with a 6 px gap fill the 224
    // px, giving a step of 115; rows of 24 px with 5 px gaps give 29. The ninth chip stands alone
    // in the left column of row 4.
    for (int i = 0; i < 9; ++i)
    {
        const int row = i / 2, column = i % 2;
        EXPECT_EQ (page.remixChips[i]->getBounds(),
                   juce::Rectangle<int> (936 + column * 115, 601 + row * 29, 109, 24)) << i;
    }

    // The page margins take 48 of the 86 px and the panel insets 32 more. The gap between the
    // columns uses up the remaining 6, so each chip gets (6 - 6) / 2 = 0.
    RemixRig narrow (86, 800);     // a 38 px panel: inner width 6
    for (auto* chip : narrow.page->remixChips)
        EXPECT_EQ (chip->getWidth(), 0);
}

TEST (RemixPanel, ShownWithATakeAndNoSeparation)
{
    RemixRig r;
    EXPECT_TRUE (controlsShown (*r.page));
    EXPECT_TRUE (r.page->remixPanelShown);

    r.p().separating.store (true);
    r.page->refresh();
    EXPECT_TRUE (controlsHidden (*r.page));

    r.p().separating.store (false);
    r.page->refresh();                 // the separation card now shows its end
    EXPECT_TRUE (r.page->separationCardVisible);
    EXPECT_TRUE (controlsHidden (*r.page));

    r.p().hasTake.store (false);
    // The card flag is cleared by hand, so the missing take is what has to keep the controls
    // hidden.
    r.page->separationCardVisible = false;
    r.page->refresh();
    EXPECT_TRUE (controlsHidden (*r.page));
    EXPECT_FALSE (r.page->remixPanelShown);
}

TEST (RemixPanel, EnabledOnlyWithASongAndNoJobRunning)
{
    RemixRig r;
    EXPECT_FALSE (r.page->remixButton.isEnabled());
    EXPECT_FALSE (r.page->remixChips[0]->isEnabled());
    EXPECT_TRUE (r.page->remixEditor.isEnabled());

    r.allowRemix();
    EXPECT_TRUE (r.page->remixButton.isEnabled());
    EXPECT_TRUE (r.page->remixChips[8]->isEnabled());

    // Stage 0 is idle and these three stand for a running job. The panel stays in place while its
    // button is disabled.
    for (int stage : { 1, 2, 3 })
    {
        r.p().generationStage.store (stage);
        r.page->refresh();
        EXPECT_FALSE (r.page->remixButton.isEnabled()) << stage;
        EXPECT_TRUE (controlsShown (*r.page)) << stage;
    }
}

TEST (RemixPanel, WithoutASongTheStatusAsksForOne)
{
    RemixRig r;
    // submitRemix is called directly because the chips are disabled without a song. The
    // instruction still lands in the editor, but the take, the stage and the worker are left
    // alone.
    r.page->submitRemix (dvk::OutputPage::getRemixChipInstruction (6));

    EXPECT_EQ (r.page->remixEditor.getText(), "Bigger hook");
    EXPECT_EQ (r.p().getStatusText(), "Generate a track first, then remix it.");
    EXPECT_EQ (r.p().generationStage.load(), 0);
    EXPECT_TRUE (r.p().hasTake.load());
    EXPECT_FALSE (r.p().backend->isThreadRunning());
}

TEST (RemixPanel, ReturnSubmitsWithoutALineBreak)
{
    RemixRig r;
    auto& editor = r.page->remixEditor;
    editor.setText ("warmer keys", false);
    editor.moveCaretToEnd();

    editor.keyPressed (juce::KeyPress (juce::KeyPress::returnKey));
    // A TextEditor handles Return through a posted message, so the result is awaited and not read
    // straight after keyPressed.
    dvk::test::pumpUntil ([&] { return r.p().getStatusText() == "Generate a track first, then remix it."; }, 1000);
    EXPECT_EQ (editor.getText(), "warmer keys");
    EXPECT_EQ (r.p().getStatusText(), "Generate a track first, then remix it.");

    // While a job runs Return starts nothing and the editor keeps its text.
    r.allowRemix();
    // This text and the stage below must both survive the key press.
    r.p().setStatusText ("Composing...");
    r.p().generationStage.store (2);
    editor.keyPressed (juce::KeyPress (juce::KeyPress::returnKey));
    dvk::test::pumpFor (50);
    EXPECT_EQ (editor.getText(), "warmer keys");
    EXPECT_EQ (r.p().getStatusText(), "Composing...");
    EXPECT_EQ (r.p().generationStage.load(), 2);
    EXPECT_FALSE (r.p().backend->isThreadRunning());
}

TEST (RemixPanel, AChipSubmitsItsInstruction)
{
    RemixRig r;
    r.allowRemix();
    dvk::test::clickAndWait (*r.page->remixChips[7], [&] { return r.p().isRemix.load(); });

    EXPECT_EQ (r.page->remixEditor.getText(), "Less busy drums");
    EXPECT_EQ (r.p().getRemixInstruction(), "Less busy drums");
    EXPECT_EQ (r.p().backend->remixPrompt, "Less busy drums");
    // The worker keeps running after the click, so the test waits for it before the rig is
    // destroyed.
    ASSERT_TRUE (dvk::test::pumpUntil ([&] { return ! r.p().backend->isThreadRunning(); }, 10000));
}

TEST (RemixPanel, ABlankInstructionSendsNothingAndFocusesTheEditor)
{
    RemixRig r;
    r.allowRemix();
    // A component can hold the keyboard focus only inside a window, so the page itself is put on
    // the desktop for this test.
    r.page->addToDesktop (0);
    r.page->setVisible (true);
    r.page->toFront (true);
    dvk::test::pumpFor (50);

    r.page->remixEditor.setText ("   ", false);
    r.page->remixButton.triggerClick();

    // Other test windows on the shared display can take the X focus for a moment; a blank
    // instruction sends nothing, so pressing again until this window has it is harmless.
    for (int attempt = 0; attempt < 10 && ! r.page->remixEditor.hasKeyboardFocus (false); ++attempt)
    {
        if (! dvk::test::pumpUntil ([&] { return r.page->remixEditor.hasKeyboardFocus (false); }, 500))
        {
            r.page->toFront (true);
            r.page->remixButton.triggerClick();
        }
    }

    EXPECT_TRUE (r.page->remixEditor.hasKeyboardFocus (false));
    EXPECT_EQ (r.p().generationStage.load(), 0);
    EXPECT_TRUE (r.p().hasTake.load());
    EXPECT_FALSE (r.p().backend->isThreadRunning());
    r.page->removeFromDesktop();
}

TEST (RemixPanel, SubmittingResetsTheTakeAndStartsARemixJob)
{
    RemixRig r;
    r.allowRemix();
    // The state set here must be either carried over or cleared by the submission: the lyrics go
    // to the backend, while playback, solo and meters are reset.
    r.p().spec.lyrics = "la la la";
    r.p().setTakePlaying (true);
    r.p().soloStem.store (3);
    for (auto& stem : r.p().stems)
        stem.meter.store (0.7f);

    r.page->submitRemix ("  Make it darker  ");

    // The editor keeps the text as typed; the outer spaces are removed from the stored
    // instruction.
    EXPECT_EQ (r.page->remixEditor.getText(), "  Make it darker  ");
    EXPECT_EQ (r.p().getRemixInstruction(), "Make it darker");
    EXPECT_TRUE (r.p().isRemix.load());
    EXPECT_FALSE (r.p().hasTake.load());
    EXPECT_FALSE (r.p().stemsReady.load());
    EXPECT_FALSE (r.p().takePlaying.load());
    EXPECT_EQ (r.p().soloStem.load(), -1);
    EXPECT_EQ (r.p().regeneratingStem.load(), -1);
    for (auto& stem : r.p().stems)
        EXPECT_EQ (stem.meter.load(), 0.0f);

    // The worker was started in remix mode with the trimmed instruction; signed out, it
    // ends the job with its own message.
    EXPECT_EQ (r.p().backend->mode, 2);
    EXPECT_EQ (r.p().backend->remixPrompt, "Make it darker");
    EXPECT_EQ (r.p().backend->lyrics, "la la la");
    EXPECT_EQ (r.p().backend->stemIndex, -1);
    // The worker already runs on another thread and may have moved the stage past 1, so no exact
    // value is expected.
    EXPECT_GE (r.p().generationStage.load(), 1);

    ASSERT_TRUE (dvk::test::pumpUntil ([&] { return ! r.p().backend->isThreadRunning(); }, 10000));

    // The page hides the take and the panel on its next refresh.
    r.page->refresh();
    EXPECT_TRUE (controlsHidden (*r.page));
    EXPECT_FALSE (r.page->playButton.isVisible());
}

TEST (RemixPanel, FrameIsPaintedOnlyWhenTallEnough)
{
    // The reference backdrop is painted at the page's own size. paintPage() leaves out child
    // components, so a control lying over the centre pixel cannot be mistaken for the frame.
    const auto backdropAt = [] (int w, int h, juce::Point<int> at)
    {
        return dvk::test::output::paintImage (w, h, [w, h] (juce::Graphics& g) { dvk::theme::drawBackdrop (g, { 0, 0, w, h }); })
            .getPixelAt (at.x, at.y);
    };

    RemixRig tall;
    auto at = tall.page->remixArea.getCentre();
    EXPECT_NE (tall.paintPage().getPixelAt (at.x, at.y), backdropAt (1200, 800, at));

    // With the analysis card squeezed to no height the panel runs from y = 136 to 211 - 16 = 195,
    // which gives the 59 px.
    RemixRig shortPanel (1200, 211);      // 59 px: no frame, but the controls are shown
    ASSERT_EQ (shortPanel.page->remixArea.getHeight(), 59);
    at = shortPanel.page->remixArea.getCentre();
    EXPECT_EQ (shortPanel.paintPage().getPixelAt (at.x, at.y), backdropAt (1200, 211, at));
    EXPECT_TRUE (controlsShown (*shortPanel.page));
}

TEST (RemixPanel, EveryChipShowsWholeAtTheWindowsSizes)
{
    // The page of a 1280 x 800 window, and of the smallest window (1240 x 700).
    struct Case { int w, h; int chipHeight; };
    const Case cases[] = { { 1280, 728, 24 }, { 1240, 628, 20 } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.w) + " x " + juce::String (c.h));
        RemixRig r (c.w, c.h);
        auto& page = *r.page;

        const auto inside = page.remixArea.reduced (16, 13);
        EXPECT_EQ (page.remixEditor.getHeight(), 46);
        EXPECT_TRUE (inside.contains (page.remixEditor.getBounds()));
        EXPECT_TRUE (inside.contains (page.remixButton.getBounds()));

        ASSERT_EQ (page.remixChips.size(), 9);
        for (auto* chip : page.remixChips)
        {
            EXPECT_EQ (chip->getHeight(), c.chipHeight) << chip->getButtonText();
            EXPECT_TRUE (inside.contains (chip->getBounds())) << chip->getButtonText();
        }
        EXPECT_EQ (page.remixChips[8]->getButtonText(), "Cinematic");

        // The hint wraps inside the editor instead of ending in "ke...".
        juce::String drawn;
        dvk::test::recordGlyphs (page.remixEditor, &drawn);
        EXPECT_TRUE (dvk::test::drewWhole (drawn, page.remixEditor.getHint()));

        // The analysis card keeps rows of at least 22 px above the panel.
        EXPECT_LE (page.analysisArea.getBottom() + 14, page.remixArea.getY());
        // 56 px of the card are not rows, so ten rows of 22 px need a card of at least 276 px.
        // This is asked of the taller page alone.
        if (c.chipHeight == 24)
        {
            EXPECT_GE ((page.analysisArea.getHeight() - 56) / 10, 22);
        }
    }
}
