/*
 * Builds the page on which a chord study is picked, auditioned, revoiced and dragged out as MIDI,
 * and keeps its controls in step with the processor. The constructor wires each control to a
 * handler; a handler changes the processor first and then re-reads it through one of the sync
 * methods. A voicing edit goes through setChordVoicing, and syncSchedule then hands the
 * processor's current schedule to the timeline, the roll and the note buttons. Changes that start
 * elsewhere, such as playback moving on or a preset finishing loading, are found by refresh, which
 * compares the processor with the last values it saw.
 */
#include "ui/chorddna/ChordDnaPage.h"

#include "processor/DravikAudioProcessor.h"
#include "ui/shell/theme/Theme.h"
#include "model/theory/Notes.h"

namespace dvk
{
namespace
{
    /** The key menu: the twelve major keys by tonic, then the twelve minor keys. */
    constexpr int firstMajorKeyId = 1, firstMinorKeyId = 13;

    // juce::String's plain const char* constructor is meant for ASCII, so symbols such as the play
    // triangle have to go through CharPointer_UTF8.
    juce::String utf8 (const char* text)
    {
        return juce::String (juce::CharPointer_UTF8 (text));
    }

    enum class Look { accent, ghost };

    // Accent buttons are filled green with dark text, ghost buttons are transparent with light
    // text. The boxy and flat properties are set only when asked for, so their absence means off,
    // and an empty tooltip leaves the button's tooltip alone.
    void styleButton (juce::TextButton& button, Look look, const juce::String& tooltip,
                      bool boxy = false, bool flat = false)
    {
        if (look == Look::accent)
        {
            button.setColour (juce::TextButton::buttonColourId, juce::Colour (0xff0eac79));
            button.setColour (juce::TextButton::textColourOffId, juce::Colour (0xff04140d));
        }
        else
        {
            button.setColour (juce::TextButton::buttonColourId, juce::Colours::transparentBlack);
            button.setColour (juce::TextButton::textColourOffId, juce::Colour (0xfff0f3f1));
        }

        if (boxy)
            button.getProperties().set ("boxy", true);
        if (flat)
            button.getProperties().set ("flat", true);
        if (tooltip.isNotEmpty())
            button.setTooltip (tooltip);
    }

    // The range has to be set before the value, because a slider clamps and snaps a new value to
    // the range it has at that moment. The initial value is set without notification, so styling a
    // knob never counts as a user edit.
    void styleKnob (juce::Slider& knob, double minimum, double maximum, double step, double initial,
                    const juce::String& tooltip)
    {
        knob.setSliderStyle (juce::Slider::RotaryVerticalDrag);
        knob.setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
        knob.setRange (minimum, maximum, step);
        knob.setValue (initial, juce::dontSendNotification);
        knob.setTooltip (tooltip);
    }

