#include "Instruments.h"
#include "Oscillators.h"

#include <array>
#include <cstring>

namespace dvk::gen
{
namespace
{
    /** What every renderer gets: the preset, its fundamental, the rate and the length. */
    struct Note
    {
        const StarterPreset& preset;
        double f0;
        double sr;
        size_t length;
        Rng& rng;

        double time (size_t n) const noexcept { return (double) n / sr; }
    };

    /** Equal-power placement of a mono voice: pan -1 (left) .. 1 (right). */
    void addPanned (Recording& out, size_t n, double x, double pan)
    {
        const double angle = (pan + 1.0) * 0.25 * pi;
        out.left[n] += x * std::cos (angle) * std::sqrt (2.0);
        if (! out.right.empty())
            out.right[n] += x * std::sin (angle) * std::sqrt (2.0);
    }

    double smoothRise (double t, double seconds) noexcept
    {
        if (t >= seconds)
            return 1.0;
        return 0.5 - 0.5 * std::cos (pi * t / seconds);
    }

    //==============================================================================
    // Hammered strings: each of up to three unison strings carries stretched partials
    // f_n = n f0 sqrt(1 + B n^2) / sqrt(1 + B); the hammer's felt sets how fast the partials
    // fall off with frequency, its strike point (1/8 of the string) notches some out, and every
    // partial decays in two stages (the prompt sound, then the slower aftersound).
    void renderHammered (const Note& note, Recording& out)
    {
        const auto& p = note.preset;
        const double inharmonicity = 0.00015 + 0.0005 * p.tone;
        const double hardness = 1200.0 + 5000.0 * p.tone;         // Hz where the felt rolls off
        const double unisonCents = p.variant == 2 ? 9.0 * p.spread : 1.2 * p.spread + 0.2;
        const double promptDecay = 1.1 + 0.6 * (60.0 - p.rootNote) / 24.0;
        const int strings = note.f0 < 90.0 ? 2 : 3;
        const double offsets[3] = { 0.0, -unisonCents, unisonCents };
        const double pans[3] = { 0.0, -0.35, 0.35 };

        for (int s = 0; s < strings; ++s)
        {
            std::vector<double> string (note.length, 0.0);
            const double f1 = note.f0 * centsToRatio (offsets[s]);
            for (int n = 1; n <= 60; ++n)
            {
                const double fn = n * f1 * std::sqrt ((1.0 + inharmonicity * n * n) / (1.0 + inharmonicity));
                if (fn > note.sr * 0.42)
                    break;
                const double strike = std::abs (std::sin (pi * n * 0.125)) + 0.08;
                const double amplitude = strike / std::pow ((double) n, 0.8) * std::exp (-(fn - f1) / hardness);
                const double decay = promptDecay / (1.0 + std::pow (fn / 900.0, 1.1)) * note.rng.range (0.9, 1.1);
                const double phase = note.rng.range (0.0, twoPi);
                addPartial (string, fn, 0.7 * amplitude, decay, phase, note.sr);
                addPartial (string, fn * 1.00003, 0.3 * amplitude, decay * 3.5, phase + 0.3, note.sr);
            }
            for (size_t i = 0; i < note.length; ++i)
                addPanned (out, i, string[i] / strings, pans[s]);
        }

        // The hammer's knock: a short low thump.
        Svf thump;
        thump.set (note.sr, 240.0 + 200.0 * p.tone, 0.8);
        for (size_t i = 0; i < (size_t) (0.05 * note.sr); ++i)
        {
            thump.process (note.rng.bipolar());
            addPanned (out, i, 0.25 * thump.low * std::exp (-note.time (i) / 0.008), 0.0);
        }
    }

    //==============================================================================
    // Drawbar organ: 8', 4', 2 2/3', 2', 1 3/5' and 1' drawbars, a percussive third
    // harmonic, a brief key click and a rotary speaker's slow amplitude and pitch wobble.
    void renderOrgan (const Note& note, Recording& out)
    {
        const double levels[] = { 1.0, 0.7, 0.45, 0.5, 0.12, 0.2 };
        const int harmonics[] = { 1, 2, 3, 4, 5, 8 };
        Phase rotor;
        std::array<Phase, 6> phases;
        Svf click;
        click.set (note.sr, 2500.0, 1.2);

        for (size_t i = 0; i < note.length; ++i)
        {
            const double t = note.time (i);
            const double wobble = std::sin (twoPi * rotor.advance (5.9 / note.sr));
            const double base = note.f0 * (1.0 + 0.0006 * wobble);
            double x = 0.0;
            for (size_t h = 0; h < 6; ++h)
            {
                const double level = levels[h] * (harmonics[h] == 3 ? 1.0 + 1.6 * std::exp (-t / 0.22) : 1.0);
                x += level * std::sin (twoPi * phases[h].advance (base * harmonics[h] / note.sr));
            }
            click.process (note.rng.bipolar());
            x += 0.3 * click.band * std::exp (-t / 0.003);

            const double rise = smoothRise (t, 0.012);
            out.left[i] += rise * x * (1.0 + 0.12 * note.preset.spread * wobble);
            out.right[i] += rise * x * (1.0 - 0.12 * note.preset.spread * wobble);
        }
    }

