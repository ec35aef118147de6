// The take in the audio callback: the instrumental and the six stems looping over the
// take, gain, pan, mute, solo and the stem preview, meters, the master level, a busy
// stems lock, and positions that other threads may leave out of range.
#include "RenderRig.h"
#include "processor/hosting/HostingFixture.h"
#include "processor/render/PanLaw.h"

#include <cmath>

using namespace dvk::test::render;

namespace
{
    // The expected law is written out here, so the mix is compared with numbers worked out in the
    // test. Pan -1 to 1 becomes an angle from 0 to a quarter turn: at -1 the left gain is 1.4142,
    // at 0 both sides get 0.7071 * 1.4142 = 0.99999, at 1 the left gain is about 0. The pan is not
    // limited here, so callers pass values already within range.
    float panLeft (float pan)  { return std::cos ((pan + 1.0f) * 0.25f * 3.1415927f) * 1.4142f; }
    float panRight (float pan) { return std::sin ((pan + 1.0f) * 0.25f * 3.1415927f) * 1.4142f; }

    // Stem s plays a constant 2^s / 100 on both channels, so every mix is a distinct sum.
    std::vector<juce::AudioBuffer<float>> constantStems (int length)
    {
        // The levels run 0.01, 0.02, 0.04, 0.08, 0.16, 0.32. Being powers of two, no two sets of
        // stems add up alike at unity gain: stems 2 and 3 give 0.12, all six give 0.63, so a stem
        // wrongly heard or left out shows in the sum.
        std::vector<juce::AudioBuffer<float>> stems;
        for (int s = 0; s < DravikAudioProcessor::numStems; ++s)
            stems.push_back (constant ((float) (1 << s) / 100.0f, length));
        return stems;
    }
}

//==============================================================================
TEST (TakePlayback, InstrumentalLoopsSampleExactlyAtEveryBlockSize)
{
    // 2600 samples are two whole passes of the take and 600 more. Blocks of 17, 64 and 512 do not
    // divide 1000, so the loop point falls inside a block, and 4096 is longer than the take
    // itself.
    const int L = 1000;
    const auto mix = numbered (L, 2);

    for (int blockLength : { 1, 17, 64, 512, 4096 })
    {
        SCOPED_TRACE (blockLength);
        RenderRig rig;
        rig.installMix (mix);
        rig.p().setTakePlaying (true);

        const auto out = rig.render (2600, blockLength);
        for (int i = 0; i < 2600; ++i)
        {
            ASSERT_EQ (out.getSample (0, i), mix.getSample (0, i % L)) << i;
            ASSERT_EQ (out.getSample (1, i), mix.getSample (1, i % L)) << i;
        }
        // 2600 % 1000: the position is kept wrapped into the take, not as a running count.
        EXPECT_EQ (rig.p().playPosition.load(), 600);
    }
}

TEST (TakePlayback, InstrumentalChannelsFollowTheHostLayout)
{
    // expected1 is compared only when the host has two channels, so the 0.0 in the mono row is not
    // looked at. That row's 0.3 is (0.4 + 0.2) / 2.
    struct Case { int mixChannels; int hostChannels; float left, right; float expected0, expected1; };
    const Case cases[] = {
        { 2, 2, 0.4f, 0.2f, 0.4f, 0.2f },    // stereo to stereo
        { 1, 2, 0.4f, 0.4f, 0.4f, 0.4f },    // a mono mix on both sides
        { 2, 1, 0.4f, 0.2f, 0.3f, 0.0f },    // a mono host hears the average
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.mixChannels) + " into " + juce::String (c.hostChannels));
        juce::AudioBuffer<float> mix (c.mixChannels, 800);
        mix.clear();
        juce::FloatVectorOperations::fill (mix.getWritePointer (0), c.left, 800);
        if (c.mixChannels > 1)
            juce::FloatVectorOperations::fill (mix.getWritePointer (1), c.right, 800);

        RenderRig rig;
        rig.installMix (mix);
        rig.p().setTakePlaying (true);
        const auto out = rig.render (1000, 128, c.hostChannels);

        // Sample 700 lies in the first pass of the 800-sample mix, several blocks in.
        EXPECT_FLOAT_EQ (out.getSample (0, 700), c.expected0);
        if (c.hostChannels > 1)
        {
            EXPECT_FLOAT_EQ (out.getSample (1, 700), c.expected1);
        }
    }
}

