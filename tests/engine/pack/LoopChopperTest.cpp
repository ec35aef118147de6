/*
 * Builds synthetic takes of six stems and checks how they are cut into bar-aligned loops and
 * single drum hits. The signal measures are tested first, then slicing, fades and names, and last
 * chop() as a whole, which gets the stems as a plain array and returns a pack of loops and
 * one-shots. A stem's index carries its meaning: 0 is the drums and the source of the one-shots, 1
 * the bass, 5 the vocals. Tempo and rate are fixed so that expected positions can be worked out by
 * hand as the onset plus whole bars of 96000 samples.
 */
#include "../analysis/SynthSignals.h"
#include "support/Measures.h"
#include "engine/pack/DrumHitAnalysis.h"
#include "engine/pack/LoopChopper.h"

#include <gtest/gtest.h>

using namespace dvk::test::signals;
using dvk::test::measures::peakOfAll;
using namespace dvk::pack;

namespace
{
    constexpr double rate = 48000.0;
    constexpr int bar = 96000;    // 120 BPM at 48 kHz
    // Samples a loop candidate needs beyond its own end, 125 ms at this rate. It must equal the
    // window the chopper uses at 120 BPM, because the boundary test further down is exact to one
    // sample.
    constexpr int simWindow = 6000;

    /** A repeating phrase of harmonic notes, one per beat, from sample lead. */
    juce::AudioBuffer<float> phraseStem (const std::vector<int>& pitches, int totalSamples, int lead, int channels = 2)
    {
        auto b = makeBuffer (channels, totalSamples);
        const int beat = bar / 4;
        // Tone k starts at lead + k * 24000 and is given 22000 samples, 2000 short of the next
        // attack, so each beat has a clear onset. Pitches wrap by modulo, so the list must not be
        // empty: with four pitches, k = 4 plays the first one again.
        for (int k = 0; lead + k * beat < totalSamples; ++k)
            addHarmonicTone (b.getWritePointer (0), totalSamples, lead + k * beat, beat - 2000,
                             midiToHz (pitches[(size_t) k % pitches.size()]), rate, 0.4f);
        copyToAllChannels (b);
        return b;
    }

    // The stems in the order chop() expects, the hits that were laid into the drum stem, and the
    // length in samples. A stem left unassigned stays a buffer without channels or samples.
    struct Take
    {
        std::array<juce::AudioBuffer<float>, 6> stems;
        std::vector<Hit> drums;
        int length = 0;
    };

    /** Sixteen bars at 120 BPM after half a second of silence: a rock beat, a one-bar bass
        riff, a four-bar piano phrase, a silent guitar, a melodic line, and no vocals. */
    Take makeTake()
    {
        Take t;
        const int lead = 24000;
        // 24000 + 1536000 + 48000 = 1608000 samples. The half bar at the end is longer than
        // simWindow, so even a loop that ends with bar 16 has its comparison window.
        t.length = lead + 16 * bar + bar / 2;
        t.drums = rockBeat (16, 120.0, lead / rate);
        t.stems[0] = drumStem (t.drums, t.length / rate, rate, 2);
        t.stems[1] = phraseStem ({ 36, 36, 43, 41 }, t.length, lead);
        t.stems[2] = phraseStem ({ 60, 64, 67, 64, 62, 65, 69, 65, 64, 67, 71, 67, 60, 64, 67, 72 }, t.length, lead);
        t.stems[3] = makeBuffer (2, t.length);
        // Mono, where the stems before it are stereo. Stem 5 is not assigned at all, so one take
        // covers mono, silent and empty buffers.
        t.stems[4] = phraseStem ({ 72, 74, 76, 79, 76, 74, 72, 67 }, t.length, lead, 1);
        return t;
    }
}

