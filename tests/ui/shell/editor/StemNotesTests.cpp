// A stem whose notes no longer belong to its audio, over the real window and processor: its
// notes are transcribed on the processor's pool while the window stays free, whether the
// user opens its piano roll, drags its MIDI chip out or exports its MIDI file.
#include <gtest/gtest.h>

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
    // Runs one scenario for three ways of asking, each in a fresh rig. The stem's audio is
    // replaced so that its clip is out of date, every pool thread is blocked, the notes are asked
    // for, and only then is the pool let go. While it is blocked, the clip must stay out of date
    // and the place asked must show that it is waiting. Afterwards the rig is ticked until notes
    // turn up there. Clip, piano roll and MIDI file are all reduced to pitch lists, so one
    // comparison with the processor's clip serves every case.
    constexpr int stem = 1;   // Bass

    std::vector<int> pitchesOf (const juce::MidiMessageSequence& clip)
    {
        std::vector<int> pitches;
        for (int i = 0; i < clip.getNumEvents(); ++i)
            if (clip.getEventPointer (i)->message.isNoteOn())
                pitches.push_back (clip.getEventPointer (i)->message.getNoteNumber());
        return pitches;
    }

    std::vector<int> pitchesOf (const dvk::PianoRoll& roll)
    {
        std::vector<int> pitches;
        for (const auto& n : roll.getNotes())
            pitches.push_back (n.pitch);
        return pitches;
    }

    // A file that can't be opened or read gives an empty list, which the polling below takes as
    // notes not yet in. The tracks are merged at their own times, so the pitches come out in time
    // order whichever track holds them.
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
        return window != nullptr ? dynamic_cast<dvk::PianoRoll*> (window->getContentComponent()) : nullptr;
    }

    /** Every thread of the pool held, so a job added meanwhile waits until let go. */
    struct HeldPool
    {
        // Adds one blocking job per thread and returns once all of them run. No job ends before
        // the release, so no thread can take two: with four threads, held must reach 4. Jobs
        // already running are waited out first.
        explicit HeldPool (juce::ThreadPool& pool)
        {
            for (int i = 0; i < pool.getNumThreads(); ++i)
                pool.addJob ([this] {
                    ++held;
                    release.wait (-1);
                    --held;   // the job's last touch of this
                });
            while (held.load() < pool.getNumThreads())
                juce::Thread::sleep (1);
        }

        // The jobs use this object's event and counter, so it must outlive them: waiting for zero
        // keeps it alive until the last job has counted itself out.
        ~HeldPool()
        {
            release.signal();
            while (held.load() > 0)
                juce::Thread::sleep (1);
        }

        // Manual reset: one signal stays set and lets every waiting job through, where an
        // automatic reset would wake a single job.
        juce::WaitableEvent release { true };
        std::atomic<int> held { 0 };
    };
}

TEST (StemNotes, NotesThatNoLongerFitTheAudioAreTranscribedOnThePoolAndArriveWhereTheUserAskedForThem)
{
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
    // Counts provider calls over the whole loop and is not reset per case: 0 in the first, 1 once
    // the drag has its file, and still 1 during the export.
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
              const juce::Point<float> cell (roll->timeToX (1.0), roll->pitchToY (50));
              roll->mouseDoubleClick (dvk::test::editors::mouseAt (*roll, cell, dvk::test::editors::leftButton(), 2));
              return roll->getNotes().empty() && ! r.processor.stemClipEdited[(size_t) stem].load();
          },
          rollShows },
        { "the MIDI chip dragged out of the window",
          [&] (EditorRig&, dvk::StemStrip& s) {
              auto& chip = s.getMidiChip();
              const auto provider = chip.fileProvider;
              // The wrapper holds its own copy of the chip's provider, since calling through
              // chip.fileProvider would call the wrapper itself. It counts the call and keeps the
              // file for the pitch check.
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
        ASSERT_FALSE (r.processor.stemClipCurrent[(size_t) stem].load());

        {
            HeldPool held (r.processor.pool);
            c.ask (r, strip);
            // Gives the message loop time to run whatever the request posted, so a transcription
            // done there would show in the flag below.
            dvk::test::pumpFor (100);
            r.tick();

            // Not on the message thread: with the pool held, nothing has been transcribed.
            EXPECT_FALSE (r.processor.stemClipCurrent[(size_t) stem].load());
            EXPECT_TRUE (c.showsTheyAreComing (r, strip));
        }

        std::vector<int> arrived;
        const auto notesArrived = [&] {
            r.tick();
            arrived = c.arrived (r, strip);
            return ! arrived.empty();
        };
        EXPECT_TRUE (dvk::test::pumpUntil (notesArrived, 20000));
        EXPECT_EQ (arrived, pitchesOf (r.processor.getStemMidiClip (stem)));
        // A finished transcription must not pass for a user's edit.
        EXPECT_FALSE (r.processor.stemClipEdited[(size_t) stem].load());
        EXPECT_LE (provided, 1);
    }
}
