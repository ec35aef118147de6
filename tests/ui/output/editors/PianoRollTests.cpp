// The stem piano roll: loading a clip, the rows it shows, and every gesture that edits
// the notes, each checked against the clip the processor holds afterwards.
#include "ui/output/editors/PianoRoll.h"
#include "processor/DravikAudioProcessor.h"
#include "support/TempHome.h"
#include "EditorTestSupport.h"

#include <gtest/gtest.h>

using dvk::PianoRoll;
using namespace dvk::test::editors;
using dvk::test::TempHome;

namespace
{
    // Times are in seconds, and velocity is the MIDI value from 0 to 127.
    struct ClipNote { double start, end; int pitch; int velocity; };

    juce::MidiMessageSequence makeClip (std::initializer_list<ClipNote> notes, bool withOffs = true)
    {
        juce::MidiMessageSequence clip;
        for (auto n : notes)
        {
            clip.addEvent (juce::MidiMessage::noteOn (1, n.pitch, (juce::uint8) n.velocity), n.start);
            if (withOffs)
                clip.addEvent (juce::MidiMessage::noteOff (1, n.pitch), n.end);
        }
        // Links each note-on to its note-off, which is where a reader of the sequence finds a
        // note's end. Without offs there is nothing to link, which gives the tests a hanging note.
        clip.updateMatchedPairs();
        return clip;
    }

    // Feeds gestures to a 780 x 380 roll and checks both the roll's notes and the clip stored in
    // the processor. SetUp fixes the time base: at 120 bpm a beat lasts 0.5 s and a quarter beat
    // 0.125 s, the grid on which the expected times below rest.
    class PianoRollTest : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            processor = std::make_unique<DravikAudioProcessor>();
            processor->spec.bpm = 120;
            processor->sampleRate = 48000.0;
            // The length is in samples, so it has to agree with the sample rate above: 192000 /
            // 48000 = 4 s.
            processor->takeLength.store (4 * 48000);   // a 4 s take
        }

        void TearDown() override
        {
            roll.reset();
            processor.reset();
        }

        // Stores the clip before building the roll, because the tests expect the notes and rows to
        // be there as soon as the roll is made. Without a clip the stem keeps what it holds. The
        // new roll replaces the one before, so an earlier reference is dead after the next call.
        PianoRoll& open (int stem, std::optional<juce::MidiMessageSequence> clip = {})
        {
            if (clip.has_value())
                processor->setStemMidiClip (stem, *clip);
            roll = std::make_unique<PianoRoll> (*processor, stem);
            roll->setSize (780, 380);
            return *roll;
        }

        /** The middle of a time and pitch cell. */
        juce::Point<float> at (double seconds, int pitch) const
        {
            // pitchToY gives the top edge of the row, hence the half row added. A time outside the
            // view gives a position outside the grid, which the tests use to drag past its edge.
            return { roll->timeToX (seconds), roll->pitchToY (pitch) + roll->getRowHeight() / 2.0f };
        }

        juce::MidiMessageSequence clipOf (int stem) { return processor->getStemMidiClip (stem); }

        std::vector<int> pitchesOf (const PianoRoll& r) const
        {
            std::vector<int> pitches;
            for (auto& n : r.getNotes())
                pitches.push_back (n.pitch);
            return pitches;
        }

        TempHome home;
        std::unique_ptr<DravikAudioProcessor> processor;
        std::unique_ptr<PianoRoll> roll;
    };
}

TEST (PianoRollDrumNames, FollowTheGeneralMidiDrumMap)
{
    struct Case { int note; const char* name; };
    // Several numbers share a name, such as 38 and 40 or 48 and 50. A number without a name falls
    // back to "Note" and its value, as 41 and 52 do.
    for (auto c : { Case { 35, "Kick" }, Case { 36, "Kick" }, Case { 37, "Rim" }, Case { 38, "Snare" },
                    Case { 39, "Clap" }, Case { 40, "Snare" }, Case { 41, "Note 41" }, Case { 42, "Closed Hat" },
                    Case { 44, "Pedal Hat" }, Case { 45, "Low Tom" }, Case { 46, "Open Hat" }, Case { 47, "Mid Tom" },
                    Case { 48, "Hi Tom" }, Case { 49, "Crash" }, Case { 50, "Hi Tom" }, Case { 51, "Ride" },
                    Case { 52, "Note 52" }, Case { 56, "Cowbell" }, Case { 57, "Crash" }, Case { 59, "Ride" },
                    Case { 0, "Note 0" } })
        EXPECT_EQ (PianoRoll::getDrumName (c.note), c.name) << c.note;
}

