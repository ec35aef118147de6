// The plug-in window: its layout at the sizes a host may give it, the page it opens on, and
// what its 33 ms poll of the processor carries into it (sign-in panel, overlay, the switch to
// the Output page, the failure message, toasts, the Undo button).
#include <gtest/gtest.h>

#include "processor/DravikAudioProcessor.h"
#include "support/GlyphRecorder.h"
#include "support/TempHome.h"
#include "ui/shell/DravikAudioProcessorEditor.h"

using dvk::test::TempHome;

namespace
{
    // The order of the members matters: the temporary home is in place before the processor is
    // built, and the editor, which refers to the processor, is destroyed first.
    struct Window
    {
        TempHome home;
        DravikAudioProcessor processor;
        std::unique_ptr<DravikAudioProcessorEditor> editor;

        Window() : editor (std::make_unique<DravikAudioProcessorEditor> (processor)) {}

        // Calls the timer's callback directly, so a test runs an exact number of polls without
        // waiting or running the message loop.
        void tick (int n = 1)
        {
            for (int i = 0; i < n; ++i)
                editor->timerCallback();
        }
    };

    // The order gives the page numbers used throughout these tests: 0 Build, 1 Output, 2 Samples,
    // 3 Instruments, 4 Chord DNA.
    std::vector<juce::Component*> pagesOf (DravikAudioProcessorEditor& e)
    {
        return { &e.buildPage, &e.outputPage, &e.samplesPage, &e.instrumentsPage, &e.chordDnaPage };
    }

    // Returns the index of the one visible page, -1 when none is visible and 99 when several are,
    // so comparing it with a page number also proves that the other pages are hidden.
    int visiblePage (DravikAudioProcessorEditor& e)
    {
        int shown = -1;
        auto pages = pagesOf (e);
        for (int i = 0; i < 5; ++i)
            if (pages[(size_t) i]->isVisible())
                shown = shown < 0 ? i : 99;
        return shown;
    }
}

TEST (EditorWindow, DefaultSizeLaysOutTheHeaderAsDrawn)
{
    Window w;
    auto& e = *w.editor;
    EXPECT_EQ (e.getWidth(), 1280);
    EXPECT_EQ (e.getHeight(), 800);

    // The buttons are laid out from the right: the account button ends at 1256, 24 short of the
    // edge, then come gaps of 16, 8 and 8.
    EXPECT_EQ (e.accountButton.getBounds(), juce::Rectangle<int> (1140, 21, 116, 30));
    EXPECT_EQ (e.undoButton.getBounds(), juce::Rectangle<int> (1092, 21, 32, 30));
    EXPECT_EQ (e.fileButton.getBounds(), juce::Rectangle<int> (1026, 21, 58, 30));
    EXPECT_EQ (e.aboutButton.getBounds(), juce::Rectangle<int> (956, 21, 62, 30));

    const juce::TextButton* tabs[] = { &e.buildTab, &e.outputTab, &e.samplesTab, &e.instrumentsTab, &e.chordTab };
    // The tabs touch: each starts 104 after the one before, and the last ends at 824.
    const int xs[] = { 304, 408, 512, 616, 720 };
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ (tabs[i]->getBounds(), juce::Rectangle<int> (xs[i], 23, 104, 26)) << i;

    // The pages and the overlay start below the 72 pixel header and fill the remaining 728 of 800,
    // while the sign-in panel covers the header too.
    for (auto* page : pagesOf (e))
        EXPECT_EQ (page->getBounds(), juce::Rectangle<int> (0, 72, 1280, 728));
    EXPECT_EQ (e.generationOverlay.getBounds(), juce::Rectangle<int> (0, 72, 1280, 728));
    EXPECT_EQ (e.authPanel.getBounds(), juce::Rectangle<int> (0, 0, 1280, 800));
    // Centred, as (1280 - 640) / 2 = 320, with its lower edge at 786, 14 above the bottom of the
    // window.
    EXPECT_EQ (e.updateBanner.getBounds(), juce::Rectangle<int> (320, 742, 640, 44));
}

