/*
 * Checks loudness metering, true-peak limiting and the levelling of whole songs. Test tones with
 * known levels go through the meter, the limiter and the gain-following loudness in blocks of
 * several sizes. The last test composes songs from blueprints, reads the written files back and
 * measures them with the same meter. The meter, the limiter and the follower carry state from
 * block to block, so a signal must be passed in order and each measurement needs a fresh object.
 */
#include <gtest/gtest.h>

#include "server/compose/Composer.h"
#include "server/compose/Loudness.h"
#include "support/AudioFiles.h"
#include "support/Signals.h"
#include "support/TempHome.h"

#include <cmath>
#include <functional>

using namespace dvk::server::compose;
using dvk::test::signals::sine;

namespace
{
    constexpr double rate = 48000.0;

    // Feeds the buffer through a new meter in order, with a shorter last block where the size does
    // not divide the length. The buffer needs two channels. Since the meter is made here,
    // measurements cannot influence one another.
    double loudnessOf (const juce::AudioBuffer<float>& b, int blockSize)
    {
        LoudnessMeter meter (rate);
        for (int i = 0; i < b.getNumSamples(); i += blockSize)
        {
            const int n = std::min (blockSize, b.getNumSamples() - i);
            meter.process (b.getReadPointer (0, i), b.getReadPointer (1, i), n);
        }
        return meter.getIntegratedLoudness();
    }
}

TEST (Loudness, IntegratedLoudnessIsMeasuredWithWeightingAndGates)
{
    // A 1 kHz tone at -20 dBFS on both sides reads -20 LUFS; the meter's block size does not matter.
    for (int blockSize : { 1, 997, 48000 })
        EXPECT_NEAR (loudnessOf (sine (1000.0, (int) (3.0 * rate), rate, 2, 0.1f), blockSize), -20.0, 0.1) << blockSize;

    // The low cut: 30 Hz counts less than 1 kHz at the same level; the shelf: 4 kHz more.
    EXPECT_LT (loudnessOf (sine (30.0, (int) (3.0 * rate), rate, 2, 0.1f), 4096), -21.0);
    // With the weighting left out, both this tone and the 30 Hz one would read about -20 like the
    // 1 kHz tone, so the margins of 1 dB catch a missing filter on either side.
    EXPECT_GT (loudnessOf (sine (4000.0, (int) (3.0 * rate), rate, 2, 0.1f), 4096), -19.0);

    // Silence and near-silence are gated out, and so is a part 20 dB below the rest.
    juce::AudioBuffer<float> gated (2, (int) (9 * rate));
    // Three seconds at 0.1, three at 0.01 (20 dB lower) and three of silence. A plain average over
    // the nine seconds would read about 9.5 dB low, near -29.5. Dropping only the silence would
    // still read about 3 dB low, near -23. The tolerance of 0.5 therefore needs both gates.
    gated.clear();
    gated.copyFrom (0, 0, sine (1000.0, (int) (3.0 * rate), rate, 2, 0.1f), 0, 0, (int) (3 * rate));
    gated.copyFrom (1, 0, sine (1000.0, (int) (3.0 * rate), rate, 2, 0.1f), 1, 0, (int) (3 * rate));
    gated.copyFrom (0, (int) (3 * rate), sine (1000.0, (int) (3.0 * rate), rate, 2, 0.01f), 0, 0, (int) (3 * rate));
    gated.copyFrom (1, (int) (3 * rate), sine (1000.0, (int) (3.0 * rate), rate, 2, 0.01f), 1, 0, (int) (3 * rate));
    EXPECT_NEAR (loudnessOf (gated, 4096), -20.0, 0.5);
    gated.clear();
    // With nothing left after the gates there is no level to report, and the meter answers with an
    // infinity rather than a number. Callers that compute with the result have to expect it.
    EXPECT_TRUE (std::isinf (loudnessOf (gated, 4096)));
}

