/*
 * Computes drum one-shots sample by sample from decaying sines and pseudo-random noise.
 * synthesiseOneShot takes the length from durationOf, then runs one loop in which the noise
 * generator, its first difference and an oscillator phase carry over from sample to sample, and
 * the category picks the formula that mixes them. The result is clamped, faded out, copied to the
 * second channel and scaled. All state is local, so calls don't affect each other.
 */
#include "engine/drums/DrumSynth.h"
#include "model/options/Drums.h"

#include <cmath>
#include <cstdint>

namespace dvk::drums
{
    namespace
    {
        // Lengths in seconds, indexed by category: index 4 gives 0.75 s, which is 33075 samples at
        // 44100.
        float durationOf (int category) noexcept
        {
            static const float durations[] = { 0.55f, 0.3f, 0.1f, 0.38f, 0.75f, 0.34f, 0.28f, 1.0f, 0.6f };
            return (category >= 0 && category < 9) ? durations[category] : 0.35f;
        }
    }

    juce::AudioBuffer<float> synthesiseOneShot (int category, int variant, double sampleRate)
    {
        // Written as a negated comparison so that a NaN rate fails it too and falls back to 44100.
        if (! (sampleRate > 0.0) || ! std::isfinite (sampleRate))
            sampleRate = 44100.0;

        const float rate = (float) sampleRate;
        const int length = (int) (durationOf (category) * rate);

        juce::AudioBuffer<float> buffer (2, juce::jmax (0, length));
        buffer.clear();
        if (length < 1)
            return buffer;

        constexpr float twoPi = juce::MathConstants<float>::twoPi;
        // A negative variant counts as 0 in the tone formulas, though the seed below uses the raw
        // value.
        const float v = (float) juce::jmax (0, variant);

        // The seed takes the variant as it is; unsigned arithmetic wraps like the 32-bit sum.
        uint32_t state = ((uint32_t) category * 131u + (uint32_t) variant * 977u + 12345u) | 1u;
        float previousNoise = 0.0f;
        float phase = 0.0f;
        auto* out = buffer.getWritePointer (0);

        for (int n = 0; n < length; ++n)
        {
            const float t = (float) n / rate;

            state = state * 1664525u + 1013904223u;
            // The top 23 bits run from 0 to 8388607, which a float holds exactly; scaled by
            // 1/4194304 and shifted they span -1 to just under 1.
            const float noise = (float) (state >> 9) * (1.0f / 4194304.0f) - 1.0f;
            // The difference of neighbouring noise samples favours high frequencies, which gives
            // the hats their brightness. It can come close to 2 in magnitude.
            const float diff = noise - previousNoise;
            previousNoise = noise;

            float s;

            switch (category)
            {
                case Category::kick:
                {
                    const float f = 45.0f + 3.0f * v + (150.0f + 12.0f * v) * std::exp (-34.0f * t);
                    // The pitch falls from 195 Hz towards 45 Hz at variant 0. Summing the phase
                    // per sample keeps the sine continuous while its frequency moves; multiplying
                    // a changing f by t would bend the pitch.
                    phase += twoPi * f / rate;
                    s = std::exp (-(8.0f + v) * t) * std::sin (phase) + 0.25f * noise * std::exp (-900.0f * t);
                    break;
                }
                case Category::snare:
                    s = 0.5f * std::sin (twoPi * (180.0f + 12.0f * v) * t) * std::exp (-24.0f * t)
                      + 0.8f * std::exp (-(18.0f + 3.0f * v) * t) * (0.6f * noise + 0.4f * diff);
                    break;
                case Category::hiHat:
                    // The decay rate drops by 6 per variant: 120 at variant 0, 0 at variant 20.
                    // Beyond that the envelope grows, and the clamp at the loop's end bounds it.
                    s = 0.8f * diff * std::exp (-(120.0f - 6.0f * v) * t);
                    break;
                case Category::openHat:
                    s = 0.7f * diff * std::exp (-(11.0f + 2.0f * v) * t);
                    break;
                case Category::eightOhEight:
                {
                    const float f = (40.0f + 3.0f * v) * (1.0f + 0.5f * std::exp (-60.0f * t));
                    phase += twoPi * f / rate;
                    // The tanh flattens the sine's peaks; the variant's offset pushes it off
                    // centre, so the two halves flatten unequally.
                    s = std::tanh (1.6f * std::sin (phase) + 0.15f * v) * std::exp (-3.2f * t);
                    break;
                }
                case Category::clap:
                {
                    float bursts = 0.0f;
                    for (int k = 0; k < 4; ++k)
                    {
                        // At variant 0 the four bursts start at 0, 8, 16 and 24 ms. A burst is
                        // left out before its start, where its exponential would exceed 1.
                        const float start = (float) k * (0.008f + 0.0015f * v);
                        if (t >= start)
                            bursts += std::exp (-200.0f * (t - start)) * diff;
                    }
                    s = 0.5f * diff * std::exp (-12.0f * t) + 0.5f * bursts;
                    break;
                }
                case Category::percussion:
                {
                    const float w = twoPi * (200.0f + 34.0f * v);
                    s = 0.6f * (std::sin (w * t) + 0.4f * std::sin (1.5f * w * t)) * std::exp (-14.0f * t)
                      + 0.15f * noise * std::exp (-400.0f * t);
                    break;
                }
                case Category::crash:
                    s = 0.6f * (0.7f * diff + 0.3f * noise) * std::exp (-2.6f * t);
                    break;
                case Category::rim:
                    s = 0.35f * std::sin (twoPi * (520.0f + 20.0f * v) * t) * std::exp (-8.0f * t)
                      + 0.45f * diff * std::exp (-4.5f * t);
                    break;
                // A category without a recipe gets a short noise burst, 0.35 s long when
                // durationOf doesn't know it either.
                default:
                    s = noise * std::exp (-20.0f * t);
                    break;
            }

            // A growing envelope times a zero difference is not a number: count it as silence.
            out[n] = std::isnan (s) ? 0.0f : juce::jlimit (-1.0f, 1.0f, s);
        }

        // The fade covers the last eighth, 256 samples at most: an 800-sample buffer fades over
        // 100. Here k counts back from the end, so the last sample is multiplied by 0.
        const int fade = juce::jmin (length / 8, 256);
        for (int k = 0; k < fade; ++k)
            out[length - 1 - k] *= (float) k / (float) fade;

        // The copy comes before the gain, so both channels are scaled and stay equal; samples
        // clamped to 1 end at 0.9.
        buffer.copyFrom (1, 0, buffer, 0, 0, length);
        buffer.applyGain (0.9f);
        return buffer;
    }
}
