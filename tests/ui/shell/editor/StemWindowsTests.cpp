// The floating windows of the Output page's stems over the real window and processor: what
// an open piano roll shows once something else replaces the stem's notes, that the windows
// of a take go with it, and that notes which no longer fit a stem's audio are transcribed on
// the pool whether the user opens its piano roll, drags its MIDI chip out or exports them.
#include <gtest/gtest.h>

#include "processor/takes/TakeStore.h"
#include "support/EditorRig.h"
#include "ui/output/editors/EditorTestSupport.h"
#include "ui/output/editors/PianoRoll.h"
#include "ui/output/page/PageRig.h"
#include "ui/output/strip/PluginHostWindow.h"
#include "ui/output/strip/StemStrip.h"

#include <atomic>
#include <functional>
#include <vector>

using dvk::test::EditorRig;

namespace
{
    // Drives a stem strip's piano roll, EQ window, MIDI chip and export, and compares the pitches
    // found there with the processor's clip. The first test opens both windows, changes the take
    // or the notes, and expects either that the windows close or that the same roll catches up.
    // The second makes an edit in the roll and expects it in the processor with the roll's
    // selection intact. The last blocks the pool while notes are asked for, then releases it and
    // waits for them. The checks pump messages and tick the rig before they look, so that changes
    // can reach the windows.
    constexpr int stem = 1;   // Bass

    std::vector<int> pitchesOf (const juce::MidiMessageSequence& clip)
    {
        std::vector<int> pitches;
        for (int i = 0; i < clip.getNumEvents(); ++i)
            if (clip.getEventPointer (i)->message.isNoteOn())
                pitches.push_back (clip.getEventPointer (i)->message.getNoteNumber());
        return pitches;
    }

    // Order counts: the list follows the roll's own note order and is compared as it stands with
    // the clip's.
    std::vector<int> pitchesOf (const dvk::PianoRoll& roll)
    {
        std::vector<int> pitches;
        for (const auto& n : roll.getNotes())
            pitches.push_back (n.pitch);
        return pitches;
    }

    // Notes start 0.5 apart and last 0.4, so they never overlap and keep the order given: { 45, 48
    // } puts 45 at 0.0 to 0.4 and 48 at 0.5 to 0.9. Matching the pairs links each note-on to its
    // note-off, which is how a sequence can tell where a note ends.
    juce::MidiMessageSequence clipOf (std::initializer_list<int> pitches)
    {
        juce::MidiMessageSequence clip;
        double t = 0.0;
        for (int pitch : pitches)
        {
            clip.addEvent (juce::MidiMessage::noteOn (1, pitch, (juce::uint8) 100), t);
            clip.addEvent (juce::MidiMessage::noteOff (1, pitch), t + 0.4);
            t += 0.5;
        }
        clip.updateMatchedPairs();
        return clip;
    }

    std::vector<int> pitchesInFile (const juce::File& file)
    {
        juce::FileInputStream in (file);
        juce::MidiFile midi;
        if (! in.openedOk() || ! midi.readFrom (in))
            return {};

        juce::MidiMessageSequence all;
        for (int t = 0; t < midi.getNumTracks(); ++t)
            all.addSequence (*midi.getTrack (t), 0.0);
        all.sort();
        return pitchesOf (all);
    }

    dvk::PianoRoll* rollOf (dvk::StemStrip& strip)
    {
        auto* window = strip.getPianoRollWindow();
        // Null both without a window and when its content is of another type, so a caller tests
        // the result before using it.
        return window != nullptr ? dynamic_cast<dvk::PianoRoll*> (window->getContentComponent()) : nullptr;
    }

    /** Every thread of the pool held, so a job added meanwhile waits until let go. */
    struct HeldPool
    {
        explicit HeldPool (juce::ThreadPool& pool)
        {
            for (int i = 0; i < pool.getNumThreads(); ++i)
                pool.addJob ([this] {
                    ++held;
                    release.wait (-1);
                    --held;   // the job's last touch of this
                });
            // Until every thread has checked in, a free one could still pick up the work under
            // test.
            while (held.load() < pool.getNumThreads())
                juce::Thread::sleep (1);
        }

