#include "engine/analysis/Transcription.h"
#include "engine/analysis/MonoMix.h"
#include "engine/analysis/ParallelFor.h"

#include <juce_dsp/juce_dsp.h>
#include <fftw3.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

namespace dvk::analysis
{
    namespace
    {
        constexpr int frameHop = 256;

        /** The mono mix at the melodic analysis rate. Sources above it are downsampled;
            sources below it are brought up to it, so that their pitches and times come out
            right instead of being read as if they were already at the analysis rate. */
        juce::AudioBuffer<float> monoAtAnalysisRate (const juce::AudioBuffer<float>& in, double sampleRate)
        {
            auto mix = fx::mixToMonoResampled (in, sampleRate, melodicAnalysisRate);

            if (sampleRate >= melodicAnalysisRate || mix.getNumSamples() == 0)
                return mix;

            const double ratio = sampleRate / melodicAnalysisRate;   // < 1: more output than input
            const double wanted = std::floor ((double) mix.getNumSamples() / ratio);

            if (wanted > (double) (1 << 30))
                return {};

            const int outLength = (int) wanted;
            juce::AudioBuffer<float> out (1, outLength);
            out.clear();

            juce::LagrangeInterpolator interpolator;
            interpolator.reset();
            interpolator.process (ratio, mix.getReadPointer (0), out.getWritePointer (0),
                                  outLength, mix.getNumSamples(), 0);
            return out;
        }

        int median3 (int a, int b, int c) noexcept
        {
            return std::max (std::min (a, b), std::min (std::max (a, b), c));
        }

        std::vector<float> bandEnvelope (const float* x, int length, double rate,
                                         juce::dsp::IIR::Coefficients<float>::Ptr coefficients,
                                         int numFrames)
        {
            std::vector<float> filtered ((size_t) length);
            juce::dsp::IIR::Filter<float> filter (coefficients);
            filter.reset();

            for (int i = 0; i < length; ++i)
                filtered[(size_t) i] = filter.processSample (x[i]);

            std::vector<float> env ((size_t) numFrames);

            for (int i = 0; i < numFrames; ++i)
            {
                const float* f = filtered.data() + (size_t) i * 128;
                double sum = 0.0;

                for (int k = 0; k < 256; ++k)
                    sum += (double) f[k] * (double) f[k];

                env[(size_t) i] = (float) std::sqrt (sum / 256.0);
            }

            return env;
        }

        /** How one band's envelope is searched for hits. */
        struct OnsetRule
        {
            double rise;        // how far the level must climb over the level before it
            double levelFactor; // the level must exceed this multiple of the envelope's mean
            int spacing;        // frames from one hit of the band to the next, at least
            int span;           // frames over which the earlier level is taken (its maximum)
        };

        struct BandOnset
        {
            int onset;   // the frame at which the hit starts
            int peak;    // the frame at which its level peaks
        };

        /** Frames between a frame and the last frame that shares none of its samples. */
        constexpr int windowLag = 2;

