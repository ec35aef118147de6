#pragma once

#include <algorithm>
#include <cmath>
#include <limits>

namespace dvk::dna
{
    /** How a Chord DNA study is voiced into a chord schedule. A plain value record; nothing
        is clamped here. */
    struct PlayerSettings
    {
        int transpose = 0;          // semitones added to every chord root and bass
        int octave = 0;             // moves the voicing centre by 12 semitones a step
        int inversion = 0;          // added to every chord's own inversion
        float spread = 0.0f;        // spread handed to the voicing
        float velocity = 1.0f;      // factor on every chord's velocity
        float humanize = 0.0f;      // random timing and velocity; off at or below 0.001
        float swing = 0.0f;         // delay of off-beat eighths; off at or below 0.001
        bool voiceLeading = true;   // voice each chord close to the previous one

        /** Equal when the ints and the bool are equal and every float is approximately equal:
            within the smallest normal float, or within the float epsilon relative to the larger
            magnitude. */
        bool operator== (const PlayerSettings& other) const noexcept
        {
            return transpose == other.transpose && octave == other.octave
                && inversion == other.inversion && voiceLeading == other.voiceLeading
                && nearlyEqual (spread, other.spread)
                && nearlyEqual (velocity, other.velocity)
                && nearlyEqual (humanize, other.humanize)
                && nearlyEqual (swing, other.swing);
        }

        bool operator!= (const PlayerSettings& other) const noexcept   { return ! operator== (other); }

        static bool nearlyEqual (float a, float b) noexcept
        {
            const auto diff = std::abs (a - b);
            return diff <= std::numeric_limits<float>::min()
                || diff <= std::numeric_limits<float>::epsilon() * std::max (std::abs (a), std::abs (b));
        }
    };
}
