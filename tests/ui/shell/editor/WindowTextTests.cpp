// Every page, overlay, menu, call-out and window of the editor, at the default and at the
// smallest size, with a take loaded and an instrument library installed: each character
// drawn is one that its typeface has (checked against the typeface, not by pixels), and no
// label or button text is cut.
#include <gtest/gtest.h>

#include "processor/DravikAudioProcessor.h"
#include "support/GlyphRecorder.h"
#include "support/AudioFiles.h"
#include "support/ImageChecks.h"
#include "support/Signals.h"
#include "support/TakeInstall.h"
#include "support/TempHome.h"
#include "ui/build/BuildPageContent.h"
#include "ui/output/strip/StemStrip.h"
#include "ui/shell/DravikAudioProcessorEditor.h"
#include "ui/shell/theme/SymbolText.h"
#include "ui/shell/theme/Theme.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <cmath>
#include <functional>
#include <set>

using dvk::test::GlyphRecorder;
using dvk::test::TempHome;

namespace
{
    // One rate for the instrument files, the processor and the take, so seconds turn into samples
    // the same way throughout: a 0.3 s file has 14400 samples, the 16 s take 768000.
    constexpr double rate = 48000.0;

    // ASSERT_TRUE needs a function that returns void, so a constructor can only use it through a
    // helper like this. A failed write is recorded and leaves just this helper; the caller carries
    // on.
    void writeSine (const juce::File& file, double frequency, double seconds, int channels)
    {
        ASSERT_TRUE (dvk::test::writeAudioFile (file, dvk::test::signals::sine (frequency, (int) (seconds * rate), rate, channels, 0.4f), rate));
    }

    /** What the checks found, worded for the failure message. */
    struct Findings
    {
        // Sets, so a finding worded the same twice is listed once. The scene's name is part of the
        // wording, so the same fault at the other size is an entry of its own.
        std::set<std::string> missingGlyphs, cutTexts;
        juce::String everythingDrawn;      // to see that each scene was reached at all

        // The first loop notes each character before anything is judged, so a scene counts as
        // reached even when its typeface lacks some of its characters. The second asks the
        // typeface of the very font each glyph was drawn with, which covers labels that use a font
        // of their own.
        void check (const std::vector<GlyphRecorder::Glyph>& glyphs, const juce::String& where)
        {
            for (const auto& g : glyphs)
                everythingDrawn += juce::String::charToString (g.character);

            for (const auto& g : glyphs)
                if (! dvk::test::typefaceHasCharacter (g.font, g.character))
                    missingGlyphs.insert ((where + ": U+" + juce::String::toHexString ((int) g.character).toUpperCase()
                                           + " (" + juce::String::charToString (g.character) + ") in \""
                                           + g.font.getTypefacePtr()->getName() + "\"").toStdString());
        }
    };

    // Walks up from c and stops before root, so root's own visibility plays no part. JUCE's
    // isShowing() would also want a window on the desktop, and then nothing in a component that
    // was never put on one, such as the last test's holder, would be checked.
    bool isShowingWithin (const juce::Component& c, const juce::Component& root)
    {
        for (auto* p = &c; p != nullptr && p != &root; p = p->getParentComponent())
            if (! p->isVisible() || p->getWidth() <= 0 || p->getHeight() <= 0)
                return false;
        return true;
    }

    /** The text a label or text button shows; empty for anything else. */
    juce::String shownText (juce::Component& c)
    {
        if (auto* button = dynamic_cast<juce::TextButton*> (&c))
            return button->getButtonText();
        // While a label is edited its text is in the editor on top of it, so the label itself has
        // nothing to show and is skipped.
        if (auto* label = dynamic_cast<juce::Label*> (&c))
            return label->isBeingEdited() ? juce::String() : label->getText();
        return {};
    }

