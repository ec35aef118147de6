#include "server/compose/Loudness.h"
#include "platform/CpuClones.h"

#include <cmath>
#include <cstring>
#include <limits>

namespace dvk::server::compose
{
namespace
{
    double toLoudness (double power)   { return power > 0.0 ? -0.691 + 10.0 * std::log10 (power) : -std::numeric_limits<double>::infinity(); }

    /** Windowed-sinc points a quarter, a half and three quarters of the way between two
        samples, from eight samples on each side. */
    void makeInterpolator (float (&h)[3][16])
    {
        for (int phase = 0; phase < 3; ++phase)
        {
            const double frac = (phase + 1) / 4.0;
            double sum = 0.0;
            for (int t = 0; t < 16; ++t)
            {
                const double d = 7.0 + frac - t;
                const double sinc = std::abs (d) < 1.0e-9 ? 1.0 : std::sin (juce::MathConstants<double>::pi * d) / (juce::MathConstants<double>::pi * d);
                const double window = 0.5 * (1.0 + std::cos (juce::MathConstants<double>::pi * d / 8.0));
                h[phase][t] = (float) (sinc * window);
                sum += sinc * window;
            }
            for (auto& c : h[phase])
                c = (float) (c / sum);
        }
    }
}

//==============================================================================
LoudnessMeter::LoudnessMeter (double rate)
{
    const double pi = juce::MathConstants<double>::pi;
    {
        const double f0 = 1681.974450955533, gainDb = 3.999843853973347, q = 0.7071752369554196;
        const double k = std::tan (pi * f0 / rate);
        const double vh = std::pow (10.0, gainDb / 20.0);
        const double vb = std::pow (vh, 0.4996667741545416);
        const double a0 = 1.0 + k / q + k * k;
        for (auto& f : shelf)
        {
            f.b0 = (vh + vb * k / q + k * k) / a0;
            f.b1 = 2.0 * (k * k - vh) / a0;
            f.b2 = (vh - vb * k / q + k * k) / a0;
            f.a1 = 2.0 * (k * k - 1.0) / a0;
            f.a2 = (1.0 - k / q + k * k) / a0;
        }
    }
    {
        const double f0 = 38.13547087602444, q = 0.5003270373238773;
        const double k = std::tan (pi * f0 / rate);
        const double a0 = 1.0 + k / q + k * k;
        for (auto& f : lowCut)
        {
            f.b0 = 1.0; f.b1 = -2.0; f.b2 = 1.0;
            f.a1 = 2.0 * (k * k - 1.0) / a0;
            f.a2 = (1.0 - k / q + k * k) / a0;
        }
    }
    stepSamples = juce::jmax (1, (int) std::round (rate * 0.1));
}

void LoudnessMeter::process (const float* left, const float* right, int numSamples)
{
    // The filters and the sum are worked on in locals, where the compiler can keep them in
    // registers from sample to sample.
    Biquad shelfL = shelf[0], shelfR = shelf[1], lowCutL = lowCut[0], lowCutR = lowCut[1];
    double sum = stepSum;
    int fill = stepFill;
    for (int i = 0; i < numSamples; ++i)
    {
        const double l = lowCutL.process (shelfL.process (left[i]));
        sum += l * l;
        const double r = lowCutR.process (shelfR.process (right[i]));
        sum += r * r;
        if (++fill == stepSamples)
        {
            stepEnergies.push_back (sum);
            sum = 0.0;
            fill = 0;
        }
    }
    shelf[0] = shelfL;
    shelf[1] = shelfR;
    lowCut[0] = lowCutL;
    lowCut[1] = lowCutR;
    stepSum = sum;
    stepFill = fill;
}

double LoudnessMeter::getIntegratedLoudness() const
{
    return integrate (stepEnergies, stepSamples);
}

double LoudnessMeter::integrate (const std::vector<double>& steps, int stepSamples)
{
    // 400 ms blocks every 100 ms: four steps each, summed in the order of their places in
    // a ring of four.
    std::vector<double> blockPowers;
    for (size_t last = 3; last < steps.size(); ++last)
    {
        double sum = 0.0;
        for (size_t place = 0; place < 4; ++place)
            sum += steps[last - (last - place) % 4];
        blockPowers.push_back (sum / (4.0 * stepSamples));
    }

    auto meanAbove = [&blockPowers] (double gate, int& count) {
        double sum = 0.0;
        count = 0;
        for (auto p : blockPowers)
            if (toLoudness (p) > gate)
            {
                sum += p;
                ++count;
            }
        return count > 0 ? sum / count : 0.0;
    };

    int count = 0;
    const double ungated = meanAbove (-70.0, count);
    if (count == 0)
        return -std::numeric_limits<double>::infinity();
    const double gated = meanAbove (toLoudness (ungated) - 10.0, count);
    return toLoudness (gated);
}

//==============================================================================
GainedLoudness::GainedLoudness (std::vector<double> stepEnergies, int samplesPerStep)
    : energies (std::move (stepEnergies)), stepSamples (samplesPerStep)
{
}

void GainedLoudness::process (const float* left, const float* right, const float* gains, int numSamples)
{
    double sumPlain = plain, sumGained = gained;
    for (int i = 0; i < numSamples; ++i)
    {
        const double energy = (double) left[i] * left[i] + (double) right[i] * right[i];
        sumPlain += energy;
        sumGained += energy * gains[i] * gains[i];
        if (++fill == stepSamples)
        {
            if (step < energies.size() && sumPlain > 0.0)
                energies[step] *= sumGained / sumPlain;
            ++step;
            sumPlain = sumGained = 0.0;
            fill = 0;
        }
    }
    plain = sumPlain;
    gained = sumGained;
}

double GainedLoudness::getIntegratedLoudness() const
{
    return LoudnessMeter::integrate ({ energies.begin(), energies.begin() + (std::ptrdiff_t) std::min (step, energies.size()) }, stepSamples);
}

std::vector<double> GainedLoudness::getStepEnergies (float furtherGain) const
{
    std::vector<double> scaled (energies.begin(), energies.begin() + (std::ptrdiff_t) std::min (step, energies.size()));
    for (auto& e : scaled)
        e *= (double) furtherGain * furtherGain;
    return scaled;
}

//==============================================================================
float measureTruePeak (const juce::AudioBuffer<float>& buffer)
{
    float h[3][16];
    makeInterpolator (h);
    float peak = 0.0f;
    const int n = buffer.getNumSamples();
    for (int c = 0; c < buffer.getNumChannels(); ++c)
    {
        const float* x = buffer.getReadPointer (c);
        auto at = [&] (int i) { return i >= 0 && i < n ? x[i] : 0.0f; };
        for (int j = 0; j < n; ++j)
        {
            peak = std::max (peak, std::abs (x[j]));
            for (auto& phase : h)
            {
                float y = 0.0f;
                for (int t = 0; t < 16; ++t)
                    y += phase[t] * at (j - 7 + t);
                peak = std::max (peak, std::abs (y));
            }
        }
    }
    return peak;
}

//==============================================================================
namespace
{
    typedef float Floats8 __attribute__ ((vector_size (32)));