TEST (Loudness, TheLimiterKeepsTruePeaksUnderTheCeilingAndLeavesTheRest)
{
    // A quiet tone with loud bursts of a quarter-rate tone whose samples miss its peaks
    // (the samples reach 0.71 of a peak of 1.6: only oversampling sees it).
    auto signal = sine (220.0, (int) (4.0 * rate), rate, 2, 0.2f);
    const auto burst = sine (rate / 4.0, (int) (0.05 * rate), rate, 2, 1.6f, 0.0, juce::MathConstants<double>::pi / 4.0);
    // The burst at 0 gives the limiter no earlier audio in which to turn down. Those at 1.2 and
    // 1.25 s follow each other directly and act as one loud stretch of 0.1 s.
    for (double at : { 0.0, 0.5, 1.2, 1.2 + 0.05, 3.4 })
        for (int c = 0; c < 2; ++c)
            signal.addFrom (c, (int) (at * rate), burst, c, 0, burst.getNumSamples());
    // Proves that the input is hard enough. The samples alone reach at most about 1.13 + 0.2 =
    // 1.33, or 2.5 dB, so a reading over 3 dB can only come from peaks between the samples.
    ASSERT_GT (juce::Decibels::gainToDecibels (measureTruePeak (signal)), 3.0f);

    const float ceiling = juce::Decibels::decibelsToGain (-1.2f);
    for (int blockSize : { 16384, 1000, 37 })
    {
        // One limiter serves all blocks of a pass, since its gain has to run on smoothly across
        // block edges. Each block size gets a new one.
        TruePeakLimiter limiter (rate, ceiling);
        const int lookAhead = limiter.getLookAhead();
        juce::AudioBuffer<float> out (2, signal.getNumSamples());
        std::vector<float> input[2], gains ((size_t) blockSize);
        for (int start = 0; start < signal.getNumSamples(); start += blockSize)
        {
            const int n = std::min (blockSize, signal.getNumSamples() - start);
            for (int c = 0; c < 2; ++c)
            {
                // The limiter is handed n samples to work on plus lookAhead samples that follow
                // them. Those extra samples come again at the start of the next block, and beyond
                // the end of the signal they are zeros.
                input[c].assign ((size_t) (n + lookAhead), 0.0f);
                for (int i = 0; i < n + lookAhead && start + i < signal.getNumSamples(); ++i)
                    input[c][(size_t) i] = signal.getSample (c, start + i);
            }
            limiter.process (input[0].data(), input[1].data(), n, gains.data());
            // The limiter yields one gain per sample and no audio. Gain i belongs to input sample
            // i, so the output is not delayed against the input.
            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < n; ++i)
                    out.setSample (c, start + i, signal.getSample (c, start + i) * gains[(size_t) i]);
        }

        EXPECT_LE (juce::Decibels::gainToDecibels (measureTruePeak (out)), -1.15f) << blockSize;
        // Away from the bursts the tone passes as it was.
        for (double at : { 0.2, 2.5 })
        {
            // At 0.2 s the first burst has been over for 0.15 s, and at 2.5 s the double burst for
            // more than a second. The gain must be back at 1 by then, to within the tolerance.
            const int i = (int) (at * rate);
            EXPECT_NEAR (out.getSample (0, i), signal.getSample (0, i), 1.0e-6f) << blockSize << " at " << at;
        }
    }
}

