/*
 * Picks loops and drum one-shots out of six stems and cuts them to audio on request. chop mixes
 * each stem to mono, finds one onset that anchors the bar grid for all stems, and lets
 * findStemLoops score the loop positions on that grid. The one-shots come from stem 0, whose hits
 * are found and classified by the drum hit analysis, with the best hit kept for each class. The
 * pack holds positions and ratings rather than audio, so extractLoop and extractOneShot must be
 * given the stem that the positions were measured on.
 */
#include "engine/pack/LoopChopper.h"
#include "engine/pack/DrumHitAnalysis.h"
#include "engine/analysis/ParallelFor.h"
#include "model/options/Options.h"

#include <algorithm>
#include <cmath>

namespace dvk::pack
{
    namespace
    {
        constexpr int numStems = 6;

        float bufferPeak (const juce::AudioBuffer<float>& b, int start, int length)
        {
            start = juce::jlimit (0, b.getNumSamples(), start);
            length = juce::jlimit (0, b.getNumSamples() - start, length);
            float peak = 0.0f;

            for (int c = 0; c < b.getNumChannels(); ++c)
            {
                const float* x = b.getReadPointer (c, 0);
                for (int i = start; i < start + length; ++i)
                    peak = std::max (peak, std::abs (x[i]));
            }

            return peak;
        }

        juce::String twoDigits (int n)
        {
            return juce::String (n).paddedLeft ('0', 2);
        }

        /** The best non-overlapping loops of one stem. */
        std::vector<Loop> findStemLoops (int stem, const juce::AudioBuffer<float>& audio, const std::vector<float>& mono,
                                         double barLength, int onset, const ChopOptions& options)
        {
            const int length = (int) mono.size();
            const float peak = bufferPeak (audio, 0, audio.getNumSamples());

            if ((double) length < std::floor (2.0 * barLength) || peak < 0.003f)
                return {};

            // A loop's RMS is measured against half the stem's peak, so quiet and loud stems score
            // alike. The lower limit of 0.02 keeps a stem with a peak under 0.04 from scoring as
            // if it were loud. w is a sixteenth of a bar, 5512 samples at 120 bpm and 44100 Hz,
            // and v is half of it.
            const double energyRef = std::max (0.5 * (double) peak, 0.02);
            const int w = std::max (256, (int) std::floor (barLength / 16.0));
            const int v = std::max (128, w / 2);

            struct Slot { int bars, k, start, samples; };
            std::vector<Slot> slots;

            for (int bars : { options.firstLoopBars, options.secondLoopBars })
            {
                const double samples = std::round (bars * barLength);   // halves away from zero

                if (samples <= 0.0 || samples > (double) length)
                    continue;

                const int d = (int) samples;

                for (int k = 0;; ++k)
                {
                    // Each start is rounded from k whole bars rather than stepped by a rounded
                    // bar, so errors do not add up. At 130 bpm and 44100 Hz a bar is 81415.38
                    // samples, and thirteen rounded ones would fall 5 samples short.
                    const double f = (double) onset + std::round (k * barLength);

                    // The w samples after the loop must exist too, since similarity compares them
                    // with the loop's first w samples.
                    if (f + d + w > (double) length)
                        break;

                    slots.push_back ({ bars, k, (int) f, d });
                }
            }

            std::vector<Loop> candidates (slots.size());
            // Flags of char, because a vector of bool packs its flags into shared words, and
            // blocks writing neighbouring flags at once would race.
            std::vector<char> kept (slots.size(), 0);

            analysis::parallelFor ((int) slots.size(), 4, [&] (int begin, int end)
            {
                for (int i = begin; i < end; ++i)
                {
                    const auto& slot = slots[(size_t) i];
                    const float energy = juce::jlimit (0.0f, 1.0f, (float) (rms (mono, slot.start, slot.samples) / energyRef));

                    // Written as a negation so that an energy that is not a number is skipped as
                    // well.
                    if (! (energy >= 0.12f))
                        continue;

                    const float onsetTerm = onsetStrength (mono, slot.start, v);
                    const float similarityTerm = similarity (mono, slot.start, slot.samples, w);
                    // The weights add up to 1, so the score stays in 0..1. A similarity of 0.9, an
                    // energy of 0.5 and an onset of 0.3 give 0.45 + 0.15 + 0.06 = 0.66.
                    const float score = 0.5f * similarityTerm + 0.3f * energy + 0.2f * onsetTerm;

                    // Samples that are not numbers give no score, and no loop.
                    if (! std::isfinite (score))
                        continue;

                    // Bars are numbered from 1 at the onset. The peak is taken from the audio
                    // itself, since opposite channels can cancel out in the mono mix.
                    candidates[(size_t) i] = { stem, slot.start, slot.samples, slot.bars, slot.k + 1, score,
                                               bufferPeak (audio, slot.start, slot.samples) };
                    kept[(size_t) i] = 1;
                }
            });

            std::vector<Loop> scored;

            for (size_t i = 0; i < candidates.size(); ++i)
                if (kept[i] != 0)
                    scored.push_back (candidates[i]);

            // The sort is stable, so equal scores keep the order of the slots: the first loop
            // length before the second, then earlier before later.
            std::stable_sort (scored.begin(), scored.end(), [] (const Loop& a, const Loop& b) { return a.score > b.score; });

            std::vector<Loop> chosen;

            for (const auto& c : scored)
            {
                if ((int) chosen.size() >= options.loopsPerStem)
                    break;

                // Loops are taken greedily from the best score down. The ranges are half open, so
                // a loop may begin where another ends. If both loop lengths are equal each slot is
                // listed twice, and this test drops the second copy.
                const bool overlaps = std::any_of (chosen.begin(), chosen.end(), [&c] (const Loop& l)
                {
                    return c.start < l.start + l.length && l.start < c.start + c.length;
                });

                if (! overlaps)
                    chosen.push_back (c);
            }

            return chosen;
        }
    }

