#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <vector>

namespace dvk::server::bench
{
    /** One metrical level the tempo estimate weighed, with the evidence for and against it. */
    struct TempoCandidate
    {
        double bpm = 0;
        double pulse = 0;      // how strongly the onsets recur at this beat and its multiples
        double backbeat = 0;   // the low and the middle band louder on alternate beats (kick, then snare)
        double harmony = 0;    // chord changes four beats apart rather than two
        double prior = 0;      // listeners' preference for this rate (a log weight)
        double score = 0;
    };

    struct TempoEstimate
    {
        double bpm = 0;
        std::vector<TempoCandidate> candidates;
    };

    /** The beat a listener taps to, read blind from audio: `rhythm` is what the onsets are
        taken from (the drums where they play, else the mix) and `harmony` where the chord
        changes are heard (the pitched parts, or the mix). Both at `sampleRate`, any channel count. */
    TempoEstimate estimateTempo (const juce::AudioBuffer<float>& rhythm, const juce::AudioBuffer<float>& harmony, double sampleRate);
}
