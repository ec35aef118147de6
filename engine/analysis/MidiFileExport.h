#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

namespace dvk::analysis
{
    /** A one-track MIDI file at 960 ticks per quarter note: a tempo event of
        floor(60000000 / max(bpm, 1)) microseconds per quarter at tick 0, then every event
        of seq (times in seconds) at seconds x bpm / 60 x 960 ticks. Write it with
        juce::MidiFile::writeTo as a format-1 file. */
    juce::MidiFile createMidiFile (const juce::MidiMessageSequence& seq, double bpm);
}
