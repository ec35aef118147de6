/*
 * Checks how a variation move turns one study into another, from exact chord lists for single
 * moves down to the helpers that split chords and swap suffixes. Sources are written as symbols
 * with lengths, passed through applyMove, and compared on symbol, start, length and velocity.
 * Applying a move fills in a shell from the source, rewrites its chords, then lays them end to end
 * and fits the last one to the bars. A closing sweep runs every move over a wide set of sources
 * and checks the rules they share instead of exact chords.
 */
#include "model/dna/moves/MoveChords.h"
#include "model/dna/moves/VariationMoves.h"
#include "model/dna/Validation.h"
#include "model/dna/builtin/BuiltInStudies.h"
#include "model/dna/catalogue/Catalogue.h"
#include "model/theory/Chords.h"

#include <gtest/gtest.h>

#include <cmath>

using dvk::dna::ChordEvent;
using dvk::dna::Study;

namespace
{
    struct Step
    {
        const char* symbol;
        double beats;
    };

    // A playable original study in 4/4 whose chords are laid end to end.
    Study makeStudy (const char* key, int bars, std::initializer_list<Step> steps, int velocity = 96)
    {
        Study s;
        s.id = "hm_test";
        s.title = "Night Walk";
        s.artist = "Someone";
        s.status = Study::original;
        s.bpm = 90;
        s.key = key;
        s.timeSignatureNumerator = 4;
        s.timeSignatureDenominator = 4;
        // The bar count is independent of the steps: nothing here makes their lengths add up to
        // it. The fitting tests rely on that to build studies that fall short or run over.
        s.bars = bars;
        s.complexity = "Intermediate";
        s.educationalNotes.add ("A lesson.");
        s.tags.add ("test");

        double position = 0.0;

        for (const auto& step : steps)
        {
            // The values after the velocity are the inversion and the gate. Steps of 4 and 2 beats
            // start at 0 and 4.
            s.chords.push_back ({ position, step.beats, step.symbol, velocity, 0, 0.0 });
            position += step.beats;
        }

        return s;
    }

    struct Expected
    {
        const char* symbol;
        double beats;
        int velocity;
    };

    // Starts are not listed by the caller but summed from the expected lengths, so a gap or an
    // overlap fails even when each length is right.
    void expectChords (const Study& v, std::initializer_list<Expected> expected)
    {
        // The sizes must agree before the loop indexes v.chords. A failed ASSERT leaves only this
        // helper, so the calling test carries on with its next line.
        ASSERT_EQ (v.chords.size(), expected.size());
        double position = 0.0;
        size_t i = 0;

        for (const auto& e : expected)
        {
            const auto& c = v.chords[i++];
            // The index has already moved on, so the message counts chords from 1.
            EXPECT_EQ (c.symbol, juce::String (e.symbol)) << "chord " << i;
            EXPECT_DOUBLE_EQ (c.lengthBeats, e.beats) << c.symbol;
            EXPECT_DOUBLE_EQ (c.startBeats, position) << c.symbol;
            EXPECT_EQ (c.velocity, e.velocity) << c.symbol;
            position += e.beats;
        }
    }

    juce::StringArray symbolsOf (const Study& v)
    {
        juce::StringArray symbols;
        for (const auto& c : v.chords)
            symbols.add (c.symbol);
        return symbols;
    }
}

TEST (VariationMoves, NamesAndExplanations)
{
    EXPECT_EQ (dvk::dna::getMoveNames(),
               juce::StringArray ({ "Darker", "More Soulful", "More Gospel", "More Jazzy", "More Emotional",
                                    "Simpler", "More Complex", "Add Passing Chords", "Change Voicing",
                                    "Change Rhythm" }));
    // Names clamp an index outside 0 to 9 to the nearest end, while explanations return an empty
    // string for it. A bad index therefore still gives a usable title but no lesson text.
    EXPECT_EQ (dvk::dna::getMoveName (-3), "Darker");
    EXPECT_EQ (dvk::dna::getMoveName (12), "Change Rhythm");
    EXPECT_TRUE (dvk::dna::getMoveExplanation (-1).isEmpty());
    EXPECT_TRUE (dvk::dna::getMoveExplanation (10).isEmpty());
    EXPECT_TRUE (dvk::dna::getMoveExplanation (1).startsWith ("Every triad grows a ninth. Soul harmony is rarely more COMPLICATED"));
    EXPECT_TRUE (dvk::dna::getMoveExplanation (9).endsWith ("Rhythm is half of what a chord progression actually is."));
}

