#include "server/bench/TempoEstimate.h"

#include <juce_dsp/juce_dsp.h>

#include <algorithm>
#include <array>
#include <cmath>

// The beat a listener taps to, read blind from audio. Onsets recurring at a period do not
// tell a beat from its half or its double: a beat of 70 with eighth-note hats and one of 140
// with quarter-note hats give the same onsets. So, as in the metre-analysis literature, the
// level is chosen with what sits around it:
//  - Onset strength: the spectral flux (the rises of log-compressed magnitudes) in a low
//    band, a middle band and over all (Bello et al., "A tutorial on onset detection in music
//    signals", 2005).
//  - Periodicity: the autocorrelation of the onset strength read at the beat and at its
//    multiples up to two bars, a comb of lags (Scheirer 1998, "Tempo and beat analysis of
//    acoustic musical signals"). Its strongest peaks, and the levels an octave either side
//    of each, are the candidates.
//  - Beats: for each candidate, the beat times that follow the onsets best with steps close
//    to the period, by dynamic programming (Ellis 2007, "Beat tracking by dynamic
//    programming").
//  - Chord changes mark the bars: at the true beat, the pitch classes change most every
//    fourth beat and least half a bar later; a candidate at double speed sees that
//    contrast halved, one at half speed not at all (Goto 2001, "An audio-based real-time
//    beat tracking system for music with or without drum-sounds", which reads the half-bar
//    and bar from chord changes; Klapuri, Eronen and Astola 2006, "Analysis of the meter
//    of acoustic musical signals", for estimating beat and bar together).
//  - Kick and snare take turns on the beats (Goto 2001): the low band louder on one of two
//    alternate beats and the middle band on the other.
//  - Listeners prefer beats near 120 BPM: a log-normal weight an octave wide (Moelants and
//    McKinney 2004, "Tempo perception and musical content").
// Each candidate's score adds the four, the first two relative to the best candidate's;
// the winner's period is refined on the long lags, where a small error shows most.
namespace dvk::server::bench
{
    namespace
    {
        constexpr double analysisRate = 12000.0;
        constexpr double pi = juce::MathConstants<double>::pi;

        /** The channels' sum, low-passed at 5 kHz and taken down to about 12 kHz: the beat and
            the chords are all below that, and the analysis costs a sixteenth. */
        std::vector<float> toAnalysisRate (const juce::AudioBuffer<float>& audio, double rate, double& newRate)
        {
            const int n = audio.getNumSamples();
            std::vector<double> mono ((size_t) n, 0.0);
            for (int c = 0; c < audio.getNumChannels(); ++c)
            {
                const float* data = audio.getReadPointer (c);
                for (int i = 0; i < n; ++i)
                    mono[(size_t) i] += data[i];
            }
            const int factor = juce::jmax (1, (int) std::lround (rate / analysisRate));
            newRate = rate / factor;
            if (factor == 1)
                return { mono.begin(), mono.end() };

            // A Blackman-windowed sinc of 63 taps.
            constexpr int taps = 63, half = taps / 2;
            double h[taps], sum = 0;
            const double cutoff = 5000.0 / rate;
            for (int t = 0; t < taps; ++t)
            {
                const double x = t - half;
                const double sinc = x == 0 ? 2.0 * cutoff : std::sin (2.0 * pi * cutoff * x) / (pi * x);
                const double window = 0.42 - 0.5 * std::cos (2.0 * pi * t / (taps - 1)) + 0.08 * std::cos (4.0 * pi * t / (taps - 1));
                h[t] = sinc * window;
                sum += h[t];
            }
            std::vector<float> out;
            out.reserve ((size_t) (n / factor + 1));
            for (int k = half; k + half < n; k += factor)
            {
                double acc = 0;
                for (int t = 0; t < taps; ++t)
                    acc += h[t] * mono[(size_t) (k + t - half)];
                out.push_back ((float) (acc / sum));
            }
            return out;
        }

