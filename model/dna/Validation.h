#pragma once

#include "model/dna/Study.h"

namespace dvk::dna
{
    /** Checks a study against the rules that a Chord DNA record must meet. Returns one line
        of English text per problem, in rule order; empty when the study passes. Never
        changes the study. */
    juce::StringArray validateStudy (const Study& study);
}