//==============================================================================
TEST (ChopSignals, RmsOnsetStrengthSimilarityAndOnset)
{
    std::vector<float> x (4000, 0.0f);
    // Samples that alternate between 0.5 and -0.5 have an RMS of exactly 0.5 and repeat every two
    // samples, which makes the expected level and phase results below exact.
    for (int i = 2000; i < 4000; ++i)
        x[(size_t) i] = i % 2 == 0 ? 0.5f : -0.5f;

    EXPECT_FLOAT_EQ (rms (x, 2000, 1000), 0.5f);
    EXPECT_FLOAT_EQ (rms (x, 0, 1000), 0.0f);
    EXPECT_EQ (rms (x, -1, 10), 0.0f);
    EXPECT_EQ (rms (x, 3500, 501), 0.0f);
    EXPECT_EQ (rms (x, 0, 0), 0.0f);

    // The strength compares the 500 samples before a point with the 500 after it. A step from
    // silence gives the full 1, equal levels on both sides give 0.
    EXPECT_FLOAT_EQ (onsetStrength (x, 2000, 500), 1.0f);
    EXPECT_FLOAT_EQ (onsetStrength (x, 3000, 500), 0.0f);
    EXPECT_EQ (onsetStrength (x, 400, 500), 0.0f);    // no window before
    EXPECT_EQ (onsetStrength (x, 3600, 500), 0.0f);   // no window after

    // The third argument is the distance between the two windows compared. An even shift lines the
    // alternating samples up; an odd one inverts them, and the result is then held at 0 and not
    // negative.
    EXPECT_FLOAT_EQ (similarity (x, 2000, 2, 1000), 1.0f);    // same phase
    EXPECT_FLOAT_EQ (similarity (x, 2000, 1, 1000), 0.0f);    // opposite phase
    EXPECT_EQ (similarity (x, 0, 500, 1000), 0.0f);           // silent window
    EXPECT_EQ (similarity (x, 2000, 1500, 1000), 0.0f);       // second window passes the end

    std::vector<float> late ((size_t) rate, 0.0f);
    for (int i = 24000; i < 48000; ++i)
        late[(size_t) i] = 0.5f;
    // The first loud window starts at 24000 and the result lies 240 samples, or 5 ms, earlier, so
    // that a cut there keeps the attack. Silence, and signals shorter than 4 * 480 = 1920 samples,
    // give 0.
    EXPECT_EQ (findOnset (late, rate), 24000 - 240);
    EXPECT_EQ (findOnset (std::vector<float> (48000, 0.0f), rate), 0);
    EXPECT_EQ (findOnset (std::vector<float> (1900, 1.0f), rate), 0);   // fewer than four windows
}

