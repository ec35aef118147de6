#pragma once

#include "engine/pack/SamplePack.h"
#include <juce_audio_basics/juce_audio_basics.h>
#include <array>
#include <vector>

namespace dvk::pack
{
    /** The six stems a chop reads (index 0..5, stem 0 the drums), each by reference to audio
        that stays unchanged while the chop runs; a null entry reads as an empty stem. */
    using StemViews = std::array<const juce::AudioBuffer<float>*, 6>;

    /** Cuts six stems into scored bar loops and one drum one-shot per class, reading them
        only. Gives an empty, invalid pack when the rate or the tempo is not positive or a bar
        is shorter than one sample. */
    SamplePack chop (const StemViews& stems, double sampleRate, const ChopOptions& options);

    /** The same over an array of six buffers; an invalid pack for a null array. */
    SamplePack chop (const juce::AudioBuffer<float> stems[6], double sampleRate,
                     const ChopOptions& options);

    /** All channels of [start, start + length): start clamped to 0..N-1, the length cut at
        the end. Empty for an empty input or a length of 0 or less. */
    juce::AudioBuffer<float> copyRange (const juce::AudioBuffer<float>& in, int start, int length);

    /** Linear ramps 0 -> 1 over the first fadeIn samples and 1 -> 0 over the last fadeOut
        samples of every channel, each clamped to 0..N/2. */
    void applyFades (juce::AudioBuffer<float>& b, int fadeIn, int fadeOut);

    /** The audio of a loop with 3 ms fades at both ends. */
    juce::AudioBuffer<float> extractLoop (const juce::AudioBuffer<float>& stem, const Loop& loop,
                                          double sampleRate);

    /** The audio of a one-shot with a 5 ms fade-out. */
    juce::AudioBuffer<float> extractOneShot (const juce::AudioBuffer<float>& stem,
                                             const OneShot& hit, double sampleRate);

    /** e.g. "Drums-Loop-4bar-03"; "Stem" for a stem index outside 0..5. */
    juce::String makeLoopName (const Loop& loop);

    /** e.g. "Kick-01", "Closed-Hat-03", "Sub--808-02": the class name, "-", n + 1 in two digits. */
    juce::String makeOneShotName (const OneShot& hit, int n);

    //==============================================================================
    // Signal helpers on a mono signal; sums in double precision.

    /** Average of all channels; empty for a buffer without channels or samples. */
    std::vector<float> mixToMono (const juce::AudioBuffer<float>& in);

    /** RMS of [start, start + count); 0 when count <= 0, start < 0 or the range passes the end. */
    float rms (const std::vector<float>& mono, int start, int count);

    /** Where the signal starts: 5 ms before the first 10 ms window whose RMS reaches 0.18 of
        the loudest window's; 0 for short or silent signals. */
    int findOnset (const std::vector<float>& mono, double sampleRate);

    /** Rise of the RMS of [p, p + w) over that of [p - w, p), relative, 0..1. */
    float onsetStrength (const std::vector<float>& mono, int position, int window);

    /** Correlation of [start, start + count) with [start + offset, ...), mapped to 0..1. */
    float similarity (const std::vector<float>& mono, int start, int offset, int count);
}
