/*
 * Renders short synthetic signals through the stem renderer and its filter functions, then judges
 * the result by measured levels, echo positions, frequencies and lengths rather than by stored
 * reference audio. The helpers build settings with one effect on, make or combine source buffers,
 * and reduce an output buffer to a number that can be compared. A table of effect cases shares one
 * loop, and later tests cover exact bypass, pitch, length, repeatability and bad settings. Sample
 * positions are written for 48 kHz, so 18000 samples stand for 375 ms, and they stop matching if
 * the shared rate changes.
 */
#include <gtest/gtest.h>

#include "processor/stems/StemRenderer.h"
#include "StemMeasures.h"

#include <functional>

using namespace dvk::test::signals;
using namespace dvk::test::measures;
using dvk::StemRenderSettings;
namespace fx = dvk::fx;

namespace
{
    // Everything except the one switch, its amount and the rate keeps its default, so a case tests
    // one effect alone. The id indexes both arrays without a check and has to be a real effect id.
    StemRenderSettings withEffect (int id, float amount)
    {
        StemRenderSettings s;
        s.sampleRate = sr;
        s.effectOn[(size_t) id] = true;
        s.amount[(size_t) id] = amount;
        return s;
    }

    // Works on a copy of the first buffer, so the second needs at least as many channels and
    // samples. The sum is not scaled: two tones of 0.3 can reach 0.6, which still leaves headroom
    // below 1.
    juce::AudioBuffer<float> mix (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b)
    {
        juce::AudioBuffer<float> m (a);
        for (int c = 0; c < m.getNumChannels(); ++c)
            m.addFrom (c, 0, b, c, 0, m.getNumSamples());
        return m;
    }

    juce::AudioBuffer<float> constant (int channels, int length, float value)
    {
        // A new buffer of this kind holds undefined samples, so each channel has to be filled
        // before use.
        juce::AudioBuffer<float> b (channels, length);
        for (int c = 0; c < channels; ++c)
            juce::FloatVectorOperations::fill (b.getWritePointer (c), value, length);
        return b;
    }

    // The end is exclusive. Summing absolute values keeps samples of opposite sign from
    // cancelling, and an echo spread over neighbouring samples still counts.
    double sumAbs (const juce::AudioBuffer<float>& b, int channel, int start, int end)
    {
        double s = 0.0;
        for (int i = start; i < end; ++i)
            s += std::abs (b.getSample (channel, i));
        return s;
    }

    // Compares the last quarter second of each half second on channel 0, leaving an effect 250 ms
    // to settle after the level step. Needs 48000 samples that are not silent. For loudThenQuiet
    // the gap is 20 * log10 (0.9 / 0.05), about 25.1 dB, so the compression case has to bring it
    // below about 19.1 dB.
    double levelGapDb (const juce::AudioBuffer<float>& b)
    {
        return 20.0 * std::log10 (rms (b, 0, 12000, 12000) / rms (b, 0, 36000, 12000));
    }

    // Loud for the first half second, quiet for the second.
    juce::AudioBuffer<float> loudThenQuiet()
    {
        auto b = sine (1000.0, 48000, sr, 2, 0.9f);
        // The factor cancels the original amplitude: 0.9 * 0.05 / 0.9 leaves the second half
        // peaking at 0.05.
        for (int c = 0; c < 2; ++c)
            b.applyGain (c, 24000, 24000, 0.05f / 0.9f);
        return b;
    }

    // 20 ms windows: the largest over the smallest level (after the first 100 ms).
    double envelopeSwing (const juce::AudioBuffer<float>& b)
    {
        double lo = 1e9, hi = 0.0;
        // Reads up to sample 96000, so the buffer must hold two seconds. A 1000 Hz tone fits
        // exactly 20 cycles into each 960-sample window, which keeps its level equal from window
        // to window and its swing close to 1.
        for (int start = 4800; start + 960 <= 96000; start += 960)
        {
            auto r = rms (b, 0, start, 960);
            lo = juce::jmin (lo, r);
            hi = juce::jmax (hi, r);
        }
        // The floor keeps a window of pure silence from causing a division by zero; the swing then
        // just becomes very large.
        return hi / juce::jmax (lo, 1e-9);
    }
}