    /** Every label and text button that shows under root draws all of its text. */
    void checkTexts (juce::Component& root, const juce::String& where, Findings& findings)
    {
        // A std::function because the lambda calls itself for each level below. Only children are
        // looked at: a label passed as root gets no cut-text check.
        std::function<void (juce::Component&)> visit = [&] (juce::Component& c)
        {
            for (auto* child : c.getChildren())
            {
                // Leaves out the hidden child together with all that lies under it, so the pages
                // that are not up at the moment cannot be reported as cut.
                if (! isShowingWithin (*child, root))
                    continue;

                auto text = shownText (*child);
                if (text.isNotEmpty())
                {
                    // The child is recorded by itself. In a recording of the whole window the same
                    // words drawn elsewhere could stand in for the ones missing here.
                    juce::String drawn;
                    dvk::test::recordGlyphs (*child, &drawn);

                    // Symbols that the theme draws as shapes leave no glyph in the recording, so
                    // they are taken out of what is expected: an arrow followed by " WAV" has to
                    // show only " WAV". The failure message still quotes the full text.
                    juce::String meant;
                    for (auto p = text.getCharPointer(); ! p.isEmpty(); ++p)
                        if (! dvk::theme::isDrawnSymbol (*p))
                            meant += juce::String::charToString (*p);

                    if (! dvk::test::drewWhole (drawn, meant))
                        findings.cutTexts.insert ((where + ": \"" + text + "\" shows as \"" + drawn + "\" in "
                                                   + juce::String (child->getWidth()) + " px").toStdString());
                }

                // Also done for a child that had a text of its own, since labels and buttons can
                // hold further components.
                visit (*child);
            }
        };
        visit (root);
    }

    // Two recordings serve two questions: one pass over the whole component for the glyphs, then
    // one for each text below it. Only the first feeds everythingDrawn.
    void checkComponent (juce::Component& c, const juce::String& where, Findings& findings)
    {
        findings.check (dvk::test::recordGlyphs (c), where);
        checkTexts (c, where, findings);
    }

    // A signed-in editor on a processor with a take and a pack, in a temporary home. The test
    // changes processor or page state, ticks so that the editor takes it over, and has the result
    // checked; findings pile up over all scenes and are judged at the end.
    class WindowUnderTest
    {
    public:
        // The library files come before the processor, so they are there whenever it looks for
        // them. The take has to be installed before startSampleChop(), which cuts it.
        WindowUnderTest()
        {
            // A tiny instrument library in the home's program folder.
            const auto instruments = home.getAppData().getChildFile ("Instruments");
            writeSine (instruments.getChildFile ("Keys").getChildFile ("Grand Piano.wav"), 440.0, 0.3, 1);
            writeSine (instruments.getChildFile ("Pads").getChildFile ("Warm Air.wav"), 220.0, 0.3, 1);

            processor = std::make_unique<DravikAudioProcessor>();
            processor->prepareToPlay (rate, 512);
            installTake();
            processor->authState.store (3);

            // Sample mode's cards: the take cut into its pack.
            processor->startSampleChop();
            // Runs the message loop for up to 20 s while the pack is made. A timeout does not stop
            // the constructor; it comes to light when the test expects packReady at its end.
            dvk::test::pumpUntil ([this] { return processor->packReady.load(); }, 20000);

            editor = std::make_unique<DravikAudioProcessorEditor> (*processor);
            editor->setVisible (true);
            tick (3);
        }

        // The order matters: floating windows may refer to the editor, and the editor holds a
        // reference to the processor. The pool's jobs are told to stop and given up to 10 s, so
        // that none is still working on the processor when it is destroyed.
        ~WindowUnderTest()
        {
            closeFloatingWindows();
            editor.reset();
            processor->pool.removeAllJobs (true, 10000);
            processor.reset();
        }

        /** Eight bars of six stems, a full mix, as the generation handlers install a take. */
        void installTake()
        {
            auto& p = *processor;
            // 768000 samples, which makes each of the eight bars two seconds long.
            const int length = (int) (rate * 16.0);
            dvk::test::TakeContent take;
            juce::AudioBuffer<float> mix (2, length);
            mix.clear();
            for (size_t s = 0; s < (size_t) DravikAudioProcessor::numStems; ++s)
            {
                // Stem s is a sine at 110 Hz times s + 1, so 110, 220 and so on up to 660 Hz. At a
                // level of 0.1 each, the six add up to 0.6 at most and the mix cannot clip. The
                // stem must be added to the mix before it is moved into the take.
                auto stem = dvk::test::signals::sine (110.0 * (double) (s + 1), length, rate, 2, 0.1f);
                mix.addFrom (0, 0, stem, 0, 0, length);
                mix.addFrom (1, 0, stem, 1, 0, length);
                take.stems[s] = std::move (stem);
                p.stems[s].hasContent.store (s != 5);      // vocals silent
            }
            take.mix = std::move (mix);
            take.length = length;
            take.position = length / 3;
            dvk::test::installTake (p, std::move (take));
            // Set after installTake(), so the flags announce a take that is already in place.
            // Stage 4 is the one the test returns to once its generation overlays are done.
            p.stemsReady.store (true);
            p.hasTake.store (true);
            p.generationStage.store (4);
        }

