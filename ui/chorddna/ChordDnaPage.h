#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "ui/chorddna/DnaLookAndFeel.h"
#include "ui/chorddna/library/ChordTimeline.h"
#include "ui/chorddna/library/ChordRoll.h"
#include "ui/chorddna/library/MidiDropZone.h"
#include "ui/chorddna/library/LearnBackdrop.h"
#include "engine/chord/ChordSchedule.h"
#include "model/dna/Study.h"
#include "model/dna/Explanation.h"
#include "model/theory/Chords.h"
#include "model/theory/Keys.h"

#include <memory>
#include <vector>

class DravikAudioProcessor;

namespace dvk
{
/** Page 4 of the editor: the Chord DNA catalogue browser on the left; for the selected study
    a chord timeline, a chord roll, the voicing and transport cards and the study actions in
    the centre; the chord-detail card on the right. All Chord DNA state lives in the processor:
    the page reads it, writes the voicing and the player switches, and mirrors it in its
    controls on every refresh. Message thread only. */
class ChordDnaPage : public juce::Component,
                     public juce::ListBoxModel,
                     public juce::Slider::Listener,
                     public juce::TooltipClient
{
public:
    explicit ChordDnaPage (DravikAudioProcessor&);
    ~ChordDnaPage() override;

    /** The tempo control takes input unless Host Sync follows a host that reports a tempo. */
    bool isTempoEditable() const;

    /** Over the title card's status row: the whole status text, which the row may cut. */
    juce::String getTooltip() override;

    /** Where the title card shows the status text: two lines at its foot. */
    juce::Rectangle<int> getStatusArea() const;

    /** The title as the title card draws it in the given width: a variation elides the
        study's title and keeps its " - <Move>" ending. */
    juce::String getShownTitle (int width) const;

    // Component
    void paint (juce::Graphics&) override;
    void resized() override;

    // ListBoxModel
    int getNumRows() override;
    void paintListBoxItem (int row, juce::Graphics&, int width, int height, bool rowIsSelected) override;
    void listBoxItemClicked (int row, const juce::MouseEvent&) override;
    void listBoxItemDoubleClicked (int row, const juce::MouseEvent&) override;

    // Slider::Listener
    void sliderValueChanged (juce::Slider*) override;

    //==============================================================================
    /** Called by the editor on every timer tick while the page shows and when it is shown. */
    void refresh();

    /** Sets the status line; it stays for 210 refreshes. An empty text clears it. */
    void showStatus (const juce::String& text);

    void syncControls();
    void syncTransportButtons();
    void syncSchedule();

    /** The chord the detail card and the note buttons show: the picked chord, else the
        sounding one, else the first; -1 without chords. */
    int getFocusedChordIndex() const;

    /** The current study's key with its tonic moved by the voicing's transpose (C major
        when the key does not parse). */
    theory::Key getDisplayKey() const;

    dna::ChordExplanation explainScheduleChord (int chordIndex) const;

    //==============================================================================
    // Study list and filters
    /** Refills the list from the filters and highlights the loaded study's row (none when it is
        filtered out). */
    void rebuildList();
    void selectRow (int row);
    void rebuildCategoryMenu();
    void buildFilterMenus();

    // Sound menu and audition
    void rebuildSoundList();
    void syncSoundChoice();
    void syncLinkButton();
    void rebuildNoteButtons();
    void soundChosen();
    void spaceChosen();
    void toggleLink();

    // Player and voicing controls
    void togglePlay();
    void stopPlayback();
    void keyChosen();
    void stepTranspose (int semitones);
    void stepOctave (int octaves);
    void resetVoicing();

    // Layout and painting
    struct FactPill
    {
        juce::String text;
        juce::Colour colour;
    };

    /** The pills of the title card's bottom row, in order, for the current study. */
    std::vector<FactPill> getFactPills() const;

    /** The count line at the foot of the library card. */
    juce::String getCountLineText() const;

    void layoutCentreColumn (juce::Rectangle<int> area);
    void paintTitleCard (juce::Graphics&, juce::Rectangle<int> area);
    void paintLibraryCard (juce::Graphics&);
    void paintVoicingCard (juce::Graphics&);
    void paintTransportCard (juce::Graphics&);

    // Chord detail card
    void paintHowItWorks (juce::Graphics&);
    static juce::String describeChordFunction (const dna::ChordExplanation& explanation,
                                               const theory::ParsedChord& chord,
                                               const juce::String& nextSymbol,
                                               const theory::Key& key);

    // Lessons
    void showLearnOverlay (bool shouldShow);
    static juce::String buildLessonText (const dna::Study& study, const ChordSchedule* schedule,
                                         const theory::Key& key);
    static juce::String buildSubstitutionTips (int degree, const juce::String& suffix,
                                               const theory::Key& key);
    static void appendLessonHeading (juce::String& text, const juce::String& heading);
    static void appendLessonLine (juce::String& text, const juce::String& line);

    //==============================================================================
    // Library menu, variations, favourites and MIDI export: defined with the library
    // commands in ui/chorddna/library.
    void showLibraryMenu();
    void libraryMenuItemChosen (int itemId);
    void importTranscriptionChosen (const juce::FileChooser& chooser);
    void exportCatalogueChosen (const juce::FileChooser& chooser);
    void exportTemplateChosen (const juce::FileChooser& chooser, const juce::String& studyId);

    void showMakeItYoursMenu();
    void makeItYoursItemChosen (int itemId);
    void showOriginalStudy();
    void showSaveVariationDialog();
    void saveVariationNamed (int result, juce::Component::SafePointer<juce::AlertWindow> dialog);

    void toggleFavourite();
    void exportMidi();
    void exportMidiChosen (const juce::FileChooser& chooser);

    //==============================================================================
    DravikAudioProcessor& processor;
    dna::DnaLookAndFeel dnaLookAndFeel;

    juce::TextEditor searchBox;
    juce::ComboBox categoryBox, artistBox, keyFilterBox, bpmBox, moodBox, levelBox;
    juce::TextButton favouritesOnlyButton { juce::String (juce::CharPointer_UTF8 ("\xe2\x98\x85")) };
    juce::TextButton recentButton { "Recent" };
    juce::TextButton playableButton { "Playable" };
    juce::TextButton libraryButton { juce::String (juce::CharPointer_UTF8 ("Library \xe2\x96\xbe")) };
    juce::ListBox studyList { "songs" };
    juce::Array<dna::Study> visibleStudies;
    bool favouritesOnly = false;
    bool recentOnly = false;
    bool playableOnly = true;

    ChordTimeline timeline;
    ChordRoll chordRoll;
    MidiDropZone midiDropZone;

    juce::TextButton learnButton { "Learn This Progression" };
    juce::TextButton makeItYoursButton { "Make It Yours" };
    juce::TextButton originalButton { "Original" };
    juce::TextButton saveButton { "Save" };
    juce::TextButton exportMidiButton { "Export MIDI" };
    juce::TextButton favouriteButton { juce::String (juce::CharPointer_UTF8 ("\xe2\x98\x85")) };

    juce::TextButton playButton { juce::String (juce::CharPointer_UTF8 ("\xe2\x96\xb6")) };
    juce::TextButton stopButton { juce::String (juce::CharPointer_UTF8 ("\xe2\x96\xa0")) };
    juce::TextButton loopButton { "Loop" };
    juce::TextButton clickButton { "Click" };
    juce::TextButton hostSyncButton { "Host Sync" };
    juce::Slider tempoSlider, volumeSlider;
    juce::ComboBox soundBox, spaceBox;
    juce::TextButton linkButton { "Link" };
    juce::String lastVoicePresetKey;
    int lastPresetCount = -1;
    bool lastPresetLoading = false;

    juce::ComboBox keyBox;
    juce::TextButton semitoneDownButton { "-" }, semitoneUpButton { "+" };
    juce::TextButton octaveDownButton { "-" }, octaveUpButton { "+" };
    juce::Slider inversionSlider, spreadSlider, velocitySlider, humanizeSlider, swingSlider;
    juce::TextButton resetButton { "Reset" };

    bool learnOpen = false;
    LearnBackdrop learnBackdrop;
    juce::TextButton closeLearnButton { juce::String (juce::CharPointer_UTF8 ("\xc3\x97")) };
    juce::TextEditor lessonText;

    juce::OwnedArray<juce::TextButton> noteButtons;
    std::unique_ptr<juce::FileChooser> fileChooser;
    juce::String statusText;
    int statusTicks = 0;
    std::shared_ptr<const ChordSchedule> schedule;
    double lastPlayPosition = -1.0;
    int lastChordIndex = -2;
    bool lastPlaying = false;

    // Areas computed by resized (empty until the first layout).
    juce::Rectangle<int> libraryArea, centreArea, titleArea, voicingArea, transportArea,
                         actionArea, detailArea;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ChordDnaPage)
};
} // namespace dvk
