/*
 * Turns a study into a new one by applying one of the numbered moves. applyMove copies the source
 * with fresh texts and status, works out the key and bar grid, and lets one move edit the copied
 * chords. Some moves only rewrite suffixes, others cut chords and insert new ones, and one builds
 * a new list from the source. Afterwards the chords are laid end to end and the last one is
 * adjusted towards the study's bar count. The moves that insert walk the list from the end, so an
 * insertion never shifts a chord still to be visited.
 */
#include "model/dna/moves/VariationMoves.h"

#include "model/dna/moves/MoveChords.h"
#include "model/theory/Chords.h"
#include "model/theory/Keys.h"
#include "model/theory/Notes.h"

#include <cmath>

namespace dvk::dna
{
    namespace
    {
        struct MoveText
        {
            const char* name;
            const char* explanation;
        };

        const MoveText (&getMoveTexts())[numVariationMoves]
        {
            // The row number is the move number, so the order here must follow the move constants.
            // The function returns a reference to the whole array, which keeps its size known to
            // the loop in getMoveNames.
            static const MoveText texts[numVariationMoves] =
            {
                { "Darker",
                  "Every dominant chord takes a flat ninth and every major chord takes a major seventh. One added note per chord, and the whole progression loses its daylight - tension lives in the upper extensions." },
                { "More Soulful",
                  "Every triad grows a ninth. Soul harmony is rarely more COMPLICATED than pop harmony, it is just voiced with more of the scale in each chord." },
                { "More Gospel",
                  "A suspended dominant is dropped in front of each arrival, and the dominants are extended to thirteenths. The sus resolving down to the third is the sound of a gospel keyboard player." },
                { "More Jazzy",
                  "Each dominant gets a tritone substitute sliding into it from a semitone above, and sevenths open out to ninths and elevenths. Both chords share the same tritone, which is why the substitution sounds inevitable." },
                { "More Emotional",
                  "A suspended fourth is placed on the last beat of each chord, resolving as the next one lands, and major subdominants are borrowed from the parallel minor. Delayed resolution is what reads as feeling." },
                { "Simpler",
                  "Extensions come off, repeats merge, and the harmony settles to one chord per bar. If the progression still works like this, the progression works." },
                { "More Complex",
                  "Every long chord splits in half, and the second half moves to a related chord - its relative, or the dominant that pulls to whatever comes next. Twice the harmonic rhythm, same eight bars." },
                { "Add Passing Chords",
                  "Where the bass jumps, a chord is inserted on the last beat to walk it instead: a diminished seventh or a secondary dominant a semitone below the target. Passing chords are about the bass line, not the harmony." },
                { "Change Voicing",
                  "The same chords, re-stacked. Inversions rotate through the progression so the bass walks rather than jumps, and the voicing opens as it climbs." },
                { "Change Rhythm",
                  "The notes stay, the placement changes: sustained chords become stabs with air after them, and some arrivals are pushed an eighth early. Rhythm is half of what a chord progression actually is." }
            };

            return texts;
        }

        // The working context of one move: the study's key and its bar grid.
        struct Grid
        {
            theory::Key key;
            double barBeats = 4.0;
            double halfBar = 2.0;
        };

        Grid makeGrid (const Study& source)
        {
            Grid grid;

            if (! theory::parseKey (source.key, grid.key))
                grid.key = theory::Key();   // C major

            // A zero or negative value falls back to 4, which also keeps the division below away
            // from zero.
            const int numerator = source.timeSignatureNumerator > 0 ? source.timeSignatureNumerator : 4;
            const int denominator = source.timeSignatureDenominator > 0 ? source.timeSignatureDenominator : 4;

            // Lengths are counted in quarter notes whatever the denominator is: 6/8 gives 6 * 4 /
            // 8 = 3 beats to the bar and a half bar of 1.5.
            grid.barBeats = (double) numerator * 4.0 / (double) denominator;
            grid.halfBar = grid.barBeats * 0.5;
            return grid;
        }

        // A velocity a few steps below another, without overflowing on extreme values;
        // the caller clamps the result into the MIDI range.
        int softer (int velocity, int steps)
        {
            // The subtraction is done in 64 bits. Velocity 64 less 8 gives 56; velocity 5 less 14
            // gives -9, which the callers' limit then raises to 1.
            return (int) juce::jlimit ((juce::int64) -1000, (juce::int64) 1000, (juce::int64) velocity - steps);
        }