        /** Magnitude spectra of Hann-windowed frames, one at a time. */
        class Spectra
        {
        public:
            Spectra (const std::vector<float>& signal, int order, int hopSize)
                : x (signal), fft (order), size (1 << order), hop (hopSize), window ((size_t) size), buffer ((size_t) (2 * size))
            {
                for (int i = 0; i < size; ++i)
                    window[(size_t) i] = (float) (0.5 - 0.5 * std::cos (2.0 * pi * i / size));
                double energy = 0;
                for (auto s : x)
                    energy += (double) s * s;
                // Spectra of a signal brought to a common level, so compressions mean the same on every song.
                gain = (float) (0.1 / std::sqrt (energy / juce::jmax<size_t> (1, x.size()) + 1.0e-20));
            }

            int frames() const { return x.size() < (size_t) size ? 0 : (int) ((x.size() - (size_t) size) / (size_t) hop) + 1; }
            int bins() const { return size / 2 + 1; }

            /** The magnitudes of frame f (bins() of them). */
            const float* frame (int f)
            {
                std::fill (buffer.begin(), buffer.end(), 0.0f);
                for (int i = 0; i < size; ++i)
                    buffer[(size_t) i] = gain * x[(size_t) (f * hop + i)] * window[(size_t) i];
                fft.performFrequencyOnlyForwardTransform (buffer.data(), true);
                return buffer.data();
            }

        private:
            const std::vector<float>& x;
            juce::dsp::FFT fft;
            int size, hop;
            std::vector<float> window, buffer;
            float gain = 1.0f;
        };

        /** A detection function with its slow trend taken out and only its rises kept. */
        std::vector<double> emphasise (const std::vector<double>& x, int window)
        {
            std::vector<double> out (x.size(), 0.0);
            std::vector<double> prefix (x.size() + 1, 0.0);
            for (size_t i = 0; i < x.size(); ++i)
                prefix[i + 1] = prefix[i] + x[i];
            for (size_t i = 0; i < x.size(); ++i)
            {
                const size_t a = i >= (size_t) window ? i - (size_t) window : 0, b = std::min (x.size(), i + (size_t) window + 1);
                out[i] = std::max (0.0, x[i] - (prefix[b] - prefix[a]) / (double) (b - a));
            }
            return out;
        }

        /** The normalised autocorrelation of a detection function, read at any lag. */
        class Periodicity
        {
        public:
            Periodicity (std::vector<double> x, int maxLag)
            {
                double mean = 0;
                for (auto v : x)
                    mean += v / (double) juce::jmax<size_t> (1, x.size());
                for (auto& v : x)
                    v -= mean;
                const int n = (int) x.size();
                maxLag = juce::jmin (maxLag, n - 1);
                r.assign ((size_t) juce::jmax (0, maxLag + 1), 0.0);
                double zero = 0;
                for (auto v : x)
                    zero += v * v;
                zero /= juce::jmax (1, n);
                for (int lag = 0; lag <= maxLag && zero > 0; ++lag)
                {
                    double sum = 0;
                    for (int i = 0; i + lag < n; ++i)
                        sum += x[(size_t) i] * x[(size_t) (i + lag)];
                    r[(size_t) lag] = sum / (n - lag) / zero;
                }
            }

            double at (double lag) const
            {
                if (lag < 0 || lag + 1 >= (double) r.size())
                    return 0.0;
                const int l = (int) lag;
                const double f = lag - l;
                return (1.0 - f) * r[(size_t) l] + f * r[(size_t) l + 1];
            }

            double maxLag() const { return (double) r.size() - 2; }

        private:
            std::vector<double> r;
        };

        struct Onsets
        {
            std::vector<double> low, mid, all;
            double frameRate = 0;
        };

