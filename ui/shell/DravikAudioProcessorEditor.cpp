/*
 * Runs the plug-in's main window: a header with tabs and menus, five pages of which one shows, and
 * the overlays for generation, updates and sign-in. Clicks are passed to the processor, whose
 * background work reports through atomics and texts; timerCallback polls these and brings the
 * window into line, comparing with remembered values such as lastStage and wasSeparating where a
 * change and not a state matters. The processor's lastPage lets a reopened editor return to the
 * Output page. Menus, dialogs and file choosers answer later, through weak references to the
 * editor.
 */
#include "ui/shell/DravikAudioProcessorEditor.h"
#include "ui/shell/theme/CallOut.h"

#include "model/options/Options.h"
#include "processor/DravikAudioProcessor.h"
#include "ui/shell/overlays/FileChoosers.h"
#include "ui/shell/QueuedWindowEvents.h"
#include "ui/shell/DisplayRates.h"
#include "ui/shell/theme/ThemeDrawing.h"
#include "ui/output/strip/StemStrip.h"
#include "ui/instruments/SpectrumAnalyser.h"
#include "ZolvaIdentity.h"

namespace palette = dvk::theme::palette;
using AuthState = DravikAudioProcessor::AuthState;
using GenerationStage = DravikAudioProcessor::GenerationStage;

namespace
{
    constexpr int headerHeightMax = 72;
    // These three are counted in calls of timerCallback and not in milliseconds, so their length
    // in seconds follows the pace of the poll.
    constexpr int undoSnapshotTicks = 45;
    constexpr int noticeTicksProcessor = 240;
    constexpr int noticeTicksStems = 360;

    const juce::Colour transparent { 0x00000000 };

    /** Takes a slice of width w off the right of the row and centres a control of that
        width in it, 30 high in the header. */
    void placeFromRight (juce::Rectangle<int>& row, juce::Component* c, int w, int headerH)
    {
        // In a row that has run short the slice is narrower than the control, which keeps its
        // width and overhangs evenly: with 20 left for a control of 32, it starts 6 to the left of
        // the slice. A null control just uses up the width as a gap.
        auto slice = row.removeFromRight (juce::jmin (w, row.getWidth()));
        if (c != nullptr)
            c->setBounds (slice.getX() + (slice.getWidth() - w) / 2, (headerH - 30) / 2, w, 30);
    }

    juce::PathStrokeType roundStroke (float width)
    {
        return { width, juce::PathStrokeType::curved, juce::PathStrokeType::rounded };
    }
}

//==============================================================================
DravikAudioProcessorEditor::DravikAudioProcessorEditor (DravikAudioProcessor& p)
    : juce::AudioProcessorEditor (p),
      audioProcessor (p),
      buildPage (p),
      outputPage (p),
      samplesPage (p),
      instrumentsPage (p),
      chordDnaPage (p),
      authPanel (p)
{
    setLookAndFeel (&theme);
    setOpaque (true);   // the backdrop covers the whole window

    buildPage.onCompose = [this] { compose(); };
    // The Build page is the one added visible. The others are added hidden and wait for
    // setPageVisibility.
    addAndMakeVisible (buildPage);
    addChildComponent (outputPage);
    addChildComponent (samplesPage);
    addChildComponent (instrumentsPage);
    addChildComponent (chordDnaPage);

    for (int i = 0; i < Page::count; ++i)
    {
        tabs[i]->getProperties().set ("flat", true);
        tabs[i]->getProperties().set ("tab", true);
    }
    for (int i = 0; i < Page::count; ++i)
        bindTabButton (*tabs[i], i);

    instrumentsTab.setTooltip ("Play the factory sound library as an instrument");
    chordTab.setTooltip ("Study the chord progressions behind the records, play them, drag the MIDI out");
    samplesTab.setTooltip ("Chop this take into loops and one-shots");

    for (auto* b : { &aboutButton, &fileButton, &undoButton })
    {
        b->setColour (juce::TextButton::buttonColourId, transparent);
        b->setColour (juce::TextButton::textColourOffId, palette::mutedText);
    }

    aboutButton.setTooltip ("About ZOLVA: compose a song from your blueprint, then shape its six stems.");
    aboutButton.onClick = [this] { showAbout(); };
    addAndMakeVisible (aboutButton);

    fileButton.setTooltip ("New, Open or Save a project (your build blueprint).");
    fileButton.onClick = [this] { showFileMenu(); };
    addAndMakeVisible (fileButton);

    undoButton.setTooltip ("Undo the last change to your build.");
    undoButton.onClick = [this] { undoLastChange(); };
    addAndMakeVisible (undoButton);

    generationOverlay.onCancel = [this] { cancelGeneration(); };
    // Added after the pages, so it lies above them when followGeneration shows it.
    addChildComponent (generationOverlay);

    accountButton.setColour (juce::TextButton::buttonColourId, palette::surface);
    accountButton.setColour (juce::TextButton::textColourOffId, palette::mutedText);
    accountButton.setButtonText ("Account");
    accountButton.onClick = [this] { showAccountMenu(); };
    addChildComponent (accountButton);

    updateBanner.onUpdate = [this] { openUpdateDownload(); };
    updateBanner.onDismiss = [this] { dismissUpdate(); };
    addChildComponent (updateBanner);

    // Added last, and so in front of everything added before it.
    addChildComponent (authPanel);

    // Nothing is read back here: the outcome of both calls is picked up by the poll, in
    // followSignIn and showUpdateBanner.
    audioProcessor.restoreSession();
    audioProcessor.checkForUpdate();

    // Before the window is made: its frames are then timed as a plain monitor's.
    dvk::assumeUsualRefreshRates();
    // Listening to nested children as well means that entering any control reaches mouseEnter,
    // which makes the tooltip window.
    addMouseListener (this, true);

    setResizable (true, true);
    setResizeLimits (minWidth, minHeight, maxWidth, maxHeight);

    // Output is reopened if it was the last page and its take still exists. Every other last page,
    // Samples or Chord DNA for instance, leads to Build.
    showPage (audioProcessor.lastPage == Page::output && audioProcessor.hasTake.load() ? Page::output : Page::build);

    // Sets off resized(), so it comes after the children have been added and the limits set.
    setSize (defaultWidth, defaultHeight);
    // Takes the first snapshot, the state that a later undo can return to; the Undo button needs
    // two before it is enabled.
    audioProcessor.pushSpecHistory();
    carets.update();
}