    void styleBar (juce::Slider& bar, double minimum, double maximum, double step, double initial,
                   const juce::String& tooltip)
    {
        bar.setSliderStyle (juce::Slider::LinearHorizontal);
        bar.setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
        bar.setRange (minimum, maximum, step);
        bar.setValue (initial, juce::dontSendNotification);
        bar.setTooltip (tooltip);
    }
}

//==============================================================================
ChordDnaPage::ChordDnaPage (DravikAudioProcessor& p)
    : processor (p)
{
    setOpaque (true);   // the background gradient covers the whole page

    // The page is the list's model. It does not override selectedRowsChanged, so selecting a row
    // from code moves the highlight only; clicks arrive through listBoxItemClicked.
    studyList.setModel (this);
    learnBackdrop.setVisible (false);

    // The look-and-feel is a member of this page, so the destructor has to detach it before the
    // member goes.
    setLookAndFeel (&dnaLookAndFeel);

    processor.catalogue.load();

    // Browser
    searchBox.setTextToShowWhenEmpty ("Search title, artist, tag", juce::Colour (0xff616b68));
    searchBox.setFont (theme::displayFont (12.5f));
    searchBox.onTextChange = [this] { rebuildList(); };
    addAndMakeVisible (searchBox);

    styleButton (favouritesOnlyButton, Look::ghost, "Show only favourites", true);
    favouritesOnlyButton.onClick = [this] { favouritesOnly = ! favouritesOnly; rebuildList(); };
    addAndMakeVisible (favouritesOnlyButton);

    styleButton (recentButton, Look::ghost, "Recently played", true);
    recentButton.onClick = [this] { recentOnly = ! recentOnly; rebuildList(); };
    addAndMakeVisible (recentButton);

    styleButton (playableButton, Look::ghost,
                 "Only progressions you can play and drag out right now. Turn it off to browse the "
                 "reference catalogue as well.", true);
    playableButton.onClick = [this]
    {
        // The category menu is itself one of the list's filters, so it is rebuilt for the new
        // setting before the list is filtered again.
        playableOnly = ! playableOnly;
        rebuildCategoryMenu();
        rebuildList();
    };
    addAndMakeVisible (playableButton);

    styleButton (libraryButton, Look::ghost, "Import a reviewed transcription, or export the catalogue", true);
    libraryButton.onClick = [this] { showLibraryMenu(); };
    addAndMakeVisible (libraryButton);

    for (auto* box : { &categoryBox, &artistBox, &keyFilterBox, &bpmBox, &moodBox, &levelBox })
        addAndMakeVisible (*box);
    keyFilterBox.setTooltip ("Only entries with a verified key can be filtered by key");

    studyList.setRowHeight (56);
    studyList.setColour (juce::ListBox::backgroundColourId, juce::Colours::transparentBlack);
    studyList.setColour (juce::ListBox::outlineColourId, juce::Colours::transparentBlack);
    addAndMakeVisible (studyList);

    // Views
    timeline.onChordClicked = [this] (int index)
    {
        // The local shared pointer keeps the schedule alive while its chord is read. An index
        // outside the schedule plays nothing, but the note buttons and the views are still
        // refreshed below.
        const auto current = processor.chordSchedule;
        if (current != nullptr && index >= 0 && index < (int) current->chords.size())
        {
            const auto& chord = current->chords[(size_t) index];
            processor.chordPlayer.auditionNotes (chord.notes, chord.velocity, 1.6);
        }
        rebuildNoteButtons();
        chordRoll.repaint();
        repaint();
    };
    addAndMakeVisible (timeline);

    chordRoll.onNoteClicked = [this] (int noteIndex, int chordIndex)
    {
        processor.auditionChordNote (noteIndex, chordIndex);
        // The timeline holds the page's one picked chord. Writing it here makes the detail card
        // and the note buttons follow a click in the roll just as they follow a click in the
        // timeline.
        timeline.selectedIndex = chordIndex;
        timeline.repaint();
        chordRoll.repaint();
        rebuildNoteButtons();
        repaint();
    };
    addAndMakeVisible (chordRoll);

    midiDropZone.setTooltip ("Drag this straight onto a MIDI track. Tempo and time signature travel with "
                             "the file, and it is exactly eight bars long.");
    // The file is exported when the drop zone asks for it, so it is made from the processor's
    // state at that moment. An empty path from the export becomes an empty juce::File.
    midiDropZone.fileProvider = [this]
    {
        const auto path = processor.exportChordDnaMidiFile();
        return path.isEmpty() ? juce::File() : juce::File (path);
    };
    midiDropZone.canDrag = [this] { return processor.chordSchedule != nullptr; };
    addAndMakeVisible (midiDropZone);

    // Study actions
    styleButton (learnButton, Look::accent, "Why this progression works");
    learnButton.onClick = [this] { showLearnOverlay (! learnOpen); };
    addAndMakeVisible (learnButton);

    styleButton (makeItYoursButton, Look::ghost, "Create an original variation from this harmony");
    makeItYoursButton.onClick = [this] { showMakeItYoursMenu(); };
    addAndMakeVisible (makeItYoursButton);

    styleButton (originalButton, Look::ghost, "Compare your variation with the study it came from");
    originalButton.onClick = [this] { showOriginalStudy(); };
    addAndMakeVisible (originalButton);

    styleButton (saveButton, Look::ghost, "Save this as your own variation");
    saveButton.onClick = [this] { showSaveVariationDialog(); };
    addAndMakeVisible (saveButton);

    styleButton (exportMidiButton, Look::ghost, "Save the eight bars as a .mid file");
    exportMidiButton.onClick = [this] { exportMidi(); };
    addAndMakeVisible (exportMidiButton);

    styleButton (favouriteButton, Look::ghost, "Favourite", true);
    favouriteButton.onClick = [this] { toggleFavourite(); };
    addAndMakeVisible (favouriteButton);

    // Player
    styleButton (playButton, Look::accent, "Play the eight bars");
    playButton.onClick = [this] { togglePlay(); };
    addAndMakeVisible (playButton);

    styleButton (stopButton, Look::ghost, "Stop");
    stopButton.onClick = [this] { stopPlayback(); };
    addAndMakeVisible (stopButton);

    styleButton (loopButton, Look::ghost, "Loop the eight bars", true);
    loopButton.onClick = [this]
    {
        processor.chordPlayer.loop.store (! processor.chordPlayer.loop.load());
        syncTransportButtons();
    };
    addAndMakeVisible (loopButton);

    styleButton (clickButton, Look::ghost, "Metronome", true);
    clickButton.onClick = [this]
    {
        processor.chordPlayer.metronome.store (! processor.chordPlayer.metronome.load());
        syncTransportButtons();
    };
    addAndMakeVisible (clickButton);

    styleButton (hostSyncButton, Look::ghost, "Follow the DAW's tempo and bar position", true);
    hostSyncButton.onClick = [this]
    {
        processor.chordPlayer.hostSync.store (! processor.chordPlayer.hostSync.load());
        syncTransportButtons();
    };
    addAndMakeVisible (hostSyncButton);

    // The ranges are the ranges the player and the voice take, so a restored value shows as
    // it is and is not cut by the next touch.
    styleBar (tempoSlider, 40.0, 220.0, 1.0, 90.0, "Playback tempo. Ignored while Host Sync follows a host's tempo.");
    styleBar (volumeSlider, 0.0, 2.0, 0.01, (double) processor.chordVoiceLevel.load(), "Audition volume");
    // Listeners are added after styling. Volume starts from the processor's level, while the
    // tempo's 90 is only a placeholder until syncControls, at the end of the constructor, loads
    // the real value.
    for (auto* bar : { &tempoSlider, &volumeSlider })
    {
        bar->addListener (this);
        addAndMakeVisible (*bar);
    }

    soundBox.setTooltip ("The audition sound: the four built-in synth tones, or any preset from the "
                         "Instruments library. Not written into the exported MIDI.");
    soundBox.onChange = [this] { soundChosen(); };
    addAndMakeVisible (soundBox);

    // A combo box reserves id 0 for no selection, so the ids run from 1 to 4 and the stored level
    // is the id minus one: level 2, Plate, has id 3.
    spaceBox.addItemList ({ "Dry", "Room", "Plate", "Hall" }, 1);
    spaceBox.setSelectedId (processor.spaceFx.level.load() + 1, juce::dontSendNotification);
    spaceBox.setTooltip ("Reverb and a tempo-synced echo on the audition. It is not written into the "
                         "exported MIDI.");
    spaceBox.onChange = [this] { spaceChosen(); };
    addAndMakeVisible (spaceBox);

    styleButton (linkButton, Look::ghost, "Share this voice with the Instruments page, in both directions",
                 false, true);
    linkButton.onClick = [this] { toggleLink(); };
    addAndMakeVisible (linkButton);

    // Voicing
    {
        static const char* const sharpNames[] = { "C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B" };
        static const char* const flatNames[]  = { "C", "Db", "D", "Eb", "E", "F", "Gb", "G", "Ab", "A", "Bb", "B" };

        // The offset from the first id is the tonic's pitch class, 0 for C to 11 for B. A major is
        // 1 + 9 = 10 and A minor is 13 + 9 = 22; keyChosen and syncControls both rely on this
        // layout.
        for (int i = 0; i < 12; ++i)
            keyBox.addItem (juce::String (sharpNames[i]) + " major", firstMajorKeyId + i);
        for (int i = 0; i < 12; ++i)
            keyBox.addItem (juce::String (flatNames[i]) + " minor", firstMinorKeyId + i);
    }
    keyBox.setTooltip ("Transpose the whole progression into another key");
    keyBox.onChange = [this] { keyChosen(); };
    addAndMakeVisible (keyBox);

    styleButton (semitoneDownButton, Look::ghost, "Down a semitone", true);
    semitoneDownButton.onClick = [this] { stepTranspose (-1); };
    styleButton (semitoneUpButton, Look::ghost, "Up a semitone", true);
    semitoneUpButton.onClick = [this] { stepTranspose (1); };
    styleButton (octaveDownButton, Look::ghost, "Down an octave", true);
    octaveDownButton.onClick = [this] { stepOctave (-1); };
    styleButton (octaveUpButton, Look::ghost, "Up an octave", true);
    octaveUpButton.onClick = [this] { stepOctave (1); };
    for (auto* b : { &semitoneDownButton, &semitoneUpButton, &octaveDownButton, &octaveUpButton })
    {
        // One click is one step. A stepper that kept the keyboard focus would take every
        // repeated Return or Space meant for a dialog as another click, up to the limit.
        b->setWantsKeyboardFocus (false);
        b->setMouseClickGrabsKeyboardFocus (false);
        addAndMakeVisible (*b);
    }

    // These starting values are placeholders as well: syncControls overwrites them with the
    // processor's voicing before the constructor ends.
    styleKnob (inversionSlider, 0.0, 3.0, 1.0, 0.0, "Inversion: how many times the lowest voice is lifted an octave");
    styleKnob (spreadSlider, 0.0, 1.0, 0.01, 0.0, "Voicing spread: close position through to open");
    styleKnob (velocitySlider, 0.4, 1.4, 0.01, 1.0, "Scales the velocities written into the study");
    styleKnob (humanizeSlider, 0.0, 1.0, 0.01, 0.0, "Humanize: the voices of a chord stop landing together");
    styleKnob (swingSlider, 0.0, 1.0, 0.01, 0.0, "Swing: pushes off-beat eighths later");
    for (auto* knob : { &inversionSlider, &spreadSlider, &velocitySlider, &humanizeSlider, &swingSlider })
    {
        knob->addListener (this);
        addAndMakeVisible (*knob);
    }

    styleButton (resetButton, Look::ghost, "Back to the study as written", true);
    resetButton.onClick = [this] { resetVoicing(); };
    addAndMakeVisible (resetButton);

    // Lesson overlay
    addChildComponent (learnBackdrop);
    styleButton (closeLearnButton, Look::ghost, "Close", true);
    closeLearnButton.onClick = [this]
    {
        learnOpen = false;
        learnBackdrop.setVisible (false);
        resized();
        repaint();
    };
    learnBackdrop.addAndMakeVisible (closeLearnButton);

    lessonText.setMultiLine (true, true);
    lessonText.setReadOnly (true);
    lessonText.setScrollbarsShown (true);
    lessonText.setCaretVisible (false);
    lessonText.setPopupMenuEnabled (false);
    lessonText.setFont (theme::displayFont (13.0f));
    lessonText.setLineSpacing (1.25f);
    lessonText.setColour (juce::TextEditor::textColourId, juce::Colour (0xfff0f3f1));
    lessonText.setColour (juce::TextEditor::backgroundColourId, juce::Colours::transparentBlack);
    lessonText.setColour (juce::TextEditor::outlineColourId, juce::Colours::transparentBlack);
    lessonText.setColour (juce::TextEditor::focusedOutlineColourId, juce::Colours::transparentBlack);
    learnBackdrop.addAndMakeVisible (lessonText);

    rebuildSoundList();
    syncLinkButton();

    buildFilterMenus();
    rebuildList();

    // Initial row: the study chosen earlier, else the first playable one.
    if (processor.currentStudy.id.isNotEmpty())
    {
        for (int row = 0; row < visibleStudies.size(); ++row)
        {
            if (visibleStudies.getReference (row).id == processor.currentStudy.id)
            {
                // Only the highlight moves here, since this study is already the processor's
                // current one. The branch below also calls the page's own selectRow, because there
                // nothing has been chosen yet.
                studyList.selectRow (row);
                break;
            }
        }
    }
    else
    {
        for (int row = 0; row < visibleStudies.size(); ++row)
        {
            if (dna::isPlayable (visibleStudies.getReference (row)))
            {
                studyList.selectRow (row);
                selectRow (row);
                break;
            }
        }
    }

    // The schedule comes first, so that the timeline and the roll already hold it when the
    // controls and the transport buttons are brought in line.
    syncSchedule();
    syncControls();
    syncTransportButtons();
}

ChordDnaPage::~ChordDnaPage()
{
    // Detaches only the page's own look-and-feel; one that somebody else has set in the meantime
    // stays in place.
    if (&getLookAndFeel() == &dnaLookAndFeel)
        setLookAndFeel (nullptr);

    // A chooser still open must not call back into a page that is going.
    fileChooser.reset();
}

//==============================================================================
void ChordDnaPage::refresh()
{
    auto& player = processor.chordPlayer;
    player.freeRetiredSchedules();

    if (tempoSlider.isEnabled() != isTempoEditable())
        tempoSlider.setEnabled (isTempoEditable());

    // Comparing the pointers is enough to notice a replaced schedule. This is also how the edits
    // that call only syncControls, such as a key change, reach the timeline and the roll.
    if (processor.chordSchedule != schedule)
        syncSchedule();

    const double position = player.position.load();
    const int chord = player.currentChord.load();

    // The position is compared with the last one drawn, not with the previous tick's, so slow
    // movement adds up until it passes the threshold. A chord change gets through however small
    // the step.
    if (std::abs (position - lastPlayPosition) > 0.004 || chord != lastChordIndex)
    {
        // The detail card follows the sounding chord, not the beat.
        if (chord != lastChordIndex && timeline.selectedIndex < 0)
            repaint (detailArea);

        lastPlayPosition = position;
        lastChordIndex = chord;
        timeline.setPlayhead (position, chord);
        chordRoll.setPlayhead (position, chord);
    }

    const bool playing = player.playing.load();
    // Catches playback that starts or stops without a click on this page, so the play button's
    // symbol does not go stale.
    if (playing != lastPlaying)
    {
        lastPlaying = playing;
        syncTransportButtons();
    }

    // The key is stored before the sound menu is synced, so one change of preset causes one sync.
    const auto voiceKey = processor.getChordVoicePreset();
    if (voiceKey != lastVoicePresetKey)
    {
        lastVoicePresetKey = voiceKey;
        syncSoundChoice();
    }

    const int presetCount = (int) processor.presetLibrary.presets.size();
    if (presetCount != lastPresetCount)
    {
        lastPresetCount = presetCount;
        rebuildSoundList();
    }

    if (processor.chordVoiceEnabled.load())
    {
        const bool loading = processor.chordVoiceLoading.load();
        // Only the change from loading to not loading announces the preset: a tick that sees true
        // stores it, and the next tick that sees false shows the name followed by "ready". A load
        // that starts and ends between two ticks goes unannounced.
        if (loading != lastPresetLoading)
        {
            lastPresetLoading = loading;

            if (! loading)
            {
                const auto name = processor.chordVoiceLayer.getPresetName();
                if (name.isNotEmpty())
                    showStatus (name + " ready");
            }
        }
    }
    else
    {
        // Forgets a load that was under way when the voice was switched off, so switching it back
        // on does not announce a preset that finished in between.
        lastPresetLoading = false;
    }

    // Counts down once per refresh and clears the text on reaching zero. Zero also means that no
    // message is waiting, so the block is skipped from then on.
    if (statusTicks > 0)
    {
        if (--statusTicks == 0)
        {
            statusText = {};
            repaint (titleArea);
        }
    }
}

// A new message restarts the countdown, even if an earlier one is still showing.
void ChordDnaPage::showStatus (const juce::String& text)
{
    statusText = text;
    statusTicks = text.isNotEmpty() ? 210 : 0;
    repaint();
}

//==============================================================================
void ChordDnaPage::syncControls()
{
    const auto& voicing = processor.chordVoicing;
    inversionSlider.setValue ((double) voicing.inversion, juce::dontSendNotification);
    spreadSlider.setValue ((double) voicing.spread, juce::dontSendNotification);
    velocitySlider.setValue ((double) voicing.velocity, juce::dontSendNotification);
    humanizeSlider.setValue ((double) voicing.humanize, juce::dontSendNotification);
    swingSlider.setValue ((double) voicing.swing, juce::dontSendNotification);
    tempoSlider.setValue (processor.chordPlayer.bpm.load(), juce::dontSendNotification);
    volumeSlider.setValue ((double) processor.chordVoiceLevel.load(), juce::dontSendNotification);

    syncSoundChoice();
    spaceBox.setSelectedId (processor.spaceFx.level.load() + 1, juce::dontSendNotification);

    const bool hasSchedule = processor.chordSchedule != nullptr;
    const auto displayKey = getDisplayKey();

    if (hasSchedule)
        keyBox.setSelectedId ((displayKey.minor ? firstMinorKeyId : firstMajorKeyId) + displayKey.tonic, juce::dontSendNotification);
    else
        keyBox.setSelectedId (0, juce::dontSendNotification);

    // The two captions differ in length, so the page is laid out again, but only when the caption
    // really changes, as this method runs after every key, transpose or octave step.
    const juce::String originalText (processor.isVariation ? "Back to original" : "Original");
    if (originalButton.getButtonText() != originalText)
    {
        originalButton.setButtonText (originalText);
        resized();
        originalButton.repaint();
    }
    originalButton.setEnabled (processor.isVariation);

    // These controls act on a loaded progression, so they are all disabled while there is no
    // schedule. Tempo, volume and the stop button are left out and stay as they are.
    for (juce::Component* c : std::initializer_list<juce::Component*> {
             &saveButton, &exportMidiButton, &makeItYoursButton, &learnButton, &playButton, &keyBox,
             &semitoneDownButton, &semitoneUpButton, &octaveDownButton, &octaveUpButton, &resetButton,
             &inversionSlider, &spreadSlider, &velocitySlider, &humanizeSlider, &swingSlider })
        c->setEnabled (hasSchedule);

    timeline.displayKey = displayKey;
    timeline.repaint();
    repaint();
}

// Takes over the processor's current schedule and passes it to the views. The page keeps its own
// shared pointer, which holds the schedule alive for drawing and is what refresh compares against.
void ChordDnaPage::syncSchedule()
{
    schedule = processor.chordSchedule;

    const int n = schedule != nullptr ? (int) schedule->chords.size() : 0;
    // A chord picked in a longer schedule may not exist in this one. Resetting to -1 lets the
    // detail card follow the sounding chord again.
    if (timeline.selectedIndex >= n)
    {
        timeline.selectedIndex = -1;
        timeline.repaint();
        chordRoll.repaint();
    }

    timeline.schedule = schedule;
    timeline.repaint();
    chordRoll.setSchedule (schedule);

    // Fits the roll's pitch range around the notes. Notes 48 to 72 at zoom 1 give centre 60 and
    // half 12 + 3 = 15, so rows 45 to 75; zoom 2 gives half 6 + 3 = 9, so 51 to 69. Without notes
    // the range stays 36 to 84.
    int low = 36, high = 84;
    if (schedule != nullptr && ! schedule->events.empty())
    {
        // Seeded the wrong way round so that the first note replaces both ends.
        int lo = 127, hi = 0;
        for (const auto& e : schedule->events)
        {
            lo = juce::jmin (lo, e.note);
            hi = juce::jmax (hi, e.note);
        }

        const int centre = (lo + hi) / 2;
        // The floor keeps a zoom of zero from dividing by zero below.
        const double zoom = juce::jmax (0.001, (double) chordRoll.zoom);
        // A half height of at least 8 keeps a single repeated note from filling the roll: note 60
        // alone shows 52 to 68.
        const int half = juce::jmax (juce::roundToInt ((hi - lo) * 0.5 / zoom) + 3, 8);
        low = centre - half;
        low = low < 0 ? 0 : juce::jmin (low, 120);
        high = centre + half;
        // Near the bottom of the MIDI range, clamping low would squeeze the view, so high is
        // pushed up: note 0 alone gives low 0 and high 8, which becomes 11.
        high = high >= low + 11 ? juce::jmin (high, 127) : low + 11;
    }
    chordRoll.lowestNote = low;
    chordRoll.highestNote = high;
    chordRoll.repaint();

    timeline.displayKey = getDisplayKey();
    timeline.repaint();

    rebuildNoteButtons();
    repaint();
}

// Only the tonic moves with the transpose, the mode stays the study's own. A minor, tonic 9, moved
// up 5 is 14, which wraps to 2, D minor. The voicing's octave plays no part.
theory::Key ChordDnaPage::getDisplayKey() const
{
    theory::Key key;   // C major when the study's key does not parse
    theory::parseKey (processor.currentStudy.key, key);
    key.tonic = theory::wrapPitchClass (key.tonic + processor.chordVoicing.transpose);
    return key;
}

int ChordDnaPage::getFocusedChordIndex() const
{
    const auto current = processor.chordSchedule;
    const int n = current != nullptr ? (int) current->chords.size() : 0;

    if (n == 0)
        return -1;

    // A picked index beyond the end yields -1 rather than falling back to the sounding chord.
    if (timeline.selectedIndex >= 0)
        return timeline.selectedIndex < n ? timeline.selectedIndex : -1;

    // The player's index is checked against this schedule too, and falls back to the first chord
    // when nothing sounds.
    const int sounding = processor.chordPlayer.currentChord.load();
    return (sounding >= 0 && sounding < n) ? sounding : 0;
}

// The symbol comes from the schedule, but the inversion is the one written in the study, not the
// inversion knob's. An index outside the schedule gives an empty explanation, and a chord the
// study has no entry for counts as root position.
dna::ChordExplanation ChordDnaPage::explainScheduleChord (int chordIndex) const
{
    const auto current = processor.chordSchedule;
    if (current == nullptr || chordIndex < 0 || chordIndex >= (int) current->chords.size())
        return {};

    const auto& chords = processor.currentStudy.chords;
    const int inversion = chordIndex < (int) chords.size() ? chords[(size_t) chordIndex].inversion : 0;

    return dna::explainChord (theory::parseChord (current->chords[(size_t) chordIndex].symbol),
                              getDisplayKey(), inversion);
}

//==============================================================================
void ChordDnaPage::togglePlay()
{
    if (processor.chordPlayer.playing.load())
        processor.stopChordPlayback();
    else
        processor.startChordPlayback();

    syncTransportButtons();
}

void ChordDnaPage::stopPlayback()
{
    processor.stopChordPlayback();
    syncTransportButtons();
}

// Re-reads every switch from the player, so it can be called after any change. Switching Host Sync
// also decides whether the tempo bar takes input, which is why that is updated here as well.
void ChordDnaPage::syncTransportButtons()
{
    const auto& player = processor.chordPlayer;
    const bool playing = player.playing.load();

    playButton.setButtonText (playing ? utf8 ("❚❚") : utf8 ("▶"));
    playButton.setColour (juce::TextButton::buttonColourId, juce::Colour (playing ? 0xff4df0a9 : 0xff0eac79));

    loopButton.setColour (juce::TextButton::textColourOffId,
                          juce::Colour (player.loop.load() ? 0xff0eac79 : 0xff98a39f));
    clickButton.setColour (juce::TextButton::textColourOffId,
                           juce::Colour (player.metronome.load() ? 0xff0eac79 : 0xff98a39f));
    hostSyncButton.setColour (juce::TextButton::textColourOffId,
                              juce::Colour (player.hostSync.load() ? 0xff4df0a9 : 0xff98a39f));

    tempoSlider.setEnabled (isTempoEditable());
    repaint();
}

bool ChordDnaPage::isTempoEditable() const
{
    // The standalone program has no host tempo: Host Sync then has nothing to follow.
    const auto& player = processor.chordPlayer;
    // A host tempo of 10 or less counts as no tempo. With Host Sync on, a host at 120 locks the
    // bar, while a reported 0 leaves it editable.
    return ! player.hostSync.load() || player.hostBpm.load() <= 10.0;
}

// Serves all seven sliders. Tempo and volume belong to the player and the voice and return early;
// any other slider writes the whole voicing.
void ChordDnaPage::sliderValueChanged (juce::Slider* slider)
{
    if (slider == &tempoSlider)
    {
        processor.chordPlayer.bpm.store (juce::jlimit (40.0, 220.0, tempoSlider.getValue()));
        repaint();
        return;
    }

    if (slider == &volumeSlider)
    {
        processor.setChordVoiceLevel ((float) volumeSlider.getValue());
        return;
    }

    // Starts from a copy of the current voicing, so that the transpose and the octave, which have
    // no slider, survive the edit.
    auto voicing = processor.chordVoicing;
    voicing.inversion = (int) inversionSlider.getValue();
    voicing.spread = (float) spreadSlider.getValue();
    voicing.velocity = (float) velocitySlider.getValue();
    voicing.humanize = (float) humanizeSlider.getValue();
    voicing.swing = (float) swingSlider.getValue();
    processor.setChordVoicing (voicing);
    // Shows the result at once instead of waiting for the next refresh.
    syncSchedule();
    repaint();
}

// Turns the chosen key into the shortest move from the study's own tonic, replacing any earlier
// transpose. Only the tonic counts: a choice from the other mode moves the chords the same way,
// and syncControls then shows the study's mode again.
void ChordDnaPage::keyChosen()
{
    const int id = keyBox.getSelectedId();
    if (id <= 0)
        return;

    // Major and minor ids are twelve apart, so the remainder gives the pitch class for both: ids
    // 10 and 22 both give 9, A.
    const int target = (id - firstMajorKeyId) % 12;
    theory::Key studyKey;
    const int tonic = theory::parseKey (processor.currentStudy.key, studyKey) ? studyKey.tonic : 0;
    const int d = theory::wrapPitchClass (target - tonic);

    auto voicing = processor.chordVoicing;
    // Keeps the move within -5 to +6. From G, tonic 7, to C gives 5, so up 5; from G to F# gives
    // 11, which becomes down 1.
    voicing.transpose = d <= 6 ? d : d - 12;
    processor.setChordVoicing (voicing);
    syncControls();
}

// Adds to the current transpose, up to an octave either way, so it can reach offsets that the key
// menu does not. A step past the limit changes nothing.
void ChordDnaPage::stepTranspose (int semitones)
{
    auto voicing = processor.chordVoicing;
    voicing.transpose = juce::jlimit (-12, 12, voicing.transpose + semitones);
    processor.setChordVoicing (voicing);
    syncControls();
}

// The octave is held apart from the transpose, so these steps leave the displayed key alone.
void ChordDnaPage::stepOctave (int octaves)
{
    auto voicing = processor.chordVoicing;
    voicing.octave = juce::jlimit (-2, 2, voicing.octave + octaves);
    processor.setChordVoicing (voicing);
    syncControls();
}

// The processor decides what the defaults are; the knobs and the key box are then re-read from it.
void ChordDnaPage::resetVoicing()
{
    processor.resetChordVoicing();
    syncControls();
}
} // namespace dvk