        /** The hits of one band envelope. A frame rises when its level exceeds the threshold
            (levelFactor x the envelope's mean) and rise x the loudest level over span frames
            ending one whole window before it. Those frames hold none of its samples, so a hit
            rises wherever it falls in the frame grid, and the span covers the ripple of a low
            tone, so a ringing tail never rises over itself. Frames before the signal count as
            silence. Each run of rising frames is one hit: it starts at the frame that climbs
            most over its earlier level (the first on a tie), whose window opens nearest the
            attack, and peaks at the loudest frame of that window. A hit closer than spacing
            frames to the previous hit of the band is dropped. */
        std::vector<BandOnset> findOnsets (const std::vector<float>& env, const OnsetRule& rule)
        {
            const int numFrames = (int) env.size();
            double sum = 0.0;

            for (auto v : env)
                sum += v;

            const double threshold = rule.levelFactor * sum / (double) std::max (1, numFrames);

            const auto reference = [&] (int i)
            {
                double level = 0.0;
                for (int j = std::max (0, i - windowLag - rule.span + 1); j <= i - windowLag; ++j)
                    level = std::max (level, (double) env[(size_t) j]);
                return level;
            };

            const auto rises = [&] (int k, double& climb)
            {
                const double v = env[(size_t) k];
                const double before = reference (k);
                climb = v - before;
                return v > threshold && v > rule.rise * before;
            };

            std::vector<BandOnset> onsets;
            int last = -1;
            int i = 0;

            while (i < numFrames)
            {
                double climb = 0.0;

                if (! rises (i, climb))
                {
                    ++i;
                    continue;
                }

                int onset = i;
                double largest = climb;

                for (++i; i < numFrames && rises (i, climb); ++i)
                    if (climb > largest)
                    {
                        largest = climb;
                        onset = i;
                    }

                int peak = onset;

                for (int k = onset + 1; k <= std::min (numFrames - 1, onset + windowLag); ++k)
                    if (env[(size_t) k] > env[(size_t) peak])
                        peak = k;

                if (last < 0 || onset - last >= rule.spacing)
                {
                    onsets.push_back ({ onset, peak });
                    last = onset;
                }
            }

            return onsets;
        }

        struct Hit
        {
            int frame;
            int note;
            float strength;
        };

        /** Length of the transforms of a frame's autocorrelation: room for every lag without
            wrapping round. */
        constexpr int autocorrelationSize = 2 * pitchFrameSize;

        /** The two plans of the autocorrelation, made once for the program under the
            planner's lock. They run from any thread at once, on any arrays aligned to 64
            bytes (as FFTW's own allocator aligns those it plans on). */
        struct AutocorrelationPlans
        {
            static const AutocorrelationPlans& get()
            {
                static const AutocorrelationPlans plans;
                return plans;
            }

            fftw_plan forward = nullptr, inverse = nullptr;

        private:
            AutocorrelationPlans()
            {
                fftw_make_planner_thread_safe();

                auto* samples = fftw_alloc_real (autocorrelationSize);
                auto* bins = fftw_alloc_complex (autocorrelationSize / 2 + 1);
                forward = fftw_plan_dft_r2c_1d (autocorrelationSize, samples, bins, FFTW_ESTIMATE);
                inverse = fftw_plan_dft_c2r_1d (autocorrelationSize, bins, samples, FFTW_ESTIMATE);
                fftw_free (bins);
                fftw_free (samples);
            }
        };
    }

    //==============================================================================
    float detectPitch (const float* frame, double sampleRate, float& clarity)
    {
        clarity = 0.0f;

        if (frame == nullptr || ! (sampleRate > 0.0) || ! std::isfinite (sampleRate))
            return 0.0f;

        std::array<double, pitchFrameSize> x;
        double energy = 0.0;

        for (int k = 0; k < pitchFrameSize; ++k)
        {
            x[(size_t) k] = (double) frame[k];
            energy += x[(size_t) k] * x[(size_t) k];
        }

        if (! (energy >= 1e-6) || ! std::isfinite (energy))
            return 0.0f;

        const int minLag = std::max (2, (int) std::floor (sampleRate / 1200.0));
        const int maxLag = (int) std::min (1022.0, std::floor (sampleRate / 40.0));

        if (maxLag < minLag)
            return 0.0f;

        // r[L], the sum of x[k] x[k + L], for every lag at once: the frame padded with as
        // many zeros is transformed, its power spectrum transformed back.
        const auto& plans = AutocorrelationPlans::get();
        constexpr int n = autocorrelationSize;
        alignas (64) std::array<double, n> r {};
        alignas (64) std::array<fftw_complex, n / 2 + 1> spectrum;

        std::copy (x.begin(), x.end(), r.begin());
        fftw_execute_dft_r2c (plans.forward, r.data(), spectrum.data());

        for (auto& bin : spectrum)
        {
            bin[0] = bin[0] * bin[0] + bin[1] * bin[1];
            bin[1] = 0.0;
        }

        fftw_execute_dft_c2r (plans.inverse, spectrum.data(), r.data());

        for (auto& v : r)
            v /= (double) n;

        double largest = -1.0e300;

        for (int lag = minLag; lag <= maxLag; ++lag)
        {
            r[(size_t) lag] /= energy;
            largest = std::max (largest, r[(size_t) lag]);
        }

        if (! (largest > 0.0))
            return 0.0f;

        int chosen = -1;

        for (int lag = minLag + 1; lag < maxLag; ++lag)
        {
            const double v = r[(size_t) lag];

            if (v >= 0.85 * largest && v >= r[(size_t) lag - 1] && v >= r[(size_t) lag + 1])
            {
                chosen = lag;
                break;
            }
        }

        if (chosen < 0)
            for (int lag = minLag; lag <= maxLag; ++lag)
                if (r[(size_t) lag] == largest)
                {
                    chosen = lag;
                    break;
                }

        clarity = (float) r[(size_t) chosen];
        double refined = chosen;

        if (chosen > minLag && chosen < maxLag)
        {
            const double curvature = r[(size_t) chosen - 1] - 2.0 * r[(size_t) chosen] + r[(size_t) chosen + 1];

            if (std::abs (curvature) > 1e-9)
                refined = chosen + 0.5 * (r[(size_t) chosen - 1] - r[(size_t) chosen + 1]) / curvature;
        }

        return refined > 0.0 ? (float) (sampleRate / refined) : 0.0f;
    }