        /** Spectral flux of log-compressed magnitudes in a low band (kicks, bass), a middle band
            (snare bodies, claps, most notes) and over all (with snare noise and hats to 5.5 kHz),
            each with its trend taken out and over its own mean. */
        Onsets onsets (const std::vector<float>& x, double rate)
        {
            constexpr int order = 9, hop = 128;
            Spectra spectra (x, order, hop);
            Onsets o;
            o.frameRate = rate / hop;
            const int frames = spectra.frames(), bins = spectra.bins();
            const double binHz = rate / (1 << order);
            const int lowEnd = (int) (150.0 / binHz), midEnd = (int) (1500.0 / binHz), top = juce::jmin (bins, (int) (5500.0 / binHz));
            std::vector<float> previous ((size_t) bins, 0.0f), current ((size_t) bins);
            o.low.assign ((size_t) frames, 0.0);
            o.mid.assign ((size_t) frames, 0.0);
            o.all.assign ((size_t) frames, 0.0);
            for (int f = 0; f < frames; ++f)
            {
                const float* m = spectra.frame (f);
                for (int k = 0; k < bins; ++k)
                    current[(size_t) k] = std::log1p (100.0f * m[k]);
                double low = 0, mid = 0, high = 0;
                for (int k = 1; k < top; ++k)
                {
                    const double rise = f > 0 ? std::max (0.0f, current[(size_t) k] - previous[(size_t) k]) : 0.0;
                    (k <= lowEnd ? low : k <= midEnd ? mid
                                                     : high) += rise;
                }
                o.low[(size_t) f] = low;
                o.mid[(size_t) f] = mid;
                o.all[(size_t) f] = low + mid + high;
                std::swap (previous, current);
            }
            const int window = (int) std::lround (0.25 * o.frameRate);
            for (auto* band : { &o.low, &o.mid, &o.all })
            {
                *band = emphasise (*band, window);
                double mean = 0;
                for (auto v : *band)
                    mean += v / (double) juce::jmax (1, frames);
                for (auto& v : *band)
                    v /= mean + 1.0e-12;
            }
            return o;
        }

        using Chroma = std::array<double, 24>;

        /** Pitch-class energies of the treble (to 2 kHz) and, apart, of the bass (under 200 Hz). */
        std::vector<Chroma> chromagram (const std::vector<float>& x, double rate, double& frameRate)
        {
            constexpr int order = 12, hop = 512;
            Spectra spectra (x, order, hop);
            frameRate = rate / hop;
            const int frames = spectra.frames(), bins = spectra.bins();
            const double binHz = rate / (1 << order);
            std::vector<int> slot ((size_t) bins, -1);
            for (int k = 1; k < bins; ++k)
            {
                const double hz = k * binHz;
                if (hz < 40.0 || hz > 2000.0)
                    continue;
                const double midi = 69.0 + 12.0 * std::log2 (hz / 440.0);
                slot[(size_t) k] = (((int) std::lround (midi)) % 12 + 12) % 12 + (hz < 200.0 ? 12 : 0);
            }
            std::vector<Chroma> chroma ((size_t) frames);
            for (int f = 0; f < frames; ++f)
            {
                const float* m = spectra.frame (f);
                auto& c = chroma[(size_t) f];
                c.fill (0.0);
                for (int k = 1; k < bins; ++k)
                    if (slot[(size_t) k] >= 0)
                        c[(size_t) slot[(size_t) k]] += std::log1p (100.0 * m[k]);
            }
            return chroma;
        }

        /** The beats of a given period that best follow the onsets, found by dynamic
            programming: each beat adds its onset strength and pays for a step away from the
            period (log-squared); the best path is read back from the end. */
        std::vector<double> trackBeats (const std::vector<double>& onset, double period)
        {
            const int n = (int) onset.size();
            constexpr double tightness = 1000.0;
            std::vector<double> score ((size_t) n, 0.0);
            std::vector<int> from ((size_t) n, -1);
            const int shortest = juce::jmax (1, (int) std::floor (period * 0.8)), longest = (int) std::ceil (period * 1.25);
            for (int t = 0; t < n; ++t)
            {
                double best = 0;
                int link = -1;
                for (int d = shortest; d <= longest && t - d >= 0; ++d)
                {
                    const double s = score[(size_t) (t - d)] - tightness * juce::square (std::log ((double) d / period));
                    if (link < 0 || s > best)
                    {
                        best = s;
                        link = t - d;
                    }
                }
                score[(size_t) t] = onset[(size_t) t] + (link >= 0 ? best : 0.0);
                from[(size_t) t] = link;
            }
            int end = juce::jmax (0, n - 1);
            for (int t = juce::jmax (0, n - (int) period); t < n; ++t)
                if (score[(size_t) t] > score[(size_t) end])
                    end = t;
            std::vector<double> beats;
            for (int t = end; t >= 0; t = from[(size_t) t])
                beats.push_back (t);
            std::reverse (beats.begin(), beats.end());
            return beats;
        }