    //==============================================================================
    // Tine electric piano: a 1:1 FM pair whose index falls after the strike (the body
    // softens), a quickly dying pair at an inharmonic ratio (the tine's ding), and the
    // pickup's gentle even-order bend. The suitcase variant adds a stereo tremolo.
    void renderTine (const Note& note, Recording& out)
    {
        const auto& p = note.preset;
        const double index0 = 0.6 + 2.2 * p.tone;
        const double bodyDecay = 2.4 - 0.8 * p.tone;
        Phase carrier, modulator, ding, tremolo;

        for (size_t i = 0; i < note.length; ++i)
        {
            const double t = note.time (i);
            const double index = index0 * (0.25 + 0.75 * std::exp (-t / 0.35));
            const double m = std::sin (twoPi * modulator.advance (note.f0 / note.sr));
            const double body = std::sin (twoPi * carrier.advance (note.f0 / note.sr) + index * m)
                              * (0.8 * std::exp (-t / bodyDecay) + 0.2 * std::exp (-t / (3.0 * bodyDecay)));
            const double tine = (0.12 + 0.25 * p.tone) * std::sin (twoPi * ding.advance (7.13 * note.f0 / note.sr) + 0.4 * m)
                              * std::exp (-t / 0.06);
            double x = body + tine;
            x = x + 0.22 * x * x;
            x *= smoothRise (t, 0.0015);

            if (p.variant == 1)
            {
                const double lfo = std::sin (twoPi * tremolo.advance (4.8 / note.sr));
                out.left[i] += x * (1.0 + 0.35 * lfo);
                out.right[i] += x * (1.0 - 0.35 * lfo);
            }
            else
            {
                out.left[i] += x;
            }
        }
    }

    //==============================================================================
    // Analog pad: seven detuned oscillators spread symmetrically around the note (the
    // middle one loudest), alternately panned, through a gently moving low-pass, with a
    // slow swell. Variant 1 uses pulses of slowly changing width; variant 2 opens its filter
    // over the first seconds.
    void renderPad (const Note& note, Recording& out)
    {
        const auto& p = note.preset;
        const double spreadCents = 4.0 + 10.0 * p.spread;
        const double detunes[7] = { 0.0, -0.35, 0.35, -0.7, 0.7, -1.0, 1.0 };
        const double gains[7] = { 1.0, 0.6, 0.6, 0.5, 0.5, 0.4, 0.4 };
        std::array<Phase, 7> phases;
        for (auto& ph : phases)
            ph.value = note.rng.uniform();
        Phase lfo, width;
        Svf filterL, filterR;

        for (size_t i = 0; i < note.length; ++i)
        {
            const double t = note.time (i);
            double l = 0.0, r = 0.0;
            const double w = 0.5 + 0.3 * std::sin (twoPi * width.advance (0.23 / note.sr));
            for (size_t v = 0; v < 7; ++v)
            {
                const double dt = note.f0 * centsToRatio (spreadCents * detunes[v]) / note.sr;
                const double ph = phases[v].advance (dt);
                const double x = gains[v] * (p.variant == 1 ? pulseWave (ph, dt, w) : sawWave (ph, dt));
                (v % 2 == 0 ? l : r) += x;
                if (v == 0)
                    r += x;
            }

            const double sweep = 0.5 + 0.5 * std::sin (twoPi * lfo.advance (0.17 / note.sr));
            double cutoff = note.f0 * (2.5 + 6.0 * p.tone) * (0.8 + 0.4 * sweep);
            if (p.variant == 2)
                cutoff = note.f0 * (1.5 + 14.0 * p.tone * smoothRise (t, 4.5));
            filterL.set (note.sr, cutoff, 0.9);
            filterR.set (note.sr, cutoff, 0.9);
            filterL.process (l);
            filterR.process (r);

            const double swell = smoothRise (t, 1.6 - 0.6 * p.tone);
            out.left[i] += swell * filterL.low;
            out.right[i] += swell * filterR.low;
        }
    }

