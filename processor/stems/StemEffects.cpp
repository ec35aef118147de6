/*
 * Offline effects that change a whole stem buffer in place, with no state kept from one call to
 * the next. An effect checks its input first and returns with the buffer untouched when there is
 * nothing to work on, then turns its amount into rates, levels and cutoffs and runs over the
 * samples channel by channel. The filtering goes through tptPass or applyIirChain, and the moving
 * effects take their modulation from SineSeries. The two delays and the reverb lengthen the buffer
 * for their tails, so whatever runs after them works on more samples.
 */
#include "processor/stems/StemEffects.h"
#include "engine/analysis/TimeStretch.h"

#include <cmath>

namespace dvk::fx
{
    namespace
    {
        using TptType = juce::dsp::StateVariableTPTFilterType;

        constexpr double twoPi = juce::MathConstants<double>::twoPi;
        constexpr double pi = juce::MathConstants<double>::pi;

        float clampAmount (float a) noexcept
        {
            // NaN and infinity become 0; jlimit alone would pass a NaN on into the sample
            // arithmetic.
            return std::isfinite (a) ? juce::jlimit (0.0f, 1.0f, a) : 0.0f;
        }

        float dbToGain (float db) noexcept
        {
            // -6 dB gives about 0.5; -100 dB and below give exactly 0.
            return juce::Decibels::decibelsToGain (db, -100.0f);
        }

        bool usable (const juce::AudioBuffer<float>& b) noexcept
        {
            return b.getNumSamples() > 0 && b.getNumChannels() > 0;
        }

        bool rateOk (double sr) noexcept
        {
            // A NaN already fails sr > 0.0; the second test is for infinity.
            return sr > 0.0 && std::isfinite (sr);
        }

        // Linear read of y at position p, never past index limit.
        inline float linearRead (const float* y, double p, int limit) noexcept
        {
            // p must be at least 0 and its whole part a valid index, as just the neighbour is held
            // to limit. p = 10.25 gives 0.75 of y[10] and 0.25 of y[11]; with limit 10 both reads
            // are y[10].
            const int i = (int) p;
            const float a = y[i];
            return a + (y[juce::jmin (limit, i + 1)] - a) * (float) (p - (double) i);
        }

        // One pass of a fresh state-variable filter (topology-preserving transform) over
        // the whole buffer, the same arithmetic as juce::dsp::StateVariableTPTFilter run
        // sample by sample from a cleared state, without a call per sample. The cutoff is
        // kept below the Nyquist frequency, where the filter would turn unstable.
        void tptPass (juce::AudioBuffer<float>& b, double sr, TptType type, float cutoff,
                      float resonance = juce::MathConstants<float>::sqrt2 * 0.5f)
        {
            if (! usable (b) || ! rateOk (sr) || ! (resonance > 0.0f))
                return;

            // At 8000 Hz a cutoff of 5000 becomes 3920. The tangent below grows without bound as
            // the cutoff nears half the rate.
            cutoff = juce::jlimit (1.0f, (float) (0.49 * sr), cutoff);

            // g is the gain of the two integrators and R2 the damping; the default resonance of
            // about 0.707 gives R2 = 1.414, a response without a peak. h solves the feedback loop
            // in advance, so the high-pass output can be computed directly although it depends on
            // outputs of the same sample.
            const auto g  = static_cast<float> (std::tan (pi * cutoff / sr));
            const auto R2 = static_cast<float> (1.0 / resonance);
            const auto h  = static_cast<float> (1.0 / (1.0 + R2 * g + g * g));
            const bool highpass = type == TptType::highpass;
            const int n = b.getNumSamples();

            for (int c = 0; c < b.getNumChannels(); ++c)
            {
                auto* x = b.getWritePointer (c);
                // State of the two integrators, cleared for each channel.
                float s1 = 0.0f, s2 = 0.0f;

                for (int i = 0; i < n; ++i)
                {
                    const float yHP = h * (x[i] - s1 * (g + R2) - s2);
                    const float yBP = yHP * g + s1;
                    // An integrator's output is its scaled input plus its state, and its next
                    // state is that output plus the scaled input again. yBP must therefore be
                    // computed from the old s1 before this line replaces it; the same holds for
                    // yLP and s2.
                    s1 = yHP * g + yBP;
                    const float yLP = yBP * g + s2;
                    s2 = yBP * g + yLP;

                    x[i] = highpass ? yHP : (type == TptType::bandpass ? yBP : yLP);
                }
            }
        }

        // sin (w x j + phase) for j = 0, 1, 2, ... by rotation, taken afresh from std::sin
        // every 1024 steps so that rounding never builds up.
        class SineSeries
        {
        public:
            SineSeries (double omega, double phaseOffset) noexcept
                : w (omega), phase (phaseOffset), cw (std::cos (omega)), sw (std::sin (omega)) {}

