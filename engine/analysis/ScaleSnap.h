#pragma once

#include <juce_audio_basics/juce_audio_basics.h>
#include <vector>

namespace dvk::analysis
{
    /** Semitone degrees above the root of the scale with this index of the blueprint's
        scale list, dvk::options::getScaleNames (0 Natural Minor .. 7 Pentatonic); empty
        for 8 (Custom) and any other index. */
    std::vector<int> getScaleDegrees (int scaleIndex);

    /** True when the note's pitch class above root (0..11) is one of the degrees. */
    bool isInScale (int note, int root, const std::vector<int>& degrees);

    /** The note itself when degrees is empty or the note is in the scale; else the first
        scale note of note - 1, note + 1, note - 2, note + 2 ... up to +-6; else the note. */
    int snapToScale (int note, int root, const std::vector<int>& degrees);

    /** Moves every note of seq into the scale and merges overlapping notes of one pitch,
        in place. Nothing changes for a scale without degrees or an empty sequence. */
    void quantiseToScale (juce::MidiMessageSequence& seq, int root, int scaleIndex);
}