DravikAudioProcessorEditor::~DravikAudioProcessorEditor()
{
    // The theme is a member and is destroyed with the editor, so the editor has to let go of it
    // first.
    setLookAndFeel (nullptr);
}

// Makes the tooltip window when the pointer first enters, with a delay of 500 ms. The poll removes
// it again once the pointer has left, so an untouched window has none.
void DravikAudioProcessorEditor::mouseEnter (const juce::MouseEvent&)
{
    if (tooltipWindow == nullptr)
        tooltipWindow = std::make_unique<juce::TooltipWindow> (this, 500);
}

//==============================================================================
void DravikAudioProcessorEditor::bindTabButton (juce::TextButton& tab, int page)
{
    tab.setColour (juce::TextButton::buttonColourId, transparent);
    tab.setColour (juce::TextButton::textColourOffId, palette::mutedText);
    tab.onClick = [this, page] { showPage (page); };
    addAndMakeVisible (tab);
}

// The active look is carried by a property and the off-state text colour, not by the button's
// toggle state. Setting a property does not redraw a component, hence the repaint.
void DravikAudioProcessorEditor::setTabActive (juce::TextButton& tab, bool active)
{
    tab.getProperties().set ("tabActive", active);
    tab.setColour (juce::TextButton::buttonColourId, transparent);
    tab.setColour (juce::TextButton::textColourOffId, active ? palette::onAccent : palette::mutedText);
    tab.repaint();
}

void DravikAudioProcessorEditor::setPageVisibility (int page)
{
    // The order has to match the Page values and the tabs array, since the same index picks the
    // page and its tab.
    juce::Component* pages[] = { &buildPage, &outputPage, &samplesPage, &instrumentsPage, &chordDnaPage };
    for (int i = 0; i < Page::count; ++i)
        pages[i]->setVisible (i == page);
}

void DravikAudioProcessorEditor::setAllTabs (int activePage)
{
    for (int i = 0; i < Page::count; ++i)
        setTabActive (*tabs[i], i == activePage);
}

// Records the page both here and in the processor, which outlives the editor. The page is
// refreshed as it is shown, because the poll leaves hidden pages alone and their content may be
// out of date.
void DravikAudioProcessorEditor::showPage (int page)
{
    currentPage = page;
    audioProcessor.lastPage = page;
    setPageVisibility (page);

    switch (page)
    {
        case Page::output: outputPage.refresh(); break;
        case Page::samples: samplesPage.refresh(); break;
        case Page::instruments: instrumentsPage.refresh(); break;
        case Page::chordDna: chordDnaPage.refresh(); break;
        default: buildPage.refreshBrief(); break;
    }

    setAllTabs (page);
    carets.update();
}

// Used after the project itself has changed. Unlike showPage it repaints the whole window, so the
// header also follows a change of errorText.
void DravikAudioProcessorEditor::switchToBuildPage()
{
    currentPage = Page::build;
    audioProcessor.lastPage = Page::build;
    setPageVisibility (Page::build);
    buildPage.refreshBrief();
    setAllTabs (Page::build);
    repaint();
}