// Every insert effect (and each kind of EQ band) changes the audio the way its name says.
TEST (StemRender, EveryEffectDoesWhatItsNameSays)
{
    using Check = std::function<void (const juce::AudioBuffer<float>& in, const juce::AudioBuffer<float>& out)>;

    // One table entry. The check receives the source next to the render, so a case can set its
    // limits relative to the input instead of repeating absolute levels.
    struct Row
    {
        const char* what;
        StemRenderSettings settings;
        juce::AudioBuffer<float> source;
        Check check;
    };

    // The amount stays at 0 because the band's own frequency and gain shape the sound. As the
    // cases below use them, band 0 is the low shelf, bands 1 and 2 are peaks and band 3 is the
    // high shelf.
    auto eqSettings = [] (int band, float hz, float db)
    {
        auto s = withEffect (fx::eq, 0.0f);
        s.eq[(size_t) band] = { hz, db };
        return s;
    };

    auto tempo = withEffect (fx::tempoDelay, 0.4f);
    // At 80 bpm a beat lasts 0.75 s and a sixteenth 0.1875 s, so three sixteenths are 0.5625 s,
    // the 27000 samples checked below.
    tempo.bpm = 80.0;

    auto bleed = withEffect (fx::removeBleed, 1.0f);
    bleed.stemIndex = 1;   // Bass

    const Row rows[] =
    {
        { "Reverb adds a tail after the source ends", withEffect (fx::reverb, 0.4f), noise (1, 24000, 2, 0.3f),
          [] (auto& in, auto& out)
          {
              // The tail grows with the amount: 1.2 + 2.3 * 0.4 is 2.12 s, or 101760 samples added
              // to the source's 24000.
              EXPECT_EQ (out.getNumSamples(), in.getNumSamples() + (int) ((1.2 + 2.3 * 0.4f) * sr));
              for (int c = 0; c < 2; ++c)
                  EXPECT_GT (rms (out, c, 24000 + 2400, 24000), 0.01) << "channel " << c;
          } },
        { "Delay repeats the sound 375 ms later, fainter each time", withEffect (fx::delay, 0.4f), impulse (1000, 48000, 1),
          [] (auto&, auto& out)
          {
              // The dry impulse has to pass at full level; the echoes follow every 18000 samples,
              // each at 0.35 times the one before, so the second is 0.1225.
              EXPECT_FLOAT_EQ (out.getSample (0, 1000), 1.0f);
              EXPECT_NEAR (out.getSample (0, 1000 + 18000), 0.35f, 1e-6);
              EXPECT_NEAR (out.getSample (0, 1000 + 36000), 0.35f * 0.35f, 1e-6);
              // The first echo sits at sample 19000, just outside this range, so the stretch
              // between impulse and echo has to be silent.
              EXPECT_LT (sumAbs (out, 0, 1001, 19000), 1e-6);
          } },
        { "Compression narrows the gap between loud and quiet", withEffect (fx::compression, 0.5f), loudThenQuiet(),
          [] (auto& in, auto& out) { EXPECT_LT (levelGapDb (out), levelGapDb (in) - 6.0); } },
        { "Reverse plays the audio backwards", withEffect (fx::reverse, 0.0f), noise (2, 5000, 2, 0.5f),
          [] (auto& in, auto& out)
          {
              // An assertion here, because the loop below indexes both buffers by this length.
              // With 5000 samples, output sample 0 must be source sample 4999.
              ASSERT_EQ (out.getNumSamples(), in.getNumSamples());
              for (int c = 0; c < 2; ++c)
                  for (int i = 0; i < in.getNumSamples(); ++i)
                      ASSERT_EQ (out.getSample (c, i), in.getSample (c, in.getNumSamples() - 1 - i));
          } },
        { "Filter below the middle removes highs", withEffect (fx::filter, 0.2f),
          mix (sine (200.0, 48000, sr, 2, 0.3f), sine (10000.0, 48000, sr, 2, 0.3f)),
          [] (auto&, auto& out)
          {
              // Both tones start at 0.3, so 0.03 asks for a cut of at least 20 dB while 0.25
              // allows a loss of about 1.6 dB. The first 4800 samples are skipped to leave out the
              // filter's start-up.
              EXPECT_LT (levelAt (out, 0, 4800, 43200, 10000.0), 0.03);
              EXPECT_GT (levelAt (out, 0, 4800, 43200, 200.0), 0.25);
          } },
        { "Filter above the middle removes lows", withEffect (fx::filter, 0.8f),
          mix (sine (60.0, 48000, sr, 2, 0.3f), sine (5000.0, 48000, sr, 2, 0.3f)),
          [] (auto&, auto& out)
          {
              EXPECT_LT (levelAt (out, 0, 4800, 43200, 60.0), 0.03);
              EXPECT_GT (levelAt (out, 0, 4800, 43200, 5000.0), 0.25);
          } },
        { "Vinyl adds crackle and hiss to silence", withEffect (fx::vinyl, 0.4f), sine (100.0, 48000, sr, 2, 0.0f),
          [] (auto&, auto& out)
          {
              // The source is a sine of amplitude 0, so the level measured here is what the effect
              // itself generated.
              EXPECT_GT (rms (out, 0), 0.002);
              EXPECT_GT (peak (out, 0, 0, 48000), 0.05);   // the crackles stand out of the hiss
          } },
        { "Autopan moves the sound between left and right", withEffect (fx::autopan, 0.5f), constant (2, 48000, 0.5f),
          [] (auto&, auto& out)
          {
              // Left and right start out equal, so their difference is 0 until the effect pans. It
              // has to go clearly positive and clearly negative within the second, which a fixed
              // offset to one side would not do.
              double most = -1, least = 1;
              for (int i = 0; i < out.getNumSamples(); ++i)
              {
                  auto d = (double) out.getSample (0, i) - out.getSample (1, i);
                  most = juce::jmax (most, d);
                  least = juce::jmin (least, d);
              }
              EXPECT_GT (most, 0.15);
              EXPECT_LT (least, -0.15);
          } },
        { "Phaser sweeps notches through a steady tone", withEffect (fx::phaser, 0.5f), sine (1000.0, 96000, sr, 1, 0.5f),
          [] (auto& in, auto& out)
          {
              // Checks the measure first: the unprocessed tone has to read as steady, so the swing
              // found in the output can be put down to the effect.
              EXPECT_LT (envelopeSwing (in), 1.05);
              EXPECT_GT (envelopeSwing (out), 2.0);
          } },
        { "Chorus adds copies 8 to 20 ms behind", withEffect (fx::chorus, 0.5f), impulse (1000, 48000, 1),
          [] (auto&, auto& out)
          {
              EXPECT_FLOAT_EQ (out.getSample (0, 1000), 1.0f);
              // The copies must fall 400 to 939 samples behind the impulse, about 8.3 to 19.6 ms.
              // Silence is required before and after that window, so a copy that fed back and
              // repeated later would fail.
              EXPECT_LT (sumAbs (out, 0, 1001, 1000 + 400), 1e-6);
              EXPECT_GT (sumAbs (out, 0, 1000 + 400, 1000 + 940), 0.3);
              EXPECT_LT (sumAbs (out, 0, 1000 + 940, 48000), 1e-6);
          } },
        { "De-esser tames the sibilant band", withEffect (fx::deEsser, 1.0f),
          mix (sine (300.0, 48000, sr, 2, 0.3f), sine (7000.0, 48000, sr, 2, 0.3f)),
          [] (auto& in, auto& out)
          {
              // The limits are relative to the input: the 7 kHz tone must lose at least half its
              // level, about 6 dB, while the 300 Hz tone may lose a tenth.
              EXPECT_LT (levelAt (out, 0, 4800, 43200, 7000.0), 0.5 * levelAt (in, 0, 4800, 43200, 7000.0));
              EXPECT_GT (levelAt (out, 0, 4800, 43200, 300.0), 0.9 * levelAt (in, 0, 4800, 43200, 300.0));
          } },
        { "Remove Bleed keeps the bass stem's band", bleed,
          mix (sine (300.0, 48000, sr, 2, 0.3f), sine (5000.0, 48000, sr, 2, 0.3f)),
          [] (auto& in, auto& out)
          {
              // A factor of 0.01 is a cut of 40 dB for the tone outside the bass band; the tone
              // inside it may lose about 1.9 dB.
              EXPECT_LT (levelAt (out, 0, 4800, 43200, 5000.0), 0.01 * levelAt (in, 0, 4800, 43200, 5000.0));
              EXPECT_GT (levelAt (out, 0, 4800, 43200, 300.0), 0.8 * levelAt (in, 0, 4800, 43200, 300.0));
          } },
        { "EQ low shelf lifts the lows", eqSettings (0, 300.0f, 9.0f), sine (60.0, 48000, sr, 2, 0.1f),
          [] (auto& in, auto& out) { EXPECT_NEAR (20.0 * std::log10 (rms (out, 0, 4800, 43200) / rms (in, 0, 4800, 43200)), 9.0, 1.0); } },
        { "EQ peak lifts its band", eqSettings (1, 1000.0f, 12.0f), sine (1000.0, 48000, sr, 2, 0.1f),
          [] (auto& in, auto& out) { EXPECT_NEAR (20.0 * std::log10 (rms (out, 1, 4800, 43200) / rms (in, 1, 4800, 43200)), 12.0, 0.5); } },
        { "EQ peak cuts its band", eqSettings (2, 2500.0f, -12.0f), sine (2500.0, 48000, sr, 2, 0.1f),
          [] (auto& in, auto& out) { EXPECT_NEAR (20.0 * std::log10 (rms (out, 0, 4800, 43200) / rms (in, 0, 4800, 43200)), -12.0, 0.5); } },
        { "EQ high shelf lifts the highs", eqSettings (3, 5000.0f, 9.0f), sine (15000.0, 48000, sr, 2, 0.1f),
          [] (auto& in, auto& out) { EXPECT_NEAR (20.0 * std::log10 (rms (out, 0, 4800, 43200) / rms (in, 0, 4800, 43200)), 9.0, 1.0); } },
        { "Flanger adds a short echo that feeds back", withEffect (fx::flanger, 0.5f), impulse (1000, 48000, 1),
          [] (auto&, auto& out)
          {
              EXPECT_LT (sumAbs (out, 0, 1001, 1000 + 70), 1e-6);
              // The first echo lands 70 to 244 samples behind the impulse, about 1.5 to 5.1 ms.
              // Its repeat passes through the delay twice, so the next window doubles both bounds,
              // to 140 and 490.
              EXPECT_NEAR (sumAbs (out, 0, 1000 + 70, 1000 + 245), 0.575, 0.1);
              EXPECT_GT (sumAbs (out, 0, 1000 + 140, 1000 + 490), 0.2);   // the echo of the echo
          } },
        { "Lo-Fi crushes a signal finer than its steps to silence", withEffect (fx::loFi, 1.0f), sine (440.0, 48000, sr, 2, 0.02f),
          [] (auto&, auto& out) { EXPECT_LT (rms (out, 0), 1e-6); } },
        { "Lo-Fi keeps a loud signal", withEffect (fx::loFi, 1.0f), sine (440.0, 48000, sr, 2, 0.5f),
          [] (auto&, auto& out) { EXPECT_GT (rms (out, 0), 0.2); } },
        { "Tempo Delay echoes three sixteenths later at the tempo", tempo, impulse (1000, 48000, 1),
          [] (auto&, auto& out)
          {
              // The render grows by four echo times, 108000 samples, which makes 156000 in total.
              EXPECT_EQ (out.getNumSamples(), 48000 + 4 * 27000);
              EXPECT_LT (sumAbs (out, 0, 1001, 1000 + 27000), 1e-6);
              // Summed over 100 samples instead of read at one, so an echo smeared over a few
              // samples still counts.
              EXPECT_NEAR (sumAbs (out, 0, 1000 + 27000, 1000 + 27100), 0.42, 0.02);
          } },
    };

    for (auto& row : rows)
    {
        // The checks are shared lambdas, so this trace is what tells which row a failure belongs
        // to.
        SCOPED_TRACE (row.what);
        auto out = dvk::renderStemAudio (row.source, row.settings);
        EXPECT_EQ (out.getNumChannels(), row.source.getNumChannels());
        // Catches an effect that does nothing. Without it the loud Lo-Fi case would pass on an
        // untouched source, whose level of about 0.35 is already above its 0.2 limit.
        EXPECT_FALSE (identical (out, row.source));

        row.check (row.source, out);
    }
}

