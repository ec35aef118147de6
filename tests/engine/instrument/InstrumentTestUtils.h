#pragma once

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_audio_formats/juce_audio_formats.h>

#include "support/AudioFiles.h"
#include "support/Measures.h"
#include "support/Signals.h"

#include <cmath>
#include <memory>
#include <vector>

/*  Helpers for the instrument tests: audio files written in the test, tones of known pitch,
    and measurements of what comes out (pitch by zero crossings, levels over windows). */
namespace dvk::test::instrument
{
    using signals::twoPi;
    using signals::midiToHz;
    using signals::sine;
    using measures::rms;
    using measures::peak;

    using dvk::test::writeAudioFile;

    /** Frequency of a periodic signal from its rising zero crossings (interpolated), measured
        over [start, start + length). 0 when fewer than two crossings are found. */
    inline double measureFrequency (const float* x, int start, int length, double rate)
    {
        double first = -1.0, last = -1.0;
        int crossings = 0;
        for (int i = start + 1; i < start + length; ++i)
        {
            if (x[i - 1] < 0.0f && x[i] >= 0.0f)
            {
                const double t = (double) (i - 1) + (double) (-x[i - 1]) / (double) (x[i] - x[i - 1]);
                if (first < 0.0)
                    first = t;
                else
                    ++crossings;
                last = t;
            }
        }
        if (crossings < 1)
            return 0.0;
        return rate * crossings / (last - first);
    }

    /** Index of the first sample at or after `from` whose magnitude exceeds the threshold, or -1. */
    inline int firstAbove (const float* x, int from, int length, float threshold)
    {
        for (int i = from; i < length; ++i)
            if (std::abs (x[i]) > threshold)
                return i;
        return -1;
    }

    /** Amplitude of the component at `hz` over [start, start + length) (Goertzel, Hann window). */
    inline double toneAmplitude (const float* x, int start, int length, double hz, double rate)
    {
        const double w = twoPi * hz / rate;
        const double coefficient = 2.0 * std::cos (w);
        double s1 = 0.0, s2 = 0.0, windowSum = 0.0;
        for (int i = 0; i < length; ++i)
        {
            const double window = 0.5 - 0.5 * std::cos (twoPi * i / (length - 1));
            windowSum += window;
            const double s0 = x[start + i] * window + coefficient * s1 - s2;
            s2 = s1;
            s1 = s0;
        }
        const double power = s1 * s1 + s2 * s2 - coefficient * s1 * s2;
        return 2.0 * std::sqrt (std::max (0.0, power)) / windowSum;
    }

    inline juce::MidiBuffer noteOnAt (int note, int velocity, int position)
    {
        juce::MidiBuffer m;
        m.addEvent (juce::MidiMessage::noteOn (1, note, (juce::uint8) velocity), position);
        return m;
    }

    inline juce::MidiBuffer noteOffAt (int note, int position)
    {
        juce::MidiBuffer m;
        m.addEvent (juce::MidiMessage::noteOff (1, note), position);
        return m;
    }
}