TEST (Loudness, TheLoudnessAfterAChangingGainIsFoundWithoutMeasuringAgain)
{
    // A tone with loud low bursts, under three gains: constant, a slow fade, and a deep dip
    // on every burst (as a limiter gives).
    auto signal = sine (1000.0, (int) (6.0 * rate), rate, 2, 0.1f);
    const auto burst = sine (60.0, (int) (0.3 * rate), rate, 2, 0.8f);
    for (double at : { 0.5, 2.0, 2.4, 4.1 })
        for (int c = 0; c < 2; ++c)
            signal.addFrom (c, (int) (at * rate), burst, c, 0, burst.getNumSamples());

    const int n = signal.getNumSamples();
    // Tells whether a time in seconds lies in a burst. It begins 2 ms early, so the dip is already
    // in place when the burst's first sample arrives.
    auto inBurst = [] (double t) {
        for (double at : { 0.5, 2.0, 2.4, 4.1 })
            if (t >= at - 0.002 && t < at + 0.3)
                return true;
        return false;
    };
    // The second curve falls evenly from 1 to about 0.3, so the gain moves inside every measuring
    // step. The third jumps between 1 and 0.25, which hits the loud low bursts and leaves the tone
    // alone.
    std::vector<std::function<float (int)>> curves {
        [] (int) { return 0.5f; },
        [n] (int i) { return 1.0f - 0.7f * (float) i / (float) n; },
        [&] (int i) { return inBurst (i / rate) ? 0.25f : 1.0f; },
    };

    for (size_t k = 0; k < curves.size(); ++k)
    {
        // The reference: the gain is really applied to a copy, which is then measured from the
        // start like any other audio.
        std::vector<float> gains ((size_t) n);
        juce::AudioBuffer<float> gained (2, n);
        for (int i = 0; i < n; ++i)
        {
            gains[(size_t) i] = curves[k](i);
            for (int c = 0; c < 2; ++c)
                gained.setSample (c, i, signal.getSample (c, i) * gains[(size_t) i]);
        }

        // The meter hears the signal once, without gain. Its step energies and step length are
        // what the follower starts from; the follower then takes the same signal together with the
        // gains.
        LoudnessMeter meter (rate);
        meter.process (signal.getReadPointer (0), signal.getReadPointer (1), n);
        GainedLoudness followed (meter.getStepEnergies(), meter.getStepSamples());
        // Signal and gains have to advance together, so both pointers move by the same start.
        for (int start = 0; start < n; start += 1000)
        {
            const int m = std::min (1000, n - start);
            followed.process (signal.getReadPointer (0, start), signal.getReadPointer (1, start), gains.data() + start, m);
        }
        EXPECT_NEAR (followed.getIntegratedLoudness(), loudnessOf (gained, 4096), 0.2) << "curve " << k;
        // Guards against a follower that ignores the gains: the constant 0.5 alone lowers the
        // level by about 6 dB, and each curve must lower it by more than 1.
        EXPECT_LT (followed.getIntegratedLoudness(), meter.getIntegratedLoudness() - 1.0) << "curve " << k;
    }
}