// Bypass has to be exact, not merely close, so the comparisons here allow no tolerance.
TEST (StemRender, NothingSwitchedOnGivesTheSourceExactly)
{
    auto source = noise (3, 20000, 2, 0.7f);

    StemRenderSettings s;
    s.sampleRate = sr;
    for (auto& a : s.amount)
        a = 0.9f;                    // amounts alone change nothing
    s.eq[1] = { 3000.0f, 9.0f };     // nor EQ bands while the EQ is off
    EXPECT_TRUE (identical (dvk::renderStemAudio (source, s), source));

    auto mono = noise (4, 999, 1, 0.7f);
    EXPECT_TRUE (identical (dvk::renderStemAudio (mono, s), mono));

    // EQ on with every band flat, Filter in the middle, Remove Bleed at 0: nothing either.
    s.effectOn[fx::eq] = s.effectOn[fx::filter] = s.effectOn[fx::removeBleed] = true;
    // A gain of 0.04 dB still counts as flat, so this band leaves the audio alone although the EQ
    // is now on.
    s.eq[1] = { 3000.0f, 0.04f };
    s.amount[fx::removeBleed] = 0.0f;
    // The filter has a dead zone around 0.5. These three amounts lie inside it, while the next
    // test shows that 0.47 and 0.53 lie outside.
    for (float middle : { 0.49f, 0.5f, 0.51f })
    {
        s.amount[fx::filter] = middle;
        EXPECT_TRUE (identical (dvk::renderStemAudio (source, s), source)) << middle;
    }
}