//==============================================================================
void DravikAudioProcessorEditor::resized()
{
    const int W = getWidth(), H = getHeight();
    const int headerH = juce::jmin (H, headerHeightMax);

    juce::Rectangle<int> row (24, 0, juce::jmax (0, W - 48), headerH);

    // Laid out from the right edge inwards, with null entries as gaps. Together they take 324 from
    // the row, and what remains is shared by the logo and the tabs.
    placeFromRight (row, &accountButton, 116, headerH);
    placeFromRight (row, nullptr, 16, headerH);
    placeFromRight (row, &undoButton, 32, headerH);
    placeFromRight (row, nullptr, 8, headerH);
    placeFromRight (row, &fileButton, 58, headerH);
    placeFromRight (row, nullptr, 8, headerH);
    placeFromRight (row, &aboutButton, 62, headerH);
    placeFromRight (row, nullptr, 24, headerH);

    const int logoWidth = juce::jmin (276, row.getWidth());
    row.removeFromLeft (logoWidth);

    const int R = row.getWidth();
    // The strip is 260 to 528 wide. At a window width of 1000 the row is 952, and 324 for the
    // buttons and 276 for the logo leave 352, which the strip fills exactly. With 200 left it
    // stays at 260 and overhangs by 30 on each side; with 700 left it stops at 528 and keeps to
    // the left.
    const int T = juce::jlimit (260, 528, R);
    tabStripArea = { 24 + logoWidth + (juce::jmin (R, T) - T) / 2, (headerH - 34) / 2, T, 34 };

    auto strip = tabStripArea.reduced (4);
    const int t = juce::jmax (0, T - 8);
    // A strip of 352 leaves 344 inside its border, so four tabs get 68 each and the last takes the
    // remaining 72, including what the division lost.
    const int u = t / 5;
    auto tabRow = juce::Rectangle<int> (strip.getX(), strip.getY(), t, 26);
    for (int i = 0; i < 4; ++i)
        tabs[i]->setBounds (tabRow.removeFromLeft (juce::jmin (u, tabRow.getWidth())));
    chordTab.setBounds (tabRow);

    // The pages and the generation overlay start below the header, which stays in view during a
    // job. The sign-in panel covers the header too.
    const juce::Rectangle<int> pageArea (0, headerH, W, H - headerH);
    for (auto* c : std::initializer_list<juce::Component*> { &buildPage, &outputPage, &samplesPage,
                                                             &instrumentsPage, &chordDnaPage, &generationOverlay })
        c->setBounds (pageArea);

    authPanel.setBounds (0, 0, W, H);

    // At most 640 wide, with 20 free on each side in a narrower window, and 14 above the bottom
    // edge.
    const int b = juce::jmin (W - 40, 640);
    updateBanner.setBounds ((W - b) / 2, H - 58, b, 44);
}

juce::Path DravikAudioProcessorEditor::makeWordmark()
{
    // Z, O, L, V and A drawn as strokes in one band; 13 units per letter, 6 between them.
    constexpr float top = 1.485f, bottom = 20.515f;
    // The band is inset by half the stroke width of 2.97 that paint uses, so the stroked letters
    // reach from 0 to 22. A different stroke width there needs a different inset here.
    constexpr float mid = (top + bottom) * 0.5f;
    juce::Path p;

    // Marks the left edge of the current letter. Each step is that letter's own width plus 6: 13 +
    // 6 here, then 16 + 6 after the ellipse and 11 + 6 after the L.
    float x = 0.0f;
    p.startNewSubPath (x, top);
    p.lineTo (x + 13.0f, top);
    p.lineTo (x, bottom);
    p.lineTo (x + 13.0f, bottom);

    x += 19.0f;
    p.addEllipse (x, top, 16.0f, bottom - top);

    x += 22.0f;
    p.startNewSubPath (x, top);
    p.lineTo (x, bottom);
    p.lineTo (x + 11.0f, bottom);

    x += 17.0f;
    p.startNewSubPath (x, top);
    p.lineTo (x + 7.0f, bottom);
    p.lineTo (x + 14.0f, top);

    x += 20.0f;
    p.startNewSubPath (x, bottom);
    p.lineTo (x + 7.0f, top);
    p.lineTo (x + 14.0f, bottom);
    // The crossbar is a separate line at a height of 14. The legs are about 2.4 and 11.6 from the
    // letter's left edge there, so the bar from 3 to 11 meets them with its rounded ends.
    p.startNewSubPath (x + 3.0f, mid + 3.0f);
    p.lineTo (x + 11.0f, mid + 3.0f);
    return p;
}

void DravikAudioProcessorEditor::paint (juce::Graphics& g)
{
    const int W = getWidth(), H = getHeight();
    const int headerH = juce::jmin (H, headerHeightMax);
    const int iw = juce::jmax (0, W - 48);

    dvk::theme::drawBackdrop (g, getLocalBounds());
    dvk::theme::drawHeaderBackdrop (g, { 0, 0, W, headerH });

    g.setColour (palette::line);
    g.fillRect (0, headerH - 1, W, 1);
    g.setColour (juce::Colour (0x8c232e35));
    // This divider stands at a fixed 276 and, in a header of 72, runs from 14 to 62.
    g.fillRect (276, 14, 1, headerH - 24);

    // Logo.
    const int s = juce::jmin (iw, 34);
    // With room for the full 34, the square of 32 sits at 25 across and 20 down in a header of 72.
    const juce::Rectangle<float> square ((float) (24 + (s - 32) / 2), (float) ((headerH - 32) / 2), 32.0f, 32.0f);
    g.setColour (palette::accent);
    g.fillRoundedRectangle (square, 8.0f);
    auto glyph = dvk::theme::makeLogoGlyph (17.0f);
    glyph.applyTransform (juce::AffineTransform::translation (square.getX() + 16.0f - 8.8f, square.getY() + 16.0f - 8.5f));
    g.setColour (palette::onAccent);
    g.strokePath (glyph, roundStroke (2.6f));

    // Wordmark and tagline; a failure message takes their place.
    const bool showingError = errorText.isNotEmpty() && currentPage == Page::build;
    const int gap = juce::jmin (14, iw - s);
    // Normally 24 + 34 + 14 = 72, the same left edge that the error text uses below.
    const float x0 = (float) (24 + s + gap);
    if (! showingError)
    {
        auto wordmark = makeWordmark();
        wordmark.applyTransform (juce::AffineTransform::translation (x0, 17.0f));
        g.setColour (palette::text);
        g.strokePath (wordmark, roundStroke (2.97f));

        g.setColour (palette::dimText);
        g.setFont (dvk::theme::monoLabelFont (8.5f));
        g.drawText (juce::String ("Compose . Separate . Shape").toUpperCase(), (int) x0 + 1, 46, 340, 12,
                    juce::Justification::topLeft, false);
    }

    if (tabStripArea.getWidth() > 0 && tabStripArea.getHeight() > 0)
        dvk::theme::drawPanel (g, tabStripArea.toFloat(), (float) tabStripArea.getHeight() * 0.5f);

    if (showingError)
    {
        // The message ends before the About button or the tab strip, whichever lies further left.
        // The other branch serves a paint before the strip has been given its bounds.
        int right = 24;
        if (! tabStripArea.isEmpty())
            right = juce::jmin (aboutButton.getX(), tabStripArea.getX());
        else if (iw > 0)
            right = W - 24;

        constexpr int errorLeft = 72;      // right of the logo
        // Keeps at least 120 for the text. A strip starting at 300 gives an end at 284 and a width
        // of 212; one starting at 180 would give 164, so the end is held at 192.
        const int textRight = juce::jmax (right - 16, errorLeft + 120);
        g.setColour (palette::danger);
        g.setFont (dvk::theme::displayFont (11.5f, juce::Font::bold));
        g.drawFittedText (errorText, errorLeft, 0, textRight - errorLeft, headerH, juce::Justification::centredRight,
                          2, 1.0f);
    }
}