TEST (VariationMoves, UnplayableSourceGivesTheShellOnly)
{
    // With no chords this study is not playable, so applyMove stops after the shell and no move
    // touches the harmony.
    Study reference;
    reference.id = "ref_night";
    reference.title = "Night Song";
    reference.artist = "Band";
    reference.complexity = "Hard";
    reference.reviewedBy = "Someone";
    reference.tags.add ("reference");
    reference.educationalNotes.add ("old note");

    const auto v = dvk::dna::applyMove (reference, dvk::dna::darker);

    // A variation starts without an id; whoever stores it has to give it one.
    EXPECT_TRUE (v.id.isEmpty());
    EXPECT_EQ (v.title, "Night Song - Darker");
    EXPECT_EQ (v.artist, "Your variation");
    EXPECT_EQ (v.subtitle, "Your own take on Night Song");
    EXPECT_EQ (v.status, Study::original);
    EXPECT_EQ (v.sourceReference, "Variation of \"Night Song\" (ref_night)");
    EXPECT_TRUE (v.reviewedBy.isEmpty());
    EXPECT_EQ (v.tags, juce::StringArray ({ "reference", "variation" }));
    // The source's own notes are replaced, not extended: "old note" is gone and the move's
    // explanation is the single entry.
    EXPECT_EQ (v.educationalNotes, juce::StringArray (dvk::dna::getMoveExplanation (0)));
    EXPECT_TRUE (v.chords.empty());
    EXPECT_EQ (v.harmonicShape, Study::unknown);
    EXPECT_EQ (v.complexity, "Hard");

    // A tag "variation" already present is not added twice.
    reference.tags.add ("variation");
    EXPECT_EQ (dvk::dna::startVariation (reference, 3).tags, juce::StringArray ({ "reference", "variation" }));
}

TEST (VariationMoves, UnknownIndexOnlyLaysOutAndFits)
{
    auto source = makeStudy ("C major", 2, { { "C", 4 }, { "G", 2 } });
    source.chords[1].startBeats = 9.0;   // starts out of place: recomputed
    source.chords[1].gateBeats = 3.0;    // still within the fitted length

    // Index 12 matches no move, so the chords only pass through layout and fitting. G moves from
    // beat 9 to 4, where C ends, and grows from 2 to 4 beats to fill the two bars.
    const auto v = dvk::dna::applyMove (source, 12);

    EXPECT_TRUE (v.title.endsWith (" - Change Rhythm"));
    // This is an array holding one empty string, not an empty array, because the missing
    // explanation is still stored as a note.
    EXPECT_EQ (v.educationalNotes, juce::StringArray (juce::String()));
    EXPECT_EQ (v.harmonicShape, Study::progression);
    expectChords (v, { { "C", 4, 96 }, { "G", 4, 96 } });
    EXPECT_DOUBLE_EQ (v.chords[1].gateBeats, 3.0);

    // The source is never changed.
    EXPECT_DOUBLE_EQ (source.chords[1].startBeats, 9.0);
    EXPECT_DOUBLE_EQ (source.chords[1].lengthBeats, 2.0);
}

TEST (VariationMoves, FittingHoldsTheLastChordAtAQuarterBeatAndDropsALongGate)
{
    auto source = makeStudy ("C major", 1, { { "C", 4 }, { "G", 2 } });
    source.chords[1].gateBeats = 1.0;
    // C alone fills the single bar, which leaves nothing for G. It is held at 0.25 beats, so the
    // chords end at 4.25, past the bar. The gate of 1.0 no longer fits in that length and goes
    // back to 0.
    const auto v = dvk::dna::applyMove (source, dvk::dna::changeVoicing);

    expectChords (v, { { "C", 4, 96 }, { "G", 0.25, 96 } });
    EXPECT_DOUBLE_EQ (v.chords[1].gateBeats, 0.0);
}

