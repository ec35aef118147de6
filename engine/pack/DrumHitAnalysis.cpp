/*
 * Finds the hits in a mono drum signal, measures each one and sorts it into a drum class.
 * analyseDrumStem picks onsets from peaks in the spectral flux, turns them into sample ranges and
 * has analyseHits fill in the features of each range. Classification is a separate pass:
 * classifyHits has to run on the returned hits, and works from the features alone, through
 * computeClassScores and classifyHit, without going back to the audio. The Hann tables are built
 * on first use and only read afterwards, so parallel blocks share them.
 */
#include "engine/pack/DrumHitAnalysis.h"
#include "engine/analysis/ParallelFor.h"

#include <juce_dsp/juce_dsp.h>
#include <algorithm>
#include <cmath>

namespace dvk::pack
{
    namespace
    {
        constexpr int fluxOrder = 10;
        constexpr int fluxSize = 1 << fluxOrder;    // 1024
        constexpr int fluxHop = 256;
        constexpr int fluxBins = fluxSize / 2;      // bins 1..512 are compared
        constexpr int hitOrder = 11;
        constexpr int hitSize = 1 << hitOrder;      // 2048
        constexpr int hitBins = hitSize / 2;        // bins 1..1024

        template <int size>
        const std::array<float, size>& getHann()
        {
            // A function-local static is initialised once even when several threads arrive
            // together. Each size has its own table.
            static const auto window = []
            {
                std::array<float, size> w {};
                for (int i = 0; i < size; ++i)
                    w[(size_t) i] = (float) (0.5 - 0.5 * std::cos (2.0 * juce::MathConstants<double>::pi * i / (size - 1)));
                return w;
            }();
            return window;
        }

        float clamp01 (float x) noexcept { return juce::jlimit (0.0f, 1.0f, x); }

        /** Spectral flux of every frame: the summed rise of the magnitudes against the frame before. */
        std::vector<float> computeFlux (const float* x, int numFrames)
        {
            std::vector<float> flux ((size_t) numFrames, 0.0f);
            const auto& w = getHann<fluxSize>();

            analysis::parallelFor (numFrames, 256, [&] (int begin, int end)
            {
                // The FFT and its buffers belong to the block: the transform works in place, so
                // two threads must not share them.
                juce::dsp::FFT fft (fluxOrder);
                std::vector<float> work ((size_t) fluxSize * 2);
                std::vector<float> previous ((size_t) fluxBins + 1, 0.0f);

                auto magnitudes = [&] (int frame, std::vector<float>& into)
                {
                    std::fill (work.begin(), work.end(), 0.0f);
                    const float* src = x + (size_t) frame * fluxHop;

                    for (int i = 0; i < fluxSize; ++i)
                        work[(size_t) i] = src[i] * w[(size_t) i];

                    fft.performFrequencyOnlyForwardTransform (work.data(), true);
                    std::copy (work.begin(), work.begin() + fluxBins + 1, into.begin());
                };

                // A later block computes the frame before it once more, so the flux does not
                // depend on how the frames are split. Frame 0 is compared with zeros, which makes
                // its flux the full sum of its magnitudes.
                if (begin > 0)
                    magnitudes (begin - 1, previous);

                std::vector<float> current ((size_t) fluxBins + 1);

                for (int i = begin; i < end; ++i)
                {
                    magnitudes (i, current);
                    double sum = 0.0;

                    // Bin 0, the constant offset, is left out. With 0 as its first argument
                    // std::max gives 0 for a difference that is not a number, so such a bin adds
                    // nothing.
                    for (int b = 1; b <= fluxBins; ++b)
                        sum += std::max (0.0f, current[(size_t) b] - previous[(size_t) b]);

                    flux[(size_t) i] = (float) sum;
                    std::swap (current, previous);
                }
            });

            return flux;
        }
    }