TEST (EditorWindow, TabStripKeepsItsPlaceAtEverySizeWithinTheLimits)
{
    Window w;
    auto& e = *w.editor;
    // The first and last sizes are the limits checked below, so the tabs are tested at both ends
    // and in between.
    for (auto size : { juce::Point<int> (1240, 700), juce::Point<int> (1900, 1000), juce::Point<int> (2600, 1600) })
    {
        e.setSize (size.x, size.y);
        EXPECT_EQ (e.buildTab.getX(), 304) << size.x;
        EXPECT_EQ (e.instrumentsTab.getWidth(), 104) << size.x;
        // Five tabs of 104 take 520, and a margin of 4 on each side makes the strip 528 wide from
        // x 300, so the last tab ends at 824.
        EXPECT_EQ (e.chordTab.getRight(), 300 + 528 - 4) << size.x;
    }

    auto* constrainer = e.getConstrainer();
    ASSERT_NE (constrainer, nullptr);
    EXPECT_EQ (constrainer->getMinimumWidth(), 1240);
    EXPECT_EQ (constrainer->getMinimumHeight(), 700);
    EXPECT_EQ (constrainer->getMaximumWidth(), 2600);
    EXPECT_EQ (constrainer->getMaximumHeight(), 1600);
}

TEST (EditorWindow, OpensOnTheOutputPageOnlyWhenItWasLastShownWithATake)
{
    struct Case { int mirror; bool take; int page; };
    // Only page 1 together with a take is restored. The same page without a take, and the other
    // remembered pages even with one, open on page 0.
    for (auto c : { Case { 1, true, 1 }, Case { 1, false, 0 }, Case { 2, true, 0 }, Case { 4, true, 0 }, Case { 0, true, 0 } })
    {
        TempHome home;
        DravikAudioProcessor processor;
        // Both values are set before the editor is built and no tick follows, so the page comes
        // from the constructor alone. A fresh home for each case keeps one case from affecting the
        // next.
        processor.lastPage = c.mirror;
        processor.hasTake.store (c.take);
        DravikAudioProcessorEditor editor (processor);
        EXPECT_EQ (editor.getCurrentPage(), c.page) << c.mirror << " " << c.take;
        EXPECT_EQ (visiblePage (editor), c.page);
        EXPECT_EQ ((bool) editor.outputTab.getProperties()["tabActive"], c.page == 1);
    }
}

TEST (EditorWindow, TabsSwitchPagesAndTheMirrorFollows)
{
    Window w;
    auto& e = *w.editor;
    juce::TextButton* tabs[] = { &e.buildTab, &e.outputTab, &e.samplesTab, &e.instrumentsTab, &e.chordTab };
    for (int page : { 3, 4, 2, 1, 0 })
    {
        // Runs the handler at once; triggerClick would post a message and need the message loop.
        tabs[page]->onClick();
        EXPECT_EQ (e.getCurrentPage(), page);
        EXPECT_EQ (w.processor.lastPage, page);
        EXPECT_EQ (visiblePage (e), page);
        for (int i = 0; i < 5; ++i)
            EXPECT_EQ ((bool) tabs[i]->getProperties()["tabActive"], i == page);
    }
}