            double next() noexcept
            {
                // Also true at j = 0, so the first call sets s and c from the phase and their
                // initial values are never used.
                if ((j & 1023) == 0)
                {
                    const double angle = w * (double) j + phase;
                    s = std::sin (angle);
                    c = std::cos (angle);
                }

                // The value is taken before the step, so the first call returns sin (phase).
                const double out = s;
                // Turns the pair by one step with the angle-sum formulas. The new sine waits in ns
                // because the cosine line still needs the old one.
                const double ns = s * cw + c * sw;
                c = c * cw - s * sw;
                s = ns;
                ++j;
                return out;
            }

        private:
            double w, phase, cw, sw, s = 0.0, c = 1.0;
            juce::int64 j = 0;
        };

        // Grows the buffer by extra samples of silence, keeping its content.
        void lengthen (juce::AudioBuffer<float>& b, int extra)
        {
            // May move the samples to new memory, so callers take write pointers and the sample
            // count after this call.
            b.setSize (b.getNumChannels(), b.getNumSamples() + extra, true, true, false);
        }

        // Settings of applyRemoveBleed for one stem: the band to keep in Hz, then the expander's
        // threshold, ratio and times at full amount.
        struct BleedRow { float lo, hi, thresholdDb, ratio, attackMs, releaseMs; };

        const BleedRow& getBleedRow (int stem)
        {
            static const BleedRow rows[6] =
            {
                { 28.0f, 18000.0f, -46.0f, 2.5f, 0.4f,  70.0f },
                { 28.0f,  1200.0f, -44.0f, 3.0f, 4.0f, 130.0f },
                { 55.0f,  5000.0f, -48.0f, 2.5f, 3.0f, 180.0f },
                { 70.0f,  5500.0f, -48.0f, 2.5f, 3.0f, 160.0f },
                { 90.0f,  9000.0f, -50.0f, 2.2f, 5.0f, 220.0f },
                { 80.0f,  9000.0f, -48.0f, 2.5f, 4.0f, 160.0f },
            };
            // An index outside the table uses the nearest row: 7 reads row 5.
            return rows[juce::jlimit (0, 5, stem)];
        }
    }

    //==============================================================================
    void applyIirChain (juce::AudioBuffer<float>& buffer, std::vector<CoefficientsPtr> chain)
    {
        if (! usable (buffer) || chain.empty())
            return;

        // The block refers to the buffer's own memory, so the filters write straight into it.
        juce::dsp::AudioBlock<float> block (buffer);

        for (size_t c = 0; c < block.getNumChannels(); ++c)
        {
            auto channel = block.getSingleChannelBlock (c);

            // Each filter over the whole channel in turn gives the same samples as passing
            // every sample through all of them in series.
            for (auto& coefficients : chain)
            {
                // A null entry is left out and the rest of the chain still runs.
                if (coefficients == nullptr)
                    continue;

                // A new filter for each channel and stage: the coefficients are shared, the state
                // is not.
                juce::dsp::IIR::Filter<float> filter (coefficients);
                filter.reset();
                filter.process (juce::dsp::ProcessContextReplacing<float> (channel));
            }
        }
    }

    void applyFilter (juce::AudioBuffer<float>& buffer, double sampleRate, float cutoffHz)
    {
        if (! usable (buffer) || ! rateOk (sampleRate) || ! std::isfinite (cutoffHz))
            return;

        // High-pass with the default resonance. The range of the cutoff is kept by tptPass; just a
        // non-finite one has to be stopped above.
        tptPass (buffer, sampleRate, TptType::highpass, cutoffHz);
    }

    void applyLowCut (juce::AudioBuffer<float>& buffer, double sampleRate, float amount)
    {
        if (! usable (buffer) || ! rateOk (sampleRate) || ! std::isfinite (amount))
            return;

        // Goes up to 1.6, not 1. An amount of 1 gives a high-pass at 127.5 Hz, cuts of 4.5 dB at
        // 300 Hz and 2.5 dB at 520 Hz, and a 3 dB lift from the high shelf.
        const float d = juce::jlimit (0.0f, 1.6f, amount);
        // Without this return an amount of 0 would still cut below 90 Hz.
        if (d == 0.0f)
            return;

        tptPass (buffer, sampleRate, TptType::highpass, 90.0f + 37.5f * d);

        using C = juce::dsp::IIR::Coefficients<float>;
        applyIirChain (buffer, { C::makePeakFilter (sampleRate, 300.0f, 0.8f, dbToGain (-4.5f * d)),
                                 C::makePeakFilter (sampleRate, 520.0f, 1.1f, dbToGain (-2.5f * d)),
                                 C::makeHighShelf (sampleRate, 4500.0f, 0.7f, dbToGain (3.0f * d)) });
    }

