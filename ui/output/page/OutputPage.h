#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "ui/shell/theme/HintedTextEditor.h"

#include "processor/project/PreparedExportFile.h"
#include "ui/output/page/DragChip.h"

#include <memory>

class DravikAudioProcessor;

namespace dvk
{

class StemStrip;

/** Page 1 of the editor: the finished take. The full-mix card with the take controls
    and the timeline strip, one strip per stem, the "Producer Analysis" card, the stem
    separation card and the remix panel.

    The page owns no audio and no take state: every control writes a field of the
    processor or calls one of its operations, and `refresh` (called by the editor on every
    tick while the page shows) polls the processor for everything the page shows.
*/
class OutputPage : public juce::Component
{
public:
    explicit OutputPage (DravikAudioProcessor& processor);
    ~OutputPage() override;

    /** Polls the processor: texts, values, visibility and repaints; never lays out. */
    void refresh();

    void paint (juce::Graphics& g) override;
    void resized() override;
    void mouseDown (const juce::MouseEvent& event) override;
    void mouseDrag (const juce::MouseEvent& event) override;

    /** Shows or hides the take controls and the strips when the processor's take flag
        changed since it was last applied. */
    void updateTakeVisibility();

    /** Moves the play position to the point of the timeline strip under x. */
    void seekToX (int x);

    /** Opens the save chooser for the instrumental; its result goes to
        exportInstrumentalChosen. */
    void exportInstrumental();
    void exportInstrumentalChosen (const juce::FileChooser& chooser);

    /** Writes the instrumental to the chosen file (".wav" added when it has no such
        extension) on the processor's pool and returns at once; nothing for an empty file. */
    void exportInstrumentalTo (juce::File chosen);

    /** One step of the separation estimate (one refresh tick, about 1/30 s). */
    void stepSeparationProgress();

    /** Visibility and enabled state of the remix controls. */
    void updateRemixState();

    /** Sends the take back to the backend with an instruction. */
    void submitRemix (const juce::String& instruction);

    /** Places the remix controls in remixArea. */
    void layoutRemixPanel();

    /** The heights the remix panel needs: its chips 24 px high with 5 px between rows, or
        20 px with 4 px where the page is too short for that beside the analysis card. */
    static int getRemixPanelHeight (bool compactChips);

    void paintEmptyState (juce::Graphics& g);
    void paintTrackCard (juce::Graphics& g);
    void paintTimeline (juce::Graphics& g);
    void paintAnalysis (juce::Graphics& g);
    void paintSeparationProgress (juce::Graphics& g);
    void paintRemixPanel (juce::Graphics& g);

    /** The status line of the separation card for an estimated progress. */
    static juce::String getSeparationStageText (float progress);

    /** The one-tap remix chips: label and instruction, in order. */
    static int getNumRemixChips() noexcept   { return 9; }
    static juce::String getRemixChipLabel (int index);
    static juce::String getRemixChipInstruction (int index);

    /** Samples per four-beat bar of the timeline grid (a tempo below 1 counts as 1);
        0 when the sample rate is not positive. */
    static double getSamplesPerBar (int bpm, double sampleRate);

    /** The playhead's "Bar <bar>.<beat>" label for a play position in samples. */
    static juce::String makeBarBeatLabel (int position, double samplesPerBar);

    /** The region repainted while the take plays and after a seek. */
    juce::Rectangle<int> getPlayheadRegion() const   { return timelineArea.expanded (36, 18); }

    //==============================================================================
    // The page's parts, public so that the page can be driven and checked headless.
    DravikAudioProcessor& processor;

    juce::Rectangle<int> remixArea;
    HintedTextEditor remixEditor;
    juce::TextButton remixButton { "Remix" };
    juce::OwnedArray<juce::TextButton> remixChips;
    bool remixPanelShown = false;
    bool compactRemixChips = false;

    juce::Rectangle<int> separationArea;
    float separationProgress = 0.0f;
    float separationElapsed = 0.0f;
    float separationDoneTime = 0.0f;
    bool separationCardVisible = false;
    bool separationDone = false;
    bool wasSeparating = false;

    juce::TextButton playButton;
    juce::TextButton muteButton { "M" };
    juce::TextButton exportButton { "Export" };
    juce::Slider volumeSlider { juce::Slider::LinearHorizontal, juce::Slider::NoTextBox };
    PreparedExportFile fullWavFile;   // the chip's instrumental, mixed on the pool from the press on
    DragChip fullWavChip;
    juce::OwnedArray<StemStrip> stemStrips;
    std::unique_ptr<juce::FileChooser> fileChooser;

    juce::Rectangle<int> analysisArea;
    juce::Rectangle<int> trackArea;
    juce::Rectangle<int> timelineArea;
    bool lastHasTake = true;
    bool lastRestoring = false;

    /** What the timeline shows: the playhead's whole-pixel column and its label, and
        whether the take plays (the highlight is brighter then). */
    struct TimelineLook
    {
        bool playing = false;
        int column = -1;
        juce::String label;

        bool operator== (const TimelineLook& o) const { return playing == o.playing && column == o.column && label == o.label; }
        bool operator!= (const TimelineLook& o) const { return ! operator== (o); }
    };

    TimelineLook getTimelineLook() const;
    TimelineLook shownTimeline;

private:
    void buildRemixControls();

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (OutputPage)
};

} // namespace dvk