    //==============================================================================
    std::vector<float> mixToMono (const juce::AudioBuffer<float>& in)
    {
        const int n = in.getNumSamples();
        const int channels = in.getNumChannels();

        if (n <= 0 || channels <= 0)
            return {};

        std::vector<float> mono ((size_t) n, 0.0f);

        for (int c = 0; c < channels; ++c)
        {
            const float* x = in.getReadPointer (c);
            for (int i = 0; i < n; ++i)
                mono[(size_t) i] += x[i];
        }

        if (channels > 1)
            for (auto& v : mono)
                v /= (float) channels;

        return mono;
    }

    float rms (const std::vector<float>& mono, int start, int count)
    {
        // The end is worked out in long long, as start + count could overflow an int. A range that
        // leaves the signal gives 0, not the level of the part inside.
        if (count <= 0 || start < 0 || (long long) start + count > (long long) mono.size())
            return 0.0f;

        double sum = 0.0;
        const float* x = mono.data() + start;

        for (int i = 0; i < count; ++i)
            sum += (double) x[i] * (double) x[i];

        return (float) std::sqrt (sum / count);
    }

    int findOnset (const std::vector<float>& mono, double sampleRate)
    {
        if (! (sampleRate > 0.0) || ! std::isfinite (sampleRate))
            return 0;

        const int window = std::max (64, (int) std::floor (0.01 * sampleRate));
        const int n = (int) (mono.size() / (size_t) window);

        if (n < 4)
            return 0;

        std::vector<float> levels ((size_t) n);
        float loudest = 0.0f;

        for (int i = 0; i < n; ++i)
        {
            levels[(size_t) i] = rms (mono, i * window, window);
            loudest = std::max (loudest, levels[(size_t) i]);
        }

        if (loudest <= 1.0e-6f)
            return 0;

        // The first window to reach 18 percent of the loudest marks the onset, which is then moved
        // 5 ms ahead to keep the attack. At 44100 Hz, window 30 gives 13230 - 220 = 13010.
        for (int i = 0; i < n; ++i)
            if (levels[(size_t) i] >= 0.18f * loudest)
                return std::max (0, i * window - (int) std::floor (0.005 * sampleRate));

        return 0;
    }

    float onsetStrength (const std::vector<float>& mono, int position, int window)
    {
        if (window <= 0 || position - window < 0 || (long long) position + window > (long long) mono.size())
            return 0.0f;

        const float a = rms (mono, position, window);

        if (a <= 1.0e-6f)
            return 0.0f;

        // This is the share of the level that is new at the position: 0.2 after it and 0.05 before
        // it give 0.75. A falling level is clamped to 0.
        return juce::jlimit (0.0f, 1.0f, (a - rms (mono, position - window, window)) / std::max (a, 1.0e-6f));
    }

