#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

namespace dvk::analysis
{
    /** Rate at which the melodic transcription analyses its input. */
    constexpr double melodicAnalysisRate = 11025.0;

    /** Length of one pitch-detection frame in samples. */
    constexpr int pitchFrameSize = 1024;

    /** The fundamental of one frame of pitchFrameSize samples in Hz, 0 when there is none.
        clarity receives the normalised autocorrelation at the chosen lag (0 when none). */
    float detectPitch (const float* frame, double sampleRate, float& clarity);

    /** Appends the notes of a pitched signal to out (channel 1, times in seconds). */
    void transcribeMelody (const juce::AudioBuffer<float>& in, double sampleRate,
                           juce::MidiMessageSequence& out);

    /** Closes a note of the melodic transcription: writes it to out when it lasts at least
        55 ms (note-on at start with a velocity from level, note-off at end), drops it
        otherwise. Afterwards there is no current note (currentNote = -1, level = 0). */
    void emitNote (juce::MidiMessageSequence& out, int& currentNote, double start, double end,
                   float& level);

    /** Appends the drum hits of a drum signal to out: General MIDI drum numbers 36, 38,
        42, 46 and 49 on channel 10, each 80 ms long, times in seconds. Three bands (low,
        mid, high) are searched for rises of their level over the level one window earlier;
        each hit gives one note at the frame where it starts, and one band's spill of another
        band's hit gives none. */
    void transcribeDrums (const juce::AudioBuffer<float>& in, double sampleRate,
                          juce::MidiMessageSequence& out);

    /** Transcribes a buffer to a note sequence in seconds with matched note-offs: drum hits
        on channel 10 when drums is set, melodic notes on channel 1 otherwise. Empty for a
        buffer without samples or a sample rate that is not positive. */
    juce::MidiMessageSequence audioToMidi (const juce::AudioBuffer<float>& in, double sampleRate,
                                           bool drums);
}