        theory::ParsedChord parse (const ChordEvent& chord)
        {
            return theory::parseChord (chord.symbol);
        }

        // Rewrites every chord that parses to the suffix that `choose` picks for it; a chord
        // for which `choose` returns false keeps its symbol.
        template <typename Chooser>
        void rewriteSuffixes (std::vector<ChordEvent>& chords, const theory::Key& key, Chooser&& choose)
        {
            for (auto& chord : chords)
            {
                const auto parsed = parse (chord);

                if (! parsed.valid)
                    continue;

                juce::String target;

                // Only the symbol changes, never the timing or the number of chords. Going through
                // replaceChordSuffix keeps a slash bass and respells the root for the key.
                if (choose (parsed, target))
                    chord.symbol = replaceChordSuffix (chord, target, key);
            }
        }

        void makeDarker (std::vector<ChordEvent>& chords, const Grid& grid)
        {
            rewriteSuffixes (chords, grid.key, [] (const theory::ParsedChord& c, juce::String& to)
            {
                // The dominant test comes first and covers the whole class, so "9" and "7sus4"
                // turn into "7b9" as well. The other branches match exact suffixes, so a chord
                // that is already "maj7" or "m9" keeps its symbol.
                if (isDominantQuality (c.suffix))              to = "7b9";
                else if (c.suffix.isEmpty() || c.suffix == "6") to = "maj7";
                else if (c.suffix == "m" || c.suffix == "m7")   to = "m11";
                else return false;
                return true;
            });
        }

        void makeMoreSoulful (std::vector<ChordEvent>& chords, const Grid& grid)
        {
            rewriteSuffixes (chords, grid.key, [] (const theory::ParsedChord& c, juce::String& to)
            {
                const auto& s = c.suffix;

                // Exact matches only: a chord that already has its ninth, such as "9" or "maj9",
                // falls through and stays as it is.
                if (s.isEmpty())        to = "add9";
                else if (s == "m")      to = "m9";
                else if (s == "maj7")   to = "maj9";
                else if (s == "m7")     to = "m9";
                else if (s == "7")      to = "9";
                else if (s == "6")      to = "69";
                else if (s == "m6")     to = "m69";
                else return false;
                return true;
            });
        }

        void makeMoreGospel (std::vector<ChordEvent>& chords, const Grid& grid)
        {
            // The dominants are extended before the suspended chords go in. The other way round,
            // the inserted "7sus4" would count as dominant and be rewritten to "13".
            rewriteSuffixes (chords, grid.key, [] (const theory::ParsedChord& c, juce::String& to)
            {
                if (! isDominantQuality (c.suffix))
                    return false;
                to = "13";
                return true;
            });

            const auto tonic = theory::wrapPitchClass (grid.key.tonic);
            const auto suspended = makeChordSymbol (tonic + 7, "7sus4", grid.key);

            // Stops at 1 because the room for the suspended chord is taken from the chord before
            // the arrival. In C major with 4-beat bars, G7 then C, each 4 beats, becomes G13 for 2
            // beats, G7sus4 for 2 beats, then C.
            for (int i = (int) chords.size() - 1; i >= 1; --i)
            {
                const auto arrival = chords[(size_t) i];
                const auto parsed = parse (arrival);

                // An arrival that was itself shortened one step earlier is measured at its new
                // length: 2 beats cut to 1 no longer reach a half bar of 2.
                if (parsed.valid && parsed.root == tonic && arrival.lengthBeats >= grid.halfBar)
                {
                    // Never more than half of the previous chord, so that chord stays at least as
                    // long as the inserted one. Very short chords are left whole by
                    // splitChordEvent's own minimum.
                    const auto x = juce::jmin (grid.halfBar, chords[(size_t) i - 1].lengthBeats * 0.5);
                    splitChordEvent (chords, i - 1, x, suspended, softer (arrival.velocity, 8));
                }
            }
        }