TEST (TakePlayback, SourcesShorterThanTheTakeAreSilentForTheRestOfEachLoop)
{
    RenderRig rig;
    // The take is 1000 samples long but its audio only 600, so the last 400 samples of a pass have
    // no source. Sample 1599 still plays 0.25, samples 1600 to 1999 are 0, and 2000 plays again.
    rig.installMix (constant (0.25f, 600, 2), 1000);
    rig.p().setTakePlaying (true);

    const auto out = rig.render (2500, 256);
    for (int i = 0; i < 2500; ++i)
        ASSERT_EQ (out.getSample (0, i), (i % 1000) < 600 ? 0.25f : 0.0f) << i;
}

TEST (TakePlayback, NothingPlaysUntilPlayIsPressedAndStopKeepsThePosition)
{
    RenderRig rig;
    rig.installMix (constant (0.25f, 1000, 2));

    // A mix is installed but Play is not pressed: the block has to be silent and the position must
    // not run on.
    auto out = rig.render (512, 512);
    EXPECT_EQ (out.getMagnitude (0, 512), 0.0f);
    EXPECT_EQ (rig.p().playPosition.load(), 0);

    rig.p().setTakePlaying (true);
    rig.render (300, 300);
    rig.p().setTakePlaying (false);
    // Another 512 samples go by while stopped, and the position is still 300: stopping neither
    // rewinds it nor lets it advance.
    out = rig.render (512, 512);
    EXPECT_EQ (out.getMagnitude (0, 512), 0.0f);
    EXPECT_EQ (rig.p().playPosition.load(), 300);
}

//==============================================================================
TEST (TakePlayback, StemsMixWithGainPanMuteSoloAndPreview)
{
    // set changes the processor; gain, pan and heard are what the mix should then use. The two can
    // differ, as in the row where a stored NaN gain is expected to act as 0.
    struct Case
    {
        const char* name;
        std::function<void (DravikAudioProcessor&)> set;
        std::array<float, 6> gain, pan;
        std::array<bool, 6> heard;
    };

    const std::array<float, 6> unity { 1, 1, 1, 1, 1, 1 }, centre { 0, 0, 0, 0, 0, 0 };
    const std::array<bool, 6> all { true, true, true, true, true, true };

    // The rows fix an order of precedence: a preview beats solo and mute, and solo beats mute. In
    // the preview row stem 4 is heard alone although it is muted and stem 1 is soloed.
    const Case cases[] = {
        { "defaults", [] (DravikAudioProcessor&) {}, unity, centre, all },
        { "gain and pan",
          [] (DravikAudioProcessor& p)
          {
              // A gain above 1 is not cut back to unity: stem 5 gives 1.5 * 0.32 = 0.48 before
              // pan. Stem 1, hard left, gives 1.4142 * 0.02 to the left and nothing to the right.
              p.stems[0].gain.store (0.5f);
              p.stems[5].gain.store (1.5f);
              p.stems[1].pan.store (-1.0f);
              p.stems[3].pan.store (1.0f);
              p.stems[2].pan.store (0.3f);
          },
          { 0.5f, 1, 1, 1, 1, 1.5f }, { 0, -1.0f, 0.3f, 1.0f, 0, 0 }, all },
        { "mute", [] (DravikAudioProcessor& p) { p.stems[4].mute.store (true); },
          unity, centre, { true, true, true, true, false, true } },
        { "solo beats mute", [] (DravikAudioProcessor& p) { p.stems[2].solo.store (true); p.stems[4].mute.store (true); },
          unity, centre, { false, false, true, false, false, false } },
        { "two solos", [] (DravikAudioProcessor& p) { p.stems[2].solo.store (true); p.stems[3].solo.store (true); },
          unity, centre, { false, false, true, true, false, false } },
        { "preview of a muted stem", [] (DravikAudioProcessor& p) { p.stems[4].mute.store (true); p.stems[1].solo.store (true); p.soloStem.store (4); },
          unity, centre, { false, false, false, false, true, false } },
        { "preview index out of range counts as none", [] (DravikAudioProcessor& p) { p.soloStem.store (9); },
          unity, centre, all },
        { "negative preview index counts as none", [] (DravikAudioProcessor& p) { p.soloStem.store (-7); },
          unity, centre, all },
        { "gain and pan that are not numbers", [] (DravikAudioProcessor& p)
          {
              // A NaN gain silences its own stem and an infinite pan falls back to the centre. If
              // a NaN reached the sum, it would turn the whole mix into NaN, the other five stems
              // included.
              p.stems[0].gain.store (std::numeric_limits<float>::quiet_NaN());
              p.stems[1].pan.store (std::numeric_limits<float>::infinity());
          },
          { 0, 1, 1, 1, 1, 1 }, centre, all },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        RenderRig rig;
        rig.installStems (constantStems (4000), 4000);
        rig.p().takePlaying.store (true);
        c.set (rig.p());

        // With stem 2 soloed alone, for example, both sides come to 0.99999 * (1 * 0.04), just
        // under 0.04.
        float left = 0.0f, right = 0.0f;
        for (int s = 0; s < 6; ++s)
            if (c.heard[(size_t) s])
            {
                const float a = (float) (1 << s) / 100.0f;
                left  += panLeft (c.pan[(size_t) s]) * (c.gain[(size_t) s] * a);
                right += panRight (c.pan[(size_t) s]) * (c.gain[(size_t) s] * a);
            }

        const auto out = rig.render (2048, 512);
        EXPECT_NEAR (out.getSample (0, 1500), left, 1.0e-6f);
        EXPECT_NEAR (out.getSample (1, 1500), right, 1.0e-6f);

        // Mono host: the average of the two sides.
        RenderRig mono;
        // The same settings go to a fresh rig, so the stereo render above leaves no position,
        // level or meter behind for this one.
        mono.installStems (constantStems (4000), 4000);
        mono.p().takePlaying.store (true);
        c.set (mono.p());
        const auto monoOut = mono.render (2048, 512, 1);
        EXPECT_NEAR (monoOut.getSample (0, 1500), 0.5f * (left + right), 1.0e-6f);
    }
}