TEST (VariationMoves, DarkerRewritesQualitiesAndKeepsSlashBass)
{
    // One chord for each kind of rewrite: a dominant gains a flat ninth, a major triad or sixth
    // becomes maj7, and m7 becomes m11. A suspended chord has no rule and passes through
    // unchanged.
    const auto v = dvk::dna::applyMove (makeStudy ("C major", 5, { { "G7", 4 }, { "C", 4 }, { "Am7", 4 }, { "F6", 4 },
                                                                   { "C/E", 2 }, { "Dsus4", 2 } }),
                                        dvk::dna::darker);
    EXPECT_EQ (symbolsOf (v), juce::StringArray ({ "G7b9", "Cmaj7", "Am11", "Fmaj7", "Cmaj7/E", "Dsus4" }));
}

TEST (VariationMoves, RewrittenRootsAreSpelledForTheKey)
{
    struct Case { const char* key; const char* chord; const char* expected; };
    // The rewritten root follows the key's choice of sharps or flats, not the source's spelling,
    // and a slash bass follows it too. A minor spells with flats although C major spells with
    // sharps, so the choice cannot be read from a shared key signature.
    const Case cases[] = {
        { "Eb major", "F#",  "Gbmaj7" },
        { "A minor",  "A#",  "Bbmaj7" },
        { "D major",  "Ab",  "G#maj7" },
        { "C major",  "Bb",  "A#maj7" },
        { "F major",  "A#/C#", "Bbmaj7/Db" },
        { "no key at all", "Db", "C#maj7" },   // an unknown key counts as C major
    };

    for (const auto& c : cases)
    {
        auto source = makeStudy (c.key, 1, { { c.chord, 4 } });
        const auto v = dvk::dna::applyMove (source, dvk::dna::darker);
        EXPECT_EQ (v.chords.front().symbol, juce::String (c.expected)) << c.key << " " << c.chord;
    }
}

TEST (VariationMoves, MoreSoulfulAddsNinths)
{
    const auto v = dvk::dna::applyMove (makeStudy ("C major", 8, { { "C", 4 }, { "Am", 4 }, { "Fmaj7", 4 }, { "Dm7", 4 },
                                                                   { "G7", 4 }, { "C6", 4 }, { "Fm6", 4 }, { "Bdim", 4 } }),
                                        dvk::dna::moreSoulful);
    // Sixths keep their sixth and gain the ninth, so C6 gives C69. A diminished chord has no rule
    // in this move and stays as it was.
    EXPECT_EQ (symbolsOf (v), juce::StringArray ({ "Cadd9", "Am9", "Fmaj9", "Dm9", "G9", "C69", "Fm69", "Bdim" }));
}

TEST (VariationMoves, MoreGospelPutsASuspendedDominantBeforeTonicArrivals)
{
    const auto v = dvk::dna::applyMove (makeStudy ("C major", 8, { { "Dm7", 8 }, { "G7", 8 }, { "C", 16 } }),
                                        dvk::dna::moreGospel);
    // G7 becomes G13 and gives its last two beats to the suspended chord, which is 8 softer: 96
    // gives 88. The first chord has no tonic after it and stays whole.
    expectChords (v, { { "Dm7", 8, 96 }, { "G13", 6, 96 }, { "G7sus4", 2, 88 }, { "C", 16, 96 } });

    // In F major the suspended dominant is spelled C7sus4; an arrival shorter than half a bar
    // gets nothing.
    const auto f = dvk::dna::applyMove (makeStudy ("F major", 2, { { "Bb", 4 }, { "F", 1 }, { "C7", 3 } }),
                                        dvk::dna::moreGospel);
    EXPECT_EQ (symbolsOf (f), juce::StringArray ({ "Bb", "F", "C13" }));

    const auto g = dvk::dna::applyMove (makeStudy ("F major", 2, { { "C7", 4 }, { "F", 4 } }), dvk::dna::moreGospel);
    expectChords (g, { { "C13", 2, 96 }, { "C7sus4", 2, 88 }, { "F", 4, 96 } });
}

TEST (VariationMoves, MoreGospelSkipsASplitThatLeavesTooLittle)
{
    // C lasts exactly half a bar and so still counts as an arrival; it is the 0.4 beats of G7 that
    // are too short to split. The change to G13 does not depend on the split and still happens.
    const auto v = dvk::dna::applyMove (makeStudy ("C major", 1, { { "Dm", 1.6 }, { "G7", 0.4 }, { "C", 2 } }),
                                        dvk::dna::moreGospel);
    expectChords (v, { { "Dm", 1.6, 96 }, { "G13", 0.4, 96 }, { "C", 2, 96 } });
}