TEST (Loudness, SongsWhoseLowEndPeaksFarOverTheirLoudnessStillReachTheTargetUnderTheCeiling)
{
    // Songs the limiter took 1.4 and 2.6 dB from, which ended at -15.4 and -16.6 LUFS.
    struct Song
    {
        const char* blueprint;
        juce::uint32 seed;
    };
    const Song songs[] = {
        { R"({"mode": "humanGuided", "bpm": 94, "key": "F", "scale": "Mixolydian", "grooves": ["Trap"], "humanInput": 58,
              "drums": {"Kick": "Kick #24", "Snare": "Snare #18", "Hi Hat": "Trap Hat 07", "Open Hat": "Open Hat 4", "808": "808 Clean",
                        "Clap": "Modern Clap", "Percussion": "West Coast Percussion", "Crash": "Crash 3", "Rim": "Rim 1"},
              "instruments": [{"family": "Guitar", "sound": "Muted Electric", "sounds": ["Muted Electric"]},
                              {"family": "Strings", "sound": "Studio Strings", "sounds": ["Studio Strings"]},
                              {"family": "Pads", "sound": "Warm Analog Pad", "sounds": ["Warm Analog Pad"]}],
              "melody": ["Descending Melody", "Octave Layering", "Pedal Tone", "Tension Notes"],
              "harmony": ["Minor 7ths", "Major 7ths", "Suspended"], "mood": ["Romantic"],
              "arrangement": ["Verse", "Hook", "Verse", "Hook"], "lyrics": ""})",
          95041 },
        { R"({"mode": "humanGuided", "bpm": 61, "key": "F#", "scale": "Phrygian", "grooves": ["Neo Soul"], "humanInput": 50,
              "drums": {"Kick": "Kick #24", "Snare": "Snare #18", "Hi Hat": "Trap Hat 07", "Open Hat": "Open Hat 4", "808": "808 Clean",
                        "Clap": "Modern Clap", "Percussion": "West Coast Percussion", "Crash": "Crash 3", "Rim": "Rim 1"},
              "instruments": [{"family": "Guitar", "sound": "Muted Electric", "sounds": ["Muted Electric"]},
                              {"family": "Strings", "sound": "Studio Strings", "sounds": ["Studio Strings"]}],
              "melody": ["Broken Chords", "Pedal Tone"], "harmony": ["Suspended", "Diminished", "Extended Chords"],
              "mood": ["Vintage"], "arrangement": ["Verse", "Hook", "Verse", "Hook"], "lyrics": ""})",
          3246803 },
    };

    dvk::test::TempHome home;
    dvk::test::TempFolder folder;
    std::atomic<bool> abort { false };
    for (auto& song : songs)
    {
        SongRequest request;
        juce::String error;
        ASSERT_TRUE (parseSongRequest (juce::JSON::parse (song.blueprint), request, error)) << error;

        // A failed ASSERT leaves only this lambda, not the test. The check below that the mix has
        // samples is what stops the test when no mix was written. Both renders are given the same
        // destination, so the files of the first are read before the second starts.
        auto render = [&] (std::optional<float> gainDb, StemSeeds seeds, ComposedSong& composed) {
            ASSERT_TRUE (composeSong (request, song.seed, seeds, gainDb, folder.getChildFile ("song"), abort, composed, error)) << error;
        };
        ComposedSong composed;
        render ({}, {}, composed);
        const auto mix = dvk::test::readAudioFile (composed.audio.mixFile);
        ASSERT_GT (mix.getNumSamples(), 0);
        EXPECT_NEAR (loudnessOf (mix, 16384), targetLoudness, 0.3) << song.seed;
        EXPECT_LE (juce::Decibels::gainToDecibels (measureTruePeak (mix)), -1.0f) << song.seed;

        // The mix is still the sum of the stems, every one raised and limited alike.
        std::vector<juce::AudioBuffer<float>> stems;
        for (auto& file : composed.audio.stemFiles)
            stems.push_back (dvk::test::readAudioFile (file));
        // Keeps the largest error over both channels and all samples. The bound of 1.0e-5 is -100
        // dB, which leaves room for rounding in the files and the sum but not for a stem with a
        // gain of its own.
        float worst = 0.0f;
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < mix.getNumSamples(); ++i)
            {
                float sum = 0.0f;
                for (auto& stem : stems)
                    sum += stem.getSample (c, i);
                worst = std::max (worst, std::abs (sum - mix.getSample (c, i)));
            }
        EXPECT_LT (worst, 1.0e-5f) << song.seed;

        // The song's gain counts the raise: a new take of one stem at that gain sits at the
        // song's level, not at the level the limiter first left.
        StemSeeds seeds {};
        moveToNextTake (seeds, 4);
        ComposedSong take;
        // Passing the gain of the first render, instead of the empty value used above, keeps the
        // new take on the level of the song it belongs to. The tolerance is wider because the new
        // stem changes the loudness a little.
        render (composed.audio.gainDb, seeds, take);
        EXPECT_NEAR (loudnessOf (dvk::test::readAudioFile (take.audio.mixFile), 16384), targetLoudness, 0.5) << song.seed;
    }
}