TEST (TakePlayback, PanLawEdges)
{
    float l = 0, r = 0;
    dvk::equalPowerPan (-1.0f, l, r);
    EXPECT_FLOAT_EQ (l, 1.4142f);
    // Exactly 0, because the angle is 0 here and so is its sine. At the other edge the angle is a
    // quarter turn rounded to float, whose cosine is tiny but not 0, hence the tolerance there.
    EXPECT_EQ (r, 0.0f);

    dvk::equalPowerPan (1.0f, l, r);
    EXPECT_FLOAT_EQ (r, 1.4142f);
    EXPECT_LT (std::abs (l), 1.0e-6f);

    dvk::equalPowerPan (0.0f, l, r);
    EXPECT_NEAR (l, 0.99999f, 1.0e-5f);
    EXPECT_NEAR (r, 0.99999f, 1.0e-5f);

    dvk::equalPowerPan (7.0f, l, r);     // limited to hard right
    EXPECT_FLOAT_EQ (r, 1.4142f);
}

TEST (TakePlayback, StemsLoopAndShortStemsGoSilentPastTheirEnd)
{
    // Entries 1, 2, 4 and 5 stay empty buffers and must add nothing. Stem 3 has a single channel
    // of 400 samples, which feeds both sides until it runs out at k = 400.
    std::vector<juce::AudioBuffer<float>> stemAudio (6);
    stemAudio[0] = numbered (1000, 2);
    stemAudio[3] = constant (0.1f, 400, 1);

    for (int blockLength : { 1, 17, 512, 4096 })
    {
        SCOPED_TRACE (blockLength);
        RenderRig rig;
        rig.installStems (stemAudio, 1000);
        rig.p().stems[0].pan.store (-1.0f);   // left only, at 1.4142
        rig.p().setTakePlaying (true);

        const auto out = rig.render (3000, blockLength);
        for (int i = 0; i < 3000; ++i)
        {
            const int k = i % 1000;
            const float third = k < 400 ? 0.1f : 0.0f;
            // The grouping matters: pan gain times (stem gain times sample), added stem by stem
            // from 0. ASSERT_EQ allows no rounding difference, and the same sum arranged
            // differently could differ in the last bit.
            ASSERT_EQ (out.getSample (0, i), 0.0f + 1.4142f * (1.0f * stemAudio[0].getSample (0, k)) + panLeft (0) * (1.0f * third)) << i;
            ASSERT_EQ (out.getSample (1, i), 0.0f + 0.0f * stemAudio[0].getSample (1, k) + panRight (0) * (1.0f * third)) << i;
        }
    }
}