// Runs after the children have been painted, which is what puts the header's shadow and the toast
// on top of the pages.
void DravikAudioProcessorEditor::paintOverChildren (juce::Graphics& g)
{
    // Anything painted in the window brings its frames back to full rate.
    idleFrames.painted();

    const int W = getWidth();
    const int headerH = juce::jmin (getHeight(), headerHeightMax);

    for (int i = 0; i < 10; ++i)
    {
        // The shadow is ten rows of one pixel each, fading from an alpha of 8 in the first to 1 in
        // the last.
        const int alpha = juce::roundToInt (255.0 * 0.03 * (1.0 - i / 10.0));
        g.setColour (juce::Colour ((juce::uint8) 0, (juce::uint8) 0, (juce::uint8) 0, (juce::uint8) alpha));
        g.fillRect (0, headerH + i, W, 1);
    }

    if (noticeText.isNotEmpty())
    {
        const auto font = dvk::theme::displayFont (12.5f, juce::Font::bold);
        // The toast is its text plus 22 on each side, held to 40 from the window's edges. A longer
        // text is cut with an ellipsis.
        const int tw = juce::jmin ((int) font.getStringWidthFloat (noticeText) + 44, W - 80);
        const juce::Rectangle<int> toast ((W - tw) / 2, 84, tw, 30);
        g.setColour (palette::accent);
        g.fillRoundedRectangle (toast.toFloat(), 8.0f);
        g.setColour (palette::onAccent);
        g.setFont (font);
        g.drawText (noticeText, toast, juce::Justification::centred, true);
    }
}

//==============================================================================
DravikAudioProcessorEditor::AboutPanel::AboutPanel()
{
    // paint derives its layout from this size and the text blocks have fixed heights, so a longer
    // text may need a taller panel.
    setSize (460, 492);
}

DravikAudioProcessorEditor::AboutPanel::~AboutPanel() = default;