    //==============================================================================
    void applyHalfTime (juce::AudioBuffer<float>& buffer)
    {
        if (! usable (buffer))
            return;

        // The length stays n. With n = 100000 the first 54096 samples are stretched to about twice
        // that, and the first 100000 of the result are kept.
        const int n = buffer.getNumSamples();
        const int channels = buffer.getNumChannels();

        // Only the first half is heard: it is stretched with a margin of two grains, so the
        // kept part sounds as it would from a stretch of the whole stem.
        const int used = juce::jmin (n, (n + 1) / 2 + 4096);
        // This buffer refers to the stem's memory and copies nothing, so the stem may be cleared
        // only after the stretch has read it.
        juce::AudioBuffer<float> firstHalf (buffer.getArrayOfWritePointers(), channels, used);
        auto stretched = dvk::analysis::timeStretch (firstHalf, 2.0);

        // Should the stretch come out shorter than the stem, the rest is silence and not old
        // audio.
        buffer.clear();
        const int keep = juce::jmin (n, stretched.getNumSamples());
        for (int c = 0; c < channels && c < stretched.getNumChannels(); ++c)
            buffer.copyFrom (c, 0, stretched, c, 0, keep);
    }

    void applyPitchShift (juce::AudioBuffer<float>& buffer, int semitones)
    {
        const int n = buffer.getNumSamples();
        if (! usable (buffer) || n < 4 || semitones == 0)
            return;

        const int channels = buffer.getNumChannels();
        // Stretching by r and then reading r samples per output sample brings the length back and
        // multiplies the pitch by r. Up 12 semitones, r is 2: 1000 samples become about 2000, and
        // reading them at double speed fills 1000 again.
        const double r = std::pow (2.0, semitones / 12.0);

        auto stretched = dvk::analysis::timeStretch (buffer, r);

        // The interpolator takes about n x r samples, 2000 in the example above. A stretch that
        // came out shorter is filled up with silence so that it doesn't read past the end.
        const int needed = (int) std::ceil ((double) n * r) + 4;
        if (stretched.getNumSamples() < needed)
            stretched.setSize (stretched.getNumChannels(), needed, true, true, false);

        for (int c = 0; c < channels; ++c)
        {
            juce::LagrangeInterpolator interpolator;
            // If the stretch has fewer channels than the stem, its last one serves the others.
            interpolator.process (r, stretched.getReadPointer (juce::jmin (c, stretched.getNumChannels() - 1)),
                                  buffer.getWritePointer (c), n);
        }
    }

    void applyRemoveBleed (juce::AudioBuffer<float>& buffer, double sr, float amount, int stemIndex)
    {
        const float a = clampAmount (amount);
        if (! usable (buffer) || ! rateOk (sr) || a <= 0.0f)
            return;

        // Works in two stages: filters narrow the stem to its own band, then an expander turns
        // down what is quiet. The amount controls both.
        const auto& row = getBleedRow (stemIndex);

        // The band closes in as the amount grows. For row 1 the low cut goes from 16.8 to 28 Hz
        // and the high cut from 2160 to 1200 Hz; at amount 0.5 they are 22.4 and 1680 Hz.
        const float lowCut = 0.6f * row.lo + 0.4f * row.lo * a;
        const float w = juce::jmin (1.8f * row.hi, 20000.0f);
        const float highCut = w + (row.hi - w) * a;

        // Two passes double the slope, from 12 to 24 dB per octave. A cutoff close to the edge of
        // hearing is left out: the 22.4 Hz above gives no high-pass.
        for (int pass = 0; pass < 2; ++pass)
        {
            if (lowCut > 25.0f)
                tptPass (buffer, sr, TptType::highpass, lowCut);
            if (highCut < 19000.0f)
                tptPass (buffer, sr, TptType::lowpass, highCut);
        }

        // The ratio grows from 1, where the expander does nothing, to the row's value.
        const float q = 1.0f + (row.ratio - 1.0f) * a;
        if (q <= 1.01f)
            return;

        // Share of the distance to the input that is left after one sample; after attackMs or
        // releaseMs about 37% of a step is left.
        const float attC = std::exp (-1.0f / (row.attackMs / 1000.0f * (float) sr));
        const float relC = std::exp (-1.0f / (row.releaseMs / 1000.0f * (float) sr));
        // A larger amount raises the threshold by up to 12 dB to the row's value and lets the cut
        // go deeper, from 6 to 24 dB.
        const float thr = row.thresholdDb - 12.0f + 12.0f * a;
        const float floorDb = -6.0f - 18.0f * a;

        const int n = buffer.getNumSamples();
        const int channels = buffer.getNumChannels();
        float* const* x = buffer.getArrayOfWritePointers();

        // One envelope, fed by the loudest channel, sets a common gain, so the stereo image
        // doesn't shift when the expander acts.
        float env = 0.0f;
        for (int j = 0; j < n; ++j)
        {
            float s = 0.0f;
            for (int c = 0; c < channels; ++c)
                s = juce::jmax (s, std::abs (x[c][j]));

            env = s + (env - s) * (s > env ? attC : relC);

            // The lower bound on env keeps log10 away from zero in silence.
            const float level = juce::jmax (-100.0f, 20.0f * std::log10 (juce::jmax (env, 1.0e-7f)));
            if (level < thr)
            {
                // Row 1 at full amount has threshold -44 dB and ratio 3. A level of -50 dB is 6
                // below and gets -12 dB; one of -60 dB would get -32 but stops at the -24 dB
                // floor.
                const float g = dbToGain (juce::jmax ((level - thr) * (q - 1.0f), floorDb));
                for (int c = 0; c < channels; ++c)
                    x[c][j] *= g;
            }
        }
    }

