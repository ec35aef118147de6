/*
 * Checks how a parsed chord symbol becomes a list of MIDI notes: the root is placed near a centre,
 * then inversion, spread, a slash bass and the previous voicing change the result, and the notes
 * are clamped to 21..108. A table covers each rule with worked numbers. Inversions are also
 * compared with a slow step-by-step model kept here, and extreme arguments check that nothing
 * overflows or loops for long.
 */
#include "model/theory/Voicing.h"

#include <gtest/gtest.h>

using namespace dvk::theory;

namespace
{
    using Notes = std::vector<int>;

    struct Case
    {
        const char* symbol;
        int centre;
        // Each count lifts the lowest note by 12: C at 60 goes from 60 64 67 to 64 67 72, then to
        // 67 72 76.
        int inversion;
        // Sets k, the number of notes above the lowest that go up an octave. For Cmaj7, 1.0 gives
        // k = 2: 64 and 67 become 76 and 79, and 71 is then the second note.
        float spread;
        // The chord may move by an octave to lie near these notes. For C5 after 57 58, the
        // averages 63.5 (unmoved) and 51.5 (down 12) are both 6 away from 57.5, which makes the
        // tie.
        std::vector<int> previous;   // empty: no previous voicing passed
        // In ascending order, with equal notes kept: C/E around 18 has 28 twice, once as the bass
        // and once as the third.
        Notes expected;
    };
}

TEST (Voicing, WorkedExamples)
{
    const Case cases[] =
    {
        { "C", 60, 0, 0.0f, {}, { 60, 64, 67 } },
        { "C", 60, 1, 0.0f, {}, { 64, 67, 72 } },
        { "C", 60, 2, 0.0f, {}, { 67, 72, 76 } },
        { "C", 60, 3, 0.0f, {}, { 72, 76, 79 } },
        { "C", 60, -2, 0.0f, {}, { 60, 64, 67 } },         // zero or less: no inversion
        { "Am", 60, 0, 0.0f, {}, { 57, 60, 64 } },
        { "G7", 60, 0, 0.0f, {}, { 55, 59, 62, 65 } },
        { "F#", 60, 0, 0.0f, {}, { 66, 70, 73 } },         // d = 6 stays above the centre
        { "F", 60, 0, 0.0f, {}, { 65, 69, 72 } },
        { "G", 60, 0, 0.0f, {}, { 55, 59, 62 } },          // d = 7 goes below
        { "Cmaj7", 60, 0, 1.0f, {}, { 60, 71, 76, 79 } },
        { "Cmaj7", 60, 0, 0.5f, {}, { 60, 67, 71, 76 } },
        { "Cmaj7", 60, 0, 0.25f, {}, { 60, 67, 71, 76 } }, // 2 x 0.25 = 0.5 rounds to 1
        { "Cmaj7", 60, 0, 0.01f, {}, { 60, 64, 67, 71 } }, // not strictly above 0.01
        { "Cmaj7", 60, 0, 7.0f, {}, { 60, 71, 76, 79 } },  // k clamped to N - 2
        { "Cmaj7", 60, 0, -3.0f, {}, { 60, 64, 67, 71 } },
        { "C5", 60, 0, 1.0f, {}, { 60, 67 } },             // N - 2 = 0: nothing raised
        { "C/E", 60, 0, 0.0f, {}, { 52, 60, 64, 67 } },
        { "C/C", 60, 0, 0.0f, {}, { 48, 60, 64, 67 } },
        { "G7/B", 60, 0, 0.0f, {}, { 47, 55, 59, 62, 65 } },
        { "C/E", 18, 0, 0.0f, {}, { 24, 28, 28, 31 } },     // bass 16 is below 24: raised to 28
        { "C", 10, 0, 0.0f, {}, { 21, 21, 21 } },           // 12 16 19 clamped up
        { "C", 120, 0, 0.0f, {}, { 108, 108, 108 } },
        { "F", 60, 0, 0.0f, { 72, 76, 79 }, { 77, 81, 84 } },   // +12 is closest
        { "F", 60, 0, 0.0f, { 52, 57, 60 }, { 53, 57, 60 } },   // -12 is closest
        { "C", 60, 0, 0.0f, { 57, 60, 64 }, { 60, 64, 67 } },   // 0 is closest
        { "C5", 60, 0, 0.0f, { 57, 58 }, { 60, 67 } },         // tie between 0 and -12 keeps 0
        { "C/E", 60, 0, 0.0f, { 72, 76, 79 }, { 64, 72, 76, 79 } }, // the bass follows the shift
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (std::string (c.symbol) + " centre " + std::to_string (c.centre)
                      + " inversion " + std::to_string (c.inversion) + " spread " + std::to_string (c.spread));
        const auto chord = parseChord (c.symbol);
        ASSERT_TRUE (chord.valid);
        // The pointer borrows the row's own vector, which outlives the call.
        const auto* previous = c.previous.empty() ? nullptr : &c.previous;
        EXPECT_EQ (voiceChord (chord, c.centre, c.inversion, c.spread, previous), c.expected);
    }
}