    //==============================================================================
    // Plucked strings through the waveguide. The excitation is one period of noise,
    // darkened to the plectrum or finger and comb-filtered by the pluck point; guitars and
    // the pizzicato then ring through a few body resonances, the archtop is heard through a
    // pickup (another comb), the koto's plectrum sits near the bridge.
    struct StringVoice
    {
        double damping, decay, pluckPoint, bodyMix;
        std::array<double, 3> bodyModes;
        double pickupPoint;
    };

    StringVoice stringVoiceFor (const StarterPreset& p)
    {
        switch (p.variant)
        {
            case 0:  return { 0.48, 0.45, 0.25, 0.55, { 290.0, 470.0, 1050.0 }, 0.0 };   // pizzicato
            case 1:  return { 0.30, 3.2,  0.30, 0.15, { 180.0, 390.0, 820.0 }, 0.0 };    // harp
            case 2:  return { 0.45, 3.0,  0.20, 0.45, { 100.0, 205.0, 410.0 }, 0.0 };    // nylon
            case 3:  return { 0.20, 4.0,  0.15, 0.35, { 110.0, 220.0, 450.0 }, 0.0 };    // steel
            case 4:  return { 0.32, 3.6,  0.25, 0.10, { 120.0, 240.0, 500.0 }, 0.22 };   // archtop
            default: return { 0.12, 2.2,  0.08, 0.20, { 350.0, 700.0, 1400.0 }, 0.0 };   // koto
        }
    }

    void renderString (const Note& note, Recording& out)
    {
        const auto& p = note.preset;
        const auto voice = stringVoiceFor (p);
        PluckedString string (note.f0, note.sr, voice.damping, voice.decay);
        const int period = string.getLength();

        // One period of darkened noise, its mean removed, combed by the pluck point.
        std::vector<double> burst ((size_t) period, 0.0);
        double lp = 0.0;
        const double smoothing = 0.15 + 0.8 * (1.0 - p.tone);
        for (auto& x : burst)
        {
            lp += (1.0 - smoothing) * (note.rng.bipolar() - lp);
            x = lp;
        }
        double mean = 0.0;
        for (auto x : burst)
            mean += x;
        mean /= period;
        const int pluckDelay = std::max (1, (int) (voice.pluckPoint * period));
        std::vector<double> excitation ((size_t) period, 0.0);
        for (int i = 0; i < period; ++i)
            excitation[(size_t) i] = (burst[(size_t) i] - mean) - (i >= pluckDelay ? burst[(size_t) (i - pluckDelay)] - mean : 0.0);

        std::array<Svf, 3> body;
        for (size_t k = 0; k < 3; ++k)
            body[k].set (note.sr, voice.bodyModes[k], 4.0 + 3.0 * (double) k);

        const int pickupDelay = (int) (voice.pickupPoint * period);
        std::vector<double> history ((size_t) std::max (1, pickupDelay + 1), 0.0);
        size_t h = 0;

        for (size_t i = 0; i < note.length; ++i)
        {
            const double e = i < (size_t) period ? excitation[i] : 0.0;
            double x = string.process (e);

            if (pickupDelay > 0)
            {
                const double old = history[h];
                history[h] = x;
                h = (h + 1) % history.size();
                x = x - 0.8 * old;
            }

            double resonance = 0.0;
            for (auto& b : body)
            {
                b.process (x);
                resonance += b.band;
            }
            out.left[i] += (1.0 - voice.bodyMix) * x + voice.bodyMix * resonance;
        }
    }

    //==============================================================================
    // Synth pluck: two saws a few cents apart around the note and one on it, through a
    // resonant low-pass that snaps shut, with a short decaying level.
    void renderSynthPluck (const Note& note, Recording& out)
    {
        const auto& p = note.preset;
        const double cents = 3.0 + 8.0 * p.spread;
        Phase a, b, c;
        Svf filter;
        for (size_t i = 0; i < note.length; ++i)
        {
            const double t = note.time (i);
            const double da = note.f0 / note.sr, db = da * centsToRatio (cents), dc = da / centsToRatio (cents);
            const double x = sawWave (a.advance (da), da) + 0.6 * sawWave (b.advance (db), db) + 0.6 * sawWave (c.advance (dc), dc);
            filter.set (note.sr, note.f0 * 1.5 + 9000.0 * p.tone * std::exp (-t / 0.07), 1.6);
            filter.process (x);
            out.left[i] += filter.low * std::exp (-t / 0.5) * smoothRise (t, 0.001);
        }
    }