TEST (EditorTimer, SignInPanelCoversTheWindowUntilSignedIn)
{
    Window w;
    auto& e = *w.editor;
    auto& p = w.processor;
    EXPECT_FALSE (e.authPanel.isVisible());   // until the first tick

    struct Case { int state; bool panel; bool enabled; const char* text; };
    // The states run in sequence on one window, so the last case also proves that the panel comes
    // back after state 3 hid it. The null text is never compared, as the text is checked only
    // while the panel shows.
    for (auto c : { Case { 1, true, true, "Sign In" }, Case { 2, true, false, "Working..." },
                    Case { 3, false, true, nullptr }, Case { 0, true, true, "Sign In" } })
    {
        p.authState.store (c.state);
        w.tick();
        EXPECT_EQ (e.authPanel.isVisible(), c.panel) << c.state;
        if (c.panel)
        {
            EXPECT_EQ (e.authPanel.submitButton.isEnabled(), c.enabled);
            EXPECT_EQ (e.authPanel.submitButton.getButtonText(), c.text);
        }
    }

    p.authState.store (1);
    // Create mode changes the button's text in state 1, where the first case above had "Sign In".
    e.authPanel.createMode = true;
    w.tick();
    EXPECT_EQ (e.authPanel.submitButton.getButtonText(), "Create Account");
}

TEST (EditorTimer, PanelsOwnMessageStaysUntilTheProcessorHasANewError)
{
    Window w;
    auto& e = *w.editor;
    w.processor.authState.store (1);
    w.tick();

    // Set on the panel itself, not through the processor; the five polls that follow must not
    // overwrite it with the processor's unchanged error.
    e.authPanel.errorMessage = "Enter your email and password.";
    w.tick (5);
    EXPECT_EQ (e.authPanel.errorMessage, "Enter your email and password.");
}

TEST (EditorTimer, OverlayFollowsTheStageAndAFinishedJobShowsTheOutputPage)
{
    Window w;
    auto& e = *w.editor;
    auto& p = w.processor;
    // State 3 is signed in, so the sign-in panel stays out of the way.
    p.authState.store (3);

    p.generationStage.store (2);
    w.tick();
    EXPECT_TRUE (e.generationOverlay.isVisible());
    EXPECT_TRUE (e.generationOverlay.isTimerRunning());
    EXPECT_EQ (e.generationOverlay.statusText, p.getStatusText());

    // The take is in place before the tick that sees stage 4 and turns to the Output page.
    p.hasTake.store (true);
    p.generationStage.store (4);
    w.tick();
    EXPECT_FALSE (e.generationOverlay.isVisible());
    EXPECT_EQ (e.getCurrentPage(), 1);
    EXPECT_EQ (visiblePage (e), 1);

    // Staying at 4 does not pull the user back to the Output page.
    e.buildTab.onClick();
    w.tick (3);
    EXPECT_EQ (e.getCurrentPage(), 0);

    // A failed job leaves its text in the header; a cancelled one changes nothing.
    {
        // The text is written under its lock and before the stage changes, so the tick that
        // notices stage 5 finds the message ready.
        const juce::ScopedLock sl (p.statusLock);
        p.statusText = "Generation failed.";
    }
    p.generationStage.store (5);
    w.tick();
    EXPECT_EQ (e.getErrorText(), "Generation failed.");
    // Going back to stage 0 must not wipe the earlier failure text.
    p.generationStage.store (0);
    w.tick();
    EXPECT_EQ (e.getErrorText(), "Generation failed.");
}

TEST (EditorTimer, AnEditorOpenedAtStageFourOrFiveCatchesUpOnItsFirstTick)
{
    TempHome home;
    DravikAudioProcessor p;
    p.generationStage.store (4);
    p.hasTake.store (true);
    {
        // The stage was reached before this editor existed. It still opens on page 0, and the
        // first poll, not the constructor, makes the switch. The block destroys this editor before
        // the second one is built on the same processor.
        DravikAudioProcessorEditor e (p);
        EXPECT_EQ (e.getCurrentPage(), 0);
        e.timerCallback();
        EXPECT_EQ (e.getCurrentPage(), 1);
    }
    {
        const juce::ScopedLock sl (p.statusLock);
        p.statusText = "Couldn't download the instrumental.";
    }
    p.generationStage.store (5);
    // A new editor again, so stage 5 is also something it did not see happen.
    DravikAudioProcessorEditor e (p);
    e.timerCallback();
    EXPECT_EQ (e.getErrorText(), "Couldn't download the instrumental.");
}