TEST (Voicing, EmptyPreviousVoicingAppliesNoShift)
{
    const auto chord = parseChord ("F");
    // The table above cannot reach this case, because it turns an empty vector into a null
    // pointer.
    const std::vector<int> empty;
    EXPECT_EQ (voiceChord (chord, 60, 0, 0.0f, &empty), (Notes { 65, 69, 72 }));
    EXPECT_EQ (voiceChord (chord, 60, 0, 0.0f, nullptr), (Notes { 65, 69, 72 }));
}

TEST (Voicing, InvalidChordGivesNoNotes)
{
    // An invalid chord gives an empty result whatever the inversion and spread, so callers get no
    // placeholder notes.
    EXPECT_TRUE (voiceChord (parseChord ("H7"), 60, 0, 0.0f).empty());
    EXPECT_TRUE (voiceChord (parseChord (""), 60, 2, 1.0f).empty());
    EXPECT_TRUE (voiceChord (ParsedChord(), 60, 0, 0.0f).empty());
}

// Step-by-step reference of the inversion rule, to check the fast path for large counts.
static Notes referenceInversions (const ParsedChord& chord, int centre, int inversion)
{
    // Taking centre % 12 first keeps the subtraction small for any centre, and the + 12 lifts a
    // negative remainder. For root 7 around 40, d is 7 - 4 = 3 and the root note 43.
    const int d = ((chord.root - centre % 12) % 12 + 12) % 12;
    const int rootNote = centre + (d <= 6 ? d : d - 12);
    std::vector<long long> notes;

    for (auto i : chord.intervals)
        notes.push_back (rootNote + i);

    // The minimum is searched again in each round because a raised note need not become the
    // highest: in a chord wider than an octave, 0 raised to 12 still lies below 14.
    for (int n = 0; n < inversion && notes.size() >= 2; ++n)
        *std::min_element (notes.begin(), notes.end()) += 12;

    std::sort (notes.begin(), notes.end());
    Notes out;

    // Clamping comes last; clamping between rounds would change which note is lowest.
    for (auto n : notes)
        out.push_back ((int) std::clamp (n, 21LL, 108LL));

    return out;
}

TEST (Voicing, WideChordsInvertExactlyAndHugeCountsStayFastAndClamped)
{
    for (const char* symbol : { "C13", "Cmaj9#11", "Dm11", "E11", "F#7b9", "Bb69", "G5" })
    {
        const auto chord = parseChord (symbol);
        ASSERT_TRUE (chord.valid);

        // Forty rounds lift each of G5's two notes by 20 octaves, so the comparison runs from
        // ordinary voicings to ones flattened at 108.
        for (int inversion = 0; inversion <= 40; ++inversion)
            EXPECT_EQ (voiceChord (chord, 40, inversion, 0.0f), referenceInversions (chord, 40, inversion))
                << symbol << " inversion " << inversion;
    }

    // A hostile inversion count from a file: no long loop, no overflow, every note clamped.
    const auto chord = parseChord ("C13/E");
    // Round brackets make seven copies of 108; braces would make a vector of the two numbers 7 and
    // 108. The slash bass counts among the seven.
    EXPECT_EQ (voiceChord (chord, 60, 2147483647, 1.0f), (Notes (7, 108)));
    EXPECT_EQ (voiceChord (chord, -2147483647 - 1, 2147483647, 0.0f).size(), (size_t) 7);
    EXPECT_EQ (voiceChord (chord, 2147483647, 0, 0.0f), (Notes (7, 108)));
    EXPECT_EQ (voiceChord (chord, -2147483647 - 1, 0, 0.0f), (Notes (7, 21)));
}