//==============================================================================
TEST (TakePlayback, MetersRiseToThePeakAndFallByAFactorPerBlock)
{
    RenderRig rig;
    rig.installStems (constantStems (48000), 48000);
    rig.p().stems[2].solo.store (true);
    for (auto& stem : rig.p().stems)
        stem.meter.store (1.0f);
    // The meters were set to 1 before this call and the values expected below count on them still
    // being there: starting the take must not clear them, while stopping does.
    rig.p().setTakePlaying (true);

    // Three blocks give three factors: 0.85 * 0.85 * 0.85 = 0.614. The stems that the solo
    // silences fall at the same rate as the one that is heard.
    rig.render (512 * 3, 512);

    for (int s = 0; s < 6; ++s)
    {
        SCOPED_TRACE (s);
        if (s == 2)
            EXPECT_NEAR (rig.p().stems[2].meter.load(), 1.0f * std::pow (0.85f, 3.0f), 1.0e-6f);   // 0.04 never beats the falling value
        else
            EXPECT_NEAR (rig.p().stems[(size_t) s].meter.load(), std::pow (0.85f, 3.0f), 1.0e-6f);
    }

    // From zero a heard stem's meter jumps straight to its block peak.
    for (auto& stem : rig.p().stems)
        stem.meter.store (0.0f);
    rig.render (512, 512);
    // The peak is taken after the pan: 0.04 * 0.99999. Stem 0, silenced by the solo, has no peak
    // and stays at 0.
    EXPECT_NEAR (rig.p().stems[2].meter.load(), 0.04f * panLeft (0), 1.0e-7f);
    EXPECT_EQ (rig.p().stems[0].meter.load(), 0.0f);

    // Stop zeroes them.
    rig.p().setTakePlaying (false);
    // Read without rendering again, so the meters are cleared by setTakePlaying itself and not by
    // a later block.
    EXPECT_EQ (rig.p().stems[2].meter.load(), 0.0f);
}

TEST (TakePlayback, MasterMuteSilencesTheWholeBlockAndMetersDecay)
{
    RenderRig rig;
    rig.installStems (constantStems (48000), 48000);
    rig.p().setTakePlaying (true);
    rig.render (2048, 512);
    const float before = rig.p().stems[0].meter.load();
    ASSERT_GT (before, 0.0f);

    // A Chord DNA audition sounds on its own bus; the master mute silences it too.
    rig.p().chordPlayer.auditionNotes ({ 60, 64, 67 }, 110, 3.0);
    rig.p().masterMuted.store (true);

    // At 48000 samples a second 20 ms are 960 samples, so 1024 is the first block border after the
    // ramp has ended.
    const auto out = rig.render (4096, 512);
    // The level ramps down over 20 ms and is silent after it.
    for (int c = 0; c < 2; ++c)
        EXPECT_EQ (out.getMagnitude (c, 1024, 4096 - 1024), 0.0f);
    // 4096 samples are 8 blocks, hence the exponent. The meters fall from the first muted block
    // on, by 0.85^8 = 0.27 in total, although the stems still have audio at their positions.
    EXPECT_NEAR (rig.p().stems[0].meter.load(), before * std::pow (0.85f, 8.0f), 1.0e-6f);

    // Unmuted, the audition is heard again.
    rig.p().masterMuted.store (false);
    const auto after = rig.render (4096, 512);
    EXPECT_GT (after.getMagnitude (0, 2048, 2048), 0.01f);
}

