#pragma once

#include "server/compose/SongRequest.h"
#include "model/theory/Chords.h"

#include <vector>

namespace dvk::server::compose
{
    struct Section
    {
        int type = 1;        // 0 Intro .. 4 Outro
        int startBar = 0;
        int bars = 8;
    };

    /** The rhythm and part styles of a genre. */
    struct GrooveStyle
    {
        juce::String kick, snare, hat, openHat, clap, perc, rim;   // 16-step patterns, 'x' loud, 'o' soft
        int swing = 54;          // percent: where the second 16th of a pair falls
        bool hatRolls = false;
        bool use808 = false;
        int bassStyle = 0;       // 0 with the kick, 1 long 808s, 2 octaves on eighths, 3 off-beats, 4 walking
        int compStyle = 0;       // 0 sustained, 1 stabs, 2 broken chords, 3 strummed
    };

    /** Form and harmony of a song: sections in bars and one chord per bar. */
    struct SongPlan
    {
        int bpm = 120;
        int root = 0;
        int scale = 0;
        std::vector<int> scaleNotes;          // pitch classes above the root
        GrooveStyle style;
        std::vector<Section> sections;
        int totalBars = 0;
        std::vector<dvk::theory::ParsedChord> chords;   // per bar
        juce::StringArray chordSymbols;                  // per bar
        juce::String harmonySource;                      // the catalogue study the hooks follow, if any

        double getBarBeats() const   { return 4.0; }
    };

    /** The drum patterns and part styles of a genre, found by the words of its name. */
    GrooveStyle getGrooveStyle (const juce::String& genre);

    /** The form and harmony of a request. The same request and seed give the same plan. */
    SongPlan makePlan (const SongRequest& request, juce::uint32 seed);

    /** The beat of 16th step (0..15) of a bar with the plan's swing applied. */
    double getStepBeat (const SongPlan& plan, int bar, int step);
}