    float similarity (const std::vector<float>& mono, int start, int offset, int count)
    {
        const long long second = (long long) start + offset;

        if (start < 0 || count <= 0 || second < 0 || second + count > (long long) mono.size())
            return 0.0f;

        const float* a = mono.data() + start;
        const float* b = mono.data() + second;
        double ea = 0.0, eb = 0.0, cross = 0.0;

        for (int i = 0; i < count; ++i)
        {
            ea += (double) a[i] * a[i];
            eb += (double) b[i] * b[i];
            cross += (double) a[i] * b[i];
        }

        if (ea <= 1.0e-9 || eb <= 1.0e-9)
            return 0.0f;

        // Normalised correlation, which ignores a difference in level, moved from -1..1 to 0..1.
        // Identical passages give 1, unrelated ones about 0.5 and inverted ones 0.
        const double c = cross / std::sqrt (ea * eb);
        return juce::jlimit (0.0f, 1.0f, (float) ((c + 1.0) / 2.0));
    }

    //==============================================================================
    SamplePack chop (const juce::AudioBuffer<float> stems[6], double sampleRate, const ChopOptions& options)
    {
        if (stems == nullptr)
            return {};

        StemViews views;
        for (size_t s = 0; s < views.size(); ++s)
            views[s] = &stems[s];
        return chop (views, sampleRate, options);
    }

    SamplePack chop (const StemViews& views, double sampleRate, const ChopOptions& options)
    {
        SamplePack pack;

        // An empty buffer takes the place of a null view, so the steps below need no null test. It
        // mixes to an empty vector and yields no loops.
        static const juce::AudioBuffer<float> noStem;
        std::array<const juce::AudioBuffer<float>*, numStems> stems;
        for (size_t s = 0; s < stems.size(); ++s)
            stems[s] = views[s] != nullptr ? views[s] : &noStem;

        if (! (sampleRate > 0.0) || ! std::isfinite (sampleRate) || options.bpm <= 0)
            return pack;

        pack.bpm = options.bpm;
        const double barLength = 60.0 / options.bpm * 4.0 * sampleRate;

        // findStemLoops steps through the stem bar by bar, and its loop relies on a bar of at
        // least one sample to come to an end.
        if (barLength < 1.0)
            return pack;

        pack.barLength = barLength;

        std::array<std::vector<float>, numStems> mono;

        analysis::parallelFor (numStems, 1, [&] (int begin, int end)
        {
            for (int s = begin; s < end; ++s)
                mono[(size_t) s] = mixToMono (*stems[(size_t) s]);
        });

        // The first stem that has samples sets the onset for all of them, so that loops of
        // different stems lie on the same bar grid.
        int onsetStem = 0;

        for (int s = 0; s < numStems; ++s)
            if (! mono[(size_t) s].empty())
            {
                onsetStem = s;
                break;
            }

        pack.onset = findOnset (mono[(size_t) onsetStem], sampleRate);

        for (int s = 0; s < numStems; ++s)
        {
            auto loops = findStemLoops (s, *stems[(size_t) s], mono[(size_t) s], barLength, pack.onset, options);
            pack.loops.insert (pack.loops.end(), loops.begin(), loops.end());
        }

        std::stable_sort (pack.loops.begin(), pack.loops.end(), [] (const Loop& a, const Loop& b)
        {
            if (a.stem != b.stem)
                return a.stem < b.stem;
            return a.start < b.start;
        });

        const auto& drums = mono[0];

        if ((double) drums.size() > std::floor (0.5 * sampleRate))
        {
            auto hits = analyseDrumStem (drums.data(), (int) drums.size(), sampleRate, 0.55f);
            classifyHits (hits);

            const int shortest = 64;
            // analyseDrumStem lets a hit last up to 2 s; those beyond 1.5 s are left out below
            // rather than shortened.
            const int longest = (int) std::floor (1.5 * sampleRate);
            const int lead = (int) std::floor (0.001 * sampleRate);

            std::array<int, numDrumClasses> bestHit;
            std::array<float, numDrumClasses> bestRating {};
            bestHit.fill (-1);

            for (size_t i = 0; i < hits.size(); ++i)
            {
                const auto& hit = hits[i];
                const int duration = std::max (0, hit.end - hit.start);

                if (duration < shortest || duration > longest)
                    continue;

                const int c = juce::jlimit (0, (int) numDrumClasses - 1, hit.drumClass);
                // A peak from about 0.67 up counts as full level. A peak of 0.5 with a confidence
                // of 0.6 rates 0.75 * 0.6 = 0.45.
                const float rating = juce::jlimit (0.0f, 1.0f, 1.5f * hit.features.peak) * hit.confidence;

                // The ratings start at 0, so a hit rated 0 is never taken, and the earlier of two
                // equal hits stays.
                if (rating > bestRating[(size_t) c])
                {
                    bestRating[(size_t) c] = rating;
                    bestHit[(size_t) c] = (int) i;
                }
            }

            // This goes by class number, so when maxOneShots is smaller than the number of classes
            // found, the later classes are dropped whatever their rating.
            for (int c = 0; c < numDrumClasses && (int) pack.oneShots.size() < options.maxOneShots; ++c)
            {
                if (bestHit[(size_t) c] < 0 || ! (bestRating[(size_t) c] > 0.0f))
                    continue;

                const auto& hit = hits[(size_t) bestHit[(size_t) c]];
                const int start = std::max (0, hit.start - lead);
                // From 1 ms before the hit to where the hit ends, never past it.
                const int length = std::min (longest, hit.end - start);

                pack.oneShots.push_back ({ 0, start, length, c, hit.confidence, hit.features.peak });
            }
        }

        pack.valid = ! pack.loops.empty() || ! pack.oneShots.empty();
        return pack;
    }