        void makeMoreJazzy (std::vector<ChordEvent>& chords, const Grid& grid)
        {
            rewriteSuffixes (chords, grid.key, [] (const theory::ParsedChord& c, juce::String& to)
            {
                // Runs before the insertions, and the "13" it gives to a plain "7" still counts as
                // dominant in the loop below.
                if (c.suffix == "maj7")      to = "maj9";
                else if (c.suffix == "m7")   to = "m11";
                else if (c.suffix == "7")    to = "13";
                else return false;
                return true;
            });

            // The inserted chord lands at index i and the loop goes on to i - 1, so it is not
            // visited. That matters because it is a dominant itself and would otherwise get a
            // substitute of its own. In C major, G7 becomes G13 with G#13 in front of it, spelled
            // with a sharp to suit the key.
            for (int i = (int) chords.size() - 1; i >= 1; --i)
            {
                const auto target = chords[(size_t) i];
                const auto parsed = parse (target);

                if (parsed.valid && isDominantQuality (parsed.suffix))
                {
                    const auto x = juce::jmin (grid.halfBar, chords[(size_t) i - 1].lengthBeats * 0.5);
                    splitChordEvent (chords, i - 1, x, makeChordSymbol (parsed.root + 1, "13", grid.key),
                                     softer (target.velocity, 6));
                }
            }
        }

        void makeMoreEmotional (std::vector<ChordEvent>& chords, const Grid& grid)
        {
            // Wrapped to a pitch class because it is compared with parsed roots: in G, 7 + 5 = 12
            // becomes 0, the root of C.
            const auto subdominant = theory::wrapPitchClass (grid.key.tonic + 5);

            rewriteSuffixes (chords, grid.key, [subdominant] (const theory::ParsedChord& c, juce::String& to)
            {
                // Dominant suffixes are not in the major class, so in C major F and Fmaj7 become
                // Fm7 while F7 stays.
                if (c.root != subdominant || ! isMajorQuality (c.suffix))
                    return false;
                to = "m7";
                return true;
            });

            // The last chord is never split.
            for (int i = (int) chords.size() - 2; i >= 0; --i)
            {
                const auto chord = chords[(size_t) i];

                // With at least 2 beats, the chord keeps a beat or more after giving one away.
                if (chord.lengthBeats < 2.0)
                    continue;

                const auto parsed = parse (chord);

                // The suspended chord has the same root and takes the last beat: C for 4 beats at
                // velocity 80 becomes C for 3 and Csus4 for 1 at velocity 70. Dominants are left
                // whole.
                if (parsed.valid && ! isDominantQuality (parsed.suffix))
                    splitChordEvent (chords, i, 1.0, makeChordSymbol (parsed.root, "sus4", grid.key),
                                     softer (chord.velocity, 10));
            }
        }

        juce::String reduceSuffix (const juce::String& suffix)
        {
            // Each class folds into one suffix, so "7sus4" gives "7", and both "m" and "m7b5" give
            // "m7". A plain major triad, "aug" and "sus4" reach the last line and stay as they
            // are.
            if (isDominantQuality (suffix))     return "7";
            if (isMinorQuality (suffix))        return "m7";
            if (suffix.startsWith ("maj") || suffix == "69" || suffix == "6" || suffix == "add9")
                return "maj7";
            if (suffix.startsWith ("dim"))      return "dim";
            return suffix;
        }

        std::vector<ChordEvent> makeSimpler (const Study& source, const Grid& grid)
        {
            std::vector<ChordEvent> result;

            // No chord sounds after the end of the latest one, so the walk can stop there.
            double lastEnd = 0.0;

            // Takes the largest end instead of the last chord's end, so the result does not depend
            // on the order of the list.
            for (const auto& chord : source.chords)
                lastEnd = juce::jmax (lastEnd, chord.startBeats + chord.lengthBeats);

            for (int bar = 0; bar < source.bars; ++bar)
            {
                // Samples the source once per bar, at the downbeat. A chord that starts and ends
                // between two downbeats is dropped.
                const double t = bar * grid.barBeats;

                if (t >= lastEnd)
                    break;

                const int index = source.getChordIndexAt (t);

                // A bar with no chord at its start adds nothing. The gap closes when applyMove
                // lays the chords end to end, and fitToBars gives the missing beats to the last
                // chord.
                if (index < 0)
                    continue;

                auto copy = source.chords[(size_t) index];
                copy.startBeats = t;
                copy.lengthBeats = grid.barBeats;
                copy.gateBeats = 0.0;

                const auto parsed = parse (copy);

                // Only root and reduced suffix go into the new symbol, so a slash bass is dropped
                // here, unlike in rewriteSuffixes.
                if (parsed.valid)
                    copy.symbol = makeChordSymbol (parsed.root, reduceSuffix (parsed.suffix), grid.key);

                // Compared after the reduction, so different source chords can merge: Cmaj9 in one
                // bar and C6 in the next both become Cmaj7 and make one chord of two bars.
                if (! result.empty() && result.back().symbol == copy.symbol)
                    result.back().lengthBeats += grid.barBeats;
                else
                    result.push_back (copy);
            }

            return result;
        }