        // Calls the timer callback directly, so a state stored by the test reaches the editor at
        // once, with no waiting for the real timer.
        void tick (int n = 1)
        {
            for (int i = 0; i < n; ++i)
                editor->timerCallback();
        }

        // Delivers what is posted rather than done on the spot. JUCE's triggerClick() is such a
        // case: the button's handler runs only once the message loop does.
        void pump (int ms = 30) { juce::MessageManager::getInstance()->runDispatchLoopUntil (ms); }

        /** The windows on the desktop besides the editor: menus, call-outs, dialogs. */
        juce::Array<juce::Component*> floatingWindows() const
        {
            // Raw pointers, good only until the message loop runs again and deletes a closed
            // window. That is why callers ask for a new list after each wait.
            juce::Array<juce::Component*> found;
            auto& desktop = juce::Desktop::getInstance();
            for (int i = 0; i < desktop.getNumComponents(); ++i)
                if (auto* c = desktop.getComponent (i); c != nullptr && c != editor.get() && c->isVisible())
                    found.add (c);
            return found;
        }

        /** Opens something with the action, checks every window it put on the desktop, and
            closes them again. */
        void checkFloating (const juce::String& where, const std::function<void()>& open)
        {
            // Menus, call-outs and clicks may open their windows through the message loop, hence
            // the wait for a first one and a short pump for whatever follows it. EXPECT rather
            // than ASSERT lets the remaining scenes run when one opens nothing.
            open();
            dvk::test::pumpUntil ([this] { return ! floatingWindows().isEmpty(); }, 10000);
            pump();
            EXPECT_FALSE (floatingWindows().isEmpty()) << where << " opened nothing";
            for (auto* window : floatingWindows())
                checkComponent (*window, where, findings);
            closeFloatingWindows();
        }

        void closeFloatingWindows()
        {
            // Menus are dismissed first, then call-outs and modal windows one by one; a modal
            // result of 0 is JUCE's usual "cancelled". A window that is neither is left to its
            // owner. Closing is finished by the message loop, so the wait is what makes the
            // desktop empty for the next scene.
            juce::PopupMenu::dismissAllActiveMenus();
            for (auto* window : floatingWindows())
            {
                if (auto* box = dynamic_cast<juce::CallOutBox*> (window))
                    box->dismiss();
                else if (window->isCurrentlyModal (false))
                    window->exitModalState (0);
            }
            dvk::test::pumpUntil ([this] { return floatingWindows().isEmpty(); }, 10000);
        }

        // Ticks first, so the caller may store a new state and check it straight away.
        void checkWindow (const juce::String& where)
        {
            tick();
            checkComponent (*editor, where, findings);
        }

        // Members are destroyed in reverse order: the home comes first here so that its folder
        // outlasts the processor and the editor.
        TempHome home;
        std::unique_ptr<DravikAudioProcessor> processor;
        std::unique_ptr<DravikAudioProcessorEditor> editor;
        Findings findings;
    };

    juce::String sizeName (juce::Point<int> size)
    {
        return juce::String (size.x) + "x" + juce::String (size.y);
    }
}