    void applyEq (juce::AudioBuffer<float>& buffer, double sr, const std::array<EqBandSetting, 4>& bands)
    {
        if (! usable (buffer) || ! rateOk (sr))
            return;

        using C = juce::dsp::IIR::Coefficients<float>;
        static constexpr float bandQ[4] = { 0.7f, 1.0f, 1.0f, 0.7f };

        std::vector<CoefficientsPtr> chain;

        for (int b = 0; b < 4; ++b)
        {
            const auto& band = bands[(size_t) b];
            // A band within 0.05 dB of flat adds no filter. If this leaves the chain empty,
            // applyIirChain returns without touching the audio.
            if (! std::isfinite (band.gainDb) || ! std::isfinite (band.frequency) || std::abs (band.gainDb) < 0.05f)
                continue;

            const float g = dbToGain (band.gainDb);
            // Keeps the frequency below half the rate: 20000 Hz at a rate of 44100 becomes 19845.
            const float f = juce::jlimit (20.0f, (float) (0.45 * sr), band.frequency);
            const float q = juce::jmax (bandQ[b], 0.1f);

            // The outer bands are shelves and the two inner ones peaks.
            if (b == 0)       chain.push_back (C::makeLowShelf (sr, f, q, g));
            else if (b == 3)  chain.push_back (C::makeHighShelf (sr, f, q, g));
            else              chain.push_back (C::makePeakFilter (sr, f, q, g));
        }

        applyIirChain (buffer, std::move (chain));
    }

    void applyReverse (juce::AudioBuffer<float>& buffer)
    {
        if (! usable (buffer))
            return;

        // Reverses the buffer at its present length, so a tail added earlier would come first.
        for (int c = 0; c < buffer.getNumChannels(); ++c)
            buffer.reverse (c, 0, buffer.getNumSamples());
    }

    void applyDeEsser (juce::AudioBuffer<float>& buffer, double sr, float amount)
    {
        if (! usable (buffer) || ! rateOk (sr))
            return;

        const float a = clampAmount (amount);

        // The copy is filtered down to the sibilant band, which both drives the detector and is
        // what gets subtracted. Because it is separate, the cuts made in x don't act back on the
        // detector.
        juce::AudioBuffer<float> side (buffer);
        tptPass (side, sr, TptType::highpass, 5000.0f);
        tptPass (side, sr, TptType::lowpass, juce::jlimit (6000.0f, 12000.0f, (float) (0.45 * sr)));

        // Attack of 2 ms and release of 60 ms.
        const float attC = (float) std::exp (-1.0 / (0.002 * sr));
        const float relC = (float) std::exp (-1.0 / (0.06 * sr));
        // Amount 0 still works, with a threshold of 0.06 and at most 45% taken out; amount 1 has
        // 0.015 and 90%.
        const float T = 0.06f - 0.045f * a;
        const float D = juce::jmax (T, 1.0e-6f);
        const float R = 0.45f + 0.45f * a;
        const int n = buffer.getNumSamples();

        for (int c = 0; c < buffer.getNumChannels(); ++c)
        {
            auto* x = buffer.getWritePointer (c);
            auto* s = side.getReadPointer (c);
            float env = 0.0f;

            for (int j = 0; j < n; ++j)
            {
                const float m = std::abs (s[j]);
                env = m > env ? (1.0f - attC) * m + attC * env
                              : (1.0f - relC) * m + relC * env;

                // At amount 0 an envelope of 0.09 is half the threshold above it, so w is 0.225;
                // from 0.12 on it stays at 0.45. The cap is below 1, so part of the band remains.
                const float w = env > T ? juce::jmin ((env - T) / D * R, R) : 0.0f;
                x[j] -= s[j] * w;
            }
        }
    }

