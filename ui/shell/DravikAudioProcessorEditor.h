#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include "ui/shell/theme/Theme.h"
#include "ui/shell/overlays/AuthPanel.h"
#include "ui/shell/overlays/GenerationOverlay.h"
#include "ui/shell/overlays/UpdateBanner.h"
#include "ui/build/BuildPage.h"
#include "ui/output/page/OutputPage.h"
#include "ui/output/samples/SamplesPage.h"
#include "ui/instruments/InstrumentsPage.h"
#include "ui/chorddna/ChordDnaPage.h"
#include "ui/shell/FocusedCarets.h"
#include "ui/shell/FramePacer.h"
#include "ui/shell/IdleFrames.h"

#include <memory>

class DravikAudioProcessor;

/** The plug-in window. The host creates one with the processor each time it opens the
    window and deletes it when the window closes; the processor lives on without it.

    It owns its look-and-feel, the five pages, the generation overlay, the sign-in panel, the
    update banner, the header (logo, wordmark, five page tabs, About, File, Undo and the
    account button) and a tooltip window while the pointer is over it. The processor never
    calls the editor: a poll about every 33 ms, paced by the window's frames, carries what it
    finds into the window. Message thread only. */
class DravikAudioProcessorEditor : public juce::AudioProcessorEditor
{
public:
    explicit DravikAudioProcessorEditor (DravikAudioProcessor& processor);
    ~DravikAudioProcessorEditor() override;

    void paint (juce::Graphics&) override;
    void paintOverChildren (juce::Graphics&) override;
    void resized() override;

    static constexpr int defaultWidth = 1280, defaultHeight = 800;
    static constexpr int minWidth = 1240, minHeight = 700, maxWidth = 2600, maxHeight = 1600;

    /** The pages by index, in the order of their tabs; the processor's lastPage keeps one. */
    struct Page
    {
        static constexpr int build = 0, output = 1, samples = 2, instruments = 3, chordDna = 4, count = 5;
    };

    /** Shows one of the pages (Page). */
    void showPage (int page);

    /** The look of a header tab: the accent pill when active, no background otherwise. */
    static void setTabActive (juce::TextButton& tab, bool active);

    /** The toast text used when the stems could not be separated. */
    juce::String getStemsUnavailableMessage() const;

    int getCurrentPage() const noexcept            { return currentPage; }
    const juce::String& getErrorText() const noexcept  { return errorText; }
    const juce::String& getNoticeText() const noexcept { return noticeText; }

    // Commands: each runs one processor operation, then brings the window into line.
    void compose();
    void cancelGeneration();
    void showFileMenu();
    void fileMenuItemChosen (int id);
    void newProjectConfirmed (int result);
    void openProject();
    void openProjectChosen (const juce::FileChooser& chooser);
    void saveProject();
    void saveProjectChosen (const juce::FileChooser& chooser);

    /** Writes the project (with its extension appended when missing); a failed write is
        reported in the notice toast. */
    void saveProjectTo (const juce::File& file);
    void undoLastChange();
    void showAccountMenu();
    void accountMenuItemChosen (int id);
    void openUpdateDownload();
    void dismissUpdate();

    /** The About panel shown in a call-out box from the About button. */
    class AboutPanel : public juce::Component
    {
    public:
        AboutPanel();
        ~AboutPanel() override;
        void paint (juce::Graphics&) override;
    };

    /** The product name as a stroked line drawing, its letters spanning y = 1.485 to 20.515. */
    static juce::Path makeWordmark();

    /** A chosen save target with the project extension: appended unless the name already
        ends in it (in any letter case). */
    static juce::File withProjectExtension (const juce::File& chosen);

    /** One tick of the 33 ms poll of the processor. */
    void timerCallback();

    /** The poll's interval, and how often the account is checked again while signed in. */
    static constexpr int pollIntervalMs = 33;
    static constexpr double accountCheckIntervalMs = 11880.0;