TEST (ChopSlices, CopyRangeAndFades)
{
    auto b = makeBuffer (2, 100);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < 100; ++i)
            b.setSample (c, i, (float) (i + 1000 * c));

    struct Case { int start, length, expectedStart, expectedLength; };
    // The start is clamped into the buffer before the length is cut to what is left. So { -5, 10 }
    // still gives ten samples from 0, and { 150, 5 } gives the one sample at 99.
    const Case cases[] { { 10, 20, 10, 20 }, { -5, 10, 0, 10 }, { 90, 50, 90, 10 }, { 150, 5, 99, 1 },
                         { 10, 0, 0, 0 }, { 10, -3, 0, 0 } };

    for (const auto& c : cases)
    {
        const auto out = copyRange (b, c.start, c.length);
        ASSERT_EQ (out.getNumSamples(), c.expectedLength) << c.start << " " << c.length;
        if (c.expectedLength > 0)
        {
            EXPECT_EQ (out.getNumChannels(), 2);
            EXPECT_EQ (out.getSample (0, 0), (float) c.expectedStart);
            EXPECT_EQ (out.getSample (1, 0), (float) (c.expectedStart + 1000));
        }
    }
    EXPECT_EQ (copyRange (juce::AudioBuffer<float>(), 0, 10).getNumSamples(), 0);

    auto ones = makeBuffer (2, 10);
    for (int c = 0; c < 2; ++c)
        juce::FloatVectorOperations::fill (ones.getWritePointer (c), 1.0f, 10);
    applyFades (ones, 4, 100);   // the fade-out is held to half the length
    EXPECT_EQ (ones.getSample (1, 0), 0.0f);
    // The fade-in gain is i / 4, so it is 0 at the first sample, 0.5 at the third and 1 from the
    // fifth on.
    EXPECT_FLOAT_EQ (ones.getSample (1, 2), 0.5f);
    EXPECT_EQ (ones.getSample (0, 4), 1.0f);
    EXPECT_EQ (ones.getSample (0, 5), 1.0f);    // the five-sample fade-out starts here
    // The fade-out gain is the number of samples left divided by 5. The last sample therefore
    // keeps 1 / 5 and does not reach zero.
    EXPECT_FLOAT_EQ (ones.getSample (0, 9), 0.2f);

    juce::AudioBuffer<float> nothing;
    // An empty buffer has to be accepted; there is nothing to compare, the call just has to
    // return.
    applyFades (nothing, 10, 10);

    const auto stem = sine (200.0, lengthOf (1.0, rate), rate, 2, 0.5f);
    const auto loop = extractLoop (stem, { 1, 1000, 20000, 4, 1, 0.5f, 0.5f }, rate);
    EXPECT_EQ (loop.getNumSamples(), 20000);
    EXPECT_EQ (loop.getSample (0, 0), 0.0f);
    // A 200 Hz cycle is 240 samples long, so the 1000 samples measured hold about four cycles and
    // must reach the peak of 0.5 once the fade is over.
    EXPECT_GT (loop.getMagnitude (0, 144, 1000), 0.45f);   // 3 ms of fade, then full level
    EXPECT_LT (std::abs (loop.getSample (0, 19999)), 1e-3f);

    const auto shot = extractOneShot (stem, { 0, 4800, 4800, kick, 0.8f, 0.5f }, rate);
    EXPECT_EQ (shot.getNumSamples(), 4800);
    EXPECT_FLOAT_EQ (shot.getSample (0, 0), stem.getSample (0, 4800));   // no fade-in
    EXPECT_LT (std::abs (shot.getSample (1, 4799)), 1e-3f);
}

TEST (ChopNames, LoopAndOneShotNames)
{
    EXPECT_EQ (makeLoopName ({ 0, 0, 0, 4, 3, 0, 0 }), "Drums-Loop-4bar-03");
    EXPECT_EQ (makeLoopName ({ 5, 0, 0, 8, 13, 0, 0 }), "Vocals-Loop-8bar-13");
    // A stem index outside 0 to 5, on either side, falls back to the word "Stem" and does not
    // index past the names.
    EXPECT_EQ (makeLoopName ({ 7, 0, 0, 4, 1, 0, 0 }), "Stem-Loop-4bar-01");
    EXPECT_EQ (makeLoopName ({ -1, 0, 0, 4, 1, 0, 0 }), "Stem-Loop-4bar-01");

    // The second argument counts from 0 and is printed from 1, while a loop name prints the number
    // in the struct as it is. Both are padded to two digits.
    EXPECT_EQ (makeOneShotName ({ 0, 0, 0, kick, 0, 0 }, 0), "Kick-01");
    EXPECT_EQ (makeOneShotName ({ 0, 0, 0, closedHat, 0, 0 }, 2), "Closed-Hat-03");
    EXPECT_EQ (makeOneShotName ({ 0, 0, 0, sub808, 0, 0 }, 1), "Sub--808-02");
}