    /** For the points of one phase between samples j0 .. j1: raises p[j] to the point's
        size if it is larger. Eight points at a time, each summed tap by tap in the same
        order as one alone, so the points are the same to the bit. */
    DVK_ALSO_FOR_AVX2 void interpolatedPeaks (const float (&h)[16], const float* e, float* p, int j0, int j1)
    {
        int j = j0;
        for (; j + 8 <= j1; j += 8)
        {
            Floats8 y {};
            for (int t = 0; t < 16; ++t)
            {
                Floats8 x;
                std::memcpy (&x, e + j + 1 + t, sizeof (x));
                y += h[t] * x;
            }
            Floats8 peak;
            std::memcpy (&peak, p + j, sizeof (peak));
            const Floats8 size = y < 0.0f ? -y : y;
            peak = peak < size ? size : peak;
            std::memcpy (p + j, &peak, sizeof (peak));
        }
        for (; j < j1; ++j)
        {
            float y = 0.0f;
            for (int t = 0; t < 16; ++t)
                y += h[t] * e[j + 1 + t];
            p[j] = std::max (p[j], std::abs (y));
        }
    }
}

TruePeakLimiter::TruePeakLimiter (double rate, float ceilingGain)
    : lookAhead (juce::jmax (2, (int) std::round (rate * 0.002))),
      ceiling (ceilingGain),
      releaseCoefficient ((float) (1.0 - std::exp (-1.0 / (0.08 * rate))))
{
    makeInterpolator (coefficients);
    for (auto& h : coefficients)
    {
        float sum = 0.0f;
        for (auto c : h)
            sum += std::abs (c);
        interpolationBound = std::max (interpolationBound, sum);
    }
    for (auto& h : history)
        h.assign ((size_t) interpolationTaps, 0.0f);
    heldTail.assign ((size_t) (lookAhead - 1), 1.0f);
}

void TruePeakLimiter::process (const float* left, const float* right, int n, float* gains)
{
    const int span = n + getLookAhead();             // input samples given
    const int peaksWanted = n + lookAhead - 1;        // needed-gain values the window minimum reads
    const float* input[2] = { left, right };

    peaks.assign ((size_t) peaksWanted, 0.0f);
    for (int c = 0; c < 2; ++c)
    {
        // The interpolator reads seven samples back and eight ahead of each point.
        auto& ext = extended[c];
        ext.resize ((size_t) (span + interpolationTaps));
        std::copy (history[c].begin(), history[c].end(), ext.begin());
        std::copy (input[c], input[c] + span, ext.begin() + interpolationTaps);

        const float* e = ext.data();
        float* p = peaks.data();
        for (int j = 0; j < peaksWanted; ++j)
            p[j] = std::max (p[j], std::abs (e[j + interpolationTaps]));

        // Points between samples are worked out only where the samples around them come
        // near enough to the ceiling for a point to pass it.
        constexpr int segment = 64;
        for (int j0 = 0; j0 < peaksWanted; j0 += segment)
        {
            const int j1 = std::min (peaksWanted, j0 + segment);
            const auto range = juce::FloatVectorOperations::findMinAndMax (e + j0 + 1, j1 - j0 + interpolationTaps * 2 - 1);
            if (std::max (-range.getStart(), range.getEnd()) * interpolationBound < ceiling)
                continue;
            for (auto& h : coefficients)
                interpolatedPeaks (h, e, p, j0, j1);
        }
        std::copy (ext.begin() + n, ext.begin() + n + interpolationTaps, history[c].begin());
    }

    needed.resize ((size_t) peaksWanted);
    for (int j = 0; j < peaksWanted; ++j)
        needed[(size_t) j] = peaks[(size_t) j] > ceiling ? ceiling / peaks[(size_t) j] : 1.0f;

    // The lowest needed gain over the look-ahead ahead of each sample (a running minimum).
    windowMin.resize ((size_t) n);
    std::vector<int> queue ((size_t) peaksWanted);
    int head = 0, tail = 0;
    for (int j = 0; j < peaksWanted; ++j)
    {
        while (tail > head && needed[(size_t) queue[(size_t) tail - 1]] >= needed[(size_t) j])
            --tail;
        queue[(size_t) tail++] = j;
        const int k = j - lookAhead + 1;
        if (k < 0)
            continue;
        while (queue[(size_t) head] < k)
            ++head;
        windowMin[(size_t) k] = needed[(size_t) queue[(size_t) head]];
    }

    // Held with a slow recovery, then averaged over the look-ahead: the gain glides down
    // to each peak's need by the time the peak arrives and never rises above it.
    if (! started && n > 0)
    {
        // Before the signal there is nothing to spare: the gain starts where the start needs it.
        std::fill (heldTail.begin(), heldTail.end(), windowMin[0]);
        lastHeld = windowMin[0];
        started = true;
    }
    held.resize ((size_t) (n + lookAhead - 1));
    std::copy (heldTail.begin(), heldTail.end(), held.begin());
    double sum = 0.0;
    for (auto v : heldTail)
        sum += v;
    // The held gain in a local: kept in a register, not stored and read back each sample.
    float last = lastHeld;
    const float recovery = releaseCoefficient;
    const float* const lowest = windowMin.data();
    float* const heldGains = held.data();
    const int ahead = lookAhead;
    for (int k = 0; k < n; ++k)
    {
        last = std::min (lowest[k], last + (1.0f - last) * recovery);
        heldGains[k + ahead - 1] = last;
        sum += last;
        gains[k] = (float) (sum / ahead);
        sum -= heldGains[k];
    }
    lastHeld = last;
    std::copy (held.end() - (lookAhead - 1), held.end(), heldTail.begin());
}
}