TEST (VariationMoves, MoreJazzyExtendsAndSlidesIntoDominants)
{
    const auto v = dvk::dna::applyMove (makeStudy ("C major", 8, { { "Dm7", 8 }, { "G7", 8 }, { "Cmaj7", 16 } }),
                                        dvk::dna::moreJazzy);
    // The chord before a dominant gives its last two beats to a dominant a half step above the
    // target: G# leads down to G. It plays 6 softer, at 90, and has the sharp spelling that C
    // major uses.
    expectChords (v, { { "Dm11", 6, 96 }, { "G#13", 2, 90 }, { "G13", 8, 96 }, { "Cmaj9", 16, 96 } });
}

TEST (VariationMoves, MoreEmotionalSuspendsAndBorrowsTheMinorFour)
{
    const auto v = dvk::dna::applyMove (makeStudy ("C major", 8, { { "C", 8 }, { "F", 8 }, { "G7", 8 }, { "C", 8 } }),
                                        dvk::dna::moreEmotional);
    // Each split chord keeps seven of its eight beats and ends with one suspended beat, 10 softer.
    // F is the fourth degree of C major, so it turns into Fm7 first, and its suspension is built
    // on the same root.
    expectChords (v, { { "C", 7, 96 }, { "Csus4", 1, 86 }, { "Fm7", 7, 96 }, { "Fsus4", 1, 86 },
                       { "G7", 8, 96 }, { "C", 8, 96 } });

    // Chords shorter than two beats, dominants and the last chord stay whole.
    const auto w = dvk::dna::applyMove (makeStudy ("C major", 1, { { "Am", 1.5 }, { "D7", 0.5 }, { "C", 2 } }),
                                        dvk::dna::moreEmotional);
    EXPECT_EQ (symbolsOf (w), juce::StringArray ({ "Am", "D7", "C" }));
}

TEST (VariationMoves, SimplerSettlesToOneChordPerBar)
{
    // One repeated chord becomes one chord over the whole study.
    const auto one = dvk::dna::applyMove (makeStudy ("A minor", 8, { { "Am", 4 }, { "Am", 4 }, { "Am", 4 }, { "Am", 4 },
                                                                     { "Am", 4 }, { "Am", 4 }, { "Am", 4 }, { "Am", 4 } }),
                                          dvk::dna::simpler);
    // Equal neighbours merge after reduction, so eight bars of four beats become one chord of 32.
    expectChords (one, { { "Am7", 32, 96 } });
    EXPECT_EQ (one.complexity, "Simple");

    // Extensions come off, slash basses go, the chord on each downbeat is kept.
    const auto reduced = dvk::dna::applyMove (makeStudy ("C major", 4, { { "Cmaj9/E", 2 }, { "F", 2 }, { "G13", 4 },
                                                                         { "Bdim7", 4 }, { "Am9", 4 } }),
                                              dvk::dna::simpler);
    // F starts on beat 2, inside the first bar, so it is dropped and the downbeat chord takes all
    // four beats. Triads and sevenths are the richest chords left: Bdim7 drops to Bdim, and G13 to
    // G7.
    expectChords (reduced, { { "Cmaj7", 4, 96 }, { "G7", 4, 96 }, { "Bdim", 4, 96 }, { "Am7", 4, 96 } });

    // A bar with no chord on its downbeat adds nothing; the last chord is then stretched.
    auto gap = makeStudy ("C major", 3, { { "C", 4 }, { "G", 4 } });
    // With G at beat 8, the second bar has no chord on its downbeat, at beat 4. Layout then pulls
    // G back to 4, and fitting stretches it to 8 beats to reach the end of three bars at 12.
    gap.chords[1].startBeats = 8.0;
    const auto fitted = dvk::dna::applyMove (gap, dvk::dna::simpler);
    expectChords (fitted, { { "C", 4, 96 }, { "G", 8, 96 } });
}