//==============================================================================
TEST (Chop, ATakeBecomesBarLoopsAndClassedOneShots)
{
    const auto take = makeTake();
    // The options are tempo, most loops per stem, most one-shots, and the smallest and largest
    // loop length in bars.
    const auto pack = chop (take.stems.data(), rate, { 120, 3, 10, 4, 8 });

    ASSERT_TRUE (pack.valid);
    EXPECT_EQ (pack.bpm, 120);
    EXPECT_DOUBLE_EQ (pack.barLength, bar);
    EXPECT_EQ (pack.onset, 24000 - 240);   // 5 ms before the first loud 10 ms window

    std::array<int, 6> perStem {};

    for (size_t i = 0; i < pack.loops.size(); ++i)
    {
        const auto& l = pack.loops[i];
        SCOPED_TRACE (makeLoopName (l));
        ++perStem[(size_t) l.stem];

        EXPECT_EQ ((l.start - pack.onset) % bar, 0) << "loops start on bar lines";
        // Bar numbers count from 1 at the onset, not at the start of the file: a loop four bars
        // after the onset has 384000 / 96000 + 1 = 5.
        EXPECT_EQ (l.barNumber, (l.start - pack.onset) / bar + 1);
        EXPECT_TRUE (l.bars == 4 || l.bars == 8);
        EXPECT_EQ (l.length, l.bars * bar);
        EXPECT_LE (l.start + l.length + simWindow, take.stems[(size_t) l.stem].getNumSamples());
        EXPECT_GE (l.score, 0.0f);
        EXPECT_LE (l.score, 1.0f);
        EXPECT_FLOAT_EQ (l.peak, peakOfAll (take.stems[(size_t) l.stem], l.start, l.length));

        if (i > 0)
        {
            const auto& prev = pack.loops[i - 1];
            EXPECT_TRUE (prev.stem < l.stem || (prev.stem == l.stem && prev.start < l.start)) << "sorted";
            if (prev.stem == l.stem)
            {
                // Loops are sorted by stem and start, so checking neighbours is enough to rule out
                // overlap anywhere in the stem.
                EXPECT_LE (prev.start + prev.length, l.start) << "loops of one stem never overlap";
            }
        }
    }

    // (The synthetic drums are too sparse for the energy test: their RMS is under 0.12 of
    // half their peak, so the drum stem may well give no loop; real drum stems are denser.)
    for (int s : { 1, 2, 4 })
    {
        EXPECT_GE (perStem[(size_t) s], 1) << s;
        EXPECT_LE (perStem[(size_t) s], 3) << s;
    }
    EXPECT_EQ (perStem[3], 0) << "a silent stem gives no loop";
    EXPECT_EQ (perStem[5], 0) << "an empty stem gives no loop";

    // One-shots: one per class, in class order, each cut just before a hit of its kind.
    ASSERT_FALSE (pack.oneShots.empty());
    EXPECT_LE (pack.oneShots.size(), 10u);
    std::set<int> classes;
    const std::map<int, Drum> drumOf { { kick, Drum::kick }, { snare, Drum::snare }, { closedHat, Drum::closedHat } };

    for (size_t i = 0; i < pack.oneShots.size(); ++i)
    {
        const auto& s = pack.oneShots[i];
        EXPECT_EQ (s.stem, 0);
        // insert() reports false for a class that is already there, so a second one-shot of the
        // same class fails here.
        EXPECT_TRUE (classes.insert (s.drumClass).second);
        if (i > 0)
        {
            EXPECT_GT (s.drumClass, pack.oneShots[i - 1].drumClass);
        }
        EXPECT_LE (s.length, (int) (1.5 * rate));
        EXPECT_LE (s.start + s.length, take.stems[0].getNumSamples());

        // This must stop the test, because at() in the search below throws for a class that is
        // missing from the map.
        ASSERT_TRUE (drumOf.count (s.drumClass)) << "no hit of class " << getDrumClassName (s.drumClass) << " was laid";
        const bool atAHit = std::any_of (take.drums.begin(), take.drums.end(), [&] (const Hit& h)
        {
            // The cut may lie up to 35 ms before the hit but not after it, since a later start
            // would lose the attack.
            return h.drum == drumOf.at (s.drumClass) && s.start / rate <= h.time && s.start / rate >= h.time - 0.035;
        });
        EXPECT_TRUE (atAHit) << getDrumClassName (s.drumClass) << " at " << s.start / rate;

        const auto audio = extractOneShot (take.stems[0], s, rate);
        EXPECT_EQ (audio.getNumSamples(), s.length);
        // The extracted audio has a faded end, so its peak is compared with the stored one within
        // a tolerance.
        EXPECT_NEAR (peakOfAll (audio, 0, audio.getNumSamples()), s.peak, 0.05f);
    }

    EXPECT_EQ (classes, (std::set<int> { kick, snare, closedHat }));
}