    //==============================================================================
    // Struck bars and bowls: their modes at the ratios such bodies ring at, each decaying
    // at its own rate, the upper ones split into slowly beating pairs (a bowl is never quite
    // round); a hard mallet adds a brief click.
    struct Mode { double ratio, amplitude, decay; };

    void renderModal (const Note& note, Recording& out)
    {
        static const std::vector<Mode> bar { { 1.0, 1.0, 2.6 }, { 2.756, 0.5, 1.1 }, { 5.404, 0.28, 0.45 },
                                             { 8.933, 0.16, 0.22 }, { 13.344, 0.08, 0.1 } };
        static const std::vector<Mode> bowl { { 1.0, 1.0, 4.5 }, { 2.71, 0.65, 3.2 }, { 5.15, 0.35, 2.4 },
                                              { 8.43, 0.2, 1.4 }, { 12.3, 0.1, 0.8 } };
        static const std::vector<Mode> tine { { 1.0, 1.0, 1.6 }, { 6.27, 0.5, 0.4 }, { 17.55, 0.2, 0.1 } };

        const auto& p = note.preset;
        const auto& modes = p.variant == 0 ? bar : p.variant == 1 ? bowl : tine;
        const double split = p.variant == 1 ? 0.0016 : 0.0005;

        for (size_t m = 0; m < modes.size(); ++m)
        {
            const auto& mode = modes[m];
            const double f = note.f0 * mode.ratio;
            const double brightness = std::pow (mode.amplitude, 1.5 - p.tone);
            if (m == 0)
            {
                addPartial (out.left, f, brightness, mode.decay, 0.0, note.sr);
            }
            else
            {
                addPartial (out.left, f * (1.0 - split), 0.5 * brightness, mode.decay, note.rng.range (0.0, twoPi), note.sr);
                addPartial (out.left, f * (1.0 + split), 0.5 * brightness, mode.decay * 0.9, note.rng.range (0.0, twoPi), note.sr);
            }
        }

        Svf click;
        click.set (note.sr, p.variant == 1 ? 900.0 : 5000.0, 1.0);
        const double clickLevel = p.variant == 1 ? 0.05 : 0.15;
        for (size_t i = 0; i < (size_t) (0.02 * note.sr); ++i)
        {
            click.process (note.rng.bipolar());
            out.left[i] += clickLevel * click.band * std::exp (-note.time (i) / 0.002);
        }

        const double strike = p.variant == 1 ? 0.006 : 0.0008;
        for (size_t i = 0; i < note.length; ++i)
            out.left[i] *= smoothRise (note.time (i), strike);
    }

    //==============================================================================
    // FM bell: carrier on the note, modulator at 3.5 times it, so the sidebands fall at
    // 2.5, 4.5, 6, 8 ... times the note; the index dies faster than the level, so the
    // bell's clang gives way to its hum.
    void renderFmBell (const Note& note, Recording& out)
    {
        const auto& p = note.preset;
        Phase carrier, modulator;
        for (size_t i = 0; i < note.length; ++i)
        {
            const double t = note.time (i);
            const double index = (1.2 + 2.5 * p.tone) * std::exp (-t / 1.1);
            const double m = std::sin (twoPi * modulator.advance (3.5 * note.f0 / note.sr));
            out.left[i] += std::sin (twoPi * carrier.advance (note.f0 / note.sr) + index * m)
                         * std::exp (-t / 2.2) * smoothRise (t, 0.001);
        }
    }

    //==============================================================================
    /** Pitch ratio of a delayed vibrato: none before `delay`, then fading in over half a
        second to `cents` at `rate` Hz. */
    struct Vibrato
    {
        double rate, cents, delay;
        Phase phase;

        double next (double t, double sr) noexcept
        {
            const double depth = cents * smoothRise (std::max (0.0, t - delay), 0.5) * (t > delay ? 1.0 : 0.0);
            return centsToRatio (depth * std::sin (twoPi * phase.advance (rate / sr)));
        }
    };