TEST (EditorTimer, NoticesBecomeToastsThatEndAfterTheirTicks)
{
    Window w;
    auto& e = *w.editor;
    w.processor.noticeText = "first";
    w.tick();
    EXPECT_EQ (e.getNoticeText(), "first");
    // The poll takes the notice out of the processor, so the same text is not shown again on the
    // next tick.
    EXPECT_TRUE (w.processor.noticeText.isEmpty());

    // The second notice arrives while the first is still up, and must get its full time rather
    // than what the first had left.
    w.tick (100);
    w.processor.noticeText = "second";
    w.tick();
    EXPECT_EQ (e.getNoticeText(), "second");
    // Counted from the tick that showed it, the toast is still there after 239 more and gone at
    // the 240th, about 7.9 seconds at 33 ms a tick.
    w.tick (239);
    EXPECT_EQ (e.getNoticeText(), "second");
    w.tick();
    EXPECT_TRUE (e.getNoticeText().isEmpty());
}

TEST (EditorTimer, DegradedStemsRaiseTheStemsUnavailableToast)
{
    Window w;
    auto& e = *w.editor;
    auto& p = w.processor;
    p.separating.store (true);
    // This tick lets the editor see separation running, so the next one can see it end with the
    // degraded flag set.
    w.tick();
    p.degraded.store (true);
    p.separating.store (false);
    w.tick();
    EXPECT_TRUE (e.getNoticeText().startsWith ("Stems were unavailable this time - playing the full mix."));
}

TEST (EditorTimer, UndoIsEnabledOnceTheHistoryHoldsTwoSnapshots)
{
    Window w;
    auto& e = *w.editor;
    w.tick();
    EXPECT_FALSE (e.undoButton.isEnabled());

    // Changes the value relative to its default, so the spec differs whatever the default is.
    w.processor.spec.bpm = w.processor.spec.bpm + 7;
    // 45 ticks stand for about 1.5 seconds of polling, by which time the change must be in the
    // history as a second snapshot.
    w.tick (45);
    EXPECT_TRUE (e.undoButton.isEnabled());

    // Only the page is checked after the undo: it must be page 0.
    e.undoLastChange();
    EXPECT_EQ (e.getCurrentPage(), 0);
}

TEST (EditorCommands, SaveNamesGetTheProjectExtension)
{
    const auto folder = juce::File::getSpecialLocation (juce::File::tempDirectory);
    struct Case { const char* typed; const char* saved; };
    // A foreign ending is kept and the project's added after it, so the dot in "take.v2" loses
    // nothing. An ending that already matches, in either case, is left as typed.
    for (auto c : { Case { "song", "song.zolva" }, Case { "song.txt", "song.txt.zolva" }, Case { "take.v2", "take.v2.zolva" },
                    Case { "song.ZOLVA", "song.ZOLVA" }, Case { "song.zolva", "song.zolva" } })
        EXPECT_EQ (DravikAudioProcessorEditor::withProjectExtension (folder.getChildFile (c.typed)).getFileName(),
                   juce::String (c.saved));
}

TEST (EditorCommands, SignOutBringsBackThePanelAndDismissHidesTheBanner)
{
    Window w;
    auto& e = *w.editor;
    w.processor.authState.store (3);
    w.tick();
    EXPECT_FALSE (e.authPanel.isVisible());

    // Menu item 3 signs out; the panel is looked for after the next poll.
    e.accountMenuItemChosen (3);
    w.tick();
    EXPECT_TRUE (e.authPanel.isVisible());

    w.processor.updateAvailable.store (true);
    w.tick();
    EXPECT_TRUE (e.updateBanner.isVisible());
    EXPECT_TRUE (e.updateBanner.message.startsWith ("ZOLVA "));
    e.dismissUpdate();
    EXPECT_FALSE (e.updateBanner.isVisible());
    // The test does not clear updateAvailable itself, so this tick proves that the poll does not
    // bring a dismissed banner back.
    w.tick();
    EXPECT_FALSE (e.updateBanner.isVisible());
}