        void makeMoreComplex (std::vector<ChordEvent>& chords, const Grid& grid)
        {
            for (int i = (int) chords.size() - 1; i >= 0; --i)
            {
                const auto chord = chords[(size_t) i];

                if (chord.lengthBeats < grid.barBeats)
                    continue;

                const auto parsed = parse (chord);

                if (! parsed.valid)
                    continue;

                juce::String symbol;
                theory::ParsedChord next;

                // The following chord has been split by now if it was long enough, but its first
                // half is still at i + 1 with its own symbol, so this reads the original harmony.
                if (i + 1 < (int) chords.size())
                    next = parse (chords[(size_t) i + 1]);

                // A change of root gets the dominant of the next chord: C before F gives 5 + 7 =
                // 12, so C7. With the same root ahead, a minor chord moves up 3 semitones, Am to
                // Cmaj7, and other chords up 9, C to Am7.
                if (next.valid && next.root != parsed.root)
                    symbol = makeChordSymbol (next.root + 7, "7", grid.key);
                else if (isMinorQuality (parsed.suffix))
                    symbol = makeChordSymbol (parsed.root + 3, "maj7", grid.key);
                else
                    symbol = makeChordSymbol (parsed.root + 9, "m7", grid.key);

                splitChordEvent (chords, i, chord.lengthBeats * 0.5, symbol, softer (chord.velocity, 6));
            }
        }

        void addPassingChordsTo (std::vector<ChordEvent>& chords, const Grid& grid)
        {
            for (int i = (int) chords.size() - 2; i >= 0; --i)
            {
                const auto chord = chords[(size_t) i];

                if (chord.lengthBeats < 2.0)
                    continue;

                const auto here = parse (chord);
                const auto next = parse (chords[(size_t) i + 1]);

                if (! here.valid || ! next.valid)
                    continue;

                // The shorter way round the octave, from 0 to 6: C to A is 9 up but 3 down, so the
                // distance is 3.
                const int up = theory::wrapPitchClass (next.root - here.root);
                const int distance = juce::jmin (up, 12 - up);

                // The same root or a neighbouring semitone leaves no room for a passing chord. In
                // C major, C to D has distance 2 and gets C#dim7, while C to F has distance 5 and
                // gets E7, both on the root just below the target.
                if (distance >= 2)
                    splitChordEvent (chords, i, 1.0,
                                     makeChordSymbol (next.root - 1, distance <= 4 ? "dim7" : "7", grid.key),
                                     softer (chord.velocity, 12));
            }
        }

        void changeVoicingOf (std::vector<ChordEvent>& chords)
        {
            static const int pattern[] = { 0, 1, 2, 1 };

            // Replaces whatever inversion a chord had. Five chords get 0, 1, 2, 1, 0.
            for (size_t i = 0; i < chords.size(); ++i)
                chords[i].inversion = pattern[i % 4];
        }

        void changeRhythmOf (std::vector<ChordEvent>& chords, const Grid& grid)
        {
            for (int i = (int) chords.size() - 1; i >= 0; --i)
            {
                auto& chord = chords[(size_t) i];

                if (chord.lengthBeats < grid.barBeats)
                    continue;

                // Both halves together keep the chord's length. A 4-beat chord becomes two of 2
                // beats with gates of 0.75 and 1.25; a 2-beat bar gives halves of 1 beat with
                // gates of 0.5 and 0.75.
                const double half = chord.lengthBeats * 0.5;
                chord.lengthBeats = half;
                chord.gateBeats = juce::jmin (half * 0.5, 0.75);

                // Filled completely before the insert below, since chord is a reference into the
                // vector and may dangle once the vector grows.
                ChordEvent second;
                second.startBeats = chord.startBeats + half;
                second.lengthBeats = half;
                second.symbol = chord.symbol;
                second.inversion = chord.inversion;
                second.gateBeats = juce::jmin (half * 0.75, 1.25);
                second.velocity = juce::jlimit (1, 127, softer (chord.velocity, 14));

                chords.insert (chords.begin() + i + 1, second);
            }
        }