    // Mono lead: saws (one on the note, two a few cents either side), a hollow square of
    // gently moving width, or a sine with a touch of its second and third harmonics; all
    // with a delayed vibrato.
    void renderLead (const Note& note, Recording& out)
    {
        const auto& p = note.preset;
        Vibrato vibrato { 5.6 - 0.4 * p.variant, 10.0 + 5.0 * p.variant, 0.45, {} };
        Phase a, b, c, pwm;
        Svf filter;
        const double cents = 3.0 + 6.0 * p.spread;

        for (size_t i = 0; i < note.length; ++i)
        {
            const double t = note.time (i);
            const double dt = note.f0 * vibrato.next (t, note.sr) / note.sr;
            double x = 0.0;
            if (p.variant == 0)
            {
                const double db = dt * centsToRatio (cents), dc = dt / centsToRatio (cents);
                x = sawWave (a.advance (dt), dt) + 0.5 * sawWave (b.advance (db), db) + 0.5 * sawWave (c.advance (dc), dc);
            }
            else if (p.variant == 1)
            {
                const double w = 0.5 + 0.06 * std::sin (twoPi * pwm.advance (0.7 / note.sr));
                x = pulseWave (a.advance (dt), dt, w);
            }
            else
            {
                const double ph = twoPi * a.advance (dt);
                x = std::sin (ph) + 0.18 * std::sin (2.0 * ph) + 0.07 * std::sin (3.0 * ph);
            }

            filter.set (note.sr, note.f0 * (2.0 + 10.0 * p.tone) + 2500.0 * p.tone * std::exp (-t / 0.15), 1.2);
            filter.process (x);
            out.left[i] += filter.low * smoothRise (t, 0.012);
        }
    }

    //==============================================================================
    // Poly synth voice. Variant 0: two detuned saws and a narrow pulse, a filter that falls
    // from bright to a warm sustain, chorus-wide. Variant 1: two pulses of slowly moving
    // width. Variant 2: one saw through a resonant low-pass that sweeps up and back.
    void renderPolySynth (const Note& note, Recording& out)
    {
        const auto& p = note.preset;
        const double cents = 3.0 + 9.0 * p.spread;
        Phase a, b, c, lfo;
        Svf filterL, filterR;

        for (size_t i = 0; i < note.length; ++i)
        {
            const double t = note.time (i);
            const double d0 = note.f0 / note.sr, dUp = d0 * centsToRatio (cents), dDown = d0 / centsToRatio (cents);
            double l = 0.0, r = 0.0, cutoff = 0.0, q = 0.9, level = 1.0;
            if (p.variant == 0)
            {
                const double centre = pulseWave (a.advance (d0), d0, 0.3);
                l = centre + sawWave (b.advance (dUp), dUp);
                r = centre + sawWave (c.advance (dDown), dDown);
                cutoff = note.f0 * 3.0 + 6000.0 * p.tone * std::exp (-t / 0.3) + 900.0;
                level = 0.7 + 0.3 * std::exp (-t / 0.4);
            }
            else if (p.variant == 1)
            {
                const double w = 0.5 + 0.35 * std::sin (twoPi * lfo.advance (0.9 / note.sr));
                l = pulseWave (a.advance (d0), d0, w) + 0.5 * pulseWave (b.advance (dUp), dUp, 1.0 - w);
                r = pulseWave (a.value, d0, w) + 0.5 * pulseWave (c.advance (dDown), dDown, 1.0 - w);
                cutoff = note.f0 * (4.0 + 8.0 * p.tone);
                level = smoothRise (t, 0.03);
            }
            else
            {
                l = r = sawWave (a.advance (d0), d0);
                const double sweep = std::sin (pi * std::min (1.0, t / 3.0));
                cutoff = note.f0 * (2.0 + 22.0 * p.tone * sweep * sweep);
                q = 4.0;
            }

            filterL.set (note.sr, cutoff, q);
            filterR.set (note.sr, cutoff, q);
            filterL.process (l);
            filterR.process (r);
            const double rise = smoothRise (t, 0.005) * level;
            if (out.right.empty())
            {
                out.left[i] += rise * 0.5 * (filterL.low + filterR.low);
            }
            else
            {
                out.left[i] += rise * filterL.low;
                out.right[i] += rise * filterR.low;
            }
        }
    }