    //==============================================================================
    const DrumClassInfo& getDrumClassInfo (int drumClass)
    {
        // The rows must keep the order of the DrumClass enum, because the class number is the
        // index.
        static const std::array<DrumClassInfo, numDrumClasses> table { {
            { "Kick",       "KICK",  0xfff0633c },
            { "Sub / 808",  "808",   0xffe05566 },
            { "Snare",      "SNARE", 0xfff0b23f },
            { "Clap",       "CLAP",  0xfff5cf5a },
            { "Closed Hat", "CH",    0xff3fd0c4 },
            { "Open Hat",   "OH",    0xff49b6ff },
            { "Tom",        "TOM",   0xff69c97a },
            { "Perc",       "PERC",  0xff86d98a },
            { "Cymbal",     "CYM",   0xff9d8cff },
            { "Other",      "MISC",  0xff9aa3b2 },
            { "Vocal",      "VOX",   0xff8e9bd6 },
        } };

        return table[(size_t) (juce::isPositiveAndBelow (drumClass, (int) numDrumClasses) ? drumClass : other)];
    }

    juce::String getDrumClassName (int drumClass)
    {
        return getDrumClassInfo (drumClass).name;
    }

    float gaussian (float x, float mean, float width)
    {
        const float z = (x - mean) / width;
        return std::exp (-0.5f * z * z);
    }

    float smoothstep (float edge0, float edge1, float x)
    {
        if (edge0 == edge1)
            return x >= edge1 ? 1.0f : 0.0f;

        const float t = clamp01 ((x - edge0) / (edge1 - edge0));
        return t * t * (3.0f - 2.0f * t);
    }

    //==============================================================================
    std::vector<DrumHit> analyseDrumStem (const float* mono, int numSamples, double sampleRate, float sensitivity)
    {
        const double r = sampleRate;

        if (mono == nullptr || numSamples < fluxSize || ! (r > 0.0) || ! std::isfinite (r))
            return {};

        if ((numSamples - fluxSize) / fluxHop < 3)
            return {};

        const int numFrames = (numSamples - fluxSize) / fluxHop + 1;
        const auto flux = computeFlux (mono, numFrames);

        // A sensitivity that is not finite counts as 0, the strictest setting.
        const float s = std::isfinite (sensitivity) ? juce::jlimit (0.0f, 1.0f, sensitivity) : 0.0f;
        float largestFlux = 0.0f;

        for (auto f : flux)
            largestFlux = std::max (largestFlux, f);

        // An onset must exceed a share of the largest flux plus a multiple of the local mean, and
        // both fall as the sensitivity rises. From 0 to 1 the share goes from 0.13 to 0.02, the
        // multiple from 2.4 to 0.9 and the least spacing from 90 to 30 ms. At 0.55 they are
        // 0.0695, 1.575 and 57 ms, which is 10 frames at 44100 Hz.
        const double floorLevel = std::max (1.0e-6, (double) largestFlux) * (0.13 - 0.11 * s);
        const double factor = 2.4 - 1.5 * s;
        const int spacing = std::max (1, (int) std::lround ((0.09 + (0.03 - 0.09) * s) * r / fluxHop));

        std::vector<double> prefix ((size_t) numFrames + 1, 0.0);

        for (int i = 0; i < numFrames; ++i)
            prefix[(size_t) i + 1] = prefix[(size_t) i] + flux[(size_t) i];

        std::vector<int> onsets;
        int last = -1;

        for (int m = 1; m <= numFrames - 2; ++m)
        {
            const int lo = std::max (0, m - 14);
            const int hi = std::min (numFrames, m + 15);
            const double localMean = (prefix[(size_t) hi] - prefix[(size_t) lo]) / (double) (hi - lo);
            const double f = flux[(size_t) m];

            // With >= towards the frame before and > towards the one after, a flat top counts
            // once, at its last frame. Spacing is measured from the last accepted onset, so of two
            // close peaks the earlier one stays even if the later is higher.
            if (f > factor * localMean + floorLevel
                && f >= flux[(size_t) m - 1]
                && f > flux[(size_t) m + 1]
                && (last < 0 || m - last >= spacing))
            {
                onsets.push_back (m);
                last = m;
            }
        }

        // A hit right at the start has no frame before it to rise against.
        float signalPeak = 0.0f;

        for (int i = 0; i < numSamples; ++i)
            signalPeak = std::max (signalPeak, std::abs (mono[i]));

        const double p = std::max (1.0e-6, (double) signalPeak);
        const long long firstOnsetSample = onsets.empty() ? (long long) numSamples : (long long) onsets.front() * fluxHop;

        // The search above begins at frame 1, so an early hit is looked for by its level instead.
        // At 44100 Hz this applies when the first onset lies beyond sample 882; sample 0 then
        // becomes an onset if the first 40 ms, or the part before that onset, go above 12 percent
        // of the signal's peak.
        if (firstOnsetSample > std::llround (0.02 * r))
        {
            const long long headLength = std::min (std::llround (0.04 * r), firstOnsetSample);
            float headPeak = 0.0f;

            for (long long i = 0; i < std::min (headLength, (long long) numSamples); ++i)
                headPeak = std::max (headPeak, std::abs (mono[i]));

            if ((double) headPeak > 0.12 * p)
                onsets.insert (onsets.begin(), 0);
        }

        if (onsets.empty())
            onsets.push_back (0);

        const long long pre = std::llround (0.002 * r);
        const long long longest = std::llround (2.0 * r);
        const long long shortest = std::llround (0.01 * r);

        std::vector<DrumHit> hits;

        for (size_t i = 0; i < onsets.size(); ++i)
        {
            // A hit starts 2 ms before its onset frame but ends at the next onset frame itself, so
            // neighbours can overlap by those 2 ms. At 44100 Hz, onsets at frames 10 and 30 give a
            // hit from 2472 to 7680 and a next start of 7592.
            const long long q = (long long) onsets[i] * fluxHop;
            const long long next = i + 1 < onsets.size() ? (long long) onsets[i + 1] * fluxHop : (long long) numSamples;
            const long long start = std::max (0LL, q - pre);
            const long long end = std::min ({ (long long) numSamples, next, start + longest });

            if (end - start < shortest)
                continue;

            DrumHit hit;
            hit.start = (int) start;
            hit.end = (int) end;
            hits.push_back (hit);
        }

        analysis::parallelFor ((int) hits.size(), 16, [&] (int begin, int end)
        {
            for (int i = begin; i < end; ++i)
                hits[(size_t) i].features = analyseHits (mono, numSamples, hits[(size_t) i].start,
                                                         hits[(size_t) i].end, r);
        });

        return hits;
    }