TEST_F (PianoRollTest, LoadingChoosesTheRowsAndKeepsNotesWithoutANoteOff)
{
    // An empty drum clip shows rows 34..52; an empty melodic one 48..72.
    open (0);
    EXPECT_TRUE (roll->isDrumMode());
    EXPECT_TRUE (roll->getNotes().empty());
    EXPECT_EQ (roll->getLowPitch(), 34);
    EXPECT_EQ (roll->getHighPitch(), 52);
    EXPECT_DOUBLE_EQ (roll->getTotalSeconds(), 4.0);

    open (1);
    EXPECT_FALSE (roll->isDrumMode());
    EXPECT_EQ (roll->getLowPitch(), 48);
    EXPECT_EQ (roll->getHighPitch(), 72);

    // Notes on one pitch: a 12-semitone window around it.
    open (2, makeClip ({ { 0.5, 1.0, 60, 100 }, { 1.5, 2.0, 60, 64 } }));
    EXPECT_EQ (roll->getLowPitch(), 54);
    EXPECT_EQ (roll->getHighPitch(), 66);
    ASSERT_EQ (roll->getNotes().size(), 2u);
    EXPECT_FLOAT_EQ (roll->getNotes()[0].velocity, 100.0f / 127.0f);

    // A wide range gets two rows of margin; the window is clamped at the ends of the keyboard.
    open (3, makeClip ({ { 0.0, 1.0, 40, 90 }, { 1.0, 2.0, 70, 90 } }));
    EXPECT_EQ (roll->getLowPitch(), 38);
    EXPECT_EQ (roll->getHighPitch(), 72);
    open (3, makeClip ({ { 0.0, 1.0, 2, 90 } }));
    // 2 - 6 would be below the keyboard, so the low end stops at 0, while 2 + 6 = 8 stands.
    EXPECT_EQ (roll->getLowPitch(), 0);
    EXPECT_EQ (roll->getHighPitch(), 8);
    open (3, makeClip ({ { 0.0, 1.0, 126, 90 } }));
    // The low end is 119 and not 126 - 6 = 120, so near the top of the keyboard the window is not
    // simply the pitch plus and minus six.
    EXPECT_EQ (roll->getLowPitch(), 119);
    EXPECT_EQ (roll->getHighPitch(), 127);

    // A note-on without its note-off lasts 0.15 s; notes past the take lengthen the timeline.
    open (4, makeClip ({ { 5.0, 0.0, 64, 80 } }, false));
    ASSERT_EQ (roll->getNotes().size(), 1u);
    // The end of 0.0 given above went unused, since makeClip wrote no note-off. The end at 5.0 +
    // 0.15 also passes the 4 s take and so sets the total.
    EXPECT_NEAR (roll->getNotes()[0].end - roll->getNotes()[0].start, 0.15, 1.0e-9);
    EXPECT_NEAR (roll->getTotalSeconds(), 5.15, 1.0e-9);
}