TEST (TakePlayback, MasterGainScalesEveryBusAndRampsWithoutSteps)
{
    RenderRig rig;
    rig.installMix (constant (0.4f, 48000, 2));
    rig.p().masterGain.store (0.5f);
    rig.p().setTakePlaying (true);

    auto out = rig.render (4096, 512);
    // 0.4 * 0.5, read well after the ramp.
    EXPECT_NEAR (out.getSample (0, 4000), 0.2f, 1.0e-6f);

    // A change mid-play glides: no sample moves by more than one ramp step.
    rig.p().masterGain.store (1.5f);
    // Blocks of 64 cut the 960-sample ramp into 15 pieces, so a jump at a block border would show.
    out = rig.render (4096, 64);
    // The gain rises by 1.0 over 960 samples on a signal of 0.4, which makes 0.4 / 960 = 0.00042
    // per sample. The check allows 5 percent more for rounding.
    const float step = 0.4f * 1.0f / (0.02f * 48000.0f);
    // Starting from the level where the first render settled puts the join between the two renders
    // under the same limit.
    float previous = 0.2f;
    for (int i = 0; i < 4096; ++i)
    {
        ASSERT_LE (std::abs (out.getSample (0, i) - previous), step * 1.05f) << i;
        previous = out.getSample (0, i);
    }
    EXPECT_NEAR (out.getSample (0, 4000), 0.6f, 1.0e-6f);

    // The value in the state is not a number: unity.
    rig.p().masterGain.store (std::numeric_limits<float>::quiet_NaN());
    out = rig.render (4096, 512);
    EXPECT_NEAR (out.getSample (0, 4000), 0.4f, 1.0e-6f);
}

TEST (TakePlayback, BusyStemsLockSkipsTheTakeButKeepsTheMasterLevel)
{
    // Two identical processors; one finds the stems lock held in block 6. The take is
    // silent, so the audition over it must come out the same in both, block for block.
    RenderRig a, b;
    for (auto* rig : { &a, &b })
    {
        rig->installMix (constant (0.0f, 96000, 2));
        // A gain other than 1 is what makes the comparison tell: if the block without the take
        // left out the master level, it would come out twice as loud as the other processor's.
        rig->p().masterGain.store (0.5f);
        rig->p().setTakePlaying (true);
        rig->p().chordPlayer.auditionNotes ({ 60, 64, 67 }, 110, 3.0);
    }

    juce::AudioBuffer<float> blockA (2, 512), blockB (2, 512);
    juce::MidiBuffer midi;
    for (int k = 0; k < 12; ++k)
    {
        SCOPED_TRACE (k);
        if (k == 6)
        {
            const int positionBefore = a.p().playPosition.load();
            // The lock is held by the same thread that calls processBlock. A SpinLock is not
            // re-entrant, so waiting for it would hang here; the callback has to try it and carry
            // on without the take.
            const juce::SpinLock::ScopedLockType sl (a.p().stemsLock);
            a.p().processBlock (blockA, midi);
            EXPECT_EQ (a.p().playPosition.load(), positionBefore);
        }
        else
        {
            a.p().processBlock (blockA, midi);
        }
        b.p().processBlock (blockB, midi);

        // From block 7 on, equality also shows that the missed block left no trace in the audition
        // or the level.
        for (int i = 0; i < 512; ++i)
            ASSERT_EQ (blockA.getSample (0, i), blockB.getSample (0, i)) << i;
        if (k > 0)
        {
            // Two silent outputs would be equal as well, so the audition has to be audible for the
            // comparison to mean anything.
            EXPECT_GT (blockA.getMagnitude (0, 0, 512), 0.0f);
        }
    }

    // The first processor missed one of its 12 blocks and does not catch up: 5632 samples against
    // 6144.
    EXPECT_EQ (a.p().playPosition.load(), 11 * 512);
    EXPECT_EQ (b.p().playPosition.load(), 12 * 512);
}