TEST (VariationMoves, MoreComplexDoublesTheHarmonicRhythm)
{
    const auto v = dvk::dna::applyMove (makeStudy ("C major", 8, { { "C", 8 }, { "Am", 8 }, { "F", 8 }, { "G", 8 } }),
                                        dvk::dna::moreComplex);
    // Each chord gives its second half to the dominant of the next one, 6 softer: E7 leads to Am,
    // C7 to F, D7 to G. The last chord has nothing to lead to and moves to its relative minor
    // instead, from G to Em7.
    expectChords (v, { { "C", 4, 96 }, { "E7", 4, 90 }, { "Am", 4, 96 }, { "C7", 4, 90 },
                       { "F", 4, 96 }, { "D7", 4, 90 }, { "G", 4, 96 }, { "Em7", 4, 90 } });
    EXPECT_EQ (v.complexity, "Advanced");

    const auto minor = dvk::dna::applyMove (makeStudy ("A minor", 8, { { "Am", 32 } }), dvk::dna::moreComplex);
    // A lone chord is also the last one. Being minor, Am goes to its relative major, Cmaj7.
    expectChords (minor, { { "Am", 16, 96 }, { "Cmaj7", 16, 90 } });
}

TEST (VariationMoves, AddPassingChordsWalksTheBass)
{
    struct Case { const char* next; const char* passing; };
    // The passing root lies a half step below the next one, and the distance between the two
    // chords picks its quality: dim7 when the root rises 2 or 9 half steps, a dominant seventh for
    // 5 or 7. For D to D# that root would be D itself, already sounding, so nothing is added.
    const Case cases[] = { { "E", "D#dim7" }, { "G", "F#7" }, { "A", "G#7" }, { "B", "A#dim7" }, { "D#", nullptr } };

    for (const auto& c : cases)
    {
        const auto v = dvk::dna::applyMove (makeStudy ("D major", 2, { { "D", 4 }, { c.next, 4 } }),
                                            dvk::dna::addPassingChords);
        if (c.passing == nullptr)
            expectChords (v, { { "D", 4, 96 }, { c.next, 4, 96 } });
        else
            expectChords (v, { { "D", 3, 96 }, { c.passing, 1, 84 }, { c.next, 4, 96 } });
    }
}

TEST (VariationMoves, ChangeVoicingRotatesInversions)
{
    const auto v = dvk::dna::applyMove (makeStudy ("C major", 5, { { "C", 4 }, { "F", 4 }, { "G", 4 }, { "Am", 4 }, { "C", 4 } }),
                                        dvk::dna::changeVoicing);
    std::vector<int> inversions;
    for (const auto& c : v.chords)
        inversions.push_back (c.inversion);
    // The pattern 0, 1, 2, 1 repeats by position in the study, so the fifth chord is back at 0.
    // Symbols are untouched.
    EXPECT_EQ (inversions, (std::vector<int> { 0, 1, 2, 1, 0 }));
    EXPECT_EQ (symbolsOf (v), juce::StringArray ({ "C", "F", "G", "Am", "C" }));
}

TEST (VariationMoves, ChangeRhythmTurnsWholeBarsIntoStabs)
{
    auto source = makeStudy ("C major", 1, { { "C", 4 } }, 10);
    source.chords[0].inversion = 2;
    const auto v = dvk::dna::applyMove (source, dvk::dna::changeRhythm);

    // The second stab is 14 softer and held at the lowest MIDI velocity that still sounds: 10 - 14
    // would be -4, so it becomes 1.
    expectChords (v, { { "C", 2, 10 }, { "C", 2, 1 } });
    EXPECT_DOUBLE_EQ (v.chords[0].gateBeats, 0.75);
    EXPECT_DOUBLE_EQ (v.chords[1].gateBeats, 1.25);
    // Both stabs keep the source's inversion, since they are the same chord struck twice.
    EXPECT_EQ (v.chords[1].inversion, 2);

    // Shorter chords stay; an eight-beat chord gets gates of 0.75 and 1.25 too.
    const auto w = dvk::dna::applyMove (makeStudy ("C major", 3, { { "C", 2 }, { "F", 2 }, { "G", 8 } }), dvk::dna::changeRhythm);
    expectChords (w, { { "C", 2, 96 }, { "F", 2, 96 }, { "G", 4, 96 }, { "G", 4, 82 } });

    // Half a three-beat bar: gates 0.75 and 1.125.
    auto waltz = makeStudy ("C major", 1, { { "C", 3 } });
    // A bar now lasts three beats, so each half is 1.5. The second gate of 1.25 shrinks to 1.125,
    // three quarters of that half, while the first stays at 0.75.
    waltz.timeSignatureNumerator = 3;
    const auto x = dvk::dna::applyMove (waltz, dvk::dna::changeRhythm);
    ASSERT_EQ (x.chords.size(), 2u);
    EXPECT_DOUBLE_EQ (x.chords[0].gateBeats, 0.75);
    EXPECT_DOUBLE_EQ (x.chords[1].gateBeats, 1.125);
}