void DravikAudioProcessorEditor::AboutPanel::paint (juce::Graphics& g)
{
    const int W = getWidth(), H = getHeight();
    g.fillAll (palette::panel);
    g.setColour (palette::line);
    g.drawRect (getLocalBounds(), 1);

    juce::Rectangle<int> inner (24, 22, juce::jmax (0, W - 48), juce::jmax (0, H - 44));
    const int rh = juce::jmin (inner.getHeight(), 38);
    const int ls = juce::jmin (inner.getWidth(), 38);

    const juce::Rectangle<float> square ((float) (24 + (ls - 34) / 2), (float) (22 + (rh - 34) / 2), 34.0f, 34.0f);
    g.setGradientFill (juce::ColourGradient (palette::accentBright, square.getTopLeft(),
                                             palette::accent, square.getBottomRight(), false));
    g.fillRoundedRectangle (square, 9.0f);
    auto glyph = dvk::theme::makeLogoGlyph (18.0f);
    // Moves the glyph to the middle of the square, 17 being half of its 34.
    glyph.applyTransform (juce::AffineTransform::translation (square.getX() + 17.0f - 9.4f, square.getY() + 17.0f - 9.0f));
    g.setColour (palette::onAccent);
    g.strokePath (glyph, roundStroke (2.7f));

    const int gap = juce::jmin (14, inner.getWidth() - ls);
    const int textX = 24 + ls + gap;
    // The name and the version share this area, one aligned to each end. At the panel's own size
    // it starts at 76 and is 360 wide.
    const juce::Rectangle<int> titleArea (textX, 22, juce::jmax (0, inner.getRight() - textX), rh);
    g.setColour (palette::text);
    g.setFont (dvk::theme::displayFont (25.0f, juce::Font::bold).withExtraKerningFactor (0.06f));
    g.drawText ("ZOLVA", titleArea, juce::Justification::centredLeft, false);
    g.setColour (palette::dimText);
    g.setFont (dvk::theme::displayFont (12.5f));
    g.drawText ("v" + juce::String (dvk::identity::version), titleArea, juce::Justification::centredRight, false);

    auto rest = inner.withTrimmedTop (rh);
    rest.removeFromTop (18);
    const auto heading = rest.removeFromTop (18);
    // Taken off the foot before the paragraphs are placed, with room for two lines of 18. What the
    // first paragraph and the gaps leave, 194 of the inner 448, goes to the second paragraph.
    const auto bottom = rest.removeFromBottom (36);
    rest.removeFromTop (14);
    const auto first = rest.removeFromTop (118);
    rest.removeFromTop (12);

    g.setColour (palette::accentLight);
    g.setFont (dvk::theme::monoLabelFont (12.5f));
    g.drawText (juce::String ("Your song, in six stems").toUpperCase(), heading, juce::Justification::centredLeft, false);

    g.setColour (palette::mutedText);
    g.setFont (dvk::theme::displayFont (15.5f));
    g.drawFittedText ("Build a blueprint of your song - tempo, key, grooves, drums, instruments, moods and "
                      "an arrangement - or describe it in a few words, and press Compose. ZOLVA writes the "
                      "full mix and separates it into six stems with their notes.",
                      first, juce::Justification::topLeft, 6, 1.0f);
    g.drawFittedText ("Play, mix and edit the stems here, let your own instruments play their notes, "
                      "regenerate one stem or remix the whole take, and drag WAV and MIDI into your host. "
                      "Chord DNA, Sample mode and the Instruments page work without a connection.",
                      rest, juce::Justification::topLeft, 8, 1.0f);

    auto lines = bottom;
    g.setColour (palette::accentLight);
    g.setFont (dvk::theme::monoLabelFont (11.5f));
    g.drawText (juce::String ("Compose . Separate . Shape").toUpperCase(), lines.removeFromTop (18),
                juce::Justification::centredLeft, false);
    g.setColour (palette::dimText);
    g.setFont (dvk::theme::displayFont (12.0f));
    g.drawText ("Made for producers who like to finish songs.", lines.removeFromTop (18),
                juce::Justification::centredLeft, false);
}

void DravikAudioProcessorEditor::showAbout()
{
    auto panel = std::make_unique<AboutPanel>();
    // The panel is handed over to the call-out and nothing is kept here. Naming this editor as its
    // origin lets followSignIn close it when the sign-in panel comes up.
    dvk::launchCallOut (std::move (panel), aboutButton.localAreaToGlobal (aboutButton.getLocalBounds()), *this);
}

//==============================================================================
juce::String DravikAudioProcessorEditor::getStemsUnavailableMessage() const
{
    // The processor's own explanation comes first; the general text stands in when it has none.
    const auto note = audioProcessor.getStemsNote();
    if (note.isNotEmpty())
        return note;
    // The text holds a character outside ASCII, which a plain juce::String made from a literal
    // would not read as UTF-8.
    return juce::String::fromUTF8 ("Stems were unavailable this time - playing the full mix. "
                                   "Use New \xe2\x86\x92 Compose again to retry stem separation.");
}

// The sign-in state and the stage are read once, so that all steps of one poll work from the same
// values; a change made during the poll is seen by the next. The order matters: followSignIn
// settles whether the panel covers the pages before they are refreshed, and followIdleness comes
// last because it looks at the notice countdown that takeNotices has just moved.
void DravikAudioProcessorEditor::timerCallback()
{
    const int auth = audioProcessor.authState.load();
    const int stage = audioProcessor.generationStage.load();

    takeWaitingWindowEvents();
    dropTooltipWindowOnceThePointerLeft();
    showUpdateBanner();
    recheckAccount (auth);
    followSignIn (auth);
    followGeneration (stage);
    followFinishedJob (stage);
    followSeparation();
    takeNotices();
    followBuildAndUndo();
    refreshShownPage();
    followIdleness();
}

void DravikAudioProcessorEditor::takeWaitingWindowEvents()
{
    // Clicks, keys and exposed areas that a synchronous request left in the display queue
    // are taken now rather than at the next pointer move. (Only the window's presence is
    // asked: whether it shows would be a request to the display itself.)
    if (getPeer() != nullptr)
    {
        dvk::deliverQueuedWindowEvents();
        // Repeated on each poll because JUCE forgets the adjusted rates when it reads the displays
        // again.
        dvk::assumeUsualRefreshRates();
    }
}

void DravikAudioProcessorEditor::dropTooltipWindowOnceThePointerLeft()
{
    // The tooltip window watches the pointer ten times a second.
    if (tooltipWindow != nullptr && ! tooltipWindow->isVisible())
    {
        // Null when the pointer is over none of the program's components; the test below then
        // fails for both cases and the tooltip window goes. While the pointer is over the editor
        // or one of its children it stays.
        auto* under = juce::Desktop::getInstance().getMainMouseSource().getComponentUnderMouse();
        if (under != this && ! isParentOf (under))
            tooltipWindow.reset();
    }
}

void DravikAudioProcessorEditor::showUpdateBanner()
{
    // Built once each time it is shown.
    auto& p = audioProcessor;
    if (p.updateAvailable.load() && ! updateBanner.isVisible())
    {
        auto message = "ZOLVA " + p.getUpdateVersion() + " is available";
        const auto notes = p.getUpdateNotes();
        if (notes.isNotEmpty())
            message << "  -  " << notes;
        updateBanner.message = message;
        updateBanner.setVisible (true);
        // Raised without taking the keyboard focus from whatever the user is typing in.
        updateBanner.toFront (false);
        updateBanner.repaint();
    }
}