// The whole tour runs once for each size on one window, so each section has to put back what it
// changed, or the next section and the second round start from the wrong state. Faults are
// collected rather than asserted on the way, and one run reports all of them.
TEST (WindowText, EveryTextOfEveryPageOverlayMenuAndCallOutShowsWholeInGlyphsItsFontHas)
{
    WindowUnderTest w;
    auto& e = *w.editor;

    for (auto size : { juce::Point<int> (1280, 800), juce::Point<int> (DravikAudioProcessorEditor::minWidth,
                                                                       DravikAudioProcessorEditor::minHeight) })
    {
        e.setSize (size.x, size.y);
        const auto at = [size] (const char* what) { return sizeName (size) + " " + what; };

        // The five pages; the Build form also whole, below its scrolled view, in both modes.
        for (int page = 0; page < 5; ++page)
        {
            e.showPage (page);
            w.tick (2);
            w.pump();
            w.checkWindow (at ("page ") + juce::String (page));
        }

        // The mode is written straight into the spec, so the form has to be rebuilt to follow it.
        // getContent() is asked again after each rebuild instead of keeping a pointer across one.
        for (int mode : { 0, 1 })
        {
            e.showPage (0);
            w.processor->spec.composeMode = mode;
            e.buildPage.rebuildContent();
            w.tick();
            ASSERT_NE (e.buildPage.getContent(), nullptr);
            // With the content itself as root, painting and the visibility walk start below the
            // scrolled view, so rows scrolled out of sight are checked too.
            checkComponent (*e.buildPage.getContent(), at (mode == 0 ? "Build form, guided" : "Build form, prompt"), w.findings);
        }
        w.processor->spec.composeMode = 0;
        e.buildPage.rebuildContent();

        // The Instruments page's three tabs, the Chord DNA lesson.
        e.showPage (3);
        for (int tab = 0; tab < 3; ++tab)
        {
            e.instrumentsPage.showTab (tab);
            w.checkWindow (at ("Instruments tab ") + juce::String (tab));
        }
        e.showPage (4);
        e.chordDnaPage.learnButton.triggerClick();
        w.pump();
        w.checkWindow (at ("Chord DNA lesson"));
        // The same button closes the lesson again; left open, it would be toggled shut in the
        // second round, just when it should be checked.
        e.chordDnaPage.learnButton.triggerClick();
        w.pump();

        // Menus and call-outs.
        e.showPage (0);
        w.tick();
        auto* content = e.buildPage.getContent();
        w.checkFloating (at ("File menu"), [&] { e.showFileMenu(); });
        w.checkFloating (at ("account menu"), [&] { e.showAccountMenu(); });
        w.checkFloating (at ("About"), [&] { e.aboutButton.triggerClick(); });
        w.checkFloating (at ("drum samples menu"), [&] { content->addSamplesButton.triggerClick(); });
        w.checkFloating (at ("drums call-out"), [&] { content->drumsInfoButton.triggerClick(); });

        e.showPage (1);
        w.tick (2);
        auto& strip = *e.outputPage.stemStrips[0];
        w.checkFloating (at ("FX call-out"), [&] { strip.getFxButton().triggerClick(); });
        w.checkFloating (at ("stem export menu"), [&] { strip.getExportButton().triggerClick(); });
        w.checkFloating (at ("instrument menu"), [&] { strip.getInstrumentButton().triggerClick(); });
        w.checkFloating (at ("piano roll"), [&] { strip.openPianoRollWindow(); });
        // A piano roll still open would be found by the next checkFloating() and pass for the EQ
        // window.
        strip.closePianoRollWindow();
        w.checkFloating (at ("EQ window"), [&] { strip.openEqWindow(); });
        strip.closeEqWindow();

        e.showPage (4);
        w.tick();
        w.checkFloating (at ("Chord DNA library menu"), [&] { e.chordDnaPage.libraryButton.triggerClick(); });
        w.checkFloating (at ("Make It Yours menu"), [&] { e.chordDnaPage.makeItYoursButton.triggerClick(); });

        // Overlays: a generation of each kind, the update banner, the sign-in panel.
        for (int kind = 0; kind < 3; ++kind)
        {
            // Kind 0 is a new song, 1 a remix, 2 a single stem. Stem 1 is the one expected further
            // down as "Regenerating Bass"; -1 stands for no stem.
            w.processor->isRemix.store (kind == 1);
            w.processor->regeneratingStem.store (kind == 2 ? 1 : -1);
            w.processor->generationStage.store (2);
            w.processor->setStatusText ("Composing your song...");
            // Every line of the job's table, each at its own phase.
            const int lines = kind == 0 ? dvk::GenerationOverlay::getNewSongLines().size()
                                        : (kind == 1 ? dvk::GenerationOverlay::getRemixLines().size() : 1);
            for (int line = 0; line < lines; ++line)
            {
                // Gives phases 0.1, 1.6, 3.1 and so on: 1.5 for each line, plus 0.1 to stay off
                // the border between two lines, where rounding could pick either.
                e.generationOverlay.phase = 1.5f * (float) line + 0.1f;
                w.tick();
                w.findings.check (dvk::test::recordGlyphs (e.generationOverlay), at ("generation overlay"));
            }
            checkComponent (e, at ("generation overlay"), w.findings);
        }
        // isRemix needs no reset, since the last kind has left it false.
        w.processor->regeneratingStem.store (-1);
        w.processor->generationStage.store (4);

        w.processor->updateAvailable.store (true);
        w.checkWindow (at ("update banner"));
        // Hidden by hand and the flag cleared before the next tick, so the banner does not cover
        // the sign-in panel checked next.
        e.updateBanner.setVisible (false);
        w.processor->updateAvailable.store (false);

        w.processor->authState.store (1);
        w.checkWindow (at ("sign-in panel"));
        e.authPanel.createMode = ! e.authPanel.createMode;
        w.checkWindow (at ("sign-in panel, other mode"));
        // Flipped back, so the second size also begins in the panel's first mode.
        e.authPanel.createMode = ! e.authPanel.createMode;
        w.processor->authState.store (3);
        w.tick();
    }

    auto list = [] (const std::set<std::string>& items)
    {
        std::string text;
        for (auto& item : items)
            text += "\n  " + item;
        return text;
    };
    // Each scene was drawn: a text of every page, menu, call-out, window and overlay.
    EXPECT_TRUE (w.processor->packReady.load());
    // Guards against passing because a scene never opened. The record runs over both sizes, so a
    // text proves its scene for at least one of them.
    for (const char* text : { "HUMAN GUIDED", "Your pack", "Describe It", "Stereo mixdown", "Cinematic", "Producer Analysis",
                              "Grand Piano", "Make It Yours", "Save Project...", "Sign Out", "About drum selections",
                              "Export MIDI...", "Cancel Generation", "Regenerating Bass", "Sign in to keep building",
                              "4-BAND EQ", "Your song, in six stems" })
        EXPECT_TRUE (dvk::test::drewWhole (w.findings.everythingDrawn, text)) << text;

    EXPECT_TRUE (w.findings.missingGlyphs.empty()) << "characters the font cannot draw:" << list (w.findings.missingGlyphs);
    EXPECT_TRUE (w.findings.cutTexts.empty()) << "texts cut:" << list (w.findings.cutTexts);
}