TEST (MoveChords, SplitAndSuffixHelpers)
{
    std::vector<ChordEvent> chords { { 0.0, 1.0, "C", 96, 1, 0.5 } };

    dvk::dna::splitChordEvent (chords, 0, 0.77, "G", 500);   // would leave 0.23: skipped
    dvk::dna::splitChordEvent (chords, 3, 0.5, "G", 90);     // out of range
    ASSERT_EQ (chords.size(), 1u);

    // Leaving exactly 0.25 is allowed, so the limit is inclusive. These lengths are exact in
    // binary, so rounding cannot tip the comparison.
    dvk::dna::splitChordEvent (chords, 0, 0.75, "G", 500);
    ASSERT_EQ (chords.size(), 2u);
    EXPECT_DOUBLE_EQ (chords[0].lengthBeats, 0.25);
    EXPECT_DOUBLE_EQ (chords[1].startBeats, 0.25);
    // The new chord's velocity is clamped to the MIDI maximum, and it starts in root position
    // instead of copying the inversion of 1 from the chord it was cut from.
    EXPECT_EQ (chords[1].velocity, 127);
    EXPECT_EQ (chords[1].inversion, 0);

    dvk::theory::Key cMajor;
    // A bass equal to the root adds nothing and is dropped, while a symbol that does not parse
    // comes back unchanged.
    EXPECT_EQ (dvk::dna::replaceChordSuffix ({ 0.0, 4.0, "C/C", 96, 0, 0.0 }, "maj7", cMajor), "Cmaj7");
    EXPECT_EQ (dvk::dna::replaceChordSuffix ({ 0.0, 4.0, "Qxz", 96, 0, 0.0 }, "maj7", cMajor), "Qxz");

    // Suffixes are matched by exact spelling and case. The empty suffix is a plain major triad,
    // and aug7 counts as dominant while 7#5 does not.
    EXPECT_TRUE (dvk::dna::isMajorQuality ("") && dvk::dna::isMajorQuality ("maj9") && dvk::dna::isMajorQuality ("aug"));
    EXPECT_FALSE (dvk::dna::isMajorQuality ("7") || dvk::dna::isMajorQuality ("sus4"));
    EXPECT_TRUE (dvk::dna::isMinorQuality ("m7b5") && dvk::dna::isMinorQuality ("mMaj7"));
    EXPECT_FALSE (dvk::dna::isMinorQuality ("maj7"));
    EXPECT_TRUE (dvk::dna::isDominantQuality ("7b13") && dvk::dna::isDominantQuality ("aug7"));
    EXPECT_FALSE (dvk::dna::isDominantQuality ("7#5") || dvk::dna::isDominantQuality ("M7"));
}