    //==============================================================================
    void emitNote (juce::MidiMessageSequence& out, int& currentNote, double start, double end, float& level)
    {
        if (currentNote >= 0 && end - start >= 0.055)
        {
            const float safeLevel = std::isfinite (level) ? level : 0.0f;
            const int velocity = (int) juce::jlimit (35L, 115L, 35L + std::lround (140.0 * (double) safeLevel));
            const int note = juce::jlimit (0, 127, currentNote);

            out.addEvent (juce::MidiMessage::noteOn (1, note, (juce::uint8) velocity), start);
            out.addEvent (juce::MidiMessage::noteOff (1, note, (juce::uint8) 0), end);
        }

        currentNote = -1;
        level = 0.0f;
    }

    void transcribeMelody (const juce::AudioBuffer<float>& in, double sampleRate, juce::MidiMessageSequence& out)
    {
        if (! (sampleRate > 0.0) || ! std::isfinite (sampleRate))
            return;

        auto mono = monoAtAnalysisRate (in, sampleRate);
        const int length = mono.getNumSamples();

        if (length < pitchFrameSize)
            return;

        // A constant offset is no pitch: left in, it correlates at every lag and reads as a
        // note at the top of the range, so it is taken out first.
        {
            float* w = mono.getWritePointer (0);
            double sum = 0.0;
            for (int i = 0; i < length; ++i)
                sum += w[i];
            const auto mean = (float) (sum / length);
            if (std::isfinite (mean) && mean != 0.0f)
                for (int i = 0; i < length; ++i)
                    w[i] -= mean;
        }

        const float* x = mono.getReadPointer (0);
        float peak = 0.0f;

        for (int i = 0; i < length; ++i)
            peak = std::max (peak, std::abs (x[i]));   // a NaN never wins the comparison

        const int numFrames = (length - pitchFrameSize) / frameHop + 1;
        const float levelGate = std::max (0.06f * peak, 0.012f);

        std::vector<int> raw ((size_t) numFrames, -1);
        std::vector<float> levels ((size_t) numFrames, 0.0f);

        parallelFor (numFrames, 64, [&] (int begin, int end)
        {
            for (int j = begin; j < end; ++j)
            {
                const float* frame = x + (size_t) j * frameHop;
                double sum = 0.0;

                for (int k = 0; k < pitchFrameSize; ++k)
                    sum += (double) frame[k] * (double) frame[k];

                const float level = (float) std::sqrt (sum / pitchFrameSize);
                levels[(size_t) j] = level;

                float clarity = 0.0f;
                const float f = detectPitch (frame, melodicAnalysisRate, clarity);

                if (clarity > 0.6f && level > levelGate && f > 0.0f)
                {
                    const double exact = 12.0 * std::log2 ((double) f / 440.0) + 69.0;
                    raw[(size_t) j] = juce::jlimit (24, 96, (int) std::nearbyint (exact));   // ties to even
                }
            }
        });

        std::vector<int> smoothed (raw);

        for (int j = 1; j <= numFrames - 2; ++j)
            smoothed[(size_t) j] = median3 (raw[(size_t) j - 1], raw[(size_t) j], raw[(size_t) j + 1]);

        // Runs of one pitch over the smoothed frames.
        struct Run
        {
            int note, firstFrame, endFrame;   // endFrame: the first frame after the run
            float level;
        };

        std::vector<Run> runs;

        for (int j = 0; j < numFrames; ++j)
        {
            const int note = smoothed[(size_t) j];

            if (note >= 0 && ! runs.empty() && runs.back().note == note && runs.back().endFrame == j)
            {
                runs.back().endFrame = j + 1;
                runs.back().level = std::max (runs.back().level, levels[(size_t) j]);
            }
            else if (note >= 0)
            {
                runs.push_back ({ note, j, j + 1, levels[(size_t) j] });
            }
        }

        // The frames across a change of pitch can read as a third pitch (often an octave
        // off) for a frame or two: such a run between two others, touching both, is part of
        // the change and gives its frames to the note after it.
        for (size_t k = 1; k + 1 < runs.size();)
        {
            auto& middle = runs[k];
            if (middle.endFrame - middle.firstFrame <= 2 && runs[k - 1].endFrame == middle.firstFrame
                && runs[k + 1].firstFrame == middle.endFrame)
            {
                runs[k + 1].firstFrame = middle.firstFrame;
                runs.erase (runs.begin() + (long) k);
            }
            else
            {
                ++k;
            }
        }

        // A frame is voiced once enough of a note lies in its 93 ms, which is well before the
        // note reaches the frame's start when it follows silence: the note's times are found
        // in the signal's short-time level instead. It starts where that level first reaches
        // half of the loudest level of its first frame, and ends after it last falls from half
        // of its last frame's loudest. Where a pitch follows another without a gap, the change
        // lies near the middle of the first frame that holds the new pitch.
        constexpr int envelopeHop = 32;
        const int numBlocks = length / envelopeHop;
        std::vector<float> envelope ((size_t) std::max (0, numBlocks));

        for (int b = 0; b < numBlocks; ++b)
        {
            const int from = b * envelopeHop;
            const int to = std::min (length, from + 2 * envelopeHop);
            double sum = 0.0;

            for (int i = from; i < to; ++i)
                sum += (double) x[i] * (double) x[i];

            envelope[(size_t) b] = (float) std::sqrt (sum / (double) (to - from));
        }

        const auto blockOf = [numBlocks] (int sample) { return juce::jlimit (0, std::max (0, numBlocks - 1), sample / envelopeHop); };

        const auto loudest = [&] (int fromBlock, int toBlock)
        {
            float m = 0.0f;
            for (int b = std::max (0, fromBlock); b <= std::min (numBlocks - 1, toBlock); ++b)
                m = std::max (m, envelope[(size_t) b]);
            return m;
        };

        const auto firstBlockOf = [&] (int frame) { return blockOf (frame * frameHop); };
        const auto lastBlockOf = [&] (int frame) { return blockOf (frame * frameHop + pitchFrameSize - 1); };

        // The first block from fromBlock on within the frame that reaches half of the frame's
        // loudest, as a sample position (the middle of its window's rise).
        const auto onsetSample = [&] (int frame, int fromBlock)
        {
            const int last = lastBlockOf (frame);
            const float half = 0.5f * loudest (firstBlockOf (frame), last);

            for (int b = std::max (fromBlock, firstBlockOf (frame)); b <= last; ++b)
                if (envelope[(size_t) b] >= half)
                    return (double) (b * envelopeHop + envelopeHop / 2);

            return (double) (frame * frameHop);
        };

        // The end of the last block up to toBlock within the frame at half its loudest or more.
        const auto endSample = [&] (int frame, int toBlock)
        {
            const int first = firstBlockOf (frame);
            const float half = 0.5f * loudest (first, lastBlockOf (frame));

            for (int b = std::min (toBlock, lastBlockOf (frame)); b >= first; --b)
                if (envelope[(size_t) b] >= half)
                    return (double) (b * envelopeHop + 3 * envelopeHop / 2);

            return (double) ((frame + 1) * frameHop);
        };

        /** The quietest block between the last frame of one run and the first of the next,
            or -1 when the level never falls below a quarter of either note's on the way. */
        const auto dipBetween = [&] (const Run& before, const Run& after)
        {
            const int from = firstBlockOf (before.endFrame - 1);
            const int to = lastBlockOf (after.firstFrame);
            int quietest = from;

            for (int b = from; b <= to; ++b)
                if (envelope[(size_t) b] < envelope[(size_t) quietest])
                    quietest = b;

            const float limit = 0.25f * std::min (loudest (from, lastBlockOf (before.endFrame - 1)),
                                                  loudest (firstBlockOf (after.firstFrame), to));
            return envelope[(size_t) quietest] < limit ? quietest : -1;
        };

        // Where one pitch gives way to the next inside [from, to): the sample that splits the
        // span best into a part that repeats at the first pitch's period and a part that
        // repeats at the second's. Each sample is compared with the one a period before it
        // (first pitch) or after it (second pitch), relative to their level.
        std::vector<double> mismatchBefore, mismatchAfter;

        const auto changeOfPitch = [&] (int noteBefore, int noteAfter, int from, int to)
        {
            const auto periodOf = [] (int note) { return melodicAnalysisRate / (440.0 * std::pow (2.0, (note - 69) / 12.0)); };
            const double lagBefore = periodOf (noteBefore), lagAfter = periodOf (noteAfter);

            from = std::max (from, (int) std::ceil (lagBefore) + 1);
            to = std::min (to, length - (int) std::ceil (lagAfter) - 2);
            if (to <= from)
                return (double) std::max (0, from);

            const auto sampleAt = [x] (double position)
            {
                const int i = (int) std::floor (position);
                const double f = position - i;
                return (double) x[i] + f * ((double) x[i + 1] - (double) x[i]);
            };

            const auto mismatch = [] (double a, double b) { return (a - b) * (a - b) / (a * a + b * b + 1.0e-9); };

            const int count = to - from;
            mismatchBefore.assign ((size_t) count + 1, 0.0);
            mismatchAfter.assign ((size_t) count + 1, 0.0);

            for (int i = 0; i < count; ++i)
            {
                const int p = from + i;
                mismatchBefore[(size_t) i + 1] = mismatchBefore[(size_t) i] + mismatch (x[p], sampleAt (p - lagBefore));
            }

            for (int i = count - 1; i >= 0; --i)
            {
                const int p = from + i;
                mismatchAfter[(size_t) i] = mismatchAfter[(size_t) i + 1] + mismatch (x[p], sampleAt (p + lagAfter));
            }

            int best = 0;
            for (int i = 1; i <= count; ++i)
                if (mismatchBefore[(size_t) i] + mismatchAfter[(size_t) i] < mismatchBefore[(size_t) best] + mismatchAfter[(size_t) best])
                    best = i;

            return (double) (from + best);
        };

        // A note runs straight on from the one before when at most three frames (about 70 ms,
        // where the frames mixing both pitches read as neither) lie between them and the
        // level does not fall away in between.
        std::vector<bool> joined (runs.size(), false);
        std::vector<double> starts (runs.size()), ends (runs.size());

        for (size_t k = 0; k < runs.size(); ++k)
        {
            const auto& run = runs[k];
            const int dip = k > 0 && numBlocks > 0 ? dipBetween (runs[k - 1], run) : -1;
            joined[k] = k > 0 && numBlocks > 0 && dip < 0 && run.firstFrame - runs[k - 1].endFrame <= 3;

            if (joined[k])
                starts[k] = changeOfPitch (runs[k - 1].note, run.note, runs[k - 1].endFrame * frameHop - pitchFrameSize / 2,
                                           run.firstFrame * frameHop + pitchFrameSize + pitchFrameSize / 2);
            else
                starts[k] = onsetSample (run.firstFrame, std::max (0, dip));

            if (k > 0 && dip >= 0)
                ends[k - 1] = std::min (ends[k - 1], endSample (runs[k - 1].endFrame - 1, dip));

            ends[k] = endSample (run.endFrame - 1, numBlocks - 1);
        }

        for (size_t k = 0; k < runs.size(); ++k)
        {
            const double end = k + 1 < runs.size() && joined[k + 1] ? starts[k + 1] : ends[k];
            const double start = starts[k];

            int current = runs[k].note;
            float level = runs[k].level;
            emitNote (out, current, start / melodicAnalysisRate, std::min (std::max (end, start), (double) length) / melodicAnalysisRate, level);
        }
    }