TEST (TakePlayback, PositionsLeftOutOfRangeByOtherThreadsAreBroughtBackIntoTheTake)
{
    struct Case { int position; int firstIndex; };
    // A negative position goes to the start, so -5 gives 0 and not 995. One at or past the end
    // wraps: 2345 gives 345, and the largest int, 2147483647, gives 647.
    const Case cases[] = { { -5, 0 }, { 1000, 0 }, { 2345, 345 }, { std::numeric_limits<int>::max(), std::numeric_limits<int>::max() % 1000 } };

    const auto mix = numbered (1000, 2);
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.position);
        RenderRig rig;
        rig.installMix (mix);
        rig.p().setTakePlaying (true);
        rig.p().playPosition.store (c.position);

        const auto out = rig.render (64, 64);
        EXPECT_EQ (out.getSample (0, 0), mix.getSample (0, c.firstIndex));
        // The position moves on from the wrapped value, 345 + 64 = 409 for example. Adding the
        // block to the largest int before wrapping would overflow.
        EXPECT_EQ (rig.p().playPosition.load(), (c.firstIndex + 64) % 1000);
    }

    // A take length that went away while playing: nothing plays, nothing moves.
    RenderRig rig;
    rig.installMix (mix);
    rig.p().setTakePlaying (true);
    // The mix stays installed and playing stays on; only the length goes. Wrapping a position with
    // % 0 is undefined, so the length has to be checked first.
    rig.p().takeLength.store (0);
    EXPECT_EQ (rig.render (512, 512).getMagnitude (0, 512), 0.0f);
    rig.p().takeLength.store (-40);
    EXPECT_EQ (rig.render (512, 512).getMagnitude (0, 512), 0.0f);
    EXPECT_EQ (rig.p().playPosition.load(), 0);
}

//==============================================================================
TEST (TakePlayback, HostedInstrumentReplacesOrLayersTheStemAudio)
{
    using namespace dvk::test::hosting;
    const auto description = describe();
    ASSERT_TRUE (description.isInstrument) << "test instrument not built";

    for (bool layered : { false, true })
    {
        SCOPED_TRACE (layered ? "Layer" : "Replace");
        RenderRig rig;
        auto& p = rig.p();

        std::vector<juce::AudioBuffer<float>> stemAudio (6);
        stemAudio[1] = constant (0.3f, 48000, 1);
        rig.installStems (stemAudio, 48000);

        // At 48000 samples a second 0.25 and 0.5 fall on samples 12000 and 24000, and the windows
        // below are cut to match. Note 69 is the A at 440 Hz.
        p.setStemMidiClip (1, makeClip ({ { 69, 0.25, 0.5 } }));
        p.setStemInstrumentLayered (1, layered);
        ASSERT_EQ (p.loadStemInstrument (1, description), "");
        p.setTakePlaying (true);

        const auto out = rig.render (36000, 512);
        // With Replace the instrument takes the place of the stem's 0.3, leaving 0 under the note;
        // with Layer the 0.3 goes on beneath it.
        const float stemLevel = layered ? 0.3f * panLeft (0) : 0.0f;

        // Before the note only the stem's own audio (or nothing).
        for (int i = 0; i < 11900; i += 7)
            ASSERT_NEAR (out.getSample (0, i), stemLevel, 1.0e-6f) << i;

        // The note: a 440 Hz sine over the stem's level.
        int rising = 0;
        // Taking off stemLevel centres the sine on 0, so each cycle has one rising crossing. The
        // 11799 samples hold about 108 cycles, and one crossing more or less shifts the result by
        // 48000 / 11799 = 4.07 Hz, which the tolerance of 5 lets through.
        for (int i = 12101; i < 23900; ++i)
            if (out.getSample (0, i - 1) - stemLevel <= 0.0f && out.getSample (0, i) - stemLevel > 0.0f)
                ++rising;
        EXPECT_NEAR (rising * rate / (23900 - 12101), 440.0, 5.0);
        // The peak sits on top of the stem level, which is therefore subtracted: 0.5 * 100 / 127
        // leaves about 0.394. The instrument goes through the stem's pan just as its audio does.
        EXPECT_NEAR (out.getMagnitude (0, 12000, 12000) - stemLevel, 0.5f * 100.0f / 127.0f * panLeft (0), 0.02f);

        // Muted, the stem is not heard, but its instrument keeps its time.
        p.stems[1].mute.store (true);
        // This covers samples 36000 to 40096 of the take. With Layer the stem's audio lasts until
        // 48000, so without the mute it would be heard here.
        const auto muted = rig.render (4096, 512);
        EXPECT_EQ (muted.getMagnitude (0, 1024, 3072), 0.0f);

        p.unloadStemInstrument (1);
    }
}