// Guards the outer edges of the dead zone: just below it the filter must already act as a
// low-pass, just above it as a high-pass. The tones sit near the ends of the audible range, and
// each has to drop by at least a fifth, from 0.3 to under 0.24.
TEST (StemRender, FilterJustOffTheMiddleFilters)
{
    auto highs = sine (15000.0, 48000, sr, 1, 0.3f);
    auto lows = sine (25.0, 48000, sr, 1, 0.3f);

    auto lp = dvk::renderStemAudio (highs, withEffect (fx::filter, 0.47f));
    EXPECT_LT (levelAt (lp, 0, 4800, 43200, 15000.0), 0.8 * 0.3);

    auto hp = dvk::renderStemAudio (lows, withEffect (fx::filter, 0.53f));
    EXPECT_LT (levelAt (hp, 0, 4800, 43200, 25.0), 0.8 * 0.3);
}

// At half speed and equal length, only the source's first 24000 samples fit into the output.
// Slowing down must not lower the pitch either: plain resampling would turn 440 Hz into 220 Hz.
TEST (StemRender, HalfTimeKeepsTheLengthAndPlaysTheFirstHalfSlowly)
{
    // 440 Hz for the first half, 880 Hz for the second.
    auto source = sine (440.0, 48000, sr, 1, 0.5f);
    auto upper = sine (880.0, 24000, sr, 1, 0.5f);
    source.copyFrom (0, 24000, upper, 0, 0, 24000);

    StemRenderSettings s;
    s.halftime = true;
    auto out = dvk::renderStemAudio (source, s);

    ASSERT_EQ (out.getNumSamples(), 48000);
    EXPECT_EQ (out.getNumChannels(), 1);
    EXPECT_NEAR (zeroCrossingFrequency (out, 0, 4000, 16000), 440.0, 440.0 * 0.015);
    // Output samples 28000 to 44000 correspond to source samples 14000 to 22000, which end before
    // the 880 Hz part begins at 24000. An unstretched render would show 880 Hz here.
    EXPECT_NEAR (zeroCrossingFrequency (out, 0, 28000, 16000), 440.0, 440.0 * 0.015);   // no 880 Hz yet
}

