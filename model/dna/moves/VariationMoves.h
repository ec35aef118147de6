#pragma once

#include "model/dna/Study.h"

namespace dvk::dna
{
    /** The ten variation moves, by index. */
    enum VariationMove : int
    {
        darker = 0,
        moreSoulful,
        moreGospel,
        moreJazzy,
        moreEmotional,
        simpler,
        moreComplex,
        addPassingChords,
        changeVoicing,
        changeRhythm,
        numVariationMoves
    };

    /** The ten move names in index order ("Darker" ... "Change Rhythm"). */
    juce::StringArray getMoveNames();

    /** The name of a move; the index is clamped into 0..9 first. */
    juce::String getMoveName (int move);

    /** The lesson text of a move 0..9, stored as the variation's only educational note;
        empty for any other index. */
    juce::String getMoveExplanation (int move);

    /** The shell every variation starts from: a copy of the source with the id cleared, a
        new title, artist, subtitle, status, source reference, the tag "variation" and the
        move's explanation as the only note. The chords are not touched. */
    Study startVariation (const Study& source, int move);

    /** The finished variation: the shell with the move's rewrite of the chords, laid end to
        end and fitted to the bar grid, shaped as a progression. A source that is not
        playable gives the shell alone. The source is not changed. */
    Study applyMove (const Study& source, int move);
}