    //==============================================================================
    // Bowed ensemble: players each with a saw-like bowed tone, a few cents off the note in
    // symmetric pairs, their own vibrato rate, depth and phase; the section swells in slowly,
    // sounds through the body's resonances (violins higher than cellos), and the bows hiss.
    void renderBowed (const Note& note, Recording& out)
    {
        const auto& p = note.preset;
        const int players = p.variant == 1 ? 10 : p.variant == 2 ? 6 : 8;
        const double spreadCents = 2.0 + 5.0 * p.spread;
        const double bodyScale = p.variant == 2 ? 0.45 : p.variant == 1 ? 1.2 : 0.8;
        const double bodyModes[4] = { 280.0, 460.0, 1050.0, 2900.0 };

        struct Player { Phase phase; Vibrato vibrato; double detune, pan; };
        std::vector<Player> section;
        for (int k = 0; k < players; ++k)
        {
            const double side = (k % 2 == 0 ? 1.0 : -1.0);
            const double offset = side * spreadCents * (0.25 + 0.75 * (k / 2) / std::max (1.0, players / 2.0 - 1.0));
            Player pl;
            pl.phase.value = note.rng.uniform();
            pl.vibrato = { note.rng.range (4.8, 6.2), note.rng.range (7.0, 14.0), note.rng.range (0.15, 0.4), {} };
            pl.vibrato.phase.value = note.rng.uniform();
            pl.detune = centsToRatio (offset);
            pl.pan = side * note.rng.range (0.2, 0.8);
            section.push_back (pl);
        }

        std::array<Svf, 4> bodyL, bodyR;
        for (size_t k = 0; k < 4; ++k)
        {
            bodyL[k].set (note.sr, bodyModes[k] * bodyScale, 2.5);
            bodyR[k].set (note.sr, bodyModes[k] * bodyScale * 1.03, 2.5);
        }
        Svf toneL, toneR, hiss;
        toneL.set (note.sr, 2500.0 + 6000.0 * p.tone, 0.7);
        toneR.set (note.sr, 2500.0 + 6000.0 * p.tone, 0.7);
        hiss.set (note.sr, 3000.0 + 3000.0 * p.tone, 0.7);

        const double attack = 0.6 - 0.25 * p.tone;
        for (size_t i = 0; i < note.length; ++i)
        {
            const double t = note.time (i);
            double l = 0.0, r = 0.0;
            for (auto& pl : section)
            {
                const double dt = note.f0 * pl.detune * pl.vibrato.next (t, note.sr) / note.sr;
                const double x = sawWave (pl.phase.advance (dt), dt);
                const double angle = (pl.pan + 1.0) * 0.25 * pi;
                l += x * std::cos (angle);
                r += x * std::sin (angle);
            }
            hiss.process (note.rng.bipolar());
            l += 0.6 * hiss.band;
            r += 0.6 * hiss.band;

            double bl = 0.3 * l, br = 0.3 * r;
            for (size_t k = 0; k < 4; ++k)
            {
                bodyL[k].process (l);
                bodyR[k].process (r);
                bl += 0.5 * bodyL[k].band;
                br += 0.5 * bodyR[k].band;
            }
            toneL.process (bl);
            toneR.process (br);

            const double swell = smoothRise (t, attack) * (0.92 + 0.08 * smoothRise (t, 2.5));
            out.left[i] += swell * toneL.low;
            out.right[i] += swell * toneR.low;
        }
    }

    //==============================================================================
    // Brass: the lips start a little flat and settle on the note; the level swells with a
    // small overshoot, and the low-pass's cutoff follows the level, so the tone brightens
    // as the note grows louder (the way a real bell flare does). Breath noise is mixed in,
    // a late vibrato joins. Sections add two players a few cents either side.
    void renderBrass (const Note& note, Recording& out)
    {
        const auto& p = note.preset;
        const int players = p.variant == 0 ? 1 : 3;
        const double cents = 2.0 + 5.0 * p.spread;
        const double offsets[3] = { 0.0, -cents, cents };
        const double gains[3] = { 1.0, 0.7, 0.7 };
        const double pans[3] = { 0.0, -0.5, 0.5 };
        std::array<Phase, 3> phases;
        std::array<Svf, 3> stage1, stage2;
        std::array<Vibrato, 3> vibratos;
        for (int k = 0; k < 3; ++k)
        {
            phases[(size_t) k].value = note.rng.uniform();
            vibratos[(size_t) k] = { 5.0 + 0.3 * k, 6.0, 0.9 + 0.1 * k, {} };
        }
        Svf breath;
        breath.set (note.sr, 1500.0, 1.5);
        const double opening = 4.0 + 12.0 * p.tone;

        for (size_t i = 0; i < note.length; ++i)
        {
            const double t = note.time (i);
            const double level = (1.0 - std::exp (-t / 0.045)) * (1.0 + 0.18 * std::exp (-std::pow ((t - 0.12) / 0.06, 2.0)));
            const double lip = centsToRatio (-45.0 * std::exp (-t / 0.03));
            breath.process (note.rng.bipolar());
            for (int k = 0; k < players; ++k)
            {
                const auto pk = (size_t) k;
                const double dt = note.f0 * centsToRatio (offsets[k]) * lip * vibratos[pk].next (t, note.sr) / note.sr;
                const double x = sawWave (phases[pk].advance (dt), dt);
                const double cutoff = note.f0 * (0.9 + opening * level);
                stage1[pk].set (note.sr, cutoff, 0.75);
                stage2[pk].set (note.sr, cutoff * 1.2, 0.6);
                stage1[pk].process (x);
                stage2[pk].process (stage1[pk].low);
                const double y = gains[k] * level * (stage2[pk].low + 0.01 * level * breath.band);
                if (out.right.empty())
                    out.left[i] += y;
                else
                    addPanned (out, i, y / players, pans[k]);
            }
        }
    }