TEST (StemRender, PitchMovesByItsSemitonesAtTheSameLength)
{
    // A shift of n semitones multiplies the frequency by 2^(n/12): 7 gives about 659.3 Hz, -5
    // about 329.6 Hz and 1 about 466.2 Hz. The 1 % tolerance is far smaller than a semitone's 5.9
    // %, so a shift that is one step off fails.
    const std::pair<int, double> cases[] = { { 12, 880.0 }, { -12, 220.0 }, { 7, 440.0 * std::pow (2.0, 7.0 / 12.0) },
                                             { -5, 440.0 * std::pow (2.0, -5.0 / 12.0) }, { 1, 440.0 * std::pow (2.0, 1.0 / 12.0) } };
    auto source = sine (440.0, 48000, sr, 2, 0.5f);

    for (auto& [semitones, hz] : cases)
    {
        StemRenderSettings s;
        s.pitch = semitones;
        auto out = dvk::renderStemAudio (source, s);

        ASSERT_EQ (out.getNumSamples(), 48000) << semitones;
        EXPECT_EQ (out.getNumChannels(), 2);
        for (int c = 0; c < 2; ++c)
            EXPECT_NEAR (zeroCrossingFrequency (out, c, 8000, 32000), hz, hz * 0.01) << semitones << " channel " << c;
        // Counting zero crossings says nothing about loudness, so the level is checked too; the
        // source's own is about 0.35.
        EXPECT_GT (rms (out, 0, 8000, 32000), 0.2) << semitones;
    }

    // Too short to shift: unchanged.
    juce::AudioBuffer<float> tiny (1, 3);
    tiny.setSample (0, 0, 0.1f); tiny.setSample (0, 1, -0.2f); tiny.setSample (0, 2, 0.3f);
    StemRenderSettings s;
    s.pitch = 5;
    EXPECT_TRUE (identical (dvk::renderStemAudio (tiny, s), tiny));
}