        /** The strongest value of a detection function near each beat. */
        std::vector<double> atBeats (const std::vector<double>& x, const std::vector<double>& beats, int reach)
        {
            std::vector<double> out;
            for (auto b : beats)
            {
                double m = 0;
                for (int i = (int) b - reach; i <= (int) b + reach; ++i)
                    if (i >= 0 && i < (int) x.size())
                        m = std::max (m, x[(size_t) i]);
                out.push_back (m);
            }
            return out;
        }

        /** How differently a band sounds on alternate beats: the difference of its mean on odd
            and on even beats over their sum, signed (odd beats louder: positive). */
        double alternation (const std::vector<double>& v)
        {
            double odd = 0, even = 0;
            int odds = 0, evens = 0;
            for (size_t k = 0; k < v.size(); ++k)
                (k % 2 ? odd : even) += v[k], ++(k % 2 ? odds : evens);
            if (odds == 0 || evens == 0)
                return 0.0;
            odd /= odds;
            even /= evens;
            return odd + even > 0 ? (odd - even) / (odd + even) : 0.0;
        }

        /** Chord changes four beats apart, against two: at each beat the cosine distance between
            the pitch classes of the two beats before and the two after, averaged per place in a
            group of four; the best place against the place half a group on. */
        double barContrast (const std::vector<Chroma>& chroma, double chromaRate, const std::vector<double>& beats, double onsetRate)
        {
            std::vector<Chroma> perBeat;
            for (size_t k = 0; k + 1 < beats.size(); ++k)
            {
                Chroma c {};
                const int a = (int) (beats[k] / onsetRate * chromaRate), b = (int) (beats[k + 1] / onsetRate * chromaRate);
                for (int f = a; f < juce::jmax (a + 1, b) && f < (int) chroma.size(); ++f)
                    for (size_t p = 0; p < 24; ++p)
                        c[p] += chroma[(size_t) f][p];
                perBeat.push_back (c);
            }
            auto distance = [] (const Chroma& x, const Chroma& y, size_t from) {
                double xy = 0, xx = 0, yy = 0;
                for (size_t i = from; i < from + 12; ++i)
                {
                    xy += x[i] * y[i];
                    xx += x[i] * x[i];
                    yy += y[i] * y[i];
                }
                return xx > 0 && yy > 0 ? 1.0 - xy / std::sqrt (xx * yy) : 0.0;
            };
            std::array<double, 4> change {};
            std::array<int, 4> count {};
            for (size_t k = 2; k + 2 <= perBeat.size(); ++k)
            {
                Chroma before {}, after {};
                for (size_t p = 0; p < 24; ++p)
                {
                    before[p] = perBeat[k - 2][p] + perBeat[k - 1][p];
                    after[p] = perBeat[k][p] + perBeat[k + 1][p];
                }
                change[k % 4] += distance (before, after, 0) + distance (before, after, 12);
                ++count[k % 4];
            }
            double best = 0;
            for (size_t q = 0; q < 4; ++q)
                if (count[q] > 0 && count[(q + 2) % 4] > 0)
                    best = std::max (best, change[q] / count[q] - change[(q + 2) % 4] / count[(q + 2) % 4]);
            return best;
        }
    }