TEST (EditorCommands, AFailedSaveIsReportedAndThePasswordIsNotKept)
{
    Window w;
    auto& e = *w.editor;

    // A folder where the project file should go: the write fails and the toast says so.
    const auto blocked = w.home.getHome().getChildFile ("blocked.zolva");
    ASSERT_TRUE (blocked.createDirectory());
    e.saveProjectTo (blocked);
    // No tick is needed: the save puts up its message itself.
    EXPECT_EQ (e.getNoticeText(), "Couldn't save the project.");

    // The name is given without an extension, and the file must appear as "fine.zolva", so saving
    // adds the ending itself.
    e.saveProjectTo (w.home.getHome().getChildFile ("fine"));
    EXPECT_TRUE (w.home.getHome().getChildFile ("fine.zolva").existsAsFile());

    // The password goes once signed in, and at sign-out.
    e.authPanel.passwordEditor.setText ("a-long-pass-phrase-1");
    w.tick();
    EXPECT_FALSE (e.authPanel.passwordEditor.isEmpty());   // still signing in
    w.processor.authState.store (3);
    w.tick();
    EXPECT_TRUE (e.authPanel.passwordEditor.isEmpty());
    e.authPanel.passwordEditor.setText ("typed again");
    // Sign-out empties the field at once, without waiting for a tick.
    e.accountMenuItemChosen (3);
    EXPECT_TRUE (e.authPanel.passwordEditor.isEmpty());
}

TEST (EditorWindow, AFailureTextTakesThePlaceOfTheWordmark)
{
    Window w;
    auto& e = *w.editor;
    w.processor.authState.store (3);
    w.tick();
    e.authPanel.setVisible (false);

    // Calls the editor's own paint, so only text drawn by the window itself is recorded, not that
    // of its child components.
    auto drawn = dvk::test::recordText (e.getWidth(), e.getHeight(), [&] (juce::Graphics& g) { e.paint (g); });
    EXPECT_TRUE (dvk::test::drewWhole (drawn, "COMPOSE . SEPARATE . SHAPE"));

    // Stage and text are both set before the tick, so the poll sees them together.
    w.processor.generationStage.store (5);
    w.processor.setStatusText ("Generation failed.");
    w.tick();
    ASSERT_EQ (e.getErrorText(), "Generation failed.");
    drawn = dvk::test::recordText (e.getWidth(), e.getHeight(), [&] (juce::Graphics& g) { e.paint (g); });
    EXPECT_TRUE (dvk::test::drewWhole (drawn, "Generation failed."));
    // The tagline found in the first recording must be gone, not merely drawn beside the failure
    // text.
    EXPECT_FALSE (drawn.contains ("COMPOSE"));
}

TEST (EditorWindow, PaintsTheHeaderAndTheToast)
{
    Window w;
    auto& e = *w.editor;
    w.processor.authState.store (3);
    w.processor.noticeText = "Hello";
    w.tick();

    juce::Image image (juce::Image::ARGB, e.getWidth(), e.getHeight(), true);
    juce::Graphics g (image);
    // Draws the children as well, unlike the direct paint call used for recording text, so the
    // pixels are those of the whole window.
    e.paintEntireComponent (g, true);

    // The logo square and the header rule.
    EXPECT_EQ (image.getPixelAt (28, 36).getARGB(), 0xff12b981u);
    // Row 71 is the last one of the header; the pages begin at 72.
    EXPECT_EQ (image.getPixelAt (5, 71).getARGB(), 0xff232e35u);
    // The toast's accent pill, centred under the header.
    EXPECT_EQ (image.getPixelAt (606, 99).getARGB(), 0xff12b981u);
}