        void fitToBars (Study& v, const Grid& grid)
        {
            if (v.chords.empty())
                return;

            const double target = grid.barBeats * (double) juce::jmax (1, v.bars);
            double sum = 0.0;

            for (const auto& chord : v.chords)
                sum += chord.lengthBeats;

            // The tolerance ignores rounding left over from adding fractions of beats.
            if (std::abs (sum - target) > 1.0e-6)
            {
                auto& last = v.chords.back();
                // The last chord takes up the whole difference: four bars of 4/4 need 16 beats, so
                // a sum of 15 makes it one beat longer. It does not go below a quarter beat, even
                // if the total then stays above the target.
                last.lengthBeats = juce::jmax (0.25, last.lengthBeats + (target - sum));

                // Needed when the last chord was shortened: its gate may not outlast it.
                if (last.gateBeats > last.lengthBeats)
                    last.gateBeats = 0.0;
            }

            recomputeChordStarts (v.chords);
        }
    }

    juce::StringArray getMoveNames()
    {
        juce::StringArray names;

        for (const auto& text : getMoveTexts())
            names.add (text.name);

        return names;
    }

    juce::String getMoveName (int move)
    {
        // A number out of range gives the nearest row, so -1 yields the first name, whereas
        // getMoveExplanation returns an empty text for it.
        return getMoveTexts()[juce::jlimit (0, numVariationMoves - 1, move)].name;
    }

    juce::String getMoveExplanation (int move)
    {
        if (move < 0 || move >= numVariationMoves)
            return {};

        return getMoveTexts()[move].explanation;
    }

    Study startVariation (const Study& source, int move)
    {
        // Starts from a full copy, so chords, key, time signature and bar count carry over. The id
        // and the reviewer are cleared because they belong to the source, and the source's id
        // lives on only in sourceReference.
        Study v = source;
        v.id = {};
        v.title = source.title + " - " + getMoveName (move);
        v.artist = "Your variation";
        v.subtitle = "Your own take on " + source.title;
        v.status = Study::original;
        v.sourceReference = "Variation of \"" + source.title + "\" (" + source.id + ")";
        v.reviewedBy = {};

        // Keeps the tag single when the source is a variation too.
        if (! v.tags.contains ("variation", false))
            v.tags.add ("variation");

        v.educationalNotes.clear();
        v.educationalNotes.add (getMoveExplanation (move));
        return v;
    }

    Study applyMove (const Study& source, int move)
    {
        auto v = startVariation (source, move);

        // A source that is not playable still gives a titled variation, but its chords and
        // harmonicShape stay as copied.
        if (! isPlayable (source))
            return v;

        const auto grid = makeGrid (source);
        // A reference to the variation's own list, so the moves edit v directly. The simpler move
        // reads the untouched source instead and assigns its new list over this one.
        auto& chords = v.chords;

        switch (move)
        {
            case darker:            makeDarker (chords, grid); break;
            case moreSoulful:       makeMoreSoulful (chords, grid); break;
            case moreGospel:        makeMoreGospel (chords, grid); break;
            case moreJazzy:         makeMoreJazzy (chords, grid); break;
            case moreEmotional:     makeMoreEmotional (chords, grid); break;
            case simpler:           chords = makeSimpler (source, grid); v.complexity = "Simple"; break;
            case moreComplex:       makeMoreComplex (chords, grid); v.complexity = "Advanced"; break;
            case addPassingChords:  addPassingChordsTo (chords, grid); break;
            case changeVoicing:     changeVoicingOf (chords); break;
            case changeRhythm:      changeRhythmOf (chords, grid); break;
            default:                break;
        }

        // Must come after the move, which may have dropped or inserted chords. Gaps and overlaps
        // from the source disappear here too, so the sum of lengths that fitToBars compares is
        // also where the last chord ends.
        recomputeChordStarts (chords);
        fitToBars (v, grid);
        v.harmonicShape = Study::progression;
        return v;
    }
}