TEST (StemRender, LengthsAndChannelsOfTheLengtheningStages)
{
    auto mono = noise (5, 10000, 1, 0.3f);

    // The added field is the number of samples the stage appends. Delay adds four times its
    // 18000-sample echo time. At 120 bpm three sixteenths are also 18000 samples, and at the 40
    // bpm floor they are 54000. Reverb adds 1.2 s at amount 0 and 3.5 s at 1.
    struct Case { const char* what; StemRenderSettings settings; int added; };
    auto tempo = withEffect (fx::tempoDelay, 0.4f);
    tempo.bpm = 120.0;
    auto slowTempo = withEffect (fx::tempoDelay, 0.4f);
    slowTempo.bpm = 10.0;   // clamped to 40 bpm

    const Case cases[] =
    {
        { "Delay", withEffect (fx::delay, 0.9f), 72000 },
        { "Tempo Delay at 120 bpm", tempo, 72000 },
        { "Tempo Delay below 40 bpm", slowTempo, 4 * 54000 },
        { "Reverb at 0", withEffect (fx::reverb, 0.0f), 57600 },
        { "Reverb at 1", withEffect (fx::reverb, 1.0f), (int) (3.5 * 48000) },
    };

    for (auto& c : cases)
    {
        auto out = dvk::renderStemAudio (mono, c.settings);
        EXPECT_EQ (out.getNumSamples(), 10000 + c.added) << c.what;
        EXPECT_EQ (out.getNumChannels(), 1) << c.what;   // a mono stem stays mono
    }

    StemRenderSettings both;
    both.halftime = true;
    both.pitch = 3;
    EXPECT_EQ (dvk::renderStemAudio (mono, both).getNumChannels(), 1);
}

