#pragma once

#include <vector>

namespace dvk::pack
{
    /** What the loop chopper looks for. */
    struct ChopOptions
    {
        int bpm = 120;            // the take's tempo: sets the bar length (4/4)
        int loopsPerStem = 3;     // at most this many loops are kept per stem
        int maxOneShots = 10;     // at most this many one-shots are kept in all
        int firstLoopBars = 4;    // the loop lengths tried, in this order
        int secondLoopBars = 8;
    };

    /** One chosen loop: a bar-aligned range of one stem. */
    struct Loop
    {
        int stem = 0;             // stem index 0..5
        int start = 0;            // first sample in the stem
        int length = 0;           // samples
        int bars = 0;             // loop length in bars
        int barNumber = 0;        // 1-based bar, counted from the onset, where the loop starts
        float score = 0.0f;       // 0..1
        float peak = 0.0f;        // largest absolute sample of the range over all channels
    };

    /** One chosen drum hit of the drum stem. */
    struct OneShot
    {
        int stem = 0;             // always 0, the drum stem
        int start = 0;            // first sample (1 ms before the hit, at least 0)
        int length = 0;           // samples
        int drumClass = 9;        // 0..10, see DrumHitAnalysis.h
        float confidence = 0.0f;  // 0..0.98
        float peak = 0.0f;        // the hit's largest absolute sample
    };
}

namespace dvk
{
    /** The result of a chop: slice descriptions (positions in the stems, no audio). */
    struct SamplePack
    {
        std::vector<pack::Loop> loops;       // sorted by stem, then by start
        std::vector<pack::OneShot> oneShots; // in ascending class order
        double barLength = 0.0;              // samples per bar
        int onset = 0;                       // sample where bar 1 begins in every stem
        int bpm = 0;
        bool valid = false;                  // at least one loop or one-shot
    };
}
