// The Chord DNA piano roll: pitch window, row geometry, note clicks and playhead.
#include "ui/chorddna/library/ChordRoll.h"
#include "WidgetTestSupport.h"

#include <gtest/gtest.h>

using namespace dvk;
using dvk::test::makeMouseEvent;
using dvk::test::makeSchedule;
using dvk::test::near;
using dvk::test::render;

TEST (ChordRoll, FitsThePitchWindowAroundTheNotes)
{
    struct Case { std::vector<int> notes; int low, high; };
    const Case cases[] = {
        { { 48, 55, 68 }, 45, 71 },     // centre 58, half 13
        { { 60, 62 }, 53, 69 },         // minimum half-range 8
        { {}, 36, 84 },                 // no note events
        { { 120, 127 }, 115, 127 },     // top clamped
        { { 0, 2 }, 0, 11 },            // bottom clamped, at least 12 rows
    };

    for (const auto& c : cases)
    {
        ChordRoll roll;
        roll.setSchedule (makeSchedule ({ { 0, 4, c.notes } }));
        EXPECT_EQ (roll.lowestNote, c.low) << c.notes.size();
        EXPECT_EQ (roll.highestNote, c.high) << c.notes.size();
    }

    ChordRoll roll;
    roll.setSchedule (nullptr);
    EXPECT_EQ (roll.lowestNote, 36);
    EXPECT_EQ (roll.highestNote, 84);
}

TEST (ChordRoll, RowsRunUpwardsFromTheBottom)
{
    ChordRoll roll;
    roll.setSize (456, 152);            // note area 400 x 136
    roll.lowestNote = 53;
    roll.highestNote = 69;              // 17 rows of 8 px
    EXPECT_EQ (roll.getNoteArea(), juce::Rectangle<float> (48, 8, 400, 136));
    EXPECT_FLOAT_EQ (roll.getRowHeight(), 8.0f);
    EXPECT_FLOAT_EQ (roll.getNoteY (53), 136.0f);
    EXPECT_FLOAT_EQ (roll.getNoteY (69), 8.0f);
}

TEST (ChordRoll, ClickPicksTheNearestNoteOfTheChordUnderThePointer)
{
    ChordRoll roll;
    roll.setSize (456, 152);
    // Chord 0: 60, 62, 64 over beats 0..4; chord 1: 67 over beats 8..12. Window 55..71 -> 17 rows of 8 px.
    roll.setSchedule (makeSchedule ({ { 0, 4, { 60, 62, 64 } }, { 8, 4, { 67 } } }));
    ASSERT_EQ (roll.lowestNote, 55);
    ASSERT_EQ (roll.highestNote, 71);

    std::vector<std::pair<int, int>> clicks;
    roll.onNoteClicked = [&] (int n, int i) { clicks.emplace_back (n, i); };

    auto centre = [&] (int note) { return roll.getNoteY (note) + 4.0f; };
    const float xChord0 = 48.0f + 1.0f / 32.0f * 400.0f;     // beat 1
    const float xChord1 = 48.0f + 9.0f / 32.0f * 400.0f;     // beat 9
    const float xGap = 48.0f + 6.0f / 32.0f * 400.0f;        // beat 6: no chord

    struct Case { float x, y; int note, chord; };
    const Case cases[] = {
        { xChord0, centre (62) - 3.0f, 1, 0 },                    // just above 62's centre
        { xChord0, centre (64) + 2.0f, 2, 0 },
        { xChord0, (centre (60) + centre (62)) / 2.0f, 0, 0 },    // equal distance: earlier note
        { xChord0, 10.0f, 2, 0 },                                  // far above: the top note
        { xChord1, 140.0f, 0, 1 },
    };

    for (const auto& c : cases)
    {
        clicks.clear();
        roll.mouseDown (makeMouseEvent (roll, { c.x, c.y }));
        ASSERT_EQ (clicks.size(), 1u) << c.x << "," << c.y;
        EXPECT_EQ (clicks[0], std::make_pair (c.note, c.chord)) << c.x << "," << c.y;
    }

    clicks.clear();
    roll.mouseDown (makeMouseEvent (roll, { 30.0f, centre (60) }));   // keyboard
    roll.mouseDown (makeMouseEvent (roll, { xGap, centre (60) }));    // between chords
    roll.mouseDown (makeMouseEvent (roll, { xChord0, 5.0f }));        // above the rows
    roll.mouseDown (makeMouseEvent (roll, { xChord0, 145.0f }));      // below the rows
    roll.mouseDown (makeMouseEvent (roll, { 449.0f, centre (60) }));  // right of the rows
    EXPECT_TRUE (clicks.empty());

    roll.onNoteClicked = nullptr;
    roll.mouseDown (makeMouseEvent (roll, { xChord0, centre (60) }));   // no callback: no crash
}

TEST (ChordRoll, ChordWithoutNotesIgnoresClicks)
{
    ChordRoll roll;
    roll.setSize (456, 152);
    roll.setSchedule (makeSchedule ({ { 0, 4, {} }, { 4, 4, { 60 } } }));
    int clicks = 0;
    roll.onNoteClicked = [&] (int, int) { ++clicks; };
    roll.mouseDown (makeMouseEvent (roll, { 60.0f, 70.0f }));
    EXPECT_EQ (clicks, 0);
}

TEST (ChordRoll, DrawsItsPlayheadAtTheLeftEdgeWhenStopped)
{
    ChordRoll roll;
    roll.setSize (456, 152);
    roll.setSchedule (makeSchedule ({ { 0, 4, { 70 } } }));   // notes far above the sampled row

    const auto image = render (roll);
    const auto p = image.getPixelAt (48, 140);
    EXPECT_GT (p.getGreen(), 0x90) << p.toDisplayString (true);

    // A sounding chord's note is bright, the same note idle is dark green.
    const float y = roll.getNoteY (70) + roll.getRowHeight() / 2.0f;
    roll.playheadBeat = 30.0;
    const auto idle = render (roll).getPixelAt (80, (int) y);
    roll.setPlayhead (30.0, 0);
    const auto sounding = render (roll).getPixelAt (80, (int) y);
    EXPECT_GT (sounding.getGreen(), idle.getGreen() + 40)
        << idle.toDisplayString (true) << " " << sounding.toDisplayString (true);
}

TEST (ChordRoll, EmptyStatesShowThePlaceholder)
{
    ChordRoll roll;
    roll.setSize (456, 152);
    const auto image = render (roll);   // no schedule
    EXPECT_LT (image.getPixelAt (48, 140).getGreen(), 0x40);

    roll.setSchedule (makeSchedule ({ { 0, 4, { 60 } } }));
    roll.setSize (50, 152);             // note area 0 wide: placeholder
    render (roll);
}
