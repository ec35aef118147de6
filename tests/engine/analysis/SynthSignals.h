#pragma once

#include <juce_audio_basics/juce_audio_basics.h>
#include <cmath>
#include <random>
#include <vector>

/*  Test signals made in the test: tones at known pitches and synthetic drum hits whose
    spectra and decays are those of the real instruments they stand for. */
namespace dvk::test::signals
{
    inline constexpr double twoPi = 6.283185307179586;

    inline double midiToHz (double note) { return 440.0 * std::pow (2.0, (note - 69.0) / 12.0); }

    inline juce::AudioBuffer<float> makeBuffer (int channels, int samples)
    {
        juce::AudioBuffer<float> b (channels, samples);
        b.clear();
        return b;
    }

    inline void copyToAllChannels (juce::AudioBuffer<float>& b)
    {
        for (int c = 1; c < b.getNumChannels(); ++c)
            b.copyFrom (c, 0, b, 0, 0, b.getNumSamples());
    }

    inline juce::AudioBuffer<float> sine (double hz, double seconds, double rate, float amplitude = 0.5f, int channels = 1)
    {
        auto b = makeBuffer (channels, (int) std::lround (seconds * rate));
        for (int i = 0; i < b.getNumSamples(); ++i)
            b.setSample (0, i, amplitude * (float) std::sin (twoPi * hz * i / rate));
        copyToAllChannels (b);
        return b;
    }

    /** A tone with five harmonics of falling strength, written into x from sample start. */
    inline void addHarmonicTone (float* x, int length, int start, int count, double hz, double rate, float amplitude)
    {
        for (int i = 0; i < count && start + i < length; ++i)
        {
            double v = 0.0;
            for (int h = 1; h <= 5; ++h)
                v += std::sin (twoPi * hz * h * i / rate) / h;
            x[start + i] += amplitude * (float) (v / 2.3);
        }
    }

    struct Note { int pitch; double start, length; };

    /** Notes played one after another by a harmonic tone. */
    inline juce::AudioBuffer<float> melody (const std::vector<Note>& notes, double seconds, double rate, int channels = 1)
    {
        auto b = makeBuffer (channels, (int) std::lround (seconds * rate));
        for (const auto& n : notes)
            addHarmonicTone (b.getWritePointer (0), b.getNumSamples(), (int) std::lround (n.start * rate),
                             (int) std::lround (n.length * rate), midiToHz (n.pitch), rate, 0.5f);
        copyToAllChannels (b);
        return b;
    }

    //==============================================================================
    enum class Drum { kick, snare, closedHat, openHat, crash };

    // Shapes of the synthetic hits. Every hit starts with a transient that dies within a few
    // milliseconds, as struck drums do; the drum transcription keys on exactly that rise.
    inline constexpr double kickAttack = 0.003, kickBody = 0.3, kickBodyTau = 0.02;
    inline constexpr double snareAttack = 0.0025, snareCrack = 0.9, snareBody = 1.0, snareTail = 0.7;
    inline constexpr double hatTau = 0.004;

    /** One synthetic drum hit added into x at sample start. */
    inline void addDrum (float* x, int length, int start, Drum drum, double rate, float gain = 1.0f, unsigned seed = 1)
    {
        std::mt19937 rng (seed + (unsigned) start);
        std::uniform_real_distribution<float> white (-1.0f, 1.0f);

        // Two-pole filters for shaping the noise, run sample by sample.
        double lp1 = 0.0, lp2 = 0.0, prevIn = 0.0, prevHp = 0.0;
        const auto onePole = [rate] (double hz) { return 1.0 - std::exp (-twoPi * hz / rate); };

        const double seconds = drum == Drum::crash ? 3.0 : drum == Drum::openHat ? 0.8 : 0.5;
        const int count = (int) (seconds * rate);
        double phase = 0.0;

        for (int i = 0; i < count && start + i < length; ++i)
        {
            const double t = i / rate;
            double v = 0.0;

            switch (drum)
            {
                case Drum::kick:
                {
                    // A beater thump that dies within a few milliseconds over a body that
                    // falls in pitch.
                    const double hz = 50.0 + 40.0 * std::exp (-t / 0.02);
                    v = std::cos (phase) * (0.9 * std::exp (-t / kickAttack) + kickBody * std::exp (-t / kickBodyTau));
                    phase += twoPi * hz / rate;
                    break;
                }
                case Drum::snare:
                {
                    const double a = onePole (2600.0);
                    lp1 += a * (white (rng) - lp1);
                    lp2 += a * (lp1 - lp2);
                    // The band above the body: low-passed noise minus its slow part.
                    const double slow = onePole (700.0);
                    prevHp += slow * (lp2 - prevHp);
                    const double noise = 2.6 * (lp2 - prevHp);
                    const double crack = std::cos (twoPi * 330.0 * t) * std::exp (-t / snareAttack);
                    const double body = 0.4 * std::cos (phase) * std::exp (-t / 0.04);
                    phase += twoPi * 180.0 / rate;
                    v = snareCrack * crack + body * snareBody + noise * snareTail * std::exp (-t / 0.06);
                    break;
                }
                case Drum::closedHat:
                case Drum::openHat:
                case Drum::crash:
                {
                    const double n = white (rng);
                    const double hp = n - prevIn;   // first difference: a bright, airy noise
                    prevIn = n;
                    double level = 0.0;

                    if (drum == Drum::closedHat)
                        level = std::exp (-t / hatTau);
                    else if (drum == Drum::openHat)   // swells for 5 ms, then rings
                        level = i < 128 ? 1.0 : i < 256 ? 1.26 : 0.9 * std::exp (-(i - 256) / (0.16 * rate));
                    else
                        level = 0.6 * std::exp (-t / 0.003) + 0.45 * std::exp (-t / 0.8);

                    v = 0.5 * hp * level;
                    break;
                }
            }

            const double fadeOut = std::min (1.0, (count - i) / (0.01 * rate));   // no click at the cut
            x[start + i] += gain * (float) (v * fadeOut);
        }
    }

    struct Hit { Drum drum; double time; };

    /** A drum stem: every hit laid at its time. */
    inline juce::AudioBuffer<float> drumStem (const std::vector<Hit>& hits, double seconds, double rate, int channels = 1)
    {
        auto b = makeBuffer (channels, (int) std::lround (seconds * rate));
        for (const auto& h : hits)
            addDrum (b.getWritePointer (0), b.getNumSamples(), (int) std::lround (h.time * rate), h.drum, rate);
        copyToAllChannels (b);
        return b;
    }

    /** A plain rock beat: kick on beats 1 and 3, snare on 2 and 4, closed hat on eighths
        between them, for the given number of 4/4 bars from time lead. */
    inline std::vector<Hit> rockBeat (int bars, double bpm, double lead = 0.0)
    {
        std::vector<Hit> hits;
        const double beat = 60.0 / bpm;

        for (int bar = 0; bar < bars; ++bar)
            for (int b = 0; b < 4; ++b)
            {
                const double t = lead + (bar * 4 + b) * beat;
                hits.push_back ({ b % 2 == 0 ? Drum::kick : Drum::snare, t });
                hits.push_back ({ Drum::closedHat, t + beat / 2 });
            }

        return hits;
    }
}
