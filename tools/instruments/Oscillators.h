#pragma once

// The oscillators and resonators the starter instruments are made of: band-limited saw and
// pulse waves, a sine whose frequency may move, a bank of decaying sine partials, and a
// plucked-string waveguide tuned exactly to its note.

#include "../common/SynthBlocks.h"

#include <complex>
#include <vector>

namespace dvk::gen
{
    inline double noteFrequency (int note) noexcept     { return 440.0 * std::pow (2.0, (note - 69) / 12.0); }
    inline double centsToRatio (double cents) noexcept  { return std::pow (2.0, cents / 1200.0); }

    /** The residual that turns a naive step into a band-limited one (two-sample polynomial). */
    inline double polyBlep (double t, double dt) noexcept
    {
        if (t < dt)
        {
            const double x = t / dt;
            return x + x - x * x - 1.0;
        }
        if (t > 1.0 - dt)
        {
            const double x = (t - 1.0) / dt;
            return x * x + x + x + 1.0;
        }
        return 0.0;
    }

    /** A phase in cycles that wraps at one, for the waves below. */
    struct Phase
    {
        double value = 0.0;

        /** Moves on by `increment` cycles (frequency / rate) and returns the phase before. */
        double advance (double increment) noexcept
        {
            const double before = value;
            value += increment;
            value -= std::floor (value);
            return before;
        }
    };

    /** Band-limited sawtooth, -1..1, falling edge at the wrap. */
    inline double sawWave (double t, double dt) noexcept     { return 2.0 * t - 1.0 - polyBlep (t, dt); }

    /** Band-limited pulse of the given duty cycle (0..1), its mean taken out. */
    inline double pulseWave (double t, double dt, double width) noexcept
    {
        double shifted = t + 1.0 - width;
        shifted -= std::floor (shifted);
        return 0.5 * (sawWave (t, dt) - sawWave (shifted, dt));
    }

    /** One sine partial that decays exponentially, stepped by rotation (cheap and exact in
        frequency): amplitude * exp(-t / decay) * sin(2 pi f t + phase). */
    struct DecayingPartial
    {
        DecayingPartial (double frequency, double amplitude, double decaySeconds, double phase, double sampleRate)
        {
            const double w = twoPi * frequency / sampleRate;
            step = std::polar (std::exp (-1.0 / (decaySeconds * sampleRate)), w);
            value = std::polar (amplitude, phase);
        }

        double next() noexcept
        {
            const double out = value.imag();
            value *= step;
            return out;
        }

        std::complex<double> value, step;
    };

    /** A decaying partial per mode summed into out (added, not replaced). Each call
        restarts the rotation from exact values every block so rounding never builds up. */
    inline void addPartial (std::vector<double>& out, double frequency, double amplitude, double decaySeconds,
                            double phase, double sampleRate, size_t start = 0)
    {
        if (frequency >= sampleRate * 0.45 || amplitude == 0.0)
            return;

        constexpr size_t blockLength = 4096;
        for (size_t b = start; b < out.size(); b += blockLength)
        {
            const double t = (double) (b - start) / sampleRate;
            DecayingPartial p (frequency, amplitude * std::exp (-t / decaySeconds), decaySeconds,
                               phase + twoPi * frequency * t, sampleRate);
            const size_t end = std::min (out.size(), b + blockLength);
            for (size_t n = b; n < end; ++n)
                out[n] += p.next();
        }
    }

    /** A plucked string: a delay line closed through a loss filter and a fractional-delay
        allpass, tuned so the loop's phase delay at the fundamental is exactly one period.
        `damping` (0..0.5) darkens the string as it rings; `decaySeconds` is its T60 at the
        fundamental. */
    class PluckedString
    {
    public:
        PluckedString (double frequency, double sampleRate, double damping, double decaySeconds)
            : s (std::clamp (damping, 0.0, 0.5))
        {
            const double w = twoPi * frequency / sampleRate;
            const std::complex<double> z1 = std::polar (1.0, -w);

            const auto loss = (1.0 - s) + s * z1;
            const double lossDelay = -std::arg (loss) / w;
            const double period = sampleRate / frequency;

            length = (int) std::floor (period - lossDelay - 0.5);
            double fraction = period - lossDelay - length;

            // The first-order allpass's delay at w is close to, but not exactly, its nominal
            // fraction: correct the fraction until the delay at the fundamental is right.
            for (int i = 0; i < 4; ++i)
            {
                eta = (1.0 - fraction) / (1.0 + fraction);
                const auto allpass = (eta + z1) / (1.0 + eta * z1);
                const double apDelay = -std::arg (allpass) / w;
                fraction += (period - lossDelay - length) - apDelay;
            }
            eta = (1.0 - fraction) / (1.0 + fraction);

            const double perPeriod = std::pow (10.0, -3.0 / (decaySeconds * frequency));
            gain = perPeriod / std::abs (loss);
            line.assign ((size_t) length, 0.0);
        }

        int getLength() const noexcept { return length; }

        /** One sample: `excitation` is added into the loop, the string's output returned. */
        double process (double excitation) noexcept
        {
            const double delayed = line[(size_t) index];
            const double lossOut = gain * ((1.0 - s) * delayed + s * lastDelayed);
            lastDelayed = delayed;
            const double apOut = eta * lossOut + apIn - eta * apLast;
            apIn = lossOut;
            apLast = apOut;
            const double out = apOut + excitation;
            line[(size_t) index] = out;
            if (++index == length)
                index = 0;
            return out;
        }

    private:
        double s;
        double eta = 0.0, gain = 1.0;
        int length = 1;
        std::vector<double> line;
        int index = 0;
        double lastDelayed = 0.0, apIn = 0.0, apLast = 0.0;
    };
}