    //==============================================================================
    // Flutes: a nearly sinusoidal tone with a few weak harmonics, breath noise tuned to the
    // first harmonics plus a little broadband hiss, a chiff of noise as the note speaks, and
    // vibrato. The pan flute is breathier, its chiff stronger.
    void renderFlute (const Note& note, Recording& out)
    {
        const auto& p = note.preset;
        const bool pan = p.variant == 1;
        const double harmonics[] = { 1.0, 0.3 + 0.2 * p.tone, 0.1 + 0.1 * p.tone, 0.04, 0.015 };
        Vibrato vibrato { 5.0, pan ? 6.0 : 11.0, 0.35, {} };
        Phase phase;
        Svf tuned1, tuned2, hiss, chiff, lowCut1, lowCut2;
        lowCut1.set (note.sr, 0.7 * note.f0, 0.7);
        lowCut2.set (note.sr, 0.7 * note.f0, 0.7);
        tuned1.set (note.sr, note.f0, 12.0);
        tuned2.set (note.sr, note.f0 * 2.0, 12.0);
        hiss.set (note.sr, 4000.0, 0.6);
        chiff.set (note.sr, 2800.0, 1.5);
        const double breathiness = pan ? 1.0 : 0.8;

        for (size_t i = 0; i < note.length; ++i)
        {
            const double t = note.time (i);
            const double ph = twoPi * phase.advance (note.f0 * vibrato.next (t, note.sr) / note.sr);
            double tone = 0.0;
            for (int h = 0; h < 5; ++h)
                tone += harmonics[h] * std::sin ((h + 1) * ph);

            const double noise = note.rng.bipolar();
            tuned1.process (noise);
            tuned2.process (noise);
            hiss.process (noise);
            chiff.process (noise);
            const double breath = breathiness * (0.5 * tuned1.band + 0.3 * tuned2.band + 0.08 * hiss.band);
            const double speak = (pan ? 0.9 : 0.45) * chiff.band * std::exp (-t / 0.035);

            // The air has no rumble below the note.
            const double level = smoothRise (t, 0.09) * (1.0 + 0.03 * std::sin (twoPi * 4.7 * t));
            lowCut1.process (level * breath + speak * smoothRise (t, 0.004));
            lowCut2.process (lowCut1.high);
            out.left[i] += level * tone + lowCut2.high;
        }
    }

