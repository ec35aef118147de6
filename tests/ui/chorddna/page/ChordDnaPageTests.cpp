/*
 * Drives the chord page through its own controls and checks what reaches the processor, and
 * changes the processor directly to check what the page shows. Each test builds a rig that holds a
 * processor and a page on top of it. Study, voicing and player state live in the processor, so
 * they outlast a page that is made again, while the status text and the picked chord belong to the
 * page. Changes made behind the page's back are checked after a call to refresh, which also counts
 * down the status line.
 */
#include "PageRig.h"

#include "model/dna/moves/VariationMoves.h"
#include "model/theory/Notes.h"
#include "support/GlyphRecorder.h"
#include "ui/chorddna/library/VariationCommands.h"
#include "ui/shell/theme/Theme.h"

#include <cmath>

namespace dvk::test::chorddna
{
namespace
{
    // The key is compared as exact text and any key will do, so "C major" is as valid here as "A
    // minor".
    bool isMinorPlayable (const dna::Study& s, const juce::String& key)
    {
        return dna::isPlayable (s) && s.key == key;
    }
}

TEST (ChordDnaPage, SelectsTheFirstPlayableStudyAndEnablesTheProgressionControls)
{
    PageRig rig;
    auto& page = *rig.page;

    // The first row is read right below, so an empty list has to stop the test here.
    ASSERT_GT (page.visibleStudies.size(), 0);
    EXPECT_EQ (rig.p().currentStudy.id, page.visibleStudies.getReference (0).id);
    EXPECT_TRUE (dna::isPlayable (rig.p().currentStudy));
    ASSERT_NE (rig.p().chordSchedule, nullptr);
    // Page and processor must hold the very same schedule object, not two equal ones.
    EXPECT_EQ (page.schedule, rig.p().chordSchedule);
    EXPECT_EQ (page.studyList.getSelectedRow(), 0);

    // The controls are of different classes, so the list type is spelled out to turn them all into
    // Component pointers.
    for (juce::Component* c : std::initializer_list<juce::Component*> { &page.saveButton, &page.exportMidiButton,
             &page.makeItYoursButton, &page.learnButton, &page.playButton, &page.keyBox, &page.resetButton,
             &page.semitoneUpButton, &page.inversionSlider, &page.swingSlider })
        EXPECT_TRUE (c->isEnabled());

    // No move has been applied yet, so there is no original to go back to.
    EXPECT_FALSE (page.originalButton.isEnabled());
    // A combo box reports id 0 when nothing is selected, so anything above 0 means a key is shown.
    EXPECT_GT (page.keyBox.getSelectedId(), 0);
    EXPECT_EQ (page.noteButtons.size(), (int) rig.p().chordSchedule->chords[0].notes.size());
}

TEST (ChordDnaPage, ReopeningKeepsTheStudyVoicingAndRunningPlayer)
{
    PageRig rig;
    auto& p = rig.p();
    // The study is copied out because the page that lists it is replaced further down.
    const auto second = rig.page->visibleStudies[1];
    rig.page->selectRow (1);

    auto voicing = p.chordVoicing;
    voicing.transpose = 3;
    p.setChordVoicing (voicing);
    p.startChordPlayback();
    ASSERT_TRUE (p.chordPlayer.playing.load());

    // A second page is put on the same processor. It must adopt the study, transposition and
    // running player it finds, and not select the first playable study as on a first opening.
    rig.makePage();

    EXPECT_EQ (p.currentStudy.id, second.id);
    EXPECT_EQ (p.chordVoicing.transpose, 3);
    EXPECT_TRUE (p.chordPlayer.playing.load());
    EXPECT_EQ (rig.page->studyList.getSelectedRow(), 1);

    rig.page->refresh();
    EXPECT_EQ (rig.page->playButton.getButtonText(), utf8 ("❚❚"));
}

TEST (ChordDnaPage, StatusLineLastsTwoHundredAndTenRefreshes)
{
    PageRig rig;
    auto& page = *rig.page;

    page.showStatus ("first");
    // The text survives 209 refreshes and goes with the 210th, so the loop stops one short.
    for (int i = 0; i < 209; ++i)
        page.refresh();
    EXPECT_EQ (page.statusText, "first");

    page.showStatus ("second");   // restarts the count
    // By the end of this loop there have been 418 refreshes in all. The text is still there only
    // because the second message started a new count.
    for (int i = 0; i < 209; ++i)
        page.refresh();
    EXPECT_EQ (page.statusText, "second");
    page.refresh();
    EXPECT_TRUE (page.statusText.isEmpty());

    page.showStatus ("third");
    // An empty message clears the line at once and sets the counter to zero, without waiting for
    // refreshes.
    page.showStatus ({});
    EXPECT_TRUE (page.statusText.isEmpty());
    EXPECT_EQ (page.statusTicks, 0);
}

TEST (ChordDnaPage, StudyWithoutTranscriptionDisablesEverythingThatNeedsAProgression)
{
    PageRig rig;
    auto& page = *rig.page;
    const auto pending = rig.findStudy ([] (const dna::Study& s) { return s.status == dna::Study::pendingVerification; });
    ASSERT_TRUE (pending.id.isNotEmpty());

    rig.selectStudy (pending.id);

    EXPECT_EQ (rig.p().chordSchedule, nullptr);
    EXPECT_EQ (page.statusText, pending.title + " has no reviewed transcription yet - nothing is guessed, so nothing plays.");
    // Id 0 leaves the key box without a selection, as there is no progression whose key could be
    // shown.
    EXPECT_EQ (page.keyBox.getSelectedId(), 0);
    EXPECT_EQ (page.noteButtons.size(), 0);
    EXPECT_EQ (page.getFocusedChordIndex(), -1);

    for (juce::Component* c : std::initializer_list<juce::Component*> { &page.saveButton, &page.exportMidiButton,
             &page.makeItYoursButton, &page.learnButton, &page.playButton, &page.keyBox, &page.semitoneDownButton,
             &page.semitoneUpButton, &page.octaveDownButton, &page.octaveUpButton, &page.resetButton,
             &page.inversionSlider, &page.spreadSlider, &page.velocitySlider, &page.humanizeSlider, &page.swingSlider })
        EXPECT_FALSE (c->isEnabled());

    // Double-clicking a study without a transcription only selects it.
    const int row = visibleIds (page).indexOf (pending.id);
    // The row is -1 when the study is not in the visible list, and that must not be passed on to
    // the double-click.
    ASSERT_GE (row, 0);
    page.listBoxItemDoubleClicked (row, mouseEvent (page.studyList, 2));
    EXPECT_EQ (rig.p().currentStudy.id, pending.id);
    EXPECT_FALSE (rig.p().chordPlayer.playing.load());
}

TEST (ChordDnaPage, TargetKeyMovesByTheShortestWayAndKeepsTheMode)
{
    PageRig rig;
    auto& page = *rig.page;
    const auto aMinor = rig.findStudy ([] (const dna::Study& s) { return isMinorPlayable (s, "A minor"); });
    ASSERT_TRUE (aMinor.id.isNotEmpty());
    rig.selectStudy (aMinor.id);

    // Ids 1 to 12 are the major keys from C upwards, and 13 to 24 the minor keys, so a minor key
    // has id 13 + pitch class. The study is in A (9) and the target is E (4): 4 - 9 = -5, shorter
    // than 7 up. The study stays minor, so the box moves from id 5 to 17.
    page.keyBox.setSelectedId (5, juce::sendNotificationSync);   // "E major"
    EXPECT_EQ (rig.p().chordVoicing.transpose, -5);
    EXPECT_EQ (page.keyBox.getSelectedId(), 13 + 4);              // "E minor"
    EXPECT_EQ (page.keyBox.getText(), "E minor");

    page.keyBox.setSelectedId (13 + 3, juce::sendNotificationSync);   // "Eb minor": 6 up
    // Eb lies six semitones from A both ways, and the tie goes upwards.
    EXPECT_EQ (rig.p().chordVoicing.transpose, 6);
    page.keyBox.setSelectedId (1, juce::sendNotificationSync);        // "C major": 3 up
    // The distance is measured from the study's own key, not from the current transposition: C is
    // 3 above A, whatever was set before.
    EXPECT_EQ (rig.p().chordVoicing.transpose, 3);
    page.keyBox.setSelectedId (13 + 1, juce::sendNotificationSync);   // "C# minor": 4 up
    EXPECT_EQ (rig.p().chordVoicing.transpose, 4);
    page.keyBox.setSelectedId (6, juce::sendNotificationSync);        // "F major": 8 up becomes 4 down
    EXPECT_EQ (rig.p().chordVoicing.transpose, -4);
    page.keyBox.setSelectedId (13 + 2, juce::sendNotificationSync);   // "D minor"
    // D is 7 below A or 5 above, so the upward way is shorter.
    EXPECT_EQ (rig.p().chordVoicing.transpose, 5);
}

TEST (ChordDnaPage, StepButtonsStopAtTheirLimitsAndResetRestoresTheDefaults)
{
    PageRig rig;
    auto& page = *rig.page;
    auto& p = rig.p();

    // Twelve clicks reach the limit from 0, and the last two must have no effect.
    for (int i = 0; i < 14; ++i)
        rig.click (page.semitoneUpButton);
    EXPECT_EQ (p.chordVoicing.transpose, 12);
    // From 12 it takes 24 clicks to reach -12, and two more test the lower limit.
    for (int i = 0; i < 26; ++i)
        rig.click (page.semitoneDownButton);
    EXPECT_EQ (p.chordVoicing.transpose, -12);

    for (int i = 0; i < 4; ++i)
        rig.click (page.octaveUpButton);
    EXPECT_EQ (p.chordVoicing.octave, 2);
    // From 2 it takes four clicks to reach -2, so again two go past the limit.
    for (int i = 0; i < 6; ++i)
        rig.click (page.octaveDownButton);
    EXPECT_EQ (p.chordVoicing.octave, -2);

    page.spreadSlider.setValue (0.5, juce::sendNotificationSync);
    page.humanizeSlider.setValue (0.25, juce::sendNotificationSync);
    page.inversionSlider.setValue (2.0, juce::sendNotificationSync);
    EXPECT_EQ (p.chordVoicing.inversion, 2);
    EXPECT_FLOAT_EQ (p.chordVoicing.spread, 0.5f);
    EXPECT_FLOAT_EQ (p.chordVoicing.humanize, 0.25f);
    EXPECT_EQ (p.chordVoicing.transpose, -12);   // kept by the knobs

    rig.click (page.resetButton);
    const dna::PlayerSettings defaults;
    EXPECT_TRUE (p.chordVoicing == defaults);
    // Resetting has to move the sliders back as well as the stored settings. A velocity of 1 is
    // the neutral position here, not 0.
    EXPECT_EQ (page.inversionSlider.getValue(), 0.0);
    EXPECT_EQ (page.velocitySlider.getValue(), 1.0);
}

TEST (ChordDnaPage, TransportButtonsDriveThePlayer)
{
    PageRig rig;
    auto& page = *rig.page;
    auto& player = rig.p().chordPlayer;

    rig.click (page.playButton);
    EXPECT_TRUE (player.playing.load());
    EXPECT_EQ (page.playButton.getButtonText(), utf8 ("❚❚"));
    EXPECT_EQ (page.playButton.findColour (juce::TextButton::buttonColourId).getARGB(), 0xff4df0a9u);

    rig.click (page.playButton);   // stops and rewinds
    EXPECT_FALSE (player.playing.load());
    EXPECT_EQ (player.position.load(), 0.0);
    EXPECT_EQ (page.playButton.getButtonText(), utf8 ("▶"));

    // Host Sync locks the tempo only while a host reports one (the standalone has none).
    ASSERT_TRUE (player.hostSync.load());
    EXPECT_TRUE (page.tempoSlider.isEnabled());
    // Storing a tempo stands in for a host that reports one. The page picks it up on the next
    // refresh.
    player.hostBpm.store (128.0);
    page.refresh();
    EXPECT_FALSE (page.tempoSlider.isEnabled());
    rig.click (page.hostSyncButton);
    EXPECT_FALSE (player.hostSync.load());
    // No refresh is called after the click, so the button's own handler must unlock the slider.
    EXPECT_TRUE (page.tempoSlider.isEnabled());
    EXPECT_EQ (page.hostSyncButton.findColour (juce::TextButton::textColourOffId).getARGB(), 0xff98a39fu);

    // The start value is remembered, so the check does not depend on whether looping is on by
    // default.
    const bool loopWas = player.loop.load();
    rig.click (page.loopButton);
    EXPECT_NE (player.loop.load(), loopWas);
    rig.click (page.clickButton);
    EXPECT_TRUE (player.metronome.load());
    EXPECT_EQ (page.clickButton.findColour (juce::TextButton::textColourOffId).getARGB(), 0xff0eac79u);

    page.tempoSlider.setValue (120.0, juce::sendNotificationSync);
    EXPECT_EQ (player.bpm.load(), 120.0);
    page.volumeSlider.setValue (1.2, juce::sendNotificationSync);
    EXPECT_FLOAT_EQ (rig.p().chordVoiceLevel.load(), 1.2f);

    // The controls reach as far as the values they set.
    EXPECT_EQ (page.tempoSlider.getMaximum(), 220.0);
    EXPECT_EQ (page.volumeSlider.getMaximum(), 2.0);
    // A slider clamps to its range, so 210 arrives unchanged only if the range reaches that far.
    page.tempoSlider.setValue (210.0, juce::sendNotificationSync);
    EXPECT_EQ (player.bpm.load(), 210.0);

    // A start made elsewhere shows up within one refresh.
    rig.p().startChordPlayback();
    page.refresh();
    EXPECT_EQ (page.playButton.getButtonText(), utf8 ("❚❚"));
}

TEST (ChordDnaPage, SoundAndSpaceChoicesReachTheProcessor)
{
    PageRig rig;
    auto& page = *rig.page;
    auto& p = rig.p();

    EXPECT_EQ (page.soundBox.getItemText (0), "Grand Piano");
    page.soundBox.setSelectedId (3, juce::sendNotificationSync);   // "Warm Keys"
    // Combo box ids start at 1 because 0 means no selection, while tones start at 0, so id 3 is
    // tone 2.
    EXPECT_EQ (p.previewSynth.tone.load(), 2);
    // Picking one of the preview sounds also turns the chord voice off.
    EXPECT_FALSE (p.chordVoiceEnabled.load());
    // A refresh reads the state back into the box and must land on the item that was just picked.
    page.refresh();
    EXPECT_EQ (page.soundBox.getSelectedId(), 3);

    // The flag is cleared first, so finding it set afterwards proves that the choice raised it.
    p.spaceFx.paramsChanged.store (false);
    page.spaceBox.setSelectedId (1, juce::sendNotificationSync);   // "Dry"
    EXPECT_EQ (p.spaceFx.level.load(), 0);
    EXPECT_TRUE (p.spaceFx.paramsChanged.load());
    EXPECT_EQ (page.statusText, "No room. The raw instrument.");

    page.spaceBox.setSelectedId (4, juce::sendNotificationSync);   // "Hall"
    // Space levels are also one below their item id, so item 4 gives level 3.
    EXPECT_EQ (p.spaceFx.level.load(), 3);
    EXPECT_EQ (page.statusText, "A long hall with a quarter-note echo.");

    const bool linked = p.chordVoiceFollowsLayer.load();
    rig.click (page.linkButton);
    EXPECT_NE (p.chordVoiceFollowsLayer.load(), linked);
    EXPECT_EQ (page.linkButton.findColour (juce::TextButton::textColourOffId).getARGB(),
               p.chordVoiceFollowsLayer.load() ? 0xff0eac79u : 0xff98a39fu);
}

TEST (ChordDnaPage, NoteButtonsNameTheFocusedChordsNotes)
{
    struct Case { const char* key; bool flats; };

    for (const auto& c : { Case { "C minor", true }, Case { "C major", false } })
    {
        PageRig rig;
        const auto study = rig.findStudy ([&] (const dna::Study& s) { return isMinorPlayable (s, c.key); });
        // A key without a playable study is passed over. The fixed check after the loop does not
        // depend on which studies exist.
        if (study.id.isEmpty())
            continue;
        rig.selectStudy (study.id);

        const auto schedule = rig.p().chordSchedule;
        ASSERT_NE (schedule, nullptr);
        const auto& notes = schedule->chords[0].notes;
        ASSERT_EQ (rig.page->noteButtons.size(), notes.size());

        // The expected label is pitch class plus octave, with middle C as C4: note 60 gives 60 %
        // 12 = 0 and 60 / 12 - 1 = 4. The key decides between flat and sharp names.
        for (int i = 0; i < notes.size(); ++i)
            EXPECT_EQ (rig.page->noteButtons[i]->getButtonText(),
                       theory::getPitchClassName (notes[i] % 12, c.flats) + juce::String (notes[i] / 12 - 1))
                << c.key;
    }

    EXPECT_EQ (theory::getPitchClassName (63 % 12, true) + juce::String (63 / 12 - 1), "Eb4");
}

TEST (ChordDnaPage, FocusFollowsThePickThenTheSoundingChord)
{
    PageRig rig;
    auto& page = *rig.page;
    const int n = (int) rig.p().chordSchedule->chords.size();
    // Chord index 1 is used below, so the progression needs at least two chords.
    ASSERT_GE (n, 2);

    EXPECT_EQ (page.getFocusedChordIndex(), 0);   // stopped, nothing picked
    rig.p().chordPlayer.currentChord.store (1);
    EXPECT_EQ (page.getFocusedChordIndex(), 1);
    // A chord picked in the timeline wins over the sounding one, which is still chord 1 here.
    page.timeline.selectedIndex = 0;
    EXPECT_EQ (page.getFocusedChordIndex(), 0);
    // A pick past the end gives no focus at all. It does not fall back to the sounding chord.
    page.timeline.selectedIndex = n + 3;
    EXPECT_EQ (page.getFocusedChordIndex(), -1);

    page.syncSchedule();   // a pick past the end is cleared
    EXPECT_EQ (page.timeline.selectedIndex, -1);
    rig.p().chordPlayer.currentChord.store (-1);
}
} // namespace dvk::test::chorddna