    //==============================================================================
    HitFeatures analyseHits (const float* mono, int numSamples, int start, int end, double sampleRate)
    {
        HitFeatures features;
        const double r = sampleRate;

        if (mono == nullptr || numSamples <= 0 || ! (r > 0.0) || ! std::isfinite (r))
            return features;

        start = juce::jlimit (0, numSamples, start);
        end = juce::jlimit (start, numSamples, end);
        const int length = end - start;

        if (length < 8)
            return features;

        const float* x = mono + start;

        // Peak and decay.
        float peak = 0.0f;
        int p = 0;

        for (int i = 0; i < length; ++i)
        {
            const float a = std::abs (x[i]);
            if (a > peak)
            {
                peak = a;
                p = i;
            }
        }

        // A release with a time constant of 3 ms. It bridges the zero crossings within a wave,
        // which would otherwise end the decay at once; a signal that stops dead therefore still
        // measures about 6.9 ms (3 ms * ln 10).
        const float g = (float) std::exp (-1.0 / (0.003 * r));
        float envelope = peak;
        // This value stands if the envelope never falls to a tenth: the decay then lasts to the
        // end of the hit.
        int decayLength = length - p;

        for (int j = p; j < length; ++j)
        {
            float a = std::abs (x[j]);

            if (a <= envelope)
                a = (1.0f - g) * a + g * envelope;

            if (a <= 0.1f * peak)
            {
                decayLength = j - p;
                break;
            }

            envelope = a;
        }

        features.peak = peak;
        features.decay = (float) (decayLength / r * 1000.0);

        // Spectrum of the first 2048 samples.
        const auto& w = getHann<hitSize>();
        std::vector<float> work ((size_t) hitSize * 2, 0.0f);
        // A hit shorter than 2048 samples is padded with zeros and meets only the first part of
        // the window, so one of 1024 samples is faded in but not out.
        const int used = std::min (length, hitSize);

        for (int k = 0; k < used; ++k)
            work[(size_t) k] = x[k] * w[(size_t) k];

        juce::dsp::FFT fft (hitOrder);
        fft.performFrequencyOnlyForwardTransform (work.data(), true);

        double power = 0.0, weighted = 0.0;
        double logSum = 0.0, magSum = 0.0;
        int flatBins = 0;
        std::array<double, 5> bands {};

        for (int l = 1; l <= hitBins; ++l)
        {
            const double mag = work[(size_t) l];
            const double f = l * r / hitSize;
            const double e = mag * mag;

            power += e;
            weighted += e * f;

            // At 44100 Hz the bins are 21.5 Hz apart, so bins 2 to 557 count here. The small
            // addend keeps the logarithm finite for an empty bin.
            if (f >= 30.0 && f <= 12000.0)
            {
                logSum += std::log (mag + 1.0e-9);
                magSum += mag;
                ++flatBins;
            }

            const int band = f < 90.0 ? 0 : f < 250.0 ? 1 : f < 2000.0 ? 2 : f < 8000.0 ? 3 : 4;
            bands[(size_t) band] += e;
        }

        features.centroid = power > 1.0e-12 ? (float) (weighted / power) : 0.0f;

        const double meanMagnitude = flatBins > 0 ? magSum / flatBins : 0.0;

        if (flatBins > 0)
            features.flatness = (float) (std::exp (logSum / flatBins) / (meanMagnitude + 1.0e-9));

        const double bandTotal = bands[0] + bands[1] + bands[2] + bands[3] + bands[4] + 1.0e-12;
        features.sub  = (float) (bands[0] / bandTotal);
        features.low  = (float) (bands[1] / bandTotal);
        features.mid  = (float) (bands[2] / bandTotal);
        features.high = (float) (bands[3] / bandTotal);
        features.air  = (float) (bands[4] / bandTotal);

        double bestMagnitude = -1.0;
        double bestFrequency = 0.0;

        for (int l = 1; l <= hitBins; ++l)
        {
            const double f = l * r / hitSize;

            // The pitch is the frequency of the strongest bin, so it is as coarse as the bins: at
            // 44100 Hz one of bins 2 to 14, 43 to 301 Hz.
            if (f >= 30.0 && f <= 320.0 && work[(size_t) l] > bestMagnitude)
            {
                bestMagnitude = work[(size_t) l];
                bestFrequency = f;
            }
        }

        // The component counts as tonal above six times the mean magnitude from 30 to 12000 Hz.
        // Otherwise lowPitch stays 0, which computeClassScores reads as no tone.
        if (bestMagnitude > 6.0 * meanMagnitude)
            features.lowPitch = (float) bestFrequency;

        return features;
    }

