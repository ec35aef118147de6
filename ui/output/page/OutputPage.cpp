/*
 * Lays out and runs the page for a finished take: transport and level controls, a clickable
 * timeline, one strip per stem, remix controls and export of the full mix. The processor holds the
 * shared state in atomics; the controls write to it directly, and refresh reads it back,
 * repainting only what has changed. resized computes the areas that painting, hit testing and
 * seeking use, so it must have run before those make sense. Exports run on the processor's pool
 * and report back only if the page still exists.
 */
#include "ui/output/page/OutputPage.h"

#include "processor/DravikAudioProcessor.h"
#include "platform/Paths.h"
#include "ui/output/strip/StemStrip.h"
#include "ui/shell/overlays/FileChoosers.h"
#include "ui/shell/theme/Theme.h"
#include "ui/shell/theme/ThemeDrawing.h"

#include <array>

namespace dvk
{

namespace
{
    const juce::String& playText()
    {
        static const juce::String text (juce::CharPointer_UTF8 ("\xe2\x96\xb6  Play"));
        return text;
    }

    const juce::String& stopText()
    {
        static const juce::String text (juce::CharPointer_UTF8 ("\xe2\x96\xa0  Stop"));
        return text;
    }


    void setButtonColours (juce::Button& button, juce::uint32 fill, juce::uint32 text)
    {
        button.setColour (juce::TextButton::buttonColourId, juce::Colour (fill));
        button.setColour (juce::TextButton::textColourOffId, juce::Colour (text));
    }

    /** A control of the given size centred on a slot taken from the left of the row. */
    void placeInSlot (juce::Rectangle<int>& row, int slotWidth, juce::Component& control, int width, int height)
    {
        // Taking the slot also shortens the row, so successive calls place controls from left to
        // right.
        const auto slot = row.removeFromLeft (slotWidth);
        control.setBounds (slot.withSizeKeepingCentre (width, height));
    }

    struct RemixChip
    {
        const char* label;
        const char* instruction;
    };