TEST_F (PianoRollTest, DoubleClickAddsASnappedNoteAndWritesItBack)
{
    struct Case { int stem; double length; int onStatus; int offStatus; };
    // Stem 1 is melodic: a new note lasts one beat and goes out on channel 1, hence 0x90 and 0x80.
    // Stem 0 holds drums: a quarter beat on channel 10, whose low nibble of 9 gives 0x99 and 0x89.
    for (auto c : { Case { 1, 0.5, 0x90, 0x80 }, Case { 0, 0.125, 0x99, 0x89 } })
    {
        open (c.stem);
        const int pitch = c.stem == 0 ? 38 : 60;
        roll->mouseDoubleClick (mouseAt (*roll, at (1.06, pitch), leftButton(), 2));

        ASSERT_EQ (roll->getNotes().size(), 1u) << c.stem;
        const auto& n = roll->getNotes()[0];
        EXPECT_NEAR (n.start, 1.0, 1.0e-9);
        EXPECT_NEAR (n.end, 1.0 + c.length, 1.0e-9);
        EXPECT_EQ (n.pitch, pitch);
        EXPECT_EQ (roll->getSelection(), std::set<int> { 0 });

        const auto clip = clipOf (c.stem);
        ASSERT_EQ (clip.getNumEvents(), 2);
        const auto& on = clip.getEventPointer (0)->message;
        const auto& off = clip.getEventPointer (1)->message;
        EXPECT_EQ ((int) on.getRawData()[0], c.onStatus);
        EXPECT_EQ ((int) on.getRawData()[1], pitch);
        EXPECT_EQ ((int) on.getRawData()[2], 102) << "round (0.8 x 127)";
        EXPECT_NEAR (on.getTimeStamp(), 1.0, 1.0e-9);
        EXPECT_EQ ((int) off.getRawData()[0], c.offStatus);
        EXPECT_EQ ((int) off.getRawData()[2], 0);
        EXPECT_NEAR (off.getTimeStamp(), 1.0 + c.length, 1.0e-9);
        EXPECT_TRUE (processor->stemClipEdited[(size_t) c.stem].load());

        // Double-clicking the note deletes it again.
        roll->mouseDoubleClick (mouseAt (*roll, at (1.05, pitch), leftButton(), 2));
        // The click at 1.05 s hits the short drum note too, which ends at 1.125. The deletion is
        // written back as well, so the clip below is empty and not the old one.
        EXPECT_TRUE (roll->getNotes().empty());
        EXPECT_EQ (clipOf (c.stem).getNumEvents(), 0);
    }
}

TEST_F (PianoRollTest, MovingStaysInsideTheRowsAndNeverBeforeTheStart)
{
    open (1, makeClip ({ { 0.5, 1.0, 0, 90 }, { 1.0, 1.5, 20, 90 } }));
    // Pitches 0 and 20 give rows 0 to 22, as the margin of two has no room below. The limits in
    // this test depend on it.
    ASSERT_EQ (roll->getLowPitch(), 0);

    // Box-select both, then drag them down and to the left.
    dragThrough (*roll, { roll->timeToX (0.2), roll->pitchToY (22) + 1.0f }, { { roll->timeToX (1.7), roll->pitchToY (0) + 5.0f } });
    // The box was started in the empty row 22, since a press on a note would have moved it
    // instead.
    EXPECT_EQ (roll->getSelection(), (std::set<int> { 0, 1 }));

    // The pair moves as a block: the earlier note can go back 0.5 s before it meets zero, so both
    // shift by that much and keep their distance, although the pointer went much further.
    dragThrough (*roll, at (0.7, 0), { at (0.3, 0), at (-5.0, 0) });
    EXPECT_EQ (pitchesOf (*roll), (std::vector<int> { 0, 20 })) << "the lowest note sits on the lowest row";
    EXPECT_NEAR (roll->getNotes()[0].start, 0.0, 1.0e-9);
    EXPECT_NEAR (roll->getNotes()[1].start, 0.5, 1.0e-9);

    // An upward move by three rows stops where the higher note reaches the top row (22);
    // the time shift snaps to the grid. The result is written back.
    dragThrough (*roll, at (0.2, 0), { at (0.45, 3) });
    // Three rows up would put 20 at 23, so both move by two. In time the pointer went from 0.2 to
    // 0.45, which is 0.25 s or two grid steps.
    EXPECT_EQ (pitchesOf (*roll), (std::vector<int> { 2, 22 }));
    EXPECT_NEAR (roll->getNotes()[0].start, 0.25, 1.0e-9);

    const auto clip = clipOf (1);
    ASSERT_EQ (clip.getNumEvents(), 4);
    EXPECT_EQ (clip.getEventPointer (0)->message.getNoteNumber(), 2);
    EXPECT_NEAR (clip.getEventPointer (0)->message.getTimeStamp(), 0.25, 1.0e-9);
}