    //==============================================================================
    std::array<float, numDrumClasses> computeClassScores (const HitFeatures& f)
    {
        // The scores below, up to the two fixed ones, are products of factors. A plain step that
        // reaches 0 rules its class out, while a factor such as 0.4 + 0.6 * noisy can only weaken
        // it.
        const float bass = clamp01 (f.sub + f.low);
        const float bright = clamp01 (f.high + f.air);
        const float noisy = smoothstep (0.22f, 0.50f, f.flatness);
        const float body = smoothstep (0.08f, 0.26f, f.low);
        const float tonal = f.lowPitch > 1.0f ? 1.0f : 0.0f;
        const float d = f.decay;
        const float mid = clamp01 (f.mid);

        std::array<float, numDrumClasses> s {};

        s[kick] = smoothstep (0.42f, 0.75f, bass) * (1.0f - smoothstep (0.18f, 0.46f, bright))
                  * (1.0f - smoothstep (0.12f, 0.40f, mid)) * (0.5f + 0.5f * (1.0f - smoothstep (240.0f, 520.0f, d)));

        s[sub808] = smoothstep (0.50f, 0.85f, f.sub) * (0.3f + 0.7f * smoothstep (320.0f, 850.0f, d))
                    * (0.4f + 0.6f * tonal) * (0.4f + 0.6f * (1.0f - noisy)) * (1.0f - smoothstep (0.18f, 0.46f, bright));

        s[snare] = (0.25f + 0.75f * body) * gaussian (f.centroid, 2200.0f, 1900.0f)
                   * (0.4f + 0.6f * smoothstep (55.0f, 130.0f, d)) * (1.0f - 0.85f * smoothstep (0.72f, 0.96f, bass));

        s[clap] = (1.0f - 0.7f * body) * gaussian (f.centroid, 2600.0f, 1500.0f) * noisy
                  * (0.35f + 0.65f * gaussian (d, 230.0f, 180.0f)) * (1.0f - 0.6f * smoothstep (0.65f, 0.92f, bright));

        // Decay is what separates the two hats: at 40 ms this last factor is 1 and the open hat's
        // step is 0, at 200 ms it is 0 and the open hat's two decay factors multiply to 0.99.
        s[closedHat] = (1.0f - 0.6f * body) * smoothstep (0.45f, 0.75f, bright) * (0.4f + 0.6f * noisy)
                       * (1.0f - smoothstep (55.0f, 130.0f, d));

        s[openHat] = (1.0f - 0.5f * body) * smoothstep (0.45f, 0.75f, bright) * (0.4f + 0.6f * noisy)
                     * gaussian (d, 230.0f, 180.0f) * smoothstep (100.0f, 190.0f, d);

        s[tom] = gaussian (f.centroid, 300.0f, 250.0f) * (1.0f - noisy) * (0.35f + 0.65f * tonal)
                 * (1.0f - smoothstep (0.35f, 0.65f, bright)) * (0.4f + 0.6f * gaussian (d, 230.0f, 180.0f))
                 * (1.0f - smoothstep (0.80f, 0.96f, bass));

        s[perc] = 0.8f * (0.4f + 0.4f * (1.0f - noisy)) * gaussian (f.centroid, 1500.0f, 1300.0f)
                  * (1.0f - smoothstep (0.40f, 0.70f, bright)) * (1.0f - smoothstep (0.60f, 0.90f, bass));

        s[cymbal] = smoothstep (0.40f, 0.70f, f.air) * (0.4f + 0.6f * noisy) * smoothstep (320.0f, 850.0f, d);

        // The fixed 0.14 is the score to beat, so a hit that fits nothing becomes Other. Vocal, at
        // 0, can never win against it.
        s[other] = 0.14f;
        s[vocal] = 0.0f;

        // Features that are not numbers score nothing rather than winning by accident.
        for (auto& v : s)
            if (! std::isfinite (v))
                v = 0.0f;

        return s;
    }