    void applyCompression (juce::AudioBuffer<float>& buffer, double sr, float amount)
    {
        if (! usable (buffer) || ! rateOk (sr))
            return;

        const float a = clampAmount (amount);
        const int n = buffer.getNumSamples();
        const int channels = buffer.getNumChannels();

        juce::dsp::Compressor<float> compressor;
        // Sets up the state per channel and must come before processSample, which is called with
        // the channel index.
        compressor.prepare ({ sr, (juce::uint32) n, (juce::uint32) channels });
        // Amount 0.5 gives a threshold of -17 dB, a ratio of 4 and, at the end, 3 dB of make-up
        // gain.
        compressor.setThreshold (-6.0f - 22.0f * a);
        compressor.setRatio (1.5f + 5.0f * a);
        compressor.setAttack (8.0f);
        compressor.setRelease (120.0f);
        compressor.reset();

        // Unlike applyRemoveBleed, the envelope is separate for each channel.
        for (int c = 0; c < channels; ++c)
        {
            auto* x = buffer.getWritePointer (c);
            for (int j = 0; j < n; ++j)
                x[j] = compressor.processSample (c, x[j]);
        }

        buffer.applyGain (dbToGain (6.0f * a));
    }

    void applySweepFilter (juce::AudioBuffer<float>& buffer, double sr, float amount)
    {
        if (! usable (buffer) || ! rateOk (sr))
            return;

        const float a = clampAmount (amount);
        // The middle of the control is off, with a small dead zone: 0.49 leaves the audio as it
        // is.
        if (std::abs (a - 0.5f) < 0.02f)
            return;

        const float nyquistish = (float) (0.45 * sr);

        // The cutoff moves in equal ratios, not equal steps. The low-pass runs from 350 Hz at 0
        // towards 18000 Hz in the middle, with about 2510 Hz at 0.25; the high-pass runs from 30
        // Hz to 3500 Hz, with about 324 Hz at 0.75.
        if (a < 0.5f)
            tptPass (buffer, sr, TptType::lowpass,
                     juce::jmin (nyquistish, 350.0f * std::pow (51.42857f, 2.0f * a)), 0.9f);
        else
            tptPass (buffer, sr, TptType::highpass,
                     juce::jmax (20.0f, juce::jmin (nyquistish, 30.0f * std::pow (116.666664f, 2.0f * a - 1.0f))), 0.9f);
    }

    void applyPhaser (juce::AudioBuffer<float>& buffer, double sr, float amount)
    {
        if (! usable (buffer) || ! rateOk (sr))
            return;

        const float a = clampAmount (amount);
        // The sweep runs at 0.25 to 1.1 Hz.
        const double w = twoPi * (0.25 + 0.85 * a) / sr;
        const float fb = 0.5f * a;
        const float U = 0.35f + 0.5f * a;
        const int n = buffer.getNumSamples();

        for (int c = 0; c < buffer.getNumChannels(); ++c)
        {
            auto* x = buffer.getWritePointer (c);
            // Last input and output of the six all-pass stages, cleared for each channel.
            float xm[6] = {}, ym[6] = {};
            float last = 0.0f;
            // Each channel starts 0.6 radians further on, so left and right sweep apart.
            SineSeries lfo (w, 0.6 * c);

            for (int j = 0; j < n; ++j)
            {
                // Maps the sine's -1..1 to 300..1600 Hz.
                const double f = 300.0 + 1300.0 * (lfo.next() + 1.0) * 0.5;
                const float t = (float) std::tan (pi * f / sr);

                // (t - 1) / (t + 1) puts each stage's quarter-turn of phase at f; with the
                // opposite sign the notches would sit at sr / 2 - f, near the Nyquist
                // frequency, and the sweep would hardly be heard.
                const float k = (t - 1.0f) / (t + 1.0f);

                // Feeds back the chain's output of the previous sample. The stages pass all
                // frequencies at gain 1, so a feedback of at most 0.5 dies away.
                float v = x[j] + fb * last;
                for (int s = 0; s < 6; ++s)
                {
                    // First-order all-pass: it turns the phase and keeps the level. Six in a row
                    // turn it far enough for up to three dips when mixed with the dry signal
                    // below.
                    const float y = k * v + xm[s] - k * ym[s];
                    xm[s] = v;
                    ym[s] = y;
                    v = y;
                }

                last = v;
                x[j] = (1.0f - U * 0.5f) * x[j] + U * v;
            }
        }
    }