TEST_F (PianoRollTest, ResizingStopsAtAQuarterBeat)
{
    open (2, makeClip ({ { 1.0, 2.0, 60, 90 } }));
    const float y = at (1.0, 60).y;
    // Three pixels inside the end of the note, a press takes hold of its edge and not of the whole
    // note.
    const float edge = roll->timeToX (2.0) - 3.0f;

    dragThrough (*roll, { edge, y }, { { roll->timeToX (2.6), y } });
    // 2.6 / 0.125 = 20.8, and the nearest whole step is 21, so the end lands on 2.625.
    EXPECT_NEAR (roll->getNotes()[0].end, 2.625, 1.0e-9);

    dragThrough (*roll, { roll->timeToX (2.625) - 3.0f, y }, { { roll->timeToX (0.2), y } });
    // The pointer went left of the note's start, but the end stops one grid step after it, at 1.0
    // + 0.125.
    EXPECT_NEAR (roll->getNotes()[0].end, 1.125, 1.0e-9);
    EXPECT_NEAR (roll->getNotes()[0].start, 1.0, 1.0e-9);
    EXPECT_NEAR (clipOf (2).getEventTime (1), 1.125, 1.0e-9);
}

TEST_F (PianoRollTest, RightClickDeletesTheSelectionOrJustTheNoteUnderIt)
{
    open (3, makeClip ({ { 0.0, 0.5, 60, 90 }, { 1.0, 1.5, 62, 90 }, { 2.0, 2.5, 64, 90 }, { 3.0, 3.5, 65, 90 } }));

    roll->mouseDown (mouseAt (*roll, at (0.2, 60)));
    roll->mouseUp (mouseAt (*roll, at (0.2, 60)));
    roll->mouseDown (mouseAt (*roll, at (1.2, 62), shiftLeft()));
    roll->mouseUp (mouseAt (*roll, at (1.2, 62), shiftLeft()));
    EXPECT_EQ (roll->getSelection(), (std::set<int> { 0, 1 }));

    // An unselected note goes alone.
    roll->mouseDown (mouseAt (*roll, at (3.2, 65), rightButton()));
    // The deletion happens on the press, before any release. The two selected notes stay but lose
    // their selection.
    EXPECT_EQ (pitchesOf (*roll), (std::vector<int> { 60, 62, 64 }));
    EXPECT_TRUE (roll->getSelection().empty());

    roll->mouseDown (mouseAt (*roll, at (0.2, 60)));
    roll->mouseUp (mouseAt (*roll, at (0.2, 60)));
    roll->mouseDown (mouseAt (*roll, at (2.2, 64), shiftLeft()));
    roll->mouseUp (mouseAt (*roll, at (2.2, 64), shiftLeft()));
    roll->mouseDown (mouseAt (*roll, at (2.2, 64), rightButton()));
    // 64 was selected together with 60, so both go and 62 is left.
    EXPECT_EQ (pitchesOf (*roll), (std::vector<int> { 62 }));
    EXPECT_EQ (clipOf (3).getNumEvents(), 2);

    // Outside the grid nothing happens.
    roll->mouseDown (mouseAt (*roll, { 20.0f, at (1.2, 62).y }, rightButton()));
    EXPECT_EQ (roll->getNotes().size(), 1u);
}