        ~HeldPool()
        {
            release.signal();
            while (held.load() > 0)
                juce::Thread::sleep (1);
        }

        juce::WaitableEvent release { true };
        std::atomic<int> held { 0 };
    };
}

TEST (StemWindows, AnOpenPianoRollShowsNotesThatReplaceTheStemsAndClosesWithTheTake)
{
    struct Case
    {
        const char* name;
        std::function<void (EditorRig&)> before;   // ahead of opening the windows
        std::function<void (EditorRig&)> change;
        bool closes;
    };

    // Shared by the lambda that saves and the one that loads, so that both mean the same take.
    const juce::String savedTake ("20260101-120000-00001");

    const auto newProject = [] (EditorRig& r) { r.editor->newProjectConfirmed (1); };   // OK in the dialog
    const auto signOut = [] (EditorRig& r) { r.editor->accountMenuItemChosen (3); };

    const auto regenerate = [] (EditorRig& r) {
        auto audio = dvk::test::signals::sine (440.0, EditorRig::takeSeconds * (int) EditorRig::rate, EditorRig::rate, 2, 0.4f);
        // Supplies audio without notes, so the open roll has to catch up with a new transcription.
        r.processor.handleStemRegenerated (stem, audio);
    };

    const auto deliverNotes = [] (EditorRig& r) {
        // Only the stem under test gets notes; the other entries stay empty sequences.
        std::array<juce::MidiMessageSequence, DravikAudioProcessor::numStems> notes;
        notes[(size_t) stem] = clipOf ({ 40, 43, 47 });
        r.processor.applyGeneratedNotes (notes);
    };

    // A take saved with its notes; then another take with other notes is the current one.
    const auto saveTakeThenEditAnother = [savedTake] (EditorRig& r) {
        auto& p = r.processor;
        p.setTakeId (savedTake);
        p.setStemMidiClip (stem, clipOf ({ 36, 38 }));
        p.saveTake (true);
        // The take has to be complete before the id and the notes move on, so that what is stored
        // under the saved id is 36 and 38 and not the four pitches set next.
        ASSERT_TRUE (dvk::test::waitUntil ([&] { return dvk::takes::isTakeComplete (savedTake); }, 60000));
        p.setTakeId ("20260101-120000-00002");
        // Four pitches against the saved two, so a roll that kept its old notes can't pass for one
        // that shows the loaded take.
        p.setStemMidiClip (stem, clipOf ({ 50, 52, 54, 55 }));
    };

    const auto loadSavedTake = [savedTake] (EditorRig& r) { ASSERT_TRUE (r.processor.startTakeRestore (savedTake)); };

    const Case cases[] {
        { "a new project", {}, newProject, true },
        { "signing out", {}, signOut, true },
        { "the stem regenerated", {}, regenerate, false },
        { "the notes a generation delivers", {}, deliverNotes, false },
        { "a saved take loaded", saveTakeThenEditAnother, loadSavedTake, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        EditorRig r (EditorRig::Scene::outputStopped);
        auto& strip = *r.editor->outputPage.stemStrips[stem];
        // Most cases leave this function empty, and calling an empty std::function throws.
        if (c.before)
            c.before (r);

        strip.openPianoRollWindow();
        strip.openEqWindow();
        auto* roll = rollOf (strip);
        ASSERT_NE (roll, nullptr);
        ASSERT_TRUE (dvk::test::pumpUntil ([&] { r.tick(); return ! roll->isAwaitingNotes(); }, 20000));   // transcribed
        // The baseline for the check that the notes changed. It is read once the roll has stopped
        // waiting, and must not be empty, or the arrival of any notes at all would count as a
        // change.
        const auto shownBefore = pitchesOf (*roll);
        ASSERT_FALSE (shownBefore.empty());

        c.change (r);

        if (c.closes)
        {
            // From here on roll may point at a deleted component, so this branch asks the strip
            // for its windows and never reads through the pointer.
            EXPECT_TRUE (dvk::test::pumpUntil ([&] { r.tick(); return strip.getPianoRollWindow() == nullptr; }));
            EXPECT_EQ (strip.getEqWindow(), nullptr);
            continue;
        }

        // The window shows what the stem now plays, as the processor holds it.
        const auto showsTheStemsNotes = [&] {
            r.tick();
            // The order matters. While a restore runs or the clip is out of date, roll and
            // processor could still agree on the old notes, so both are ruled out first. The
            // pointer comparison then proves that the window opened earlier is still the one
            // shown, and only after that is roll read.
            return ! r.processor.restoringTake.load() && r.processor.stemClipCurrent[(size_t) stem].load()
                && rollOf (strip) == roll && pitchesOf (*roll) == pitchesOf (r.processor.getStemMidiClip (stem));
        };
        EXPECT_TRUE (dvk::test::pumpUntil (showsTheStemsNotes, 20000));
        EXPECT_NE (pitchesOf (*roll), shownBefore);
        EXPECT_NE (strip.getEqWindow(), nullptr);
    }
}

TEST (StemWindows, AnEditInThePianoRollIsNotTakenForNewNotes)
{
    EditorRig r (EditorRig::Scene::outputStopped);
    auto& strip = *r.editor->outputPage.stemStrips[stem];
    // These notes end by 0.9 and use pitches 45 and 48, which leaves the cell at 1.6 and pitch 46
    // free for the double-click.
    r.processor.setStemMidiClip (stem, clipOf ({ 45, 48 }));
    strip.openPianoRollWindow();
    auto* roll = rollOf (strip);
    ASSERT_NE (roll, nullptr);
    // Sized before the cell is worked out, so that the coordinates and the click refer to the same
    // layout.
    roll->setSize (780, 380);

    // A double-click on an empty cell adds a note there and selects it; the view keeps its
    // selection (a reload would clear it) while the processor holds the edit.
    const juce::Point<float> cell (roll->timeToX (1.6), roll->pitchToY (46) + roll->getRowHeight() / 2.0f);
    // The last argument is the click count. The point lies half a row height past pitchToY (46),
    // away from the edge of the row, where rounding could pick a neighbouring pitch.
    roll->mouseDoubleClick (dvk::test::editors::mouseAt (*roll, cell, dvk::test::editors::leftButton(), 2));
    ASSERT_EQ (roll->getSelection().size(), 1u);

    // Leaves time for the window to notice that the processor's clip has changed, which is when it
    // could wrongly reload the roll.
    dvk::test::pumpFor (300);
    r.tick();
    EXPECT_EQ (pitchesOf (r.processor.getStemMidiClip (stem)), pitchesOf (*roll));
    // The two notes of the clip and the one added.
    EXPECT_EQ (roll->getNotes().size(), 3u);
    EXPECT_EQ (roll->getSelection().size(), 1u);
    EXPECT_NE (strip.getPianoRollWindow(), nullptr);
}

TEST (StemNotes, NotesThatNoLongerFitTheAudioAreTranscribedOnThePoolAndArriveWhereTheUserAskedForThem)
{
    // One way of asking for the notes: ask and showsTheyAreComing run while the pool is held,
    // arrived is polled after it is let go.
    struct Case
    {
        const char* name;
        std::function<void (EditorRig&, dvk::StemStrip&)> ask;
        std::function<bool (EditorRig&, dvk::StemStrip&)> showsTheyAreComing;
        std::function<std::vector<int> (EditorRig&, dvk::StemStrip&)> arrived;   // empty until they are in
    };

    const juce::Point<float> down (10.0f, 10.0f);
    const juce::Point<float> outsideTheWindow (-3000.0f, 10.0f);
    juce::File dragged, exported;
    // Stays at 0 until the drag case, whose own checks rely on that: none provided while the chip
    // prepares, exactly one before the file is read.
    int provided = 0;

    const auto rollShows = [] (EditorRig&, dvk::StemStrip& s) {
        auto* roll = rollOf (s);
        return roll != nullptr && ! roll->isAwaitingNotes() ? pitchesOf (*roll) : std::vector<int>();
    };

    const Case cases[] {
        { "the piano roll opened",
          [] (EditorRig&, dvk::StemStrip& s) { s.openPianoRollWindow(); },
          [] (EditorRig& r, dvk::StemStrip& s) {
              auto* roll = rollOf (s);
              if (roll == nullptr || ! roll->isAwaitingNotes() || ! roll->getNotes().empty())
                  return false;

              // Nothing to edit yet: a double-click adds no note in place of the stem's own.
              roll->setSize (780, 380);
              // Uses the size just set; were the click accepted, a note would appear in the roll
              // or the edited flag would be set.
              const juce::Point<float> cell (roll->timeToX (1.0), roll->pitchToY (50));
              roll->mouseDoubleClick (dvk::test::editors::mouseAt (*roll, cell, dvk::test::editors::leftButton(), 2));
              return roll->getNotes().empty() && ! r.processor.stemClipEdited[(size_t) stem].load();
          },
          rollShows },
        { "the MIDI chip dragged out of the window",
          [&] (EditorRig&, dvk::StemStrip& s) {
              auto& chip = s.getMidiChip();
              const auto provider = chip.fileProvider;
              chip.fileProvider = [&, provider] {
                  ++provided;
                  return dragged = provider();
              };
              chip.mouseDown (dvk::test::output::mouseEvent (chip, down, down));
              chip.mouseDrag (dvk::test::output::mouseEvent (chip, outsideTheWindow, down));
          },
          [&] (EditorRig&, dvk::StemStrip& s) { return s.getMidiChip().isPreparing() && provided == 0; },
          [&] (EditorRig&, dvk::StemStrip&) { return provided == 1 ? pitchesInFile (dragged) : std::vector<int>(); } },
        { "Export MIDI... chosen",
          [&] (EditorRig& r, dvk::StemStrip& s) {
              exported = r.home.getHome().getChildFile ("Bass.mid");
              s.exportChosen (exported, true);
          },
          [&] (EditorRig&, dvk::StemStrip&) { return ! exported.exists(); },
          [&] (EditorRig&, dvk::StemStrip&) { return pitchesInFile (exported); } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        EditorRig r (EditorRig::Scene::outputStopped);
        auto& strip = *r.editor->outputPage.stemStrips[stem];

        // The stem's audio replaced: its notes are to be transcribed anew.
        auto audio = dvk::test::signals::sine (juce::MidiMessage::getMidiNoteInHertz (45),
                                               EditorRig::takeSeconds * (int) EditorRig::rate, EditorRig::rate, 2, 0.4f);
        r.processor.handleStemRegenerated (stem, audio);
        // The rest only means something for a clip that is out of date, so the test stops here if
        // it still counts as current.
        ASSERT_FALSE (r.processor.stemClipCurrent[(size_t) stem].load());

        {
            // Held for this block only: the closing brace releases the threads, and the
            // transcription can then run.
            HeldPool held (r.processor.pool);
            c.ask (r, strip);
            dvk::test::pumpFor (100);
            r.tick();

            // Not on the message thread: with the pool held, nothing has been transcribed.
            EXPECT_FALSE (r.processor.stemClipCurrent[(size_t) stem].load());
            EXPECT_TRUE (c.showsTheyAreComing (r, strip));
        }

        // Declared outside the lambda so that the list from the last poll is still there to
        // compare with the processor's clip.
        std::vector<int> arrived;
        const auto notesArrived = [&] {
            r.tick();
            arrived = c.arrived (r, strip);
            return ! arrived.empty();
        };
        EXPECT_TRUE (dvk::test::pumpUntil (notesArrived, 20000));
        EXPECT_EQ (arrived, pitchesOf (r.processor.getStemMidiClip (stem)));
        EXPECT_FALSE (r.processor.stemClipEdited[(size_t) stem].load());
        // However often the window was polled, the chip's file was made no more than once.
        EXPECT_LE (provided, 1);
    }
}
