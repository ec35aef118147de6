#pragma once

#include <juce_core/juce_core.h>

#include <vector>

namespace dvk
{
    /** A Chord DNA study voiced into timed note events over one loop of its bars, in beats
        (quarter notes). Built on the message thread and never changed afterwards, so the
        audio thread reads an installed schedule without locks. */
    struct ChordSchedule
    {
        struct NoteEvent
        {
            double beat = 0.0;      // beats from the loop start
            int note = 0;           // MIDI note 0..127
            int velocity = 0;       // 1..127 for a note-on, 0 for a note-off
            bool noteOn = false;
            int chordIndex = 0;     // its row in chords
        };

        struct Chord
        {
            double start = 0.0;     // beats, the study chord's own values
            double length = 0.0;
            juce::String symbol;    // display symbol of the transposed chord
            juce::Array<int> notes; // voiced MIDI notes, ascending
            int velocity = 96;      // 1..127
        };

        std::vector<NoteEvent> events;  // sorted by beat, note-offs before note-ons at one beat
        std::vector<Chord> chords;      // one row per voiced chord, in the study's order
        double loopBeats = 32.0;
        double beatsPerBar = 4.0;
        int bars = 8;
        int bpm = 90;
        int numerator = 4;
        int denominator = 4;
        juce::String studyId, title, key;

        /** Index of the first row with start - 1e-9 <= beat < start + length - 1e-9, else -1.
            Safe on the audio thread. */
        int findSegmentAt (double beat) const noexcept;
    };
}