void DravikAudioProcessorEditor::recheckAccount (int auth)
{
    // Now and then while signed in, on the clock (the poll's pace follows the window's frames).
    if (auth != AuthState::signedIn)
    {
        // Zero stands for a clock that has not started, so signing in again begins a full
        // interval.
        lastAccountCheck = 0.0;
        return;
    }

    const auto now = juce::Time::getMillisecondCounterHiRes();
    if (lastAccountCheck <= 0.0)
    {
        // The first poll after sign-in just starts the clock; the first recheck comes one interval
        // later.
        lastAccountCheck = now;
    }
    else if (now - lastAccountCheck >= accountCheckIntervalMs)
    {
        // Set before the request, so the polls that follow do not ask again.
        lastAccountCheck = now;
        audioProcessor.refreshAccount();
    }
}

void DravikAudioProcessorEditor::followSignIn (int auth)
{
    auto& p = audioProcessor;

    // The sign-in panel covers the window until the user is signed in.
    const bool wantPanel = auth != AuthState::signedIn;
    // Acts on a change and not on each poll, or any open menu would be dismissed every time while
    // signed out.
    if (authPanel.isVisible() != wantPanel)
    {
        authPanel.setVisible (wantPanel);

        // Whatever floats over the signed-in pages goes with them (also when the server
        // ended the session): their call-outs and menus.
        if (wantPanel)
        {
            dvk::closeCallOutsOpenedIn (*this);
            juce::PopupMenu::dismissAllActiveMenus();
        }
    }

    // The password is kept no longer than the sign-in needs it.
    if (auth == AuthState::signedIn && authPanel.passwordEditor.getTotalNumChars() > 0)
        authPanel.passwordEditor.clear();

    if (authPanel.isVisible())
    {
        authPanel.submitButton.setEnabled (auth != AuthState::pending);
        const juce::String buttonText = auth == AuthState::pending ? "Working..." : (authPanel.createMode ? "Create Account" : "Sign In");
        if (authPanel.submitButton.getButtonText() != buttonText)
        {
            authPanel.submitButton.setButtonText (buttonText);
            authPanel.submitButton.repaint();
        }

        const auto error = p.getAuthError();
        // Lets the same failure show twice. When a second attempt fails with the text of the
        // first, the error equals lastAuthError, and the end of the request is what brings it back
        // if the panel's message has changed in between.
        const bool requestEnded = authWasPending && auth != AuthState::pending;
        if ((error != lastAuthError || requestEnded) && error != authPanel.errorMessage)
        {
            authPanel.errorMessage = error;
            authPanel.repaint();
        }
        lastAuthError = error;

        // Repeated while the panel shows, since the update banner and the generation overlay also
        // raise themselves when they appear.
        authPanel.toFront (false);
    }
    // Kept up to date even while the panel is hidden, so that the end of a request is recognised
    // on the next poll.
    authWasPending = auth == AuthState::pending;

    // The account button shows while an account is signed in.
    accountButton.setVisible (p.getAccount().signedIn);
}

void DravikAudioProcessorEditor::followGeneration (int stage)
{
    // The generation overlay follows the stage.
    auto& p = audioProcessor;
    // Relies on the order of the enumerators: each stage from sending to separating counts as
    // running, so a new one has to be placed with this in mind.
    if (stage >= GenerationStage::sending && stage <= GenerationStage::separating)
    {
        if (! generationOverlay.isVisible())
        {
            generationOverlay.setVisible (true);
            generationOverlay.toFront (false);
            // The overlay animates on a timer of its own, which runs just while it is shown.
            if (! generationOverlay.isTimerRunning())
                generationOverlay.startTimer (33);
        }
        const int regenerating = p.regeneratingStem.load();
        // A number from 0 to 5 names the stem being made again; anything else leaves the name
        // empty.
        generationOverlay.regeneratingStem = juce::isPositiveAndBelow (regenerating, 6)
                                                 ? dvk::getStemNames()[regenerating] : juce::String();
        generationOverlay.isRemix = p.isRemix.load();
        generationOverlay.remixInstruction = p.getRemixInstruction();
        generationOverlay.statusText = p.getStatusText();
    }
    else if (generationOverlay.isVisible())
    {
        generationOverlay.stopTimer();
        generationOverlay.setVisible (false);
    }
}

void DravikAudioProcessorEditor::followFinishedJob (int stage)
{
    // A finished job shows the Output page; a failed one says why in the header.
    auto& p = audioProcessor;
    // Acts once for each change of stage. Without the comparison a completed job would pull the
    // user back to the Output page on every poll.
    if (stage != lastStage)
    {
        if (stage == GenerationStage::complete)
        {
            errorText = {};
            currentPage = Page::output;
            p.lastPage = Page::output;
            setPageVisibility (Page::output);
            outputPage.refresh();
            setAllTabs (Page::output);
            outputPage.repaint();
            if (p.degraded.load())
            {
                noticeText = getStemsUnavailableMessage();
                // This outlasts a processor notice, 360 ticks against 240.
                noticeTicks = noticeTicksStems;
            }
        }
        else if (stage == GenerationStage::failed)
        {
            errorText = p.getStatusText();
            repaint();
        }
    }
    lastStage = stage;
}

