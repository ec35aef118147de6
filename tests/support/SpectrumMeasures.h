#pragma once

// What an ear (and a spectrum analyser) makes of a recorded note: its spectrum, the peaks in
// it, the fundamental, the brightness and the level over time. Used by the tests that listen
// to instruments by measuring.

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_dsp/juce_dsp.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace dvk::test::spectrum
{
    struct Peak
    {
        double frequency;
        double db;     // relative to the strongest peak of the spectrum
    };

    /** Magnitude spectrum in dB of x[start, start + length) through a Hann window, zero-padded
        four times so peaks can be read between bins. bin(i) is at i * rate / size. */
    struct Spectrum
    {
        std::vector<double> db;
        double binHz = 1.0;

        Spectrum (const float* x, int start, int length, double rate)
        {
            int order = 1;
            while ((1 << order) < 4 * length)
                ++order;
            const int size = 1 << order;
            juce::dsp::FFT fft (order);
            std::vector<float> data ((size_t) (2 * size), 0.0f);
            for (int i = 0; i < length; ++i)
                data[(size_t) i] = x[start + i] * (float) (0.5 - 0.5 * std::cos (juce::MathConstants<double>::twoPi * i / (length - 1)));
            fft.performFrequencyOnlyForwardTransform (data.data(), true);

            binHz = rate / size;
            db.resize ((size_t) (size / 2));
            for (size_t i = 0; i < db.size(); ++i)
                db[i] = 20.0 * std::log10 (std::max (1.0e-12, (double) data[i]));
        }

        double frequencyOf (double bin) const { return bin * binHz; }

        /** Local maxima within `rangeDb` of the strongest, refined by a parabola through
            the three bins around each; ascending in frequency. */
        std::vector<Peak> peaks (double rangeDb, double fromHz = 25.0) const
        {
            double top = -1.0e9;
            const auto first = (size_t) std::max (1.0, fromHz / binHz);
            for (size_t i = first; i + 1 < db.size(); ++i)
                top = std::max (top, db[i]);

            std::vector<Peak> found;
            for (size_t i = first; i + 1 < db.size(); ++i)
            {
                if (db[i] < top - rangeDb || db[i] <= db[i - 1] || db[i] < db[i + 1])
                    continue;
                const double a = db[i - 1], b = db[i], c = db[i + 1];
                const double denominator = a - 2.0 * b + c;
                const double offset = denominator != 0.0 ? 0.5 * (a - c) / denominator : 0.0;
                found.push_back ({ frequencyOf ((double) i + offset), b - 0.25 * (a - c) * offset - top });
            }
            return found;
        }

        /** The fundamental as heard: the lowest peak within 30 dB of the strongest, then the
            strongest peak up to two semitones above it (past a vibrato's lower sidebands), and
            the power-weighted mean frequency within 40 cents of that, so a detuned chorus
            counts as the note it surrounds. 0 without a peak. */
        double fundamental() const
        {
            const auto all = peaks (30.0);
            if (all.empty())
                return 0.0;
            Peak best = all.front();
            for (auto& p : all)
                if (p.frequency < all.front().frequency * 1.12 && p.db > best.db)
                    best = p;

            const double ratio = std::pow (2.0, 40.0 / 1200.0);
            double sum = 0.0, weighted = 0.0;
            for (auto i = (size_t) (best.frequency / ratio / binHz); i <= (size_t) (best.frequency * ratio / binHz) && i < db.size(); ++i)
            {
                const double power = std::pow (10.0, db[i] / 10.0);
                sum += power;
                weighted += power * frequencyOf ((double) i);
            }
            return sum > 0.0 ? weighted / sum : best.frequency;
        }

        /** The share of the overtones' power (above one and a half times f0) that lies on
            the harmonics of f0: within 15 Hz or 20 cents of a multiple, whichever is wider
            (room for vibrato and chorus). */
        double harmonicShare (double f0) const
        {
            double total = 0.0, harmonic = 0.0;
            for (auto i = (size_t) (1.5 * f0 / binHz); i < db.size(); ++i)
            {
                const double f = frequencyOf ((double) i);
                const double power = std::pow (10.0, db[i] / 10.0);
                const double k = std::max (1.0, std::round (f / f0));
                total += power;
                if (std::abs (f - k * f0) <= std::max (15.0, 0.0116 * k * f0))
                    harmonic += power;
            }
            return total > 0.0 ? harmonic / total : 0.0;
        }

        /** The share of the power (above 25 Hz) that lies above `hz`. */
        double shareAbove (double hz) const
        {
            double total = 0.0, above = 0.0;
            for (auto i = (size_t) (25.0 / binHz); i < db.size(); ++i)
            {
                const double power = std::pow (10.0, db[i] / 10.0);
                total += power;
                if (frequencyOf ((double) i) > hz)
                    above += power;
            }
            return total > 0.0 ? above / total : 0.0;
        }

        /** Power-weighted mean frequency (brightness). */
        double centroid() const
        {
            double sum = 0.0, weighted = 0.0;
            for (size_t i = 1; i < db.size(); ++i)
            {
                const double power = std::pow (10.0, db[i] / 10.0);
                sum += power;
                weighted += power * frequencyOf ((double) i);
            }
            return sum > 0.0 ? weighted / sum : 0.0;
        }

        /** Median level in dB over [fromHz, toHz]. */
        double medianDb (double fromHz, double toHz) const
        {
            std::vector<double> v;
            for (auto i = (size_t) (fromHz / binHz); i <= (size_t) (toHz / binHz) && i < db.size(); ++i)
                v.push_back (db[i]);
            if (v.empty())
                return -240.0;
            std::nth_element (v.begin(), v.begin() + (long) (v.size() / 2), v.end());
            return v[v.size() / 2];
        }

        /** Level in dB of the strongest bin within [fromHz, toHz]. */
        double maxDb (double fromHz, double toHz) const
        {
            double m = -240.0;
            for (auto i = (size_t) (fromHz / binHz); i <= (size_t) (toHz / binHz) && i < db.size(); ++i)
                m = std::max (m, db[i]);
            return m;
        }
    };

    inline double centsBetween (double measured, double expected)   { return 1200.0 * std::log2 (measured / expected); }

    /** RMS of channel 0 in frames of `frame` samples. */
    inline std::vector<double> rmsEnvelope (const juce::AudioBuffer<float>& b, int frame)
    {
        std::vector<double> env;
        for (int start = 0; start + frame <= b.getNumSamples(); start += frame)
            env.push_back ((double) b.getRMSLevel (0, start, frame));
        return env;
    }

    /** The largest step between neighbouring samples of channel 0 in [from, to). */
    inline double largestStep (const juce::AudioBuffer<float>& b, int from, int to)
    {
        double m = 0.0;
        const auto* x = b.getReadPointer (0);
        for (int i = std::max (1, from); i < std::min (to, b.getNumSamples()); ++i)
            m = std::max (m, (double) std::abs (x[i] - x[i - 1]));
        return m;
    }
}
