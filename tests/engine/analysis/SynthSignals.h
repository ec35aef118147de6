#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include "support/Signals.h"

#include <cmath>
#include <random>
#include <vector>

/*  Test signals made in the test: tones at known pitches and synthetic drum hits whose
    spectra and decays are those of the real instruments they stand for. */
namespace dvk::test::signals
{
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

    // Shapes of the short synthetic hits below. Every hit starts with a transient that dies
    // within a few milliseconds; the drum-hit analysis and the loop chopper are tested on them.
    // The drum transcription is tested on the fuller hits of addAcousticDrum.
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

    //==============================================================================
    /** How long each hit of addAcousticDrum rings by default, in seconds. */
    inline double defaultRing (Drum drum)
    {
        switch (drum)
        {
            case Drum::kick:      return 0.25;
            case Drum::snare:     return 0.15;
            case Drum::closedHat: return 0.045;
            case Drum::openHat:   return 0.3;
            case Drum::crash:     return 2.0;
        }
        return 0.2;
    }

    /** One hit as a played drum sounds, added into x with its onset at startSeconds (any time,
        not tied to a sample or frame grid), ringing for about ring seconds (0: the drum's
        default) before it has fallen by some 40 dB:
        - kick: a body that falls from 150 Hz to 50 Hz, a 1 ms attack and a soft beater click;
        - snare: a 185 Hz and 330 Hz shell tone under bright wire noise;
        - closed hat: high noise that dies in tens of milliseconds;
        - open hat: high noise that rings and is closed by the pedal at the end of its ring;
        - crash: bright noise with a long ring over a low-mid body. */
    inline void addAcousticDrum (float* x, int length, double startSeconds, Drum drum, double rate,
                                 float gain = 1.0f, double ring = 0.0, unsigned seed = 1)
    {
        if (ring <= 0.0)
            ring = defaultRing (drum);

        std::mt19937 rng (seed * 7919u + (unsigned) std::lround (startSeconds * 1000.0));
        std::uniform_real_distribution<double> white (-1.0, 1.0);
        const auto onePole = [rate] (double hz) { return 1.0 - std::exp (-twoPi * hz / rate); };

        const double start = startSeconds * rate;
        const int first = std::max (0, (int) std::ceil (start));
        const double tau = ring / 4.6;   // 40 dB down after ring seconds
        const double seconds = drum == Drum::openHat ? ring + 0.01 : 1.5 * ring;
        const int last = std::min (length, (int) std::floor (start + seconds * rate));

        double phase = 0.0, lp1 = 0.0, lp2 = 0.0, slow = 0.0, prev = 0.0, prev2 = 0.0;

        for (int n = first; n < last; ++n)
        {
            const double t = (n - start) / rate;
            const double attack = std::min (1.0, t / 0.001);
            const double fade = std::min (1.0, (start + seconds * rate - n) / (0.01 * rate));
            double v = 0.0;

            switch (drum)
            {
                case Drum::kick:
                {
                    const double hz = 50.0 + 100.0 * std::exp (-t / 0.03);
                    phase += twoPi * hz / rate;
                    const double a = onePole (3000.0);
                    lp1 += a * (white (rng) - lp1);
                    v = 0.9 * std::sin (phase) * std::exp (-t / tau) + 0.25 * lp1 * std::exp (-t / 0.002);
                    break;
                }
                case Drum::snare:
                {
                    // Wire noise: white noise above about 1 kHz, gently rolled off at the top.
                    const double a = onePole (9000.0);
                    lp1 += a * (white (rng) - lp1);
                    lp2 += a * (lp1 - lp2);
                    slow += onePole (1000.0) * (lp2 - slow);
                    const double wires = 2.2 * (lp2 - slow) * std::exp (-t / (0.9 * tau));
                    const double shell = (0.5 * std::sin (twoPi * 185.0 * t) + 0.25 * std::sin (twoPi * 330.0 * t))
                                       * std::exp (-t / (0.6 * tau));
                    v = wires + shell;
                    break;
                }
                case Drum::closedHat:
                case Drum::openHat:
                case Drum::crash:
                {
                    // Twice-differenced white noise: most of its energy lies above 6 kHz.
                    const double w = white (rng);
                    const double hp = w - 2.0 * prev + prev2;
                    prev2 = prev;
                    prev = w;

                    if (drum == Drum::crash)
                    {
                        // Over the bright wash, the bell's low-mid body: noise from about
                        // 250 Hz to 2 kHz.
                        const double a = onePole (2000.0);
                        lp1 += a * (white (rng) - lp1);
                        lp2 += a * (lp1 - lp2);
                        slow += onePole (250.0) * (lp2 - slow);
                        v = (0.3 * hp + 1.2 * (lp2 - slow)) * std::exp (-t / tau);
                    }
                    else
                    {
                        v = 0.25 * hp * std::exp (-t / (drum == Drum::openHat ? 0.15 : tau));
                    }
                    break;
                }
            }

            x[n] += gain * (float) (v * attack * fade);
        }
    }