void DravikAudioProcessorEditor::followSeparation()
{
    // The stems have arrived (or separation ended without them).
    auto& p = audioProcessor;
    const bool separating = p.separating.load();
    // True on the one poll where separation turns from running to ended. A completed job may
    // already have set the same notice, in which case this restarts its countdown.
    if (wasSeparating && ! separating)
    {
        outputPage.repaint();
        if (p.degraded.load())
        {
            noticeText = getStemsUnavailableMessage();
            noticeTicks = noticeTicksStems;
        }
    }
    wasSeparating = separating;
}

void DravikAudioProcessorEditor::takeNotices()
{
    // A notice from the processor becomes a toast for a while.
    juce::String taken;
    // The swap empties the processor's text while taking it, so each notice is shown once. As this
    // step follows the job and separation steps, a processor notice waiting in the same poll
    // replaces the one they set.
    taken.swapWith (audioProcessor.noticeText);
    if (taken.isNotEmpty())
    {
        noticeText = taken;
        noticeTicks = noticeTicksProcessor;
        repaint();
    }
    else if (noticeTicks > 0 && --noticeTicks == 0)
    {
        noticeText = {};
        repaint();
    }
}

void DravikAudioProcessorEditor::followBuildAndUndo()
{
    // The Build page's brief only while it shows and no sign-in panel covers it (the page
    // brings it up to date when it is shown again), then the undo snapshots and the Undo
    // button.
    if (currentPage == Page::build && buildPage.isVisible() && ! authPanel.isVisible())
        buildPage.refreshBrief();

    // A snapshot is due on every 45th poll.
    if (++undoTick >= undoSnapshotTicks)
    {
        undoTick = 0;
        audioProcessor.pushSpecHistory();
    }
    // With a single snapshot there is no earlier state to go back to.
    undoButton.setEnabled (audioProcessor.specHistory.size() >= 2);
}

void DravikAudioProcessorEditor::refreshShownPage()
{
    // The page that shows, unless the sign-in panel covers it.
    if (authPanel.isVisible())
        return;

    switch (currentPage)
    {
        case Page::output: outputPage.refresh(); break;
        case Page::samples: samplesPage.refresh(); break;
        case Page::instruments:
            instrumentsPage.refresh();
            // The analyser may not exist, and it is driven from here, so it stands still while
            // another page shows.
            if (instrumentsPage.analyser != nullptr)
                instrumentsPage.analyser->tick();
            break;
        case Page::chordDna: chordDnaPage.refresh(); break;
        // The Build page is missing here because followBuildAndUndo has already refreshed it.
        default: break;
    }
}

void DravikAudioProcessorEditor::followIdleness()
{
    // Whatever runs on its own keeps the frames at full rate; what is painted does anyway.
    const auto& p = audioProcessor;
    // A pending notice counts as busy because its countdown is in ticks: at a slowed poll the
    // toast would stay up longer.
    const bool busy = p.takePlaying.load() || p.isGenerating() || p.separating.load() || p.scanRunning.load()
        || p.layerLoading.load() || p.chordVoiceLoading.load() || p.chopRunning.load()
        || p.restoringTake.load() || noticeTicks > 0;
    idleFrames.update (busy);
}

//==============================================================================
void DravikAudioProcessorEditor::compose()
{
    audioProcessor.compose();
}

void DravikAudioProcessorEditor::cancelGeneration()
{
    audioProcessor.cancelGeneration();
}

void DravikAudioProcessorEditor::showFileMenu()
{
    // While a job runs, New and Open are greyed out, since both replace the project; saving stays
    // possible.
    const bool generating = audioProcessor.isGenerating();
    juce::PopupMenu menu;
    menu.setLookAndFeel (&theme);
    menu.addItem (MenuItem::newProject, "New Project...", ! generating);
    menu.addSeparator();
    menu.addItem (MenuItem::openProject, "Open Project...", ! generating);
    menu.addItem (MenuItem::saveProject, "Save Project...", true);

    // The menu can outlast the editor, as when the host closes the window. The reference then
    // gives null and the choice is dropped.
    juce::WeakReference<DravikAudioProcessorEditor> self (this);
    menu.showMenuAsync (juce::PopupMenu::Options().withTargetComponent (&fileButton),
                        [self] (int id)
                        {
                            if (auto* editor = self.get())
                                editor->fileMenuItemChosen (id);
                        });
}

// A dismissed menu gives 0, which matches none of the branches.
void DravikAudioProcessorEditor::fileMenuItemChosen (int id)
{
    if (id == MenuItem::newProject)
    {
        juce::WeakReference<DravikAudioProcessorEditor> self (this);
        // Given a callback, the box returns at once, and the decision arrives in
        // newProjectConfirmed.
        juce::AlertWindow::showOkCancelBox (juce::MessageBoxIconType::QuestionIcon, "New Project",
                                            "Start a new project? This clears your current build and any generated audio.",
                                            {}, {}, this,
                                            juce::ModalCallbackFunction::create ([self] (int result)
                                            {
                                                if (auto* editor = self.get())
                                                    editor->newProjectConfirmed (result);
                                            }));
    }
    else if (id == MenuItem::openProject)
    {
        openProject();
    }
    else if (id == MenuItem::saveProject)
    {
        saveProject();
    }
}

