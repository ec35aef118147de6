#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "engine/chord/ChordSchedule.h"

#include <functional>
#include <memory>

namespace dvk
{
    /** The voiced notes of the Chord DNA progression as a small piano roll with a keyboard
        at its left. Clicking a note reports (note index within its chord, chord index) to
        the owner; the widget plays nothing itself. */
    class ChordRoll : public juce::Component
    {
    public:
        ChordRoll();
        ~ChordRoll() override;

        void mouseDown (const juce::MouseEvent&) override;
        void paint (juce::Graphics&) override;

        /** Stores the play position and the sounding chord. A new chord repaints the roll,
            a move of the beat (by 0.001 or more) only the playhead's old and new columns. */
        void setPlayhead (double beat, int chordIndex);

        /** x of the playhead at a beat; 48 without a schedule. */
        float getPlayheadX (double beat) const;

        /** Stores the schedule, fits the note range to it and repaints. */
        void setSchedule (std::shared_ptr<const ChordSchedule> newSchedule);

        /** Fits lowestNote / highestNote around the schedule's notes (36..84 without notes). */
        void fitNoteRange();

        /** The area the note rows fill, right of the keyboard. */
        juce::Rectangle<float> getNoteArea() const;

        /** Height of one note row. */
        float getRowHeight() const;

        /** Top of the row of a MIDI note. */
        float getNoteY (int note) const;

        std::function<void (int, int)> onNoteClicked;
        std::shared_ptr<const ChordSchedule> schedule;
        double playheadBeat = 0.0;
        int playingIndex = -1;
        int lowestNote = 36;
        int highestNote = 84;
        float zoom = 1.0f;

    private:
        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ChordRoll)
    };
}