    /** True while the window's frames pace the poll (the window is on screen), false while
        its stand-in timer does. */
    bool isPollFollowingFrames() const noexcept    { return poll.isFollowingFrames(); }

    /** True while a tooltip window follows the pointer: only while the pointer is over the
        window, whose tooltips are all it shows. */
    bool hasTooltipWindow() const noexcept         { return tooltipWindow != nullptr; }

    /** True while the window's frames run slowly because nobody is at it. */
    bool isIdle() const noexcept { return idleFrames.isQuiet(); }

    void mouseEnter (const juce::MouseEvent&) override;

private:
    /** The items of the File and account menus. */
    struct MenuItem
    {
        static constexpr int newProject = 1, openProject = 2, saveProject = 3, signOut = 3;
    };

    /** The result of an OK / Cancel box when OK was chosen. */
    static constexpr int okChosen = 1;

    void bindTabButton (juce::TextButton& tab, int page);
    void showAbout();
    void switchToBuildPage();
    void setPageVisibility (int page);
    void setAllTabs (int activePage);
    juce::File getStartFolder() const;

    // The steps of one tick of the poll, in the order it takes them.
    void takeWaitingWindowEvents();
    void dropTooltipWindowOnceThePointerLeft();
    void showUpdateBanner();
    void recheckAccount (int auth);
    void followSignIn (int auth);
    void followGeneration (int stage);
    void followFinishedJob (int stage);
    void followSeparation();
    void takeNotices();
    void followBuildAndUndo();
    void refreshShownPage();
    void followIdleness();

    DravikAudioProcessor& audioProcessor;
    dvk::Theme theme;

public:
    // The children, public so that the window can be driven and checked headless.
    dvk::BuildPage buildPage;
    dvk::OutputPage outputPage;
    dvk::SamplesPage samplesPage;
    dvk::InstrumentsPage instrumentsPage;
    dvk::ChordDnaPage chordDnaPage;
    dvk::GenerationOverlay generationOverlay;
    dvk::AuthPanel authPanel;
    dvk::UpdateBanner updateBanner;

    juce::TextButton buildTab { "BUILD" }, outputTab { "OUTPUT" }, samplesTab { "SAMPLES" },
                     instrumentsTab { "INSTRUMENTS" }, chordTab { "CHORD" };
    juce::TextButton aboutButton { "About" };
    juce::TextButton fileButton { juce::String::fromUTF8 ("File \xe2\x96\xbe") };
    juce::TextButton undoButton { juce::String::fromUTF8 ("\xe2\x86\xb6") };
    juce::TextButton accountButton;

private:
    std::unique_ptr<juce::FileChooser> fileChooser;
    int undoTick = 0;
    std::unique_ptr<juce::TooltipWindow> tooltipWindow;
    juce::Rectangle<int> tabStripArea;
    int currentPage = 0;
    int lastStage = 0;
    bool wasSeparating = false;
    juce::String errorText;
    double lastAccountCheck = 0.0;
    juce::String noticeText;
    int noticeTicks = 0;

    // The sign-in error last copied from the processor, and whether a sign-in request was
    // pending on the previous tick: the panel's own message ("Enter your email...") stays
    // until the processor has something new to say.
    juce::String lastAuthError;
    bool authWasPending = false;

    juce::TextButton* tabs[Page::count] { &buildTab, &outputTab, &samplesTab, &instrumentsTab, &chordTab };

    // Only the focused field keeps a blinking caret.
    dvk::FocusedCarets carets { *this };

    // The window's frames slow down while nobody is at it.
    dvk::IdleFrames idleFrames { *this };

    // Last: the poll starts once everything it reads exists.
    dvk::FramePacer poll { *this, pollIntervalMs, [this] { timerCallback(); } };

    JUCE_DECLARE_WEAK_REFERENCEABLE (DravikAudioProcessorEditor)
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DravikAudioProcessorEditor)
};