TEST (Chop, LimitsOfTheOptions)
{
    const auto take = makeTake();

    const auto few = chop (take.stems.data(), rate, { 120, 1, 2, 4, 8 });
    std::array<int, 6> perStem {};
    for (const auto& l : few.loops)
        ++perStem[(size_t) l.stem];
    for (int n : perStem)
        EXPECT_LE (n, 1);
    // With room for two, the first two classes in order remain and the closed hat is left out.
    ASSERT_EQ (few.oneShots.size(), 2u);
    EXPECT_EQ (few.oneShots[0].drumClass, kick);
    EXPECT_EQ (few.oneShots[1].drumClass, snare);

    const auto eightOnly = chop (take.stems.data(), rate, { 120, 3, 0, 8, 8 });
    EXPECT_TRUE (eightOnly.oneShots.empty());
    for (const auto& l : eightOnly.loops)
        EXPECT_EQ (l.bars, 8);
}

TEST (Chop, ACandidateNeedsOneSimilarityWindowAfterItsEnd)
{
    for (int extra : { 0, -1 })
    {
        std::array<juce::AudioBuffer<float>, 6> stems;
        // 4 * 96000 + 6000 = 390000 samples just hold one four-bar loop and its window; 389999 do
        // not. A bar is 200 whole cycles of 100 Hz, so the window after the loop matches its start
        // in phase.
        stems[1] = sine (100.0, 4 * bar + simWindow + extra, rate, 2, 0.5f);

        const auto pack = chop (stems.data(), rate, { 120, 3, 10, 4, 8 });
        EXPECT_EQ (pack.onset, 0);

        if (extra == 0)
        {
            ASSERT_EQ (pack.loops.size(), 1u);
            EXPECT_EQ (pack.loops[0].stem, 1);
            EXPECT_EQ (pack.loops[0].start, 0);
            EXPECT_EQ (pack.loops[0].barNumber, 1);
            EXPECT_EQ (makeLoopName (pack.loops[0]), "Bass-Loop-4bar-01");
            EXPECT_TRUE (pack.valid);
        }
        else
        {
            EXPECT_TRUE (pack.loops.empty());
            // The other stems are empty, so without this loop the pack has no content and is not
            // valid.
            EXPECT_FALSE (pack.valid);
        }
    }
}

TEST (Chop, ALoopMayStartWhereTheLastOneEnds)
{
    // A four-bar phrase whose every repeat starts loud and fades: bars 1 and 5 are where it
    // begins, and the two loops found there touch without overlapping.
    const int lead = 24000;
    const int length = lead + 8 * bar + simWindow;
    std::array<juce::AudioBuffer<float>, 6> stems;
    stems[2] = makeBuffer (2, length);
    for (int i = lead; i < length; ++i)
    {
        const int inPhrase = (i - lead) % (4 * bar);
        // The level falls from 1 towards 0.3 over four bars and jumps back; at the start of bar 2
        // it is 1 - 0.7 / 4 = 0.825.
        const float level = 1.0f - 0.7f * inPhrase / (4.0f * bar);
        stems[2].setSample (0, i, 0.5f * level * (float) std::sin (twoPi * 100.0 * (i - lead) / rate));
    }
    copyToAllChannels (stems[2]);

    const auto pack = chop (stems.data(), rate, { 120, 2, 0, 4, 4 });
    ASSERT_EQ (pack.loops.size(), 2u);
    EXPECT_EQ (pack.loops[0].barNumber, 1);
    EXPECT_EQ (pack.loops[1].barNumber, 5);
    // The onset is 23760, so the first loop ends at 23760 + 384000 = 407760, exactly where the
    // second starts. An overlap test that counted touching ends would lose the second loop.
    EXPECT_EQ (pack.loops[0].start + pack.loops[0].length, pack.loops[1].start);
}

