#include <gtest/gtest.h>

#include "processor/stems/StemEffects.h"
#include "support/Signals.h"

#include <cmath>
#include <thread>
#include <vector>

namespace
{
    // A click track: a 6 ms burst of 1.5 kHz every half second, long enough that a pitched
    // stem that runs a little fast or slow shows it at the end.
    constexpr double clickRate = 8000.0;
    constexpr double clickSpacing = 0.5;
    constexpr int clickLength = 48;

    juce::AudioBuffer<float> clickTrack (double seconds)
    {
        return dvk::test::signals::clicks (clickSpacing, (int) (seconds * clickRate), clickRate, 1, 0.8f, 1500.0, clickLength);
    }

    /** Where the energy of the click near t lies (its centre of energy), in seconds. */
    double clickCentre (const juce::AudioBuffer<float>& b, double t)
    {
        const int from = juce::jmax (0, (int) ((t - 0.2) * clickRate));
        const int to = juce::jmin (b.getNumSamples(), (int) ((t + 0.2) * clickRate));
        double weight = 0.0, moment = 0.0;
        for (int i = from; i < to; ++i)
        {
            const double e = (double) b.getSample (0, i) * b.getSample (0, i);
            weight += e;
            moment += e * i;
        }
        return weight > 0.0 ? moment / weight / clickRate : t;
    }

    /** How far the pitched clicks move away from the source's over the whole track: the
        slope of a straight line fitted to their offsets, times the track's length. Single
        clicks move by a few milliseconds either way where the grains fall; that is no drift. */
    double driftOver (const juce::AudioBuffer<float>& source, const juce::AudioBuffer<float>& pitched)
    {
        const double length = source.getNumSamples() / clickRate;
        double st = 0.0, so = 0.0, stt = 0.0, sto = 0.0;
        int count = 0;
        for (double t = clickSpacing; t < length - 1.0; t += clickSpacing)
        {
            const double reference = clickCentre (source, t);
            const double offset = clickCentre (pitched, reference) - reference;
            st += reference; so += offset; stt += reference * reference; sto += reference * offset;
            ++count;
        }
        const double slope = (count * sto - st * so) / (count * stt - st * st);
        return slope * length;
    }
}

// A pitched stem stays in time with the unpitched ones: over ten minutes the clicks of the
// end sit where those of the start do, at every shift of up to an octave either way.
TEST (PitchShift, StaysInTimeOverTenMinutesAtEverySemitone)
{
    constexpr double minutes = 10.0;
    const auto source = clickTrack (minutes * 60.0);

    std::vector<double> drift (25, 0.0);
    std::vector<std::thread> workers;

    for (int part = 0; part < 5; ++part)
        workers.emplace_back ([&, part]
        {
            for (int semitones = -12 + part; semitones <= 12; semitones += 5)
            {
                auto pitched = source;
                dvk::fx::applyPitchShift (pitched, semitones);
                drift[(size_t) (semitones + 12)] = driftOver (source, pitched);
            }
        });

    for (auto& w : workers)
        w.join();

    for (int semitones = -12; semitones <= 12; ++semitones)
        EXPECT_LT (std::abs (drift[(size_t) (semitones + 12)]), 0.002) << semitones << " semitones";
}