    //==============================================================================
    void transcribeDrums (const juce::AudioBuffer<float>& in, double sampleRate, juce::MidiMessageSequence& out)
    {
        const double r = sampleRate;

        if (! (r > 0.0) || ! std::isfinite (r))
            return;

        const auto mono = fx::mixToMonoResampled (in, r, r);
        const int length = mono.getNumSamples();

        if (length < 512 || (length - 256) / 128 < 1)
            return;

        const int numFrames = (length - 256) / 128 + 1;
        const float* x = mono.getReadPointer (0);

        // Cut-offs stay below the Nyquist frequency, so low source rates give stable filters.
        const auto cutoff = [r] (double hz) { return (float) std::min (hz, 0.45 * r); };
        const float q = 1.0f / std::sqrt (2.0f);
        using Coefficients = juce::dsp::IIR::Coefficients<float>;

        // The fourth band, around 3.5 kHz, only tells cymbals apart: a crash's wash reaches
        // well below the hats' band, a hat's hardly does.
        std::array<Coefficients::Ptr, 4> coefficients { Coefficients::makeLowPass (r, cutoff (110.0), q),
                                                        Coefficients::makeBandPass (r, cutoff (320.0), q),
                                                        Coefficients::makeHighPass (r, cutoff (6000.0), q),
                                                        Coefficients::makeBandPass (r, cutoff (3500.0), 0.8f) };
        std::array<std::vector<float>, 4> env;

        parallelFor (4, 1, [&] (int begin, int end)
        {
            for (int b = begin; b < end; ++b)
                env[(size_t) b] = bandEnvelope (x, length, r, coefficients[(size_t) b], numFrames);
        });

        const auto& low = env[0];
        const auto& mid = env[1];
        const auto& high = env[2];
        const auto& upper = env[3];

        const auto frames = [r] (double seconds) { return std::max (1, (int) std::floor (r * seconds / 128.0)); };
        const auto spanOf = [r] (double seconds) { return std::max (1, (int) std::ceil (r * seconds / 128.0)); };

        const int drumSpacing = frames (0.045);
        const int hatSpacing = frames (0.028);
        const int sameHit = frames (0.022);

        // The low band's span covers a period of its lowest tones, the mid band's a period of
        // a kick's upper body; the hats' noise needs none beyond the window.
        std::array<std::vector<BandOnset>, 3> onsets { findOnsets (low,  { 1.55, 1.25, drumSpacing, spanOf (0.022) }),
                                                       findOnsets (mid,  { 1.6,  1.35, drumSpacing, spanOf (0.008) }),
                                                       findOnsets (high, { 1.5,  1.15, hatSpacing,  1 }) };
        std::array<std::vector<bool>, 3> keep;

        for (size_t b = 0; b < 3; ++b)
            keep[b].assign (onsets[b].size(), true);

        const auto levelOf = [&env] (size_t band, const BandOnset& o) { return env[band][(size_t) o.peak]; };

        /** The onsets of a band that lie within sameHit frames of frame. */
        const auto onsetsNear = [&onsets, sameHit] (size_t band, int frame)
        {
            const auto& list = onsets[band];
            const auto first = std::lower_bound (list.begin(), list.end(), frame - sameHit,
                                                 [] (const BandOnset& o, int f) { return o.onset < f; });
            const auto last = std::upper_bound (first, list.end(), frame + sameHit,
                                                [] (int f, const BandOnset& o) { return f < o.onset; });
            return std::make_pair ((size_t) (first - list.begin()), (size_t) (last - list.begin()));
        };

        // Every drum spills into the other bands (a kick's beater click into the high band, a
        // hat's noise into the mid band). A band's onset that lies within the same-hit window
        // of another band's onset that is 20 dB louder or more is that hit's spill.
        for (size_t b = 0; b < 3; ++b)
            for (size_t k = 0; k < onsets[b].size(); ++k)
                for (size_t c = 0; c < 3 && keep[b][k]; ++c)
                {
                    if (c == b)
                        continue;

                    const auto [from, to] = onsetsNear (c, onsets[b][k].onset);

                    for (size_t j = from; j < to; ++j)
                        if (levelOf (c, onsets[c][j]) >= 10.0f * levelOf (b, onsets[b][k]))
                            keep[b][k] = false;
                }

        // A kick also sounds in the mid band (its attack starts high and falls), and a snare's
        // shell in the low band, at levels near their own. A low and a mid onset within the
        // same-hit window are one drum: the kick when the low band carries at least 0.75 x the
        // mid band's level over the hit's first 40 ms (a body below about 145 Hz), the snare
        // otherwise.
        const int bodyFrames = spanOf (0.04);

        const auto bodyLevel = [numFrames, bodyFrames] (const std::vector<float>& e, int from)
        {
            double sum = 0.0;
            for (int k = from; k < std::min (numFrames, from + bodyFrames); ++k)
                sum += (double) e[(size_t) k] * (double) e[(size_t) k];
            return std::sqrt (sum);
        };

        for (size_t k = 0; k < onsets[0].size(); ++k)
        {
            const auto [from, to] = onsetsNear (1, onsets[0][k].onset);

            for (size_t s = from; s < to && keep[0][k]; ++s)
            {
                if (! keep[1][s])
                    continue;

                const int start = std::min (onsets[0][k].onset, onsets[1][s].onset);

                if (bodyLevel (low, start) >= 0.75 * bodyLevel (mid, start))
                    keep[1][s] = false;
                else
                    keep[0][k] = false;
            }
        }

        std::vector<Hit> hits;

        for (size_t k = 0; k < onsets[0].size(); ++k)
            if (keep[0][k])
                hits.push_back ({ onsets[0][k].onset, 36, levelOf (0, onsets[0][k]) });

        std::vector<int> snareFrames;

        for (size_t k = 0; k < onsets[1].size(); ++k)
            if (keep[1][k])
            {
                hits.push_back ({ onsets[1][k].onset, 38, levelOf (1, onsets[1][k]) });
                snareFrames.push_back (onsets[1][k].onset);
            }

        const int ringFrames = (int) std::floor (r * 0.7 / 128.0);
        const auto msToFrames = [r] (double ms) { return (int) std::lround (ms * r / 128000.0); };
        const double frameMs = 128000.0 / r;

        /** The root mean square of a band's envelope over frames [from, to], within the signal. */
        const auto levelOver = [numFrames] (const std::vector<float>& e, int from, int to)
        {
            double sum = 0.0;
            int count = 0;
            for (int f = std::max (0, from); f <= std::min (numFrames - 1, to); ++f, ++count)
                sum += (double) e[(size_t) f] * (double) e[(size_t) f];
            return count > 0 ? std::sqrt (sum / count) : 0.0;
        };

        for (size_t k = 0; k < onsets[2].size(); ++k)
        {
            if (! keep[2][k])
                continue;

            // The ring is measured from the level peak of the hit's first window.
            const int peak = onsets[2][k].peak;
            const float d = high[(size_t) peak];
            double ringMs = 0.0;

            if (d > 0.0f)
            {
                const int limit = std::min (peak + ringFrames, numFrames - 1);
                int f = peak + 1;

                while (f <= limit && high[(size_t) f] >= 0.4f * d)
                    ++f;

                ringMs = (double) (f - peak) * frameMs;
            }

            int note = 42;

            if (ringMs > 45.0)
            {
                // A ringing hit is an open hat or a crash. A crash dies away more slowly: its
                // decay time (to 1/e) over the first 200 ms, or up to 20 ms before the band's
                // next hit, is 105 ms or more, where an open hat's is below 100 ms. Its wash
                // also carries half of the hats' level or more around 3.5 kHz over its first
                // 100 ms; a ring longer than a quarter of a second is a crash whatever its
                // colour.
                const int next = k + 1 < onsets[2].size() ? onsets[2][k + 1].onset : numFrames;
                const double tailMs = std::min (200.0, (double) (next - peak) * frameMs - 20.0);
                double decayMs = 0.0;

                if (tailMs >= 50.0)
                {
                    const int at = peak + msToFrames (tailMs);
                    const double later = levelOver (high, at - 1, at + 1);
                    if (later >= (double) d)
                        decayMs = 1.0e9;
                    else if (later > 0.0)
                        decayMs = tailMs / std::log ((double) d / later);
                }

                const double colour = levelOver (upper, peak, peak + msToFrames (100.0))
                                    / (levelOver (high, peak, peak + msToFrames (100.0)) + 1.0e-12);
                const bool longDecay = tailMs < 50.0 || decayMs >= 105.0;

                note = longDecay && (colour >= 0.52 || decayMs >= 250.0) ? 49 : 46;
            }

            const int onset = onsets[2][k].onset;

            if (note != 49)
            {
                // A hat that sits on a snare is the snare's own top end.
                const auto snare = std::lower_bound (snareFrames.begin(), snareFrames.end(), onset - sameHit);

                if (snare != snareFrames.end() && *snare <= onset + sameHit)
                    continue;
            }

            hits.push_back ({ onset, note, d });
        }

        float strongest = 1.0e-6f;

        for (const auto& h : hits)
            strongest = std::max (strongest, h.strength);

        // Gathered in kick, snare, cymbal order; a stable sort by time keeps that order among
        // events at one time, as adding them one by one would.
        std::vector<juce::MidiMessage> events;
        events.reserve (hits.size() * 2);

        for (const auto& h : hits)
        {
            const double t = 128.0 * h.frame / r;
            const double ratio = std::sqrt ((double) h.strength / (double) strongest);
            const int velocity = (int) juce::jlimit (45L, 124L, 24L + std::lround (100.0 * ratio));

            events.push_back (juce::MidiMessage::noteOn (10, h.note, (juce::uint8) velocity).withTimeStamp (t));
            events.push_back (juce::MidiMessage::noteOff (10, h.note, (juce::uint8) 0).withTimeStamp (t + 0.08));
        }

        std::stable_sort (events.begin(), events.end(), [] (const auto& a, const auto& b)
                          { return a.getTimeStamp() < b.getTimeStamp(); });

        for (const auto& e : events)
            out.addEvent (e);
    }

    //==============================================================================
    juce::MidiMessageSequence audioToMidi (const juce::AudioBuffer<float>& in, double sampleRate, bool drums)
    {
        juce::MidiMessageSequence seq;

        if (in.getNumSamples() <= 0)
            return seq;

        if (drums)
            transcribeDrums (in, sampleRate, seq);
        else
            transcribeMelody (in, sampleRate, seq);

        seq.updateMatchedPairs();
        return seq;
    }
}