// The panel is made without an editor and keeps the size its constructor gives it. JUCE ends a
// shortened text in three dots, so their absence shows that nothing was squeezed out.
TEST (WindowText, TheAboutPanelShowsBothParagraphsWhole)
{
    DravikAudioProcessorEditor::AboutPanel panel;
    juce::String drawn;
    dvk::test::recordGlyphs (panel, &drawn);
    EXPECT_TRUE (dvk::test::drewWhole (drawn, "full mix and separates it into six stems with their notes."));
    EXPECT_TRUE (dvk::test::drewWhole (drawn, "Chord DNA, Sample mode and the Instruments page work without a connection."));
    EXPECT_FALSE (drawn.contains ("..."));
}

TEST (WindowText, TheCheckSeesACutTextAndAMissingGlyph)
{
    // The check itself: a button too narrow for its words, and a character the font lacks.
    dvk::Theme theme;
    juce::Component holder;
    holder.setLookAndFeel (&theme);
    holder.setSize (300, 40);
    juce::TextButton narrow ("Back to original"), missing (juce::String::charToString (0x2913) + " WAV");
    holder.addAndMakeVisible (narrow);
    holder.addAndMakeVisible (missing);
    // 60 px for 16 characters is under 4 px each, far too narrow, while the other button has ample
    // room. Exactly one cut text is therefore expected.
    narrow.setBounds (0, 0, 60, 30);
    missing.setBounds (100, 0, 120, 30);

    Findings findings;
    checkComponent (holder, "probe", findings);
    EXPECT_EQ (findings.cutTexts.size(), 1u);
    EXPECT_TRUE (findings.missingGlyphs.empty());       // the arrow is drawn as a shape

    // Outside the holder this label has no theme to draw the arrow as a shape, so it goes to the
    // font as a character. The label is the root, so only the glyph check looks at it.
    juce::Label plain ({}, juce::String::charToString (0x2913));
    plain.setSize (40, 20);
    Findings lacking;
    checkComponent (plain, "probe", lacking);
    EXPECT_EQ (lacking.missingGlyphs.size(), 1u);
    // JUCE requires a look-and-feel to be detached from its components before it is destroyed.
    holder.setLookAndFeel (nullptr);
}
