#pragma once

#include <juce_core/juce_core.h>
#include <array>
#include <utility>
#include <vector>

namespace dvk::pack
{
    /** Drum classes of the hit analysis, by index. */
    enum DrumClass
    {
        kick = 0, sub808, snare, clap, closedHat, openHat, tom, perc, cymbal, other, vocal,
        numDrumClasses
    };

    /** Name ("Sub / 808"), short tag ("808") and colour (ARGB) of one drum class. */
    struct DrumClassInfo
    {
        const char* name;
        const char* tag;
        juce::uint32 colour;
    };

    /** The class table, index 0..10; an index outside it gives the row of "Other". */
    const DrumClassInfo& getDrumClassInfo (int drumClass);
    juce::String getDrumClassName (int drumClass);

    /** Measurements of one hit. */
    struct HitFeatures
    {
        float centroid = 0.0f;  // Hz
        float flatness = 0.0f;  // 0..1
        float sub = 0.0f;       // energy fractions: < 90 Hz
        float low = 0.0f;       // 90..250 Hz
        float mid = 0.0f;       // 250..2000 Hz
        float high = 0.0f;      // 2000..8000 Hz
        float air = 0.0f;       // >= 8000 Hz
        float decay = 0.0f;     // ms from the peak until the envelope falls to a tenth
        float peak = 0.0f;      // largest absolute sample of the hit
        float lowPitch = 0.0f;  // Hz of a clearly tonal component in 30..320 Hz, 0 for none
    };

    /** One hit of a drum signal. */
    struct DrumHit
    {
        int start = 0;          // inclusive sample index
        int end = 0;            // exclusive
        HitFeatures features;
        int drumClass = other;  // 9 until classified
        float confidence = 0.0f;
    };

    /** exp(-0.5 ((x - mean) / width)^2). */
    float gaussian (float x, float mean, float width);

    /** Hermite step of x between the two edges; a step at edge1 when they are equal. */
    float smoothstep (float edge0, float edge1, float x);

    /** The hits of a mono drum signal in time order, unclassified (class 9, confidence 0).
        No hits for a missing signal, fewer than 1024 samples, fewer than four frames or a
        rate that is not positive; a signal without onsets gives one hit from sample 0. */
    std::vector<DrumHit> analyseDrumStem (const float* mono, int numSamples, double sampleRate,
                                          float sensitivity);

    /** The features of the range [start, end) of a mono signal (clamped to the signal). */
    HitFeatures analyseHits (const float* mono, int numSamples, int start, int end,
                             double sampleRate);

    /** One score per drum class. */
    std::array<float, numDrumClasses> computeClassScores (const HitFeatures& features);

    /** (class, confidence) of one hit's features. */
    std::pair<int, float> classifyHit (const HitFeatures& features);

    /** Sets class and confidence of every hit. */
    void classifyHits (std::vector<DrumHit>& hits);
}