    /** A hit of a drum stem: its drum, onset time in seconds, gain and, for addAcousticDrum,
        its ring in seconds (0: the drum's default). */
    struct Hit { Drum drum; double time; float gain = 1.0f; double ring = 0.0; };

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

    /** A drum stem of hits as addAcousticDrum plays them, each at its time and gain. */
    inline juce::AudioBuffer<float> acousticStem (const std::vector<Hit>& hits, double seconds, double rate, int channels = 1)
    {
        auto b = makeBuffer (channels, (int) std::lround (seconds * rate));
        unsigned seed = 1;
        for (const auto& h : hits)
            addAcousticDrum (b.getWritePointer (0), b.getNumSamples(), h.time, h.drum, rate, h.gain, h.ring, seed++);
        copyToAllChannels (b);
        return b;
    }

    /** A rock beat as a drummer plays it, from time lead for the given number of 4/4 bars:
        kick on 1, 3 and the "and" of 3, snare on 2 and 4, closed hat on the eighths off the
        snare, the last eighth of every second bar an open hat. Every hit is moved by up to
        +-8 ms, played at a gain of its own and rings for a time of its own: kick 150-300 ms,
        snare 100-200 ms, closed hat 30-60 ms, open hat 250-350 ms (seeded, so the same on
        every run). */
    inline std::vector<Hit> playedRockBeat (int bars, double bpm, double lead, unsigned seed = 1)
    {
        std::mt19937 rng (seed);
        std::uniform_real_distribution<double> jitter (-0.008, 0.008), anyOf (0.0, 1.0);
        std::uniform_real_distribution<float> spread (0.8f, 1.0f);

        const auto ringOf = [&] (Drum d)
        {
            const double shortest = d == Drum::kick ? 0.15 : d == Drum::snare ? 0.1 : d == Drum::closedHat ? 0.03 : 0.25;
            const double longest = d == Drum::kick ? 0.3 : d == Drum::snare ? 0.2 : d == Drum::closedHat ? 0.06 : 0.35;
            return shortest + (longest - shortest) * anyOf (rng);
        };

        std::vector<Hit> hits;
        const double eighth = 30.0 / bpm;

        for (int bar = 0; bar < bars; ++bar)
            for (int e = 0; e < 8; ++e)
            {
                const double t = lead + (bar * 8 + e) * eighth;
                const auto at = [&] (Drum d, float gain)
                {
                    const double when = t + jitter (rng);
                    const float g = gain * spread (rng);
                    hits.push_back ({ d, when, g, ringOf (d) });
                };

                if (e == 0 || e == 4 || e == 5)
                    at (Drum::kick, 0.9f);

                if (e == 2 || e == 6)
                    at (Drum::snare, 0.8f);
                else if (e == 7 && bar % 2 == 1)
                    at (Drum::openHat, 0.5f);
                else
                    at (Drum::closedHat, 0.4f);
            }

        return hits;
    }
}