    void applyChorus (juce::AudioBuffer<float>& buffer, double sr, float amount)
    {
        if (! usable (buffer) || ! rateOk (sr))
            return;

        const float a = clampAmount (amount);
        // The voices read from this copy, so they don't feed back into each other as the echo in
        // applyFlanger does.
        const juce::AudioBuffer<float> dry (buffer);
        const float M = 0.35f + 0.4f * a;
        // Swing in ms around the 14 ms centre: at full amount the delay moves between 6 and 22 ms,
        // so it never reaches ahead of the present sample.
        const double depth = 3.0 + 5.0 * a;
        const int n = buffer.getNumSamples();
        const double msToSamples = 0.001 * sr;

        double rate[3];
        // Three different rates, at amount 0 0.18, 0.29 and 0.40 Hz, keep the voices from moving
        // together.
        for (int k = 0; k < 3; ++k)
            rate[k] = 0.18 + 0.11 * k + 0.1 * a;

        for (int c = 0; c < buffer.getNumChannels(); ++c)
        {
            auto* x = buffer.getWritePointer (c);
            auto* d = dry.getReadPointer (c);

            SineSeries lfo[3] = { { twoPi * rate[0] / sr, 0.5 * c },
                                  { twoPi * rate[1] / sr, 1.7 + 0.5 * c },
                                  { twoPi * rate[2] / sr, 3.4 + 0.5 * c } };

            for (int j = 0; j < n; ++j)
            {
                float sum = 0.0f;
                for (int k = 0; k < 3; ++k)
                {
                    const double delayMs = 14.0 + depth * lfo[k].next();
                    // Before the delay has filled, the position is held at 0 and the voice repeats
                    // the first sample.
                    const double p = juce::jmax (0.0, j - delayMs * msToSamples);
                    sum += linearRead (d, p, n - 1);
                }
                // The voices are averaged before M scales them, so together they add at most M
                // times the dry peak.
                x[j] = d[j] + M * sum / 3.0f;
            }
        }
    }

    void applyFlanger (juce::AudioBuffer<float>& buffer, double sr, float amount)
    {
        if (! usable (buffer) || ! rateOk (sr))
            return;

        const float a = clampAmount (amount);
        const juce::AudioBuffer<float> dry (buffer);
        // Range of the sweep in ms: the delay moves from 1.5 to 1.5 + D, which is 7 ms at full
        // amount.
        const double D = 1.5 + 4.0 * a;
        const double rate = 0.15 + 0.5 * a;
        const float U = 0.4f + 0.35f * a;
        const int n = buffer.getNumSamples();
        const double msToSamples = 0.001 * sr;

        for (int c = 0; c < buffer.getNumChannels(); ++c)
        {
            auto* x = buffer.getWritePointer (c);
            auto* d = dry.getReadPointer (c);

            // Each channel is a quarter turn behind the next.
            SineSeries lfo (twoPi * rate / sr, 1.5708 * c);

            for (int j = 0; j < n; ++j)
            {
                const double delayMs = 1.5 + 0.5 * D * (lfo.next() + 1.0);
                const double p = juce::jmax (0.0, j - delayMs * msToSamples);
                // Reads x, which already holds the output of earlier samples, so the echo repeats
                // itself. U is at most 0.75, so the repeats fade: 0.75, 0.56, 0.42. The limit j
                // keeps the read away from samples not yet processed.
                const float v = linearRead (x, p, j);
                x[j] = d[j] + U * v;
            }
        }
    }

    void applyAutopan (juce::AudioBuffer<float>& buffer, double sr, float amount)
    {
        // Needs a left and a right channel; mono stays as it is, and channels past the second are
        // not touched.
        if (! usable (buffer) || buffer.getNumChannels() < 2 || ! rateOk (sr))
            return;

        const float a = clampAmount (amount);
        const double depth = 0.35 + 0.65 * a;
        const double w = twoPi * (0.6 + 2.4 * a) / sr;
        auto* left = buffer.getWritePointer (0);
        auto* right = buffer.getWritePointer (1);

        SineSeries lfo (w, 0.0);

        for (int j = 0; j < buffer.getNumSamples(); ++j)
        {
            // The angle stays within 0..pi/2, and cos and sin of one angle keep the summed power
            // constant. In the middle both sides get 0.707; at full amount the sweep reaches 0 on
            // one side and 1 on the other.
            const double angle = (lfo.next() * depth + 1.0) * pi / 4.0;
            left[j]  *= (float) std::cos (angle);
            right[j] *= (float) std::sin (angle);
        }
    }

    void applyLoFi (juce::AudioBuffer<float>& buffer, double sr, float amount)
    {
        if (! usable (buffer) || ! rateOk (sr))
            return;

        const float a = clampAmount (amount);
        // Amount 1 holds each sample for 8 and rounds to steps of 1/16; amount 0 holds nothing and
        // rounds to 1/4096.
        const int hold = 1 + juce::roundToInt (7.0f * a);
        const float L = std::pow (2.0f, 12.0f - 8.0f * a);
        const float drive = 1.0f + 1.2f * a;
        const int n = buffer.getNumSamples();

        for (int c = 0; c < buffer.getNumChannels(); ++c)
        {
            auto* x = buffer.getWritePointer (c);
            float h = x[0];

            for (int j = 0; j < n; ++j)
            {
                // x[j] is read here before it is overwritten below, so the held value is still the
                // input.
                if (j % hold == 0)
                    h = x[j];

                // At full amount 0.3 x 16 = 4.8 rounds to 5, which is 0.3125; the drive of 2.2 and
                // the tanh then give about 0.54.
                const float q = std::round (h * L);   // halves away from zero
                x[j] = 0.9f * std::tanh (q / L * drive);
            }
        }

        // Comes last, to soften the edges that holding and rounding have made; the cutoff falls
        // from 14000 to 2800 Hz.
        tptPass (buffer, sr, TptType::lowpass, 14000.0f - 11200.0f * a);
    }

