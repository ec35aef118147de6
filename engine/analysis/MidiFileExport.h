#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

namespace dvk::analysis
{
    /** The time-signature meta event FF 58 04 nn dd 18 08 at time 0: nn the numerator (1 to
        255), dd the power of two of the denominator (the next one up for any other value),
        24 MIDI clocks per metronome click and 8 thirty-second notes per quarter note. */
    juce::MidiMessage timeSignatureEvent (int numerator, int denominator);

    /** A one-track MIDI file at 960 ticks per quarter note: a tempo event of
        floor(60000000 / max(bpm, 1)) microseconds per quarter and a 4/4 time signature at
        tick 0, then every event
        of seq (times in seconds) at seconds x bpm / 60 x 960 ticks. Write it with
        juce::MidiFile::writeTo as a format-1 file. */
    juce::MidiFile createMidiFile (const juce::MidiMessageSequence& seq, double bpm);
}