    // The declared size must match the rows: a missing row would leave null pointers for its label
    // and instruction, and an extra one would not compile.
    const std::array<RemixChip, 9>& remixChipTable()
    {
        static const std::array<RemixChip, 9> table { {
            { "Darker melody",    "Make the melody darker" },
            { "Stronger bass",    "Add a stronger bassline" },
            { "More bounce",      "More West Coast bounce" },
            { "Simpler piano",    "Simpler piano chords" },
            { "Jazz harmony",     "Add jazz harmony" },
            { "Live instruments", "More live instruments" },
            { "Bigger hook",      "Bigger hook" },
            { "Simpler drums",    "Less busy drums" },
            { "Cinematic",        "Make it sound more cinematic" },
        } };
        return table;
    }
}

//==============================================================================
OutputPage::OutputPage (DravikAudioProcessor& p)
    : processor (p),
      fullWavFile (
          p.pool, [&p] { return p.getInstrumentalExportStamp(); }, [&p] { return p.exportInstrumentalFile(); })
{
    setOpaque (true);   // the backdrop covers the whole page

    playButton.setButtonText (playText());
    setButtonColours (playButton, 0xff12b981, 0xff04120c);
    playButton.onClick = [this]
    {
        processor.setTakePlaying (! processor.takePlaying.load());
        // Updates the label at once instead of at the next regular refresh.
        refresh();
    };

    setButtonColours (muteButton, 0xff151c21, 0xff8fa29a);
    muteButton.onClick = [this]
    {
        // Muting is a flag of its own and leaves masterGain alone, so the level is unchanged after
        // unmuting.
        const bool muted = ! processor.masterMuted.load();
        processor.masterMuted.store (muted);
        if (muted)
            setButtonColours (muteButton, 0xffe2584c, 0xff04120c);
        else
            setButtonColours (muteButton, 0xff151c21, 0xff8fa29a);
        muteButton.repaint();
    };

    volumeSlider.setRange (0.0, 1.5, 0.01);
    volumeSlider.setValue (processor.masterGain.load(), juce::dontSendNotification);
    // A double-click, or a single click with alt held, returns the gain to 1.0.
    volumeSlider.setDoubleClickReturnValue (true, 1.0, juce::ModifierKeys::altModifier);
    volumeSlider.onValueChange = [this] { processor.masterGain.store ((float) volumeSlider.getValue()); };

    setButtonColours (exportButton, 0xff151c21, 0xff6ef2b4);
    exportButton.setTooltip ("Export the full instrumental to a WAV file.");
    exportButton.onClick = [this] { exportInstrumental(); };

    fullWavChip.label = "FULL WAV";
    fullWavChip.fileProvider = [this] { return fullWavFile.take(); };
    fullWavChip.isReady = [this] { return fullWavFile.isReady(); };

    addAndMakeVisible (playButton);
    addAndMakeVisible (muteButton);
    addAndMakeVisible (volumeSlider);
    addAndMakeVisible (exportButton);
    addAndMakeVisible (fullWavChip);

    // The index passed to each strip is its stem number, 0 to 5.
    for (int i = 0; i < 6; ++i)
        addAndMakeVisible (stemStrips.add (new StemStrip (processor, i)));

    buildRemixControls();
}

OutputPage::~OutputPage()
{
    // The chooser and the strips go before the controls they may call back into.
    fileChooser.reset();
    stemStrips.clear();
}

void OutputPage::buildRemixControls()
{
    remixEditor.setMultiLine (true, true);
    // Return submits the instruction through onReturnKey even though the field has several lines.
    remixEditor.setReturnKeyStartsNewLine (false);
    remixEditor.setHint ("Describe a change... e.g. warmer keys, harder drums", juce::Colour (0xff5c6d66));
    remixEditor.setColour (juce::TextEditor::backgroundColourId, juce::Colour (0xff151c21));
    remixEditor.setColour (juce::TextEditor::outlineColourId, juce::Colour (0xff232e35));
    remixEditor.setColour (juce::TextEditor::textColourId, juce::Colour (0xffe6efea));
    remixEditor.setFont (theme::displayFont (13.0f));
    remixEditor.onReturnKey = [this] { submitRemix (remixEditor.getText()); };

    setButtonColours (remixButton, 0xff12b981, 0xff04120c);
    remixButton.setTooltip ("Remix the current track using your instruction.");
    remixButton.onClick = [this] { submitRemix (remixEditor.getText()); };

    // The editor, button and chips are added hidden, unlike the controls above.
    addChildComponent (remixEditor);
    addChildComponent (remixButton);

    for (int i = 0; i < getNumRemixChips(); ++i)
    {
        auto* chip = remixChips.add (new juce::TextButton (getRemixChipLabel (i)));
        setButtonColours (*chip, 0xff151c21, 0xff8fa29a);
        // Copied into the click handler, which outlives this pass of the loop.
        const auto instruction = getRemixChipInstruction (i);
        chip->setTooltip (instruction);
        chip->onClick = [this, instruction] { submitRemix (instruction); };
        addChildComponent (chip);
    }
}

juce::String OutputPage::getRemixChipLabel (int index)
{
    // An index outside the table gives an empty string instead of reading past its end.
    if (! juce::isPositiveAndBelow (index, getNumRemixChips()))
        return {};
    return remixChipTable()[(size_t) index].label;
}

juce::String OutputPage::getRemixChipInstruction (int index)
{
    if (! juce::isPositiveAndBelow (index, getNumRemixChips()))
        return {};
    return remixChipTable()[(size_t) index].instruction;
}

//==============================================================================
void OutputPage::refresh()
{
    updateTakeVisibility();

    // The page repaints only when restoring starts or ends, not on each refresh.
    const bool restoring = processor.restoringTake.load();
    if (restoring != lastRestoring)
    {
        lastRestoring = restoring;
        repaint();
    }

    const bool playing = processor.takePlaying.load();
    // "Stop" appears only while the full mix plays. When a single stem is soloed, soloStem is 0 or
    // more and the button keeps reading "Play".
    playButton.setButtonText (playing && processor.soloStem.load() < 0 ? stopText() : playText());

    // Picks up gain changes made elsewhere; without a notification the slider does not write the
    // value straight back.
    volumeSlider.setValue (processor.masterGain.load(), juce::dontSendNotification);

    for (auto* strip : stemStrips)
        strip->refreshControls();

    // The playhead is painted again only once it has moved a whole pixel or its label
    // changed, whether the take plays or something else moved it.
    const auto timeline = getTimelineLook();
    if (timeline != shownTimeline)
    {
        // A step of the playhead changes only the strip around its old and new place; a
        // jump, or the take starting or stopping, the whole timeline.
        constexpr int reach = 90;   // the playhead with its label either side
        const auto region = getPlayheadRegion();

        if (timeline.playing == shownTimeline.playing && shownTimeline.column >= 0
            && std::abs (timeline.column - shownTimeline.column) < reach)
        {
            // The strip runs from 90 px left of the leftmost place to 90 px right of the
            // rightmost, so the old label is wiped and the new one drawn. Moving from column 100
            // to 103 with the timeline at x 42 repaints 52 to 235, cut to the playhead region.
            const int left = timelineArea.getX() + juce::jmin (timeline.column, shownTimeline.column) - reach;
            const int right = timelineArea.getX() + juce::jmax (timeline.column, shownTimeline.column) + reach;
            repaint (juce::Rectangle<int> (left, region.getY(), right - left, region.getHeight()).getIntersection (region));
        }
        else
        {
            repaint (region);
        }

        // Remembers what is now on screen for the next comparison.
        shownTimeline = timeline;
    }

    stepSeparationProgress();
    updateRemixState();
}

OutputPage::TimelineLook OutputPage::getTimelineLook() const
{
    TimelineLook look;
    const int L = processor.takeLength.load();
    // Without a take length there is no position to work out, and the division below would fail.
    if (L <= 0)
        return look;

    const int p = processor.playPosition.load();
    // The fraction played, limited to 0..1 so that the column stays on the timeline: sample 250000
    // of 1000000 on a 900 px timeline gives column 225.
    const float f = juce::jlimit (0.0f, 1.0f, (float) p / (float) L);
    look.playing = processor.takePlaying.load();
    look.column = juce::roundToInt ((float) timelineArea.getWidth() * f);
    look.label = makeBarBeatLabel (p, getSamplesPerBar (processor.getTakeTempoAndKey().bpm, processor.sampleRate));
    return look;
}

void OutputPage::updateTakeVisibility()
{
    const bool hasTake = processor.hasTake.load();
    // Called from both refresh and resized, so it returns early unless a take has appeared or
    // gone.
    if (hasTake == lastHasTake)
        return;

    lastHasTake = hasTake;

    for (auto* strip : stemStrips)
        strip->setVisible (hasTake);

    playButton.setVisible (hasTake);
    muteButton.setVisible (hasTake);
    volumeSlider.setVisible (hasTake);
    exportButton.setVisible (hasTake);
    fullWavChip.setVisible (hasTake);
    repaint();
}

//==============================================================================
void OutputPage::resized()
{
    updateTakeVisibility();

    const int W = getWidth();
    const int H = getHeight();

    // Margins are 24 px at the sides and 16 px above and below. A page of 1000 x 800 gives a card
    // 952 wide and 92 high; a tiny page gives 0, not a negative size.
    const int cw = juce::jmax (W - 48, 0);
    const int ch = juce::jmin (juce::jmax (H - 32, 0), 92);
    trackArea = { 24, 16, cw, ch };

    // Take controls: the right-most 470 px of the card's inner width.
    const auto inner = trackArea.reduced (18, 12);
    // The slots and gaps below add up to 458 px, so they fit in the 470. On a narrower card the
    // row shrinks to the inner width.
    auto controls = inner.withLeft (inner.getRight() - juce::jmin (470, inner.getWidth()));
    placeInSlot (controls, 90, playButton, 90, 34);
    controls.removeFromLeft (8);
    placeInSlot (controls, 34, muteButton, 34, 30);
    controls.removeFromLeft (8);
    placeInSlot (controls, 150, volumeSlider, 150, 24);
    controls.removeFromLeft (10);
    placeInSlot (controls, 86, fullWavChip, 86, 30);
    controls.removeFromLeft (6);
    placeInSlot (controls, 66, exportButton, 66, 30);

    // Starts at the same left edge as the card's inner area and ends 10 px above its bottom.
    timelineArea = { trackArea.getX() + 18, trackArea.getBottom() - 24, juce::jmax (cw - 36, 0), 14 };

    // Below the card: the strips on the left, analysis and separation / remix on the right.
    const int top = 16 + ch + 14;
    // At a height of 800 this is 768 - 92 - 14 = 662. It can be negative on a very low page, so
    // the right column uses R, which stops at 0.
    const int rest = juce::jmax (H - 32, 0) - ch - 14;
    const int R = juce::jmax (rest, 0);
    const int rightWidth = juce::jmin (cw, 256);
    const int leftWidth = juce::jmax (cw - rightWidth - 16, 0);

    const juce::Rectangle<int> rightColumn (24 + cw - rightWidth, top, rightWidth, R);
    // The remix panel gets its height first; the analysis card takes what is left, its rows
    // shrinking down to 22 px, and only below that do the chips shrink as well.
    constexpr int analysisFullHeight = 336, analysisShortestHeight = 56 + 10 * 22;
    // Tested with full-size chips: they become compact only when the analysis card would fall
    // below 56 + 10 * 22 = 276 px. With R at 662 and a full panel of, say, 400, only 248 would be
    // left, so the chips shrink.
    compactRemixChips = R - 14 - getRemixPanelHeight (false) < analysisShortestHeight;
    // Measured again with the chip size just chosen, so the card gains what compact chips free up.
    // It grows no taller than 336 px.
    const int analysisHeight = juce::jlimit (0, analysisFullHeight, R - 14 - getRemixPanelHeight (compactRemixChips));
    analysisArea = rightColumn.withHeight (analysisHeight);
    separationArea = rightColumn.withTrimmedTop (juce::jmin (R, analysisHeight + 14));
    // The separation and remix panels are given the same space.
    remixArea = separationArea;

    const int n = stemStrips.size();
    // n strips have n - 1 gaps of 10 px between them. Six strips in 662 px get (662 - 60 + 10) / 6
    // = 102 px each and fill the space exactly.
    const int h = juce::jlimit (64, 120, (rest - 10 * n + 10) / juce::jmax (n, 1));
    const int total = n * (h + 10) - 10;
    // Centres the stack once the strips reach their 120 px limit: with 862 px free, six take 770
    // and start 46 px down.
    int y = top + (rest - total) / 2;
    for (auto* strip : stemStrips)
    {
        strip->setBounds (24, y, leftWidth, h);
        y += h + 10;
    }

    // Runs last, once remixArea and compactRemixChips hold their values for this size.
    layoutRemixPanel();
}

//==============================================================================
void OutputPage::mouseDown (const juce::MouseEvent& event)
{
    if (! processor.hasTake.load())
        return;

    // The timeline is only 14 px high, so 9 px above and below also count, making a target of 32
    // px.
    const auto hit = timelineArea.expanded (0, 9);
    if (hit.contains (event.x, event.y))
        seekToX (event.x);
}

void OutputPage::mouseDrag (const juce::MouseEvent& event)
{
    if (! processor.hasTake.load())
        return;

    // Only a drag that began on the strip seeks, and it keeps seeking when it leaves it.
    const auto hit = timelineArea.expanded (0, 9);
    if (hit.contains (event.getMouseDownPosition()))
        seekToX (event.x);
}

void OutputPage::seekToX (int x)
{
    const int L = processor.takeLength.load();
    const int w = timelineArea.getWidth();
    // Nothing to seek in without a take length, and a zero width would be divided by below.
    if (L < 1 || w < 1)
        return;

    const float f = juce::jlimit (0.0f, 1.0f, (float) (x - timelineArea.getX()) / (float) w);
    // The last valid sample is L - 1, so a click at the right edge of a 1000-sample take seeks to
    // 999. Positions beyond either end stop there.
    const int position = juce::jlimit (0, L - 1, (int) ((double) L * (double) f));
    processor.playPosition.store (position);
    // Shows the new place at once, without waiting for refresh to notice the change.
    repaint (getPlayheadRegion());
}

//==============================================================================
void OutputPage::exportInstrumental()
{
    const auto initial = startLocation (platform::getMusicFolder(),
                                        processor.makeExportFileName ("Instrumental") + ".wav");

    // Kept as a member because the dialog is asynchronous: the chooser must live until its
    // callback has run.
    fileChooser = makeFileChooser ("Export full instrumental", initial, "*.wav");

    // Becomes null if the page is deleted while the dialog is open, and the callback then does
    // nothing.
    juce::Component::SafePointer<OutputPage> safeThis (this);
    fileChooser->launchAsync (juce::FileBrowserComponent::saveMode
                                  | juce::FileBrowserComponent::canSelectFiles
                                  | juce::FileBrowserComponent::warnAboutOverwriting,
                              [safeThis] (const juce::FileChooser& chooser)
                              {
                                  if (safeThis != nullptr)
                                      safeThis->exportInstrumentalChosen (chooser);
                              });
}

void OutputPage::exportInstrumentalChosen (const juce::FileChooser& chooser)
{
    exportInstrumentalTo (chooser.getResult());
}

void OutputPage::exportInstrumentalTo (juce::File chosen)
{
    // A cancelled dialog gives an empty file, and nothing is exported.
    if (chosen == juce::File())
        return;

    chosen = withExtensionAppended (chosen, "wav");

    // A fresh mix goes to the drag-out folder, is copied over the chosen file (which is
    // replaced only by a complete copy) and then removed, all on the pool. A failure shows
    // as the editor's toast once it ends, while the page is still there.
    juce::Component::SafePointer<OutputPage> safeThis (this);
    // The pool job captures the processor and a copy of the file, not the page, so it does not
    // depend on the page staying open. Only the completion callback touches the page, through the
    // safe pointer.
    processor.exportOnPool ([&p = processor, chosen] { return p.exportInstrumentalTo (chosen); },
                            [safeThis] (bool written) {
                                if (safeThis != nullptr && ! written)
                                    safeThis->processor.noticeText = "Couldn't export the full instrumental.";
                            });
}

} // namespace dvk