    void applyVinyl (juce::AudioBuffer<float>& buffer, double sr, float amount)
    {
        if (! usable (buffer) || ! rateOk (sr))
            return;

        const float a = clampAmount (amount);
        const int n = buffer.getNumSamples();
        const int channels = buffer.getNumChannels();

        // The band is narrowed before the noise is added, so the crackle keeps its highs.
        tptPass (buffer, sr, TptType::highpass, 70.0f);
        tptPass (buffer, sr, TptType::lowpass, juce::jlimit (2500.0f, 16000.0f, 11000.0f - 6000.0f * a));

        // Wow and flutter.
        {
            const juce::AudioBuffer<float> dry (buffer);
            // Depth of the pitch drift in samples: 3.4 ms at full amount, about 150 samples at
            // 44100 Hz.
            const double m = (0.0012 + 0.0022 * a) * sr;

            for (int c = 0; c < channels; ++c)
            {
                auto* x = buffer.getWritePointer (c);
                auto* d = dry.getReadPointer (c);

                // Both start at phase 0 in each channel, so the channels drift together like one
                // record.
                SineSeries flutter (twoPi * 6.3 / sr, 0.0), wow (twoPi * 0.7 / sr, 0.0);

                for (int j = 0; j < n; ++j)
                {
                    double p = j + m * (0.3 * flutter.next() + wow.next());
                    // The position can run ahead of j as well as behind it, so it is held inside
                    // the buffer at both ends.
                    p = juce::jlimit (0.0, (double) (n - 1), p);
                    x[j] = linearRead (d, p, n - 1);
                }
            }
        }

        // Crackle and hiss: the same noise on every render.
        {
            juce::Random random (1592596385);
            // Chance of a click per sample: at 44100 Hz about 40 a second at amount 0 and 137 at
            // amount 1.
            const double q = 0.0009 + 0.0022 * a;
            const float A = 0.1f + 0.28f * a;
            const float H = 0.0025f + 0.01f * a;
            float crackle = 0.0f;

            std::vector<float> noise ((size_t) n);
            for (int j = 0; j < n; ++j)
            {
                if (random.nextDouble() < q)
                    crackle = (0.4f + 0.6f * random.nextFloat()) * A;

                noise[(size_t) j] = (2.0f * random.nextFloat() - 1.0f) * H + crackle;
                // A click fades within a few samples; after 10 about 4% is left.
                crackle *= 0.72f;
            }

            // The channels get the same noise, so it sits in the middle of the stereo image.
            for (int c = 0; c < channels; ++c)
                juce::FloatVectorOperations::add (buffer.getWritePointer (c), noise.data(), n);
        }

        // Saturation.
        const float k = 1.0f + 0.8f * a;
        // Scales the curve so that an input of 1 still gives 1. Quiet sounds come up instead, by
        // about 1.9 times at full amount.
        const float norm = 1.0f / std::tanh (k);
        for (int c = 0; c < channels; ++c)
        {
            auto* x = buffer.getWritePointer (c);
            for (int j = 0; j < n; ++j)
                x[j] = std::tanh (k * x[j]) * norm;
        }
    }

    void applyDelay (juce::AudioBuffer<float>& buffer, double sr, float amount)
    {
        if (! usable (buffer) || ! rateOk (sr))
            return;

        const float a = clampAmount (amount);
        // A fixed 375 ms, 18000 samples at 48000 Hz; at least 1, so that x[j - d] is never the
        // sample being written.
        const int d = juce::jmax (1, (int) (0.375 * sr));
        // Room for four more repeats after the end. At full amount the fourth is down to about
        // 0.18 of the original.
        lengthen (buffer, 4 * d);

        const float feedback = 0.15f + 0.5f * a;
        const int end = buffer.getNumSamples();

        for (int c = 0; c < buffer.getNumChannels(); ++c)
        {
            auto* x = buffer.getWritePointer (c);
            // Runs forward in place: x[j - d] already contains its own echo, which is what makes
            // the repeats go on. Backwards there would be a single one.
            for (int j = d; j < end; ++j)
                x[j] += feedback * x[j - d];
        }
    }