namespace
{
    std::vector<Study> makeMoveSources()
    {
        // Each of these studies fills its eight bars exactly, with 32 beats. They mix sharp and
        // flat keys, slash basses, and chords from one bar to four bars long.
        std::vector<Study> sources {
            makeStudy ("A minor", 8, { { "Fmaj7", 8 }, { "Gadd9", 8 }, { "Am7", 8 }, { "Cmaj7", 8 } }),
            makeStudy ("D minor", 8, { { "Dm", 8 }, { "Em", 4 }, { "F", 4 }, { "Em", 4 }, { "Am", 4 }, { "Dm", 8 } }),
            makeStudy ("Bb minor", 8, { { "Bbm7", 8 }, { "Gbmaj7", 8 }, { "Ebm/C", 4 }, { "Faug7", 4 }, { "Bbm7", 8 } }),
            makeStudy ("D major", 8, { { "D", 16 }, { "Bm", 16 } }),
            makeStudy ("Eb major", 8, { { "Abmaj7", 12 }, { "Ebmaj7", 12 }, { "C7/E", 8 } }),
            makeStudy ("C major", 8, { { "C", 4 }, { "C7", 4 }, { "Dm7", 4 }, { "Fm7", 4 }, { "Em7", 4 }, { "A7", 4 },
                                       { "Dm7", 4 }, { "G7", 4 } }),
            makeStudy ("Ab major", 8, { { "Db", 8 }, { "Ab", 8 }, { "Fm", 8 }, { "Eb", 8 } }),
            makeStudy ("B minor", 8, { { "Em", 8 }, { "F#m", 8 }, { "Bm", 16 } }),
            makeStudy ("F# major", 8, { { "F#", 8 }, { "D#m7", 8 }, { "Bmaj9", 8 }, { "C#13", 8 } }),
        };

        // A 6/8 bar lasts 6 * 4 / 8 = 3 quarter-note beats, so four chords of 3 fill four bars.
        // The metre has to be changed after makeStudy, which sets 4/4.
        auto sixEight = makeStudy ("E minor", 4, { { "Em", 3 }, { "C", 3 }, { "G/B", 3 }, { "B7", 3 } });
        sixEight.timeSignatureNumerator = 6;
        sixEight.timeSignatureDenominator = 8;
        sources.push_back (sixEight);

        // The built-in table, and whatever the program's catalogue itself carries.
        dvk::dna::Catalogue program;
        // The catalogue's studies are read only after this call has built them.
        program.buildBuiltInStudies();
        auto builtIns = dvk::dna::builtin::makeBuiltInStudies();
        builtIns.insert (builtIns.end(), program.studies.begin(), program.studies.end());

        // Unplayable records are left out because a move gives only a shell for them, and the
        // sweep requires chords.
        for (const auto& study : builtIns)
            if (dvk::dna::isPlayable (study))
                sources.push_back (study);

        return sources;
    }
}

TEST (VariationMoves, EveryMoveKeepsTheBarGridOnEveryPlayableStudy)
{
    for (const auto& source : makeMoveSources())
    {
        // A metre part that is zero or negative counts as 4, and a study has at least one bar. For
        // 6/8 and four bars the target is 6 * 4 / 8 * 4 = 12 beats.
        const int numerator = source.timeSignatureNumerator > 0 ? source.timeSignatureNumerator : 4;
        const int denominator = source.timeSignatureDenominator > 0 ? source.timeSignatureDenominator : 4;
        const double target = numerator * 4.0 / denominator * juce::jmax (1, source.bars);
        const bool sourceIsValid = dvk::dna::validateStudy (source).isEmpty();
        const auto before = source.toVar();

        for (int move = 0; move < dvk::dna::numVariationMoves; ++move)
        {
            const auto v = dvk::dna::applyMove (source, move);
            // The handmade sources share one id, so the key is what tells them apart in a failure
            // message.
            SCOPED_TRACE ((source.id + " " + source.key + " " + dvk::dna::getMoveName (move)).toStdString());

            EXPECT_EQ (v.harmonicShape, Study::progression);
            EXPECT_EQ (v.status, Study::original);
            // Must stop the test here, because back() on an empty list is undefined.
            ASSERT_FALSE (v.chords.empty());

            double position = 0.0;

            for (const auto& chord : v.chords)
            {
                EXPECT_NEAR (chord.startBeats, position, 1e-9);
                position += chord.lengthBeats;
            }

            // A last chord held at the quarter-beat minimum may run past the bars, so the total is
            // checked only when it is longer.
            if (v.chords.back().lengthBeats > 0.25)
            {
                EXPECT_NEAR (position, target, 1e-6);
            }

            if (sourceIsValid)
            {
                // A variation of a valid study is itself valid once it has an id: every chord
                // parses, lies in the bars, has a MIDI velocity and a gate within its length.
                auto stored = v;
                stored.id = "var_1";
                const auto problems = dvk::dna::validateStudy (stored);
                EXPECT_TRUE (problems.isEmpty()) << problems.joinIntoString ("\n");

                for (const auto& chord : v.chords)
                    EXPECT_LE (chord.gateBeats, chord.lengthBeats) << chord.symbol;
            }
        }

        // Compared as text because two vars holding objects are equal only when they point to the
        // same object. One check after the whole set of moves is enough to show that none of them
        // changed the source.
        EXPECT_EQ (juce::JSON::toString (source.toVar()), juce::JSON::toString (before));
    }
}