TEST_F (PianoRollTest, WheelZoomsAboutTheMouseUpToSixtyFourAndTheHeaderResetsIt)
{
    open (4, makeClip ({ { 0.0, 0.5, 60, 90 } }));
    const juce::MouseWheelDetails up { 0.0f, 0.5f, false, false, false };

    const auto mouse = at (3.0, 60);
    // The empty modifiers matter: a wheel turn has no button down, and with shift held it would
    // scroll instead of zooming.
    roll->mouseWheelMove (mouseAt (*roll, mouse, {}), up);
    EXPECT_NEAR (roll->getZoom(), 1.2, 1.0e-9);
    EXPECT_NEAR (roll->xToTime (mouse.x), 3.0, 1.0e-3) << "the time under the mouse stays under it";

    for (int i = 0; i < 40; ++i)
        roll->mouseWheelMove (mouseAt (*roll, mouse, {}), up);
    // Steps of 1.2 pass 64 at the 23rd, where the product is about 66, so the 41 turns made by now
    // run well into the cap.
    EXPECT_DOUBLE_EQ (roll->getZoom(), 64.0);
    EXPECT_LE (roll->getViewStart(), roll->getTotalSeconds() - roll->getTotalSeconds() / 64.0 + 1.0e-9);

    // Shift and the vertical wheel scroll; the view never leaves the timeline.
    const juce::MouseWheelDetails far { 0.0f, -200.0f, false, false, false };
    roll->mouseWheelMove (mouseAt (*roll, mouse, juce::ModifierKeys (juce::ModifierKeys::shiftModifier)), far);
    // At zoom 64 the view spans 4 / 64 = 0.0625 s, so the last possible start is 3.9375 s, and the
    // huge scroll stops there.
    EXPECT_NEAR (roll->getViewStart(), 4.0 - 4.0 / 64.0, 1.0e-9);
    EXPECT_DOUBLE_EQ (roll->getZoom(), 64.0);

    roll->mouseDoubleClick (mouseAt (*roll, { 300.0f, 10.0f }, leftButton(), 2));
    EXPECT_DOUBLE_EQ (roll->getZoom(), 1.0);
    EXPECT_DOUBLE_EQ (roll->getViewStart(), 0.0);
    EXPECT_EQ (roll->getNotes().size(), 1u) << "the header adds no note";
}

TEST_F (PianoRollTest, PaintingShowsNotesSelectionAndThePlayhead)
{
    open (2, makeClip ({ { 1.0, 2.0, 60, 127 } }));
    // Three seconds is a full second past the end of the note, so green found there belongs to the
    // playhead.
    processor->playPosition.store (3 * 48000);

    const auto image = renderComponent (*roll);
    const auto inside = at (1.5, 60).toInt();
    const auto note = image.getPixelAt (inside.x, inside.y);
    EXPECT_GT (note.getGreen(), 150) << "a loud note is nearly the accent colour";

    // The 1.5-pixel bar covers two pixels by three quarters each.
    const int playheadX = juce::roundToInt (roll->timeToX (3.0));
    EXPECT_TRUE (anyPixel (image, { playheadX - 1, 200, 3, 1 },
                           [] (juce::Colour c) { return c.getGreen() > 150; }));
    processor->playPosition.store (0);
    // With the playhead at zero the same pixels must lose their green, which rules out a grid line
    // or a note as its source.
    EXPECT_FALSE (anyPixel (renderComponent (*roll), { playheadX - 1, 200, 3, 1 },
                            [] (juce::Colour c) { return c.getGreen() > 150; }));

    // A selected note is outlined in the highlight colour.
    roll->mouseDown (mouseAt (*roll, at (1.5, 60)));
    roll->mouseUp (mouseAt (*roll, at (1.5, 60)));
    const auto selected = renderComponent (*roll);
    const int top = juce::roundToInt (roll->pitchToY (60) + 0.5f);
    // The outline is sought over three rows about the note's top, with a wide colour tolerance,
    // because an edge that falls between pixels is blended with its surroundings.
    EXPECT_TRUE (anyPixel (selected, { inside.x, top - 1, 1, 3 },
                           [] (juce::Colour c) { return colourDistance (c, juce::Colour (0xff6ef2b4)) < 40; }));
}

TEST_F (PianoRollTest, AnInvalidStemShowsAnEmptyRollAndCommitsNothing)
{
    open (7);
    EXPECT_TRUE (roll->getNotes().empty());
    roll->mouseDoubleClick (mouseAt (*roll, at (1.0, 60), leftButton(), 2));
    // The note lives in the roll alone, as there is no stem to write it to. The loop then checks
    // that none of stems 0 to 5 was marked as edited in its place.
    EXPECT_EQ (roll->getNotes().size(), 1u);
    for (int s = 0; s < 6; ++s)
        EXPECT_FALSE (processor->stemClipEdited[(size_t) s].load());
    renderComponent (*roll);
}
