#pragma once

#include "model/theory/Chords.h"

#include <vector>

namespace dvk::theory
{
    /** Turns a parsed chord into MIDI note numbers, ascending, each within 21..108.

        The root is placed within -5..+6 semitones of `centre`; `inversion` raises the lowest
        note by an octave that many times; `spread` (0..1) opens the voicing by raising inner
        notes an octave; when `previous` points to a non-empty voicing, the result is moved by
        0, -12 or +12 semitones to lie closest to it; a slash bass is added below.
        An invalid chord gives an empty list. */
    std::vector<int> voiceChord (const ParsedChord& chord,
                                 int centre,
                                 int inversion,
                                 float spread,
                                 const std::vector<int>* previous = nullptr);
}
