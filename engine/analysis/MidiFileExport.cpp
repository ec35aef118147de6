#include "engine/analysis/MidiFileExport.h"

#include <cmath>

namespace dvk::analysis
{
    juce::MidiMessage timeSignatureEvent (int numerator, int denominator)
    {
        int power = 0;
        while (power < 7 && (1 << power) < denominator)
            ++power;

        const juce::uint8 bytes[] { 0xff, 0x58, 0x04, (juce::uint8) juce::jlimit (1, 255, numerator),
                                    (juce::uint8) power, 0x18, 0x08 };
        return juce::MidiMessage (bytes, (int) sizeof (bytes), 0.0);
    }

    juce::MidiFile createMidiFile (const juce::MidiMessageSequence& seq, double bpm)
    {
        // A tempo that is not a number plays at the default 120; below 1 it counts as 1.
        double tempo = std::isfinite (bpm) ? std::max (bpm, 1.0) : 120.0;

        // The tempo event holds three bytes: slower than 0xffffff microseconds per quarter
        // (about 3.6 BPM) cannot be written, so such a tempo is written as the slowest one,
        // and the events are placed at that tempo so the file still plays in time.
        auto micros = (juce::int64) std::floor (60000000.0 / tempo);

        if (micros > 0xffffff)
        {
            micros = 0xffffff;
            tempo = 60000000.0 / (double) micros;
        }

        micros = std::max ((juce::int64) 1, micros);

        juce::MidiMessageSequence track;
        track.addEvent (juce::MidiMessage::tempoMetaEvent ((int) micros), 0.0);
        track.addEvent (timeSignatureEvent (4, 4), 0.0);

        const double ticksPerSecond = tempo / 60.0 * 960.0;

        for (int i = 0; i < seq.getNumEvents(); ++i)
        {
            auto m = seq.getEventPointer (i)->message;
            m.setTimeStamp (m.getTimeStamp() * ticksPerSecond);
            track.addEvent (m);
        }

        track.updateMatchedPairs();

        juce::MidiFile file;
        file.setTicksPerQuarterNote (960);
        file.addTrack (track);
        return file;
    }
}