    std::pair<int, float> classifyHit (const HitFeatures& features)
    {
        const auto scores = computeClassScores (features);

        int best = 0;
        for (int i = 1; i < numDrumClasses; ++i)
            if (scores[(size_t) i] > scores[(size_t) best])
                best = i;

        int second = best == 0 ? 1 : 0;
        for (int i = 0; i < numDrumClasses; ++i)
            if (i != best && scores[(size_t) i] > scores[(size_t) second])
                second = i;

        const float m = scores[(size_t) best];
        // The margin is the difference of the two best scores over their sum: 0.6 against 0.2
        // gives 0.4 / 0.8 = 0.5.
        const float margin = clamp01 ((m / (m + scores[(size_t) second] + 1.0e-6f) - 0.5f) * 2.0f);
        const float strength = clamp01 ((m - 0.03f) / 0.15f);
        // Strength rises from 0 at a score of 0.03 to 1 at 0.18. With 0.6 against 0.2 it is 1, and
        // the confidence is 0.4 + 0.55 * 0.5 = 0.675.
        const float confidence = juce::jlimit (0.0f, 0.98f, strength * strength * (3.0f - 2.0f * strength)
                                                               * (0.4f + 0.55f * margin));

        // A best score of 0.15 or less is reported as Other, but the confidence is still the one
        // worked out for that best score.
        return { m > 0.15f ? best : (int) other, confidence };
    }

    void classifyHits (std::vector<DrumHit>& hits)
    {
        for (auto& hit : hits)
        {
            const auto [drumClass, confidence] = classifyHit (hit.features);
            hit.drumClass = drumClass;
            hit.confidence = confidence;
        }
    }
}