// Panning needs a pair, so a mono stem must come back unchanged and channels beyond the second
// must be left alone.
TEST (StemRender, AutopanTouchesOnlyTheFirstTwoChannels)
{
    auto settings = withEffect (fx::autopan, 0.5f);

    auto mono = noise (6, 20000, 1, 0.5f);
    EXPECT_TRUE (identical (dvk::renderStemAudio (mono, settings), mono));

    auto four = noise (7, 20000, 4, 0.5f);
    auto out = dvk::renderStemAudio (four, settings);
    for (int c = 0; c < 4; ++c)
    {
        const bool same = std::memcmp (out.getReadPointer (c), four.getReadPointer (c), sizeof (float) * 20000) == 0;
        // Works in both directions: channels 0 and 1 must have changed, channels 2 and 3 must
        // match bit for bit.
        EXPECT_EQ (same, c >= 2) << "channel " << c;
    }
}

// Two renders with the same settings must match exactly, so the generated noise cannot depend on
// anything an earlier render left behind. Every effect is on together with pitch and half time,
// which also runs the stages one after another.
TEST (StemRender, RendersAreRepeatableVinylNoiseIncluded)
{
    auto source = noise (8, 30000, 2, 0.3f);
    StemRenderSettings s;
    s.sampleRate = sr;
    for (int id = 0; id < fx::numEffects; ++id)
        s.effectOn[(size_t) id] = true;
    for (auto& a : s.amount)
        a = 0.6f;
    s.pitch = -2;
    s.halftime = true;
    s.eq[0] = { 100.0f, 3.0f };

    auto first = dvk::renderStemAudio (source, s);
    auto second = dvk::renderStemAudio (source, s);
    EXPECT_TRUE (identical (first, second));

    // Needed besides the comparison, since two matching renders could both contain the same
    // infinities.
    for (int c = 0; c < first.getNumChannels(); ++c)
        for (int i = 0; i < first.getNumSamples(); ++i)
            ASSERT_TRUE (std::isfinite (first.getSample (c, i)));
}

TEST (StemRender, OutOfRangeAndNonFiniteSettingsNeverReachTheStages)
{
    auto source = sine (440.0, 12000, sr, 2, 0.4f);

    // Starts from fresh defaults for each call, so one bad value cannot influence the next check.
    // Each bad setting is then compared with the legal setting it should turn into.
    auto render = [&] (auto change)
    {
        StemRenderSettings s;
        s.sampleRate = sr;
        change (s);
        return dvk::renderStemAudio (source, s);
    };

    // Pitch is limited to an octave either way, so 40 renders as 12 and -99 as -12.
    EXPECT_TRUE (identical (render ([] (auto& s) { s.pitch = 40; }), render ([] (auto& s) { s.pitch = 12; })));
    EXPECT_TRUE (identical (render ([] (auto& s) { s.pitch = -99; }), render ([] (auto& s) { s.pitch = -12; })));

    // A finite amount is clamped to 0 to 1, so 7 becomes 1 and -3 becomes 0. NaN and infinity have
    // no nearest legal value and fall back to the default.
    auto reverbAt = [] (float a) { return [a] (auto& s) { s.effectOn[fx::reverb] = true; s.amount[fx::reverb] = a; }; };
    EXPECT_TRUE (identical (render (reverbAt (7.0f)), render (reverbAt (1.0f))));
    EXPECT_TRUE (identical (render (reverbAt (-3.0f)), render (reverbAt (0.0f))));
    EXPECT_TRUE (identical (render (reverbAt (std::nanf (""))), render (reverbAt (0.4f))));   // the default amount
    EXPECT_TRUE (identical (render (reverbAt (INFINITY)), render (reverbAt (0.4f))));

    // Finite band values are clamped: 40 dB becomes 15 dB and 1 Hz becomes 20 Hz. A non-finite
    // frequency or gain makes the band flat instead, which leaves the source as it was.
    auto eqBand = [] (float hz, float db) { return [hz, db] (auto& s) { s.effectOn[fx::eq] = true; s.eq[1] = { hz, db }; }; };
    EXPECT_TRUE (identical (render (eqBand (440.0f, 40.0f)), render (eqBand (440.0f, 15.0f))));
    EXPECT_TRUE (identical (render (eqBand (1.0f, 6.0f)), render (eqBand (20.0f, 6.0f))));
    EXPECT_TRUE (identical (render (eqBand (std::nanf (""), 6.0f)), source));   // refused: flat band
    EXPECT_TRUE (identical (render (eqBand (440.0f, -INFINITY)), source));

    // Looks at the corrected settings directly. A NaN rate becomes 0, an infinite tempo becomes
    // 120 bpm and stem index 9 is pulled down to 5.
    auto sanitised = [] (auto change) { StemRenderSettings s; change (s); return s.sanitised(); };
    EXPECT_EQ (sanitised ([] (auto& s) { s.sampleRate = std::nan (""); }).sampleRate, 0.0);
    EXPECT_EQ (sanitised ([] (auto& s) { s.bpm = INFINITY; }).bpm, 120.0);
    EXPECT_EQ (sanitised ([] (auto& s) { s.stemIndex = 9; }).stemIndex, 5);

    // A rate that is not positive runs no rate-dependent stage and stays finite.
    auto noRate = render ([] (auto& s) { s.sampleRate = 0.0; for (auto& on : s.effectOn) on = true; });
    for (int i = 0; i < noRate.getNumSamples(); ++i)
        ASSERT_TRUE (std::isfinite (noRate.getSample (0, i)));
}