    //==============================================================================
    // Reeds, additively: the clarinet's closed bore keeps mostly odd harmonics; the oboe's
    // conical bore and double reed give all harmonics shaped by two formants. A little reed
    // noise and, for the oboe, vibrato.
    void renderReed (const Note& note, Recording& out)
    {
        const auto& p = note.preset;
        const bool oboe = p.variant == 1;
        std::vector<double> amplitudes;
        for (int h = 1; h * note.f0 < note.sr * 0.4 && h <= 40; ++h)
        {
            const double f = h * note.f0;
            double a = 0.0;
            if (oboe)
            {
                const auto formant = [f] (double centre, double width) { return std::exp (-std::pow ((f - centre) / width, 2.0)); };
                a = (0.25 + formant (1100.0, 450.0) + 0.5 * formant (2900.0, 700.0)) / std::sqrt ((double) h);
            }
            else
            {
                a = (h % 2 == 1 ? 1.0 : 0.06) / (double) h * std::exp (-f / (2500.0 + 3000.0 * p.tone));
            }
            amplitudes.push_back (a);
        }

        Vibrato vibrato { 5.4, oboe ? 11.0 : 0.0, 0.4, {} };
        Phase phase;
        Svf reedNoise;
        reedNoise.set (note.sr, oboe ? 2500.0 : 1800.0, 1.0);

        for (size_t i = 0; i < note.length; ++i)
        {
            const double t = note.time (i);
            const double ph = twoPi * phase.advance (note.f0 * vibrato.next (t, note.sr) / note.sr);
            double x = 0.0;
            for (size_t h = 0; h < amplitudes.size(); ++h)
                x += amplitudes[h] * std::sin ((double) (h + 1) * ph);
            reedNoise.process (note.rng.bipolar());
            const double level = smoothRise (t, oboe ? 0.045 : 0.06);
            out.left[i] += level * (x + 0.05 * reedNoise.band);
        }
    }

    //==============================================================================
    void removeDc (std::vector<double>& x, double sr)
    {
        // Two one-pole high-passes at 12 Hz, then the residual mean of the rest.
        for (int pass = 0; pass < 2; ++pass)
        {
            const double a = std::exp (-twoPi * 12.0 / sr);
            double prevIn = 0.0, prevOut = 0.0;
            for (auto& v : x)
            {
                const double y = a * (prevOut + v - prevIn);
                prevIn = v;
                prevOut = y;
                v = y;
            }
        }
    }

    void finish (std::vector<double>& x, double sr, double fadeIn, double fadeOut)
    {
        const auto in = (size_t) (fadeIn * sr), out = (size_t) (fadeOut * sr);
        for (size_t n = 0; n < in && n < x.size(); ++n)
            x[n] *= smoothRise ((double) n, (double) in);
        for (size_t k = 0; k < out && k < x.size(); ++k)
            x[x.size() - 1 - k] *= smoothRise ((double) k, (double) out);
    }
}

Recording renderPreset (const StarterPreset& preset, double sampleRate)
{
    uint32_t seed = 0x1a57u;
    for (const char* c = preset.name; *c != 0; ++c)
        seed = seed * 31u + (uint32_t) (unsigned char) *c;
    Rng rng (seed);

    Recording out;
    const auto length = (size_t) (preset.seconds * sampleRate);
    out.left.assign (length, 0.0);
    if (preset.stereo)
        out.right.assign (length, 0.0);

    const Note note { preset, noteFrequency (preset.rootNote), sampleRate, length, rng };

    switch (preset.family)
    {
        case Family::hammeredString: renderHammered (note, out); break;
        case Family::drawbarOrgan:   renderOrgan (note, out); break;
        case Family::tineFm:         renderTine (note, out); break;
        case Family::analogPad:      renderPad (note, out); break;
        case Family::pluckedString:  renderString (note, out); break;
        case Family::synthPluck:     renderSynthPluck (note, out); break;
        case Family::modalBar:       renderModal (note, out); break;
        case Family::fmBell:         renderFmBell (note, out); break;
        case Family::monoLead:       renderLead (note, out); break;
        case Family::polySynth:      renderPolySynth (note, out); break;
        case Family::bowedEnsemble:  renderBowed (note, out); break;
        case Family::brassSection:   renderBrass (note, out); break;
        case Family::breathyFlute:   renderFlute (note, out); break;
        case Family::reedWind:       renderReed (note, out); break;
    }

    // Sustaining sounds fade over their last stretch; decaying ones only need their tail
    // closed. Every recording begins at silence.
    const bool sustains = std::strcmp (preset.character, "plucked") != 0 && std::strcmp (preset.character, "bell") != 0
                          && std::strcmp (preset.character, "struck") != 0 && std::strcmp (preset.character, "tine") != 0;
    const double fadeOut = sustains ? (preset.seconds >= 6.0 ? 1.2 : 0.4) : 0.25;

    double peak = 0.0;
    for (auto* channel : { &out.left, &out.right })
    {
        if (channel->empty())
            continue;
        removeDc (*channel, sampleRate);
        finish (*channel, sampleRate, 0.0015, fadeOut);
        for (auto v : *channel)
            peak = std::max (peak, std::abs (v));
    }

    const double gain = peak > 0.0 ? 0.5 / peak : 0.0;
    for (auto* channel : { &out.left, &out.right })
        for (auto& v : *channel)
            v *= gain;

    return out;
}
}