namespace dvk::test::chorddna
{
namespace
{
    /** A playable built-in study under a new id and a title of its own, selected. */
    void selectRetitledStudy (PageRig& rig, const juce::String& title)
    {
        // This is a copy, so the built-in study keeps its title. The new id lets the selection
        // find the copy and not its source, and the list is rebuilt before selecting because the
        // catalogue was changed directly. A failed assert leaves only this helper, and the calling
        // test carries on.
        auto study = rig.findStudy ([] (const dna::Study& s) { return dna::isPlayable (s); });
        ASSERT_TRUE (study.id.isNotEmpty());
        study.id = "long_title";
        study.title = title;
        rig.p().catalogue.studies.push_back (study);
        rig.page->rebuildList();
        rig.selectStudy (study.id);
        ASSERT_EQ (rig.p().currentStudy.id, study.id);
    }
}

TEST (ChordDnaPage, TitleCardTextsShowWholeWhereTheyMatter)
{
    // The page of the smallest window and of the default one.
    for (auto size : { juce::Point<int> (1240, 628), juce::Point<int> (1280, 728) })
    {
        SCOPED_TRACE (size.toString());
        PageRig rig (size.x, size.y);
        auto& page = *rig.page;
        selectRetitledStudy (rig, "A Very Long Study Title About Late Night Drives Through The Rain");

        // A variation's title may lose part of the study's title, never its move.
        page.makeItYoursItemChosen (dna::variations::firstMoveItem + dna::darker);
        // The menu id is the first move's id plus the move, the same route a click in the menu
        // takes. The drawn text is worth checking only if the move was really applied.
        ASSERT_TRUE (rig.p().isVariation);
        juce::String drawn;
        recordGlyphs (page, &drawn);
        EXPECT_TRUE (drewWhole (drawn, "- " + dna::getMoveName (dna::darker)));
        EXPECT_TRUE (drewWhole (drawn, "Back to original"));

        const auto& original = page.originalButton;
        // The text width is rounded up so that no fraction of a pixel is lost, then 24 px are
        // added for the space around it. A text 95.3 px wide would need 96 + 24 = 120.
        const int needed = (int) std::ceil (theme::displayFontBold (12.5f).getStringWidthFloat ("Back to original")) + 24;
        EXPECT_GE (original.getWidth(), needed);

        // The move's explanation: two lines at most, the whole of it in the tooltip.
        const auto status = page.statusText;
        EXPECT_TRUE (status.contains (dna::getMoveExplanation (dna::darker)));
        const auto area = page.getStatusArea();
        // The area must be at least 26 px high, yet must not reach below the title card.
        EXPECT_GE (area.getHeight(), 26);
        EXPECT_LE (area.getBottom(), page.titleArea.getBottom());
        EXPECT_TRUE (page.getTooltip().isEmpty());           // the mouse is elsewhere
        const auto words = juce::StringArray::fromTokens (status, " ", {});
        // Only the first three words are matched in the drawing, since a long explanation may not
        // fit into two lines in full.
        EXPECT_TRUE (drewWhole (drawn, words[0] + " " + words[1] + " " + words[2]));
    }
}

TEST (ChordDnaPage, AMoveThatCannotApplyIsReportedAndChangesNothing)
{
    PageRig rig;
    auto& page = *rig.page;

    // A study without a transcription cannot take a move.
    const auto pending = rig.findStudy ([] (const dna::Study& s) { return ! dna::isPlayable (s); });
    ASSERT_TRUE (pending.id.isNotEmpty());
    rig.selectStudy (pending.id);

    // The processor is asked directly first and must refuse. The same move through the page's menu
    // must then leave the study alone and also explain itself in the status line.
    EXPECT_FALSE (rig.p().applyVariation (dna::darker));
    page.makeItYoursItemChosen (dna::variations::firstMoveItem + dna::darker);
    EXPECT_FALSE (rig.p().isVariation);
    EXPECT_EQ (rig.p().currentStudy.id, pending.id);
    EXPECT_EQ (page.statusText, dna::getMoveName (dna::darker) + " could not be applied to this study.");
}

TEST (ChordDnaPage, ASteppersClickIsOneStepAndTheStepperNeverTakesTheKeyboard)
{
    PageRig rig;
    auto& page = *rig.page;
    auto& p = rig.p();

    for (auto* stepper : { &page.semitoneUpButton, &page.semitoneDownButton, &page.octaveUpButton, &page.octaveDownButton })
    {
        // Two separate settings are involved: whether the button accepts keyboard focus at all,
        // and whether a mouse click pulls the focus to it.
        EXPECT_FALSE (stepper->getWantsKeyboardFocus());
        EXPECT_FALSE (stepper->getMouseClickGrabsKeyboardFocus());
    }

    // One click, through the message loop, moves one semitone.
    rig.click (page.semitoneUpButton);
    // Press and release together must count as one step, so the value is exactly 1.
    EXPECT_EQ (p.chordVoicing.transpose, 1);
}
}