    TempoEstimate estimateTempo (const juce::AudioBuffer<float>& rhythm, const juce::AudioBuffer<float>& harmony, double sampleRate)
    {
        TempoEstimate estimate;
        double rate = analysisRate;
        const auto x = toAnalysisRate (rhythm, sampleRate, rate);
        const auto o = onsets (x, rate);
        if (o.all.size() < 256)
            return estimate;
        const double fps = o.frameRate;
        const int maxLag = (int) std::lround (16.0 * 60.0 / 40.0 * fps);
        const Periodicity all (o.all, maxLag);

        double chromaRate = 0;
        const auto chroma = chromagram (toAnalysisRate (harmony, sampleRate, rate), rate, chromaRate);

        auto period = [fps] (double bpm) { return 60.0 / bpm * fps; };
        // How strongly onsets recur at the beat and at the multiples a bar or two away.
        auto pulse = [&] (double bpm) {
            const double beat = period (bpm);
            double sum = 0;
            int count = 0;
            for (int m = 1; m <= 8 && m * beat <= all.maxLag(); ++m, ++count)
                sum += all.at (m * beat);
            return count > 0 ? sum / count : 0.0;
        };

        // The candidates: the strongest peaks of the periodicity over the range, and the
        // levels an octave above and below each.
        std::vector<std::pair<double, double>> peaks;   // (strength, bpm)
        {
            std::vector<double> bpms, strengths;
            for (double bpm = 40.0; bpm <= 250.0; bpm *= 1.0025)
            {
                bpms.push_back (bpm);
                strengths.push_back (pulse (bpm));
            }
            for (size_t i = 1; i + 1 < bpms.size(); ++i)
                if (strengths[i] >= strengths[i - 1] && strengths[i] > strengths[i + 1])
                    peaks.push_back ({ strengths[i], bpms[i] });
            std::sort (peaks.begin(), peaks.end(), std::greater<>());
            peaks.resize (std::min<size_t> (peaks.size(), 6));
        }
        std::vector<double> guesses;
        for (auto& peak : peaks)
            for (double ratio : { 0.5, 1.0, 2.0 })
                if (const double guess = peak.second * ratio; guess >= 50.0 && guess <= 220.0
                    && std::none_of (guesses.begin(), guesses.end(), [guess] (double g) { return std::abs (g / guess - 1.0) < 0.015; }))
                    guesses.push_back (guess);

        for (const double guess : guesses)
        {
            double best = guess, bestScore = -1.0e300;
            for (double bpm = guess * 0.985; bpm <= guess * 1.015; bpm *= 1.0005)
                if (const double s = pulse (bpm); s > bestScore)
                {
                    bestScore = s;
                    best = bpm;
                }
            TempoCandidate c;
            c.bpm = best;
            c.pulse = bestScore;
            const auto beats = trackBeats (o.all, period (best));
            const int reach = juce::jmax (1, (int) std::lround (0.04 * fps));
            c.backbeat = 0.5 * std::abs (alternation (atBeats (o.mid, beats, reach)) - alternation (atBeats (o.low, beats, reach)));
            c.harmony = barContrast (chroma, chromaRate, beats, fps);
            c.prior = -0.5 * juce::square (std::log2 (best / 120.0));
            estimate.candidates.push_back (c);
        }
        if (estimate.candidates.empty())
            return estimate;

        double strongestPulse = 1.0e-12, clearestChanges = 1.0e-12;
        for (auto& c : estimate.candidates)
        {
            strongestPulse = std::max (strongestPulse, c.pulse);
            clearestChanges = std::max (clearestChanges, c.harmony);
        }
        for (auto& c : estimate.candidates)
            c.score = c.pulse / strongestPulse + c.harmony / clearestChanges + c.backbeat + c.prior;
        const auto chosen = std::max_element (estimate.candidates.begin(), estimate.candidates.end(),
                                              [] (const auto& a, const auto& b) { return a.score < b.score; });
        // Refined on the long lags, where a small error in the period shows most.
        double refined = chosen->bpm, refinedScore = -1.0e300;
        for (double bpm = chosen->bpm * 0.99; bpm <= chosen->bpm * 1.01; bpm *= 1.0002)
        {
            const double beat = period (bpm);
            const double s = all.at (4 * beat) + all.at (8 * beat) + all.at (16 * beat);
            if (s > refinedScore)
            {
                refinedScore = s;
                refined = bpm;
            }
        }
        estimate.bpm = refined;
        return estimate;
    }
}