TEST (Chop, SilenceAndBadInputGiveAnEmptyPack)
{
    std::array<juce::AudioBuffer<float>, 6> silent;
    for (auto& s : silent)
        s = makeBuffer (2, 4 * bar);

    const auto quiet = chop (silent.data(), rate, { 120, 3, 10, 4, 8 });
    EXPECT_FALSE (quiet.valid);
    EXPECT_TRUE (quiet.loops.empty());
    EXPECT_TRUE (quiet.oneShots.empty());

    // A take with real content is used here, so an empty pack can only come from the rate or the
    // tempo.
    const auto take = makeTake();
    struct Case { double rate; int bpm; };
    // At a rate of 10 and 2000000 BPM a bar is 0.0012 samples, too short to step by. NaN needs its
    // own case because every ordered comparison with it is false, so a plain "rate <= 0" test lets
    // it through.
    const Case bad[] { { 0.0, 120 }, { -48000.0, 120 }, { rate, 0 }, { rate, -10 }, { 10.0, 2000000 },
                       { std::numeric_limits<double>::quiet_NaN(), 120 } };

    for (const auto& c : bad)
    {
        const auto pack = chop (take.stems.data(), c.rate, { c.bpm, 3, 10, 4, 8 });
        EXPECT_FALSE (pack.valid) << c.rate << " " << c.bpm;
        EXPECT_TRUE (pack.loops.empty());
        EXPECT_TRUE (pack.oneShots.empty());
    }

    EXPECT_FALSE (chop (nullptr, rate, {}).valid);
}

TEST (Chop, AnyStemsAreSafe)
{
    // One sample, eight channels, mixed lengths and a ten-minute drum stem.
    std::array<juce::AudioBuffer<float>, 6> stems;
    stems[0] = drumStem (rockBeat (300, 120.0, 0.5), 600.0, rate, 1);
    // Three bars are too short for the four-bar minimum, and so are stems 2 to 4. Loops can come
    // from stems 0 and 5 alone.
    stems[1] = makeBuffer (8, 3 * bar);
    for (int c = 0; c < 8; ++c)
        for (int i = 0; i < 3 * bar; ++i)
            stems[1].setSample (c, i, 0.3f * (float) std::sin (twoPi * (100 + 20 * c) * i / rate));
    stems[2] = makeBuffer (1, 1);
    stems[2].setSample (0, 0, 1.0f);
    stems[3] = makeBuffer (2, 100);
    stems[4] = phraseStem ({ 60 }, 2 * bar + 5, 0);
    stems[5] = phraseStem ({ 64, 67 }, 6 * bar, 0);
    // Set after the channels were made equal, so the NaN sits in the second channel only, at the
    // start of the fourth bar.
    stems[5].setSample (1, 3 * bar, std::numeric_limits<float>::quiet_NaN());

    const auto pack = chop (stems.data(), rate, { 120, 3, 10, 4, 8 });
    EXPECT_TRUE (pack.valid);
    for (const auto& l : pack.loops)
    {
        EXPECT_LE (l.start + l.length, stems[(size_t) l.stem].getNumSamples());
        EXPECT_NE (l.stem, 2);
        EXPECT_NE (l.stem, 3);
    }
    EXPECT_FALSE (pack.oneShots.empty());
}