// Holds the high-pass to JUCE's own state variable filter, sample by sample, at a low, a middle
// and a high cutoff. The remaining checks cover input that must leave the buffer untouched.
TEST (StemFilters, HighPassMatchesTheFrameworkFilterAndBadInputChangesNothing)
{
    auto source = noise (11, 20000, 2, 0.5f);

    for (float cutoff : { 40.0f, 800.0f, 9000.0f })
    {
        auto ours = source;
        dvk::fx::applyFilter (ours, sr, cutoff);

        auto theirs = source;
        juce::dsp::StateVariableTPTFilter<float> filter;
        // Has to come before any sample is processed, because it sizes the filter's state for the
        // two channels. That state is kept per channel, so running one whole channel after the
        // other is valid.
        filter.prepare ({ sr, 20000, 2 });
        filter.setType (juce::dsp::StateVariableTPTFilterType::highpass);
        filter.setCutoffFrequency (cutoff);
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < 20000; ++i)
                theirs.setSample (c, i, filter.processSample (c, theirs.getSample (c, i)));

        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < 20000; ++i)
                ASSERT_NEAR (ours.getSample (c, i), theirs.getSample (c, i), 1e-6f) << cutoff;
    }

    // NaN is listed because it fails every ordered comparison: a guard written as rate <= 0 would
    // let it through.
    for (auto rate : { 0.0, -48000.0, (double) NAN })
    {
        auto copy = source;
        dvk::fx::applyFilter (copy, rate, 500.0f);
        dvk::fx::applyLowCut (copy, rate, 1.0f);
        EXPECT_TRUE (identical (copy, source));
    }

    auto copy = source;
    // An amount of 0 and an empty filter chain both have to leave the samples exactly as they
    // were.
    dvk::fx::applyLowCut (copy, sr, 0.0f);
    dvk::fx::applyIirChain (copy, {});
    EXPECT_TRUE (identical (copy, source));

    // Low cut: the rumble goes, the presence comes up.
    auto mixture = mix (sine (30.0, 48000, sr, 1, 0.3f), sine (8000.0, 48000, sr, 1, 0.3f));
    dvk::fx::applyLowCut (mixture, sr, 1.0f);
    // From 0.3, the 30 Hz tone must fall by at least 9.5 dB, and the 8 kHz tone must gain at least
    // about 1.3 dB.
    EXPECT_LT (levelAt (mixture, 0, 4800, 43200, 30.0), 0.1);
    EXPECT_GT (levelAt (mixture, 0, 4800, 43200, 8000.0), 0.35);
}
