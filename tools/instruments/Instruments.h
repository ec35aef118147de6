#pragma once

#include "StarterPresets.h"

#include <vector>

namespace dvk::gen
{
    /** One rendered recording: one or two channels at the generator's rate. */
    struct Recording
    {
        std::vector<double> left, right;   // right empty for a mono recording
    };

    /** Plays the preset's note once at its root, as a player would into a microphone:
        starts from silence, ends faded to silence, DC removed, peak at about -6 dBFS.
        The same preset always gives the same samples. */
    Recording renderPreset (const StarterPreset& preset, double sampleRate);
}
