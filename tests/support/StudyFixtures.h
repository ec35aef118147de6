/*
 * Builds Study objects in memory from a short braced list of chords, so a test spells out the
 * fields it cares about and takes defaults for the rest.
 */
#pragma once

#include "model/dna/Study.h"

#include <initializer_list>

namespace dvk::test
{
    /* One entry of makeStudy's list. Symbol, start and length come first, so { "Am", 4, 4 } is a
       complete entry and the later fields keep their defaults. */
    struct ChordSpec
    {
        const char* symbol;
        double start;
        double length;
        int velocity = 96;
        int inversion = 0;
        double gate = 0.0;
    };

    /** A playable study, reviewed unless another status is given. */
    inline dvk::dna::Study makeStudy (std::initializer_list<ChordSpec> chords, int bpm = 90, int numerator = 4,
                                      int denominator = 4, int bars = 8, const char* key = "C major",
                                      const char* id = "test_study", const char* title = "Test Study",
                                      dvk::dna::Study::Status status = dvk::dna::Study::verified)
    {
        dvk::dna::Study s;
        s.id = id;
        s.title = title;
        s.key = key;
        s.bpm = bpm;
        s.timeSignatureNumerator = numerator;
        s.timeSignatureDenominator = denominator;
        s.bars = bars;
        s.status = status;

        for (const auto& c : chords)
        {
            dvk::dna::ChordEvent e;
            e.symbol = c.symbol;
            e.startBeats = c.start;
            e.lengthBeats = c.length;
            e.velocity = c.velocity;
            e.inversion = c.inversion;
            e.gateBeats = c.gate;
            s.chords.push_back (e);
        }
        return s;
    }

    /** Four bars of four chords, one a bar. */
    inline dvk::dna::Study makeFourChordStudy()
    {
        /* Starts count in beats: at four beats a bar the chords fall on 0, 4, 8 and 12. The last
           argument sets bars to 4, since makeStudy would otherwise give 8. */
        return makeStudy ({ { "C", 0, 4 }, { "Am", 4, 4 }, { "F", 8, 4 }, { "G", 12, 4 } }, 90, 4, 4, 4);
    }
}
