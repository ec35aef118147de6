#pragma once

#include "server/compose/Instruments.h"
#include "server/compose/SongPlan.h"
#include "server/compose/SoundBank.h"

#include <array>
#include <vector>

namespace dvk::server::compose
{
    /** One note of a part, in beats (quarter notes) from the start of the song. */
    struct ScoreNote
    {
        double beat = 0.0;
        double length = 0.25;
        int pitch = 60;
        int velocity = 100;
        juce::String syllable;   // the sung syllable (vocals only)
    };

    /** One instrument of a stem with the notes it plays. */
    struct Track
    {
        Patch patch;
        std::vector<ScoreNote> notes;
    };

    /** A composed song before it is rendered: the plan and each stem's tracks. */
    struct Score
    {
        SongPlan plan;
        std::array<std::vector<Track>, numStems> stems;
        int energy = 50;
    };

    /** Per-stem variation seeds: a regeneration changes one of them. */
    using StemSeeds = std::array<juce::uint32, numStems>;

    /** The seeds of a new take of one stem: its part is written another way (another
        pattern, voicing, register and fills) on the same plan, and no two takes in a row
        play the same way. */
    inline void moveToNextTake (StemSeeds& seeds, int stem)   { seeds[(size_t) stem] += 1; }

    /** Writes every part of the song. The same request and seeds give the same score;
        a part depends only on the plan and its own stem's seed. */
    Score writeScore (const SongRequest& request, juce::uint32 seed, const StemSeeds& stemSeeds,
                      const SoundBank& sounds);
}