void DravikAudioProcessorEditor::newProjectConfirmed (int result)
{
    if (result != okChosen)
        return;

    // A new project unloads the stems' hosted instruments: their editor windows go first,
    // while the instruments they show still exist.
    if (! audioProcessor.isGenerating())
        for (auto* strip : outputPage.stemStrips)
            strip->closeInstrumentWindow();

    // The processor is reset before the pages are rebuilt, so that they read the new state and not
    // the old one.
    audioProcessor.resetProject();
    buildPage.rebuildContent();
    errorText = {};
    outputPage.refresh();
    switchToBuildPage();
}

juce::File DravikAudioProcessorEditor::getStartFolder() const
{
    return dvk::startLocation (juce::File::getSpecialLocation (juce::File::userDocumentsDirectory));
}

void DravikAudioProcessorEditor::openProject()
{
    // Asked again although the menu greys the entry out, because a job may have begun while the
    // menu was open.
    if (audioProcessor.isGenerating())
        return;

    // Held in a member, since the dialog lives only as long as its chooser. Opening and saving
    // share it.
    fileChooser = dvk::makeFileChooser ("Open ZOLVA project", getStartFolder(), "*.zolva");
    juce::WeakReference<DravikAudioProcessorEditor> self (this);
    fileChooser->launchAsync (juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles,
                              [self] (const juce::FileChooser& chooser)
                              {
                                  if (auto* editor = self.get())
                                      editor->openProjectChosen (chooser);
                              });
}

void DravikAudioProcessorEditor::openProjectChosen (const juce::FileChooser& chooser)
{
    const auto file = chooser.getResult();
    // Covers a cancelled dialog as well as a typed name that does not exist.
    if (file.getFullPathName().isEmpty() || ! file.existsAsFile())
        return;

    // When loading reports failure, the current page and its controls are left as they are.
    if (! audioProcessor.loadProject (file))
        return;

    buildPage.rebuildContent();
    switchToBuildPage();
}

void DravikAudioProcessorEditor::saveProject()
{
    const auto initial = getStartFolder().getChildFile ("My ZOLVA Project.zolva");

    fileChooser = dvk::makeFileChooser ("Save ZOLVA project", initial, "*.zolva");
    juce::WeakReference<DravikAudioProcessorEditor> self (this);
    fileChooser->launchAsync (juce::FileBrowserComponent::saveMode | juce::FileBrowserComponent::canSelectFiles
                                  | juce::FileBrowserComponent::warnAboutOverwriting,
                              [self] (const juce::FileChooser& chooser)
                              {
                                  if (auto* editor = self.get())
                                      editor->saveProjectChosen (chooser);
                              });
}

void DravikAudioProcessorEditor::saveProjectChosen (const juce::FileChooser& chooser)
{
    // The name is taken as typed; saveProjectTo adds the extension.
    auto file = chooser.getResult();
    if (file.getFullPathName().isEmpty())
        return;

    saveProjectTo (file);
}

void DravikAudioProcessorEditor::saveProjectTo (const juce::File& file)
{
    // The extension is settled here, so every save that comes through this method gets it. A
    // failure sets the editor's own toast directly and does not pass through the processor's
    // notice text.
    if (! audioProcessor.saveProject (withProjectExtension (file)))
    {
        noticeText = "Couldn't save the project.";
        noticeTicks = noticeTicksProcessor;
        repaint();
    }
}

juce::File DravikAudioProcessorEditor::withProjectExtension (const juce::File& chosen)
{
    return dvk::withExtensionAppended (chosen, "zolva");
}

void DravikAudioProcessorEditor::undoLastChange()
{
    // With nothing undone, the user stays on the page that is showing.
    if (! audioProcessor.undo())
        return;

    // The Build page's controls are made anew from the restored blueprint, and the page is then
    // shown so that the change can be seen.
    buildPage.rebuildContent();
    switchToBuildPage();
}

void DravikAudioProcessorEditor::showAccountMenu()
{
    juce::PopupMenu menu;
    menu.setLookAndFeel (&theme);
    // The address is a heading and cannot be chosen; signing out is the menu's one action.
    menu.addSectionHeader (audioProcessor.getAccount().email);
    menu.addSeparator();
    menu.addItem (MenuItem::signOut, "Sign Out");

    juce::WeakReference<DravikAudioProcessorEditor> self (this);
    menu.showMenuAsync (juce::PopupMenu::Options().withTargetComponent (&accountButton),
                        [self] (int id)
                        {
                            if (auto* editor = self.get())
                                editor->accountMenuItemChosen (id);
                        });
}

void DravikAudioProcessorEditor::accountMenuItemChosen (int id)
{
    if (id == MenuItem::signOut)
    {
        audioProcessor.signOut();
        // followSignIn clears the field just while signed in, so on the way out it is cleared
        // here. The sign-in panel itself appears on the poll that sees the new state.
        authPanel.passwordEditor.clear();
    }
}

void DravikAudioProcessorEditor::openUpdateDownload()
{
    audioProcessor.openUpdateDownload();
}

// Hiding the banner would not be enough, because showUpdateBanner brings back a hidden one on each
// poll while updateAvailable is set; so the processor is told as well.
void DravikAudioProcessorEditor::dismissUpdate()
{
    audioProcessor.dismissUpdate();
    updateBanner.setVisible (false);
}