    void applyTempoDelay (juce::AudioBuffer<float>& buffer, double sr, float amount, double bpm)
    {
        if (! usable (buffer) || ! rateOk (sr))
            return;

        const float a = clampAmount (amount);
        // A tempo that is not finite counts as 120; a finite one outside the range is clamped, so
        // 0 gives 40 and the division below is never by zero.
        const double tempo = std::isfinite (bpm) ? juce::jlimit (40.0, 220.0, bpm) : 120.0;
        // Three quarters of a beat, a dotted eighth: 0.375 s at 120 bpm, 1.125 s at 40.
        const int d = juce::jmax (1, (int) (60.0 / tempo * 0.75 * sr));
        lengthen (buffer, 4 * d);

        const float level = 0.2f + 0.55f * a;
        const int end = buffer.getNumSamples();

        for (int c = 0; c < buffer.getNumChannels(); ++c)
        {
            auto* x = buffer.getWritePointer (c);
            float lp = 0.0f;
            for (int j = d; j < end; ++j)
            {
                // A one-pole low-pass inside the feedback loop, so each repeat is duller than the
                // one before.
                lp += (x[j - d] - lp) * 0.3f;
                x[j] += lp * level;
            }
        }
    }

    void applyReverb (juce::AudioBuffer<float>& buffer, double sr, float amount)
    {
        if (! usable (buffer) || ! rateOk (sr))
            return;

        const float a = clampAmount (amount);
        const int channels = buffer.getNumChannels();

        // Adds 1.2 to 3.5 s for the tail. This comes before the copies below, which must have the
        // new length N.
        lengthen (buffer, (int) ((1.2 + 2.3 * a) * sr));
        const int N = buffer.getNumSamples();

        const juce::AudioBuffer<float> dry (buffer);
        juce::AudioBuffer<float> early (channels, N);
        early.clear();

        // Early reflections.
        static constexpr float tapMs[7]   = { 9.0f, 15.0f, 23.0f, 31.0f, 41.0f, 53.0f, 67.0f };
        static constexpr float tapGain[7] = { 0.90f, 0.78f, 0.66f, 0.54f, 0.44f, 0.35f, 0.28f };
        const float erLevel = 0.55f + 0.45f * a;

        for (int c = 0; c < channels; ++c)
        {
            // Shifts each further channel by 0.7 ms, 33 samples at 48000 Hz, so the reflections
            // differ between the sides.
            const int offset = (int) (0.0007 * sr) * c;
            for (int t = 0; t < 7; ++t)
            {
                // Held to the last sample, so the number of samples to add never falls below 1.
                const int start = juce::jmin (offset + (int) (tapMs[t] * sr / 1000.0), N - 1);
                early.addFrom (c, start, dry, c, 0, N - start, erLevel * tapGain[t]);
            }
        }

        // Late reverb, 18 ms behind.
        {
            juce::AudioBuffer<float> late (dry);

            juce::Reverb reverb;
            juce::Reverb::Parameters params;
            params.roomSize = 0.7f + 0.29f * a;
            params.damping = 0.25f + 0.2f * a;
            // Wet only: the dry signal is mixed in at the end and would otherwise be heard a
            // second time, 18 ms late.
            params.wetLevel = 1.0f;
            params.dryLevel = 0.0f;
            params.width = 1.0f;
            params.freezeMode = 0.0f;
            reverb.setSampleRate (sr);
            reverb.setParameters (params);
            reverb.reset();

            if (channels == 1)
                reverb.processMono (late.getWritePointer (0), N);
            else if (channels == 2)
                reverb.processStereo (late.getWritePointer (0), late.getWritePointer (1), N);

            const int lag = (int) (0.018 * sr);
            if (lag < N)
                for (int c = 0; c < channels; ++c)
                    early.addFrom (c, lag, late, c, 0, N - lag);
        }

        // Filters the reflections and the late part together while the dry signal stays full. The
        // high-pass keeps the bass from blurring, and the top falls from 9500 to 7000 Hz as the
        // amount grows.
        tptPass (early, sr, TptType::highpass, 160.0f);
        tptPass (early, sr, TptType::lowpass, juce::jlimit (3000.0f, 12000.0f, 9500.0f - 2500.0f * a));

        // Moves the whole wet part back by 12 to 42 ms. At full amount the first reflection, at 9
        // ms, is heard 51 ms after the dry sound.
        const int pd = (int) ((0.012 + 0.03 * a) * sr);
        const float dryLevel = 1.0f - 0.5f * a;
        const float wetLevel = 0.18f + 0.3f * a;

        for (int c = 0; c < channels; ++c)
        {
            auto* x = buffer.getWritePointer (c);
            auto* d = dry.getReadPointer (c);
            auto* e = early.getReadPointer (c);

            // The first pd samples have no wet part yet, and the test keeps the index from going
            // below 0. At full amount the mix is 0.5 dry and 0.48 wet.
            for (int i = 0; i < N; ++i)
                x[i] = dryLevel * d[i] + (i >= pd ? wetLevel * e[i - pd] : 0.0f);
        }
    }
}