    //==============================================================================
    juce::AudioBuffer<float> copyRange (const juce::AudioBuffer<float>& in, int start, int length)
    {
        const int n = in.getNumSamples();

        if (n <= 0 || in.getNumChannels() <= 0 || length <= 0)
            return {};

        // start is held at or before the last sample, so the result has at least one. With 1000
        // samples, a start of 900 and a length of 300 give 100 samples.
        start = juce::jlimit (0, n - 1, start);
        length = std::min (length, n - start);

        juce::AudioBuffer<float> out (in.getNumChannels(), length);

        for (int c = 0; c < in.getNumChannels(); ++c)
            out.copyFrom (c, 0, in, c, start, length);

        return out;
    }

    void applyFades (juce::AudioBuffer<float>& b, int fadeIn, int fadeOut)
    {
        const int n = b.getNumSamples();

        if (n <= 0 || b.getNumChannels() <= 0)
            return;

        // Each fade gets at most half the buffer, so the two cannot overlap: with 100 samples,
        // fades of 132 become 50 each.
        fadeIn = juce::jlimit (0, n / 2, fadeIn);
        fadeOut = juce::jlimit (0, n / 2, fadeOut);

        for (int c = 0; c < b.getNumChannels(); ++c)
        {
            if (fadeIn > 0)
                b.applyGainRamp (c, 0, fadeIn, 0.0f, 1.0f);

            if (fadeOut > 0)
                b.applyGainRamp (c, n - fadeOut, fadeOut, 1.0f, 0.0f);
        }
    }

    juce::AudioBuffer<float> extractLoop (const juce::AudioBuffer<float>& stem, const Loop& loop, double sampleRate)
    {
        auto out = copyRange (stem, loop.start, loop.length);
        // A fade of 3 ms, 132 samples at 44100 Hz, at both ends keeps the seam from clicking when
        // the loop repeats.
        const int fade = sampleRate > 0.0 ? (int) std::floor (0.003 * sampleRate) : 0;
        applyFades (out, fade, fade);
        return out;
    }

    juce::AudioBuffer<float> extractOneShot (const juce::AudioBuffer<float>& stem, const OneShot& hit, double sampleRate)
    {
        auto out = copyRange (stem, hit.start, hit.length);
        // There is no fade in, as it would soften the attack. The end fades over 5 ms, 220 samples
        // at 44100 Hz.
        applyFades (out, 0, sampleRate > 0.0 ? (int) std::floor (0.005 * sampleRate) : 0);
        return out;
    }

    juce::String makeLoopName (const Loop& loop)
    {
        const auto names = getStemNames();
        const juce::String stem = juce::isPositiveAndBelow (loop.stem, names.size()) ? names[loop.stem] : juce::String ("Stem");
        return stem + "-Loop-" + juce::String (loop.bars) + "bar-" + twoDigits (loop.barNumber);
    }

    juce::String makeOneShotName (const OneShot& hit, int n)
    {
        // "Sub / 808" becomes "Sub--808": both spaces turn into hyphens, and the slash, a path
        // separator, is removed. n counts from 0, so the first name ends in 01.
        const auto name = getDrumClassName (hit.drumClass).replace (" ", "-").removeCharacters ("/");
        return name + "-" + twoDigits (n + 1);
    }
}
