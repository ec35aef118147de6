#include "engine/chord/PreviewSynth.h"
#include "platform/CpuClones.h"

#include <cmath>

namespace dvk
{
    namespace
    {
        const PreviewSynth::Tone toneTable[PreviewSynth::numTones] = {
            //  A  B  ratioB detuneB levelB decayB cutoff  attack decay sustain release tremRate tremDepth level panWidth
            {   1, 2, 4.0f,   0.0f, 0.55f, 0.18f, 6500.0f, 0.002f, 0.55f, 0.28f, 0.45f, 0.0f, 0.0f,  0.26f, 0.30f },  // Grand Piano
            {   0, 2, 6.0f,   0.0f, 0.42f, 0.10f, 4200.0f, 0.004f, 0.70f, 0.42f, 0.55f, 5.2f, 0.16f, 0.32f, 0.36f },  // Electric Piano
            {   3, 3, 1.0f,  11.0f, 0.80f, 2.00f, 2600.0f, 0.020f, 0.60f, 0.74f, 0.40f, 0.0f, 0.0f,  0.20f, 0.46f },  // Warm Keys
            {   4, 4, 1.0f,  -9.0f, 0.90f, 3.00f, 1800.0f, 0.420f, 0.90f, 0.86f, 1.15f, 0.7f, 0.08f, 0.22f, 0.56f }   // Soft Pad
        };

        struct Partial { int harmonic; float amplitude; };

        template <size_t N>
        void buildTable (std::array<float, PreviewSynth::tableSize + 1>& table, const Partial (&partials)[N])
        {
            float peak = 0.0f;

            for (int i = 0; i < PreviewSynth::tableSize; ++i)
            {
                double sum = 0.0;
                for (const auto& p : partials)
                    sum += p.amplitude * std::sin (juce::MathConstants<double>::twoPi * p.harmonic * i / PreviewSynth::tableSize);

                table[(size_t) i] = (float) sum;
                peak = juce::jmax (peak, std::abs ((float) sum));
            }

            if (peak > 0.0f)
                for (int i = 0; i < PreviewSynth::tableSize; ++i)
                    table[(size_t) i] /= peak;
            table[PreviewSynth::tableSize] = table[0];
        }

        /** Subtracts 1 at 1 and above; an increment above one cycle per sample (a high note
            times oscillator B's ratio) wraps fully, so the phase stays in 0..1. */
        inline float wrapPhase (float phase) noexcept
        {
            if (phase >= 1.0f)
            {
                phase -= 1.0f;
                if (phase >= 1.0f)
                    phase -= std::floor (phase);
            }
            return phase;
        }

        /** Reads a table with its guard sample (a copy of its first) at tableSize, so the
            sample after the last is there without wrapping the index again. */
        inline float readTable (const float* table, float phase) noexcept
        {
            const float position = phase * (float) PreviewSynth::tableSize;
            int index = (int) position;
            const float fraction = position - (float) index;
            index &= PreviewSynth::tableSize - 1;
            return table[index] + (table[index + 1] - table[index]) * fraction;
        }
    }

    PreviewSynth::PreviewSynth()
    {
        for (auto& v : voices)
            resetVoice (v);

        buildTable (wavetables[0], { Partial { 1, 1.0f } });
        buildTable (wavetables[1], { Partial { 1, 1.0f }, { 2, 0.52f }, { 3, 0.30f }, { 4, 0.18f }, { 5, 0.12f },
                                     { 6, 0.08f }, { 7, 0.05f }, { 8, 0.035f }, { 10, 0.02f }, { 12, 0.012f } });
        buildTable (wavetables[2], { Partial { 1, 0.35f }, { 3, 0.70f }, { 5, 0.45f }, { 7, 0.28f }, { 9, 0.16f }, { 11, 0.09f } });
        buildTable (wavetables[3], { Partial { 1, 1.0f }, { 2, 0.5f }, { 3, 0.333f }, { 4, 0.25f }, { 5, 0.2f }, { 6, 0.166f },
                                     { 7, 0.143f }, { 8, 0.125f }, { 9, 0.111f }, { 10, 0.1f }, { 11, 0.09f }, { 12, 0.083f } });
        buildTable (wavetables[4], { Partial { 1, 1.0f }, { 2, 0.34f }, { 3, 0.2f }, { 4, 0.1f }, { 5, 0.06f }, { 6, 0.03f } });
    }

    juce::StringArray PreviewSynth::getToneNames()
    {
        return { "Grand Piano", "Electric Piano", "Warm Keys", "Soft Pad" };
    }

    const PreviewSynth::Tone& PreviewSynth::getTone (int toneIndex)
    {
        return toneTable[juce::jlimit (0, numTones - 1, toneIndex)];
    }

    void PreviewSynth::resetVoice (Voice& v) noexcept
    {
        v = Voice();
    }

    void PreviewSynth::recountActiveVoices() noexcept
    {
        int count = 0;
        for (const auto& v : voices)
            if (v.stage != 0)
                ++count;
        activeVoices = count;
    }

    void PreviewSynth::prepare (double newSampleRate)
    {
        sampleRate = newSampleRate > 0.0 && std::isfinite (newSampleRate) ? newSampleRate : 44100.0;

        for (auto& v : voices)
            resetVoice (v);

        activeVoices = 0;
        clickPosition = -1;
        clickLength = 0;
        clickPhase = 0.0f;
        releaseAllRequested.store (false);
    }

    void PreviewSynth::noteOn (int note, float velocity)
    {
        if (note < 0 || note > 127)
            return;

        Voice* chosen = nullptr;

        for (auto& v : voices)
            if (v.note == note && v.held)
            {
                chosen = &v;
                break;
            }

        if (chosen == nullptr)
            for (auto& v : voices)
                if (v.stage == 0)
                {
                    chosen = &v;
                    break;
                }

        if (chosen == nullptr)
        {
            chosen = &voices[0];
            for (auto& v : voices)
                if (v.age > chosen->age)
                    chosen = &v;
        }

        const auto& row = getTone (tone.load (std::memory_order_relaxed));
        const float rate = (float) sampleRate;

        auto& v = *chosen;
        resetVoice (v);
        v.note = note;
        v.held = true;
        v.age = 0;
        v.velocity = std::isfinite (velocity) ? juce::jlimit (0.05f, 1.0f, velocity) : 0.05f;

        const float f = 440.0f * std::pow (2.0f, (float) (note - 69) / 12.0f);
        v.incrementA = f / rate;
        v.incrementB = std::pow (2.0f, row.detuneB / 1200.0f) * f * row.ratioB / rate;

        float cutoff = (v.velocity * 0.85f + 0.55f) * row.cutoff;
        v.cutoff = cutoff < 200.0f ? 200.0f : juce::jmin (cutoff, 0.45f * rate);

        v.stage = 1;
        v.partialLevel = 1.0f;
        v.envelope = 0.0f;

        recountActiveVoices();
    }

    void PreviewSynth::releaseNote (int note)
    {
        for (auto& v : voices)
            if (v.note == note && v.held)
            {
                v.held = false;
                v.stage = 3;
            }
    }

    void PreviewSynth::releaseAllVoices()
    {
        for (auto& v : voices)
        {
            v.held = false;
            if (v.stage != 0)
                v.stage = 3;
        }
    }

    void PreviewSynth::handleReleaseRequest() noexcept
    {
        if (releaseAllRequested.exchange (false))
            releaseAllVoices();
    }

    void PreviewSynth::triggerClick (bool firstBeatOfBar)
    {
        clickPosition = 0;
        clickLength = (int) (0.03 * sampleRate);
        clickFrequency = firstBeatOfBar ? 1800.0f : 1200.0f;
        clickGain = firstBeatOfBar ? 0.5f : 0.3f;
        clickPhase = 0.0f;
    }

    DVK_ALSO_FOR_AVX2 void PreviewSynth::renderNextBlock (juce::AudioBuffer<float>& bus, int startSample, int numSamples)
    {
        handleReleaseRequest();

        const int channels = bus.getNumChannels();
        startSample = juce::jmax (0, startSample);
        numSamples = juce::jmin (numSamples, bus.getNumSamples() - startSample);

        if (numSamples < 1 || channels < 1)
            return;

        const auto& row = getTone (tone.load (std::memory_order_relaxed));
        const float outputGain = gain.load (std::memory_order_relaxed);
        const float rate = (float) sampleRate;

        const float attackStep = 1.0f / juce::jmax (row.attack * rate, 1.0f);
        const float decayCoefficient = 1.0f / juce::jmax (row.decay * rate, 1.0f);
        const float releaseCoefficient = 1.0f / juce::jmax (row.release * rate, 1.0f);
        const float partialFactor = std::exp (-1.0f / juce::jmax (row.decayB * rate, 1.0f));
        const float tremoloStep = row.tremoloRate / rate;
        const float* tableA = wavetables[(size_t) row.waveA].data();
        const float* tableB = wavetables[(size_t) row.waveB].data();
        const float* sineTable = wavetables[0].data();

        float* left = bus.getWritePointer (0, startSample);
        float* right = channels > 1 ? bus.getWritePointer (1, startSample) : nullptr;

        // One voice through the block. The layout of the bus and the tremolo are the same for
        // every sample, so each of their combinations has a loop of its own, inlined into each
        // build of this function (see CpuClones.h).
        auto renderVoice = [&](Voice & v, auto layout, auto withTremolo) __attribute__ ((always_inline))
        {
            constexpr int outputs = decltype (layout)::value;   // 1 mono, 2 stereo, 3 more channels
            constexpr bool tremolo = decltype (withTremolo)::value;

            // The cutoff is fixed for the life of a note: one tangent per stretch is enough.
            const float tangent = std::tan (v.cutoff * juce::MathConstants<float>::pi / rate);
            const float k = tangent / (tangent + 1.0f);
            const float amplitude = v.velocity * outputGain * row.level;
            const float u = juce::jlimit (-1.0f, 1.0f, (float) (v.note - 60) / 30.0f) * row.panWidth;
            const float leftGain = std::sqrt ((1.0f - u) * 0.5f);
            const float rightGain = std::sqrt ((1.0f + u) * 0.5f);
            const float leftAmplitude = leftGain * amplitude;
            const float rightAmplitude = rightGain * amplitude;
            // The voice's state lives in locals while it renders: the output pointers could
            // otherwise alias it, and every sample would store and reload it.
            const bool held = v.held;
            const float sustain = row.sustain, levelB = row.levelB, tremoloDepth = row.tremoloDepth;
            const float incrementA = v.incrementA, incrementB = v.incrementB;
            int stage = v.stage;
            float envelope = v.envelope, partialLevel = v.partialLevel;
            float phaseA = v.phaseA, phaseB = v.phaseB;
            float filter1 = v.filter1, filter2 = v.filter2, tremoloPhase = v.tremoloPhase;
            bool wentIdle = false;

            for (int i = 0; i < numSamples; ++i)
            {
                switch (stage)
                {
                    case 1:
                        envelope += attackStep;
                        if (envelope >= 1.0f)
                        {
                            envelope = 1.0f;
                            stage = 2;
                        }
                        break;
                    case 2:
                        envelope -= (envelope - sustain) * decayCoefficient;
                        if (! held && sustain <= 0.0f)
                            stage = 3;
                        break;
                    default:
                        envelope -= juce::jmax (envelope, 0.02f) * releaseCoefficient;
                        break;
                }

                // Oscillator B's level decays for ever: let it end at 0 rather than in denormals.
                partialLevel *= partialFactor;
                if (partialLevel < 1.0e-12f)
                    partialLevel = 0.0f;

                const float a = readTable (tableA, phaseA);
                const float b = readTable (tableB, phaseB);
                const float x = a + b * levelB * partialLevel;

                phaseA = wrapPhase (phaseA + incrementA);
                phaseB = wrapPhase (phaseB + incrementB);

                filter1 += (x - filter1) * k;
                filter2 += (filter1 - filter2) * k;
                float y = filter2;

                if constexpr (tremolo)
                {
                    tremoloPhase += tremoloStep;
                    if (tremoloPhase >= 1.0f) tremoloPhase -= 1.0f;
                    // cos (2 pi p) read from the sine table a quarter cycle on: far cheaper than
                    // std::cos per sample, and within 1e-6 of it.
                    const float c = readTable (sineTable, wrapPhase (tremoloPhase + 0.25f));
                    y *= 1.0f - (1.0f - c) * tremoloDepth * 0.5f;
                }

                y *= envelope;

                if constexpr (outputs == 1)
                {
                    left[i] += y * amplitude;
                }
                else
                {
                    left[i] += y * leftAmplitude;
                    right[i] += y * rightAmplitude;
                    if constexpr (outputs == 3)
                        for (int c = 2; c < channels; ++c)
                            bus.getWritePointer (c, startSample)[i] += y * amplitude;
                }

                if (stage == 3 && envelope <= 0.0001f)
                {
                    wentIdle = true;
                    break;
                }
            }

            if (wentIdle)
            {
                resetVoice (v);
            }
            else
            {
                v.stage = stage;
                v.envelope = envelope;
                v.partialLevel = partialLevel;
                v.phaseA = phaseA;
                v.phaseB = phaseB;
                v.filter1 = filter1;
                v.filter2 = filter2;
                v.tremoloPhase = tremoloPhase;
                v.age += numSamples;
            }
        };

        using Mono = std::integral_constant<int, 1>;
        using Stereo = std::integral_constant<int, 2>;
        using MoreChannels = std::integral_constant<int, 3>;
        const bool tremolo = row.tremoloDepth > 0.0f;

        for (auto& v : voices)
        {
            if (v.stage == 0)
                continue;

            if (right == nullptr)
                tremolo ? renderVoice (v, Mono(), std::true_type()) : renderVoice (v, Mono(), std::false_type());
            else if (channels == 2)
                tremolo ? renderVoice (v, Stereo(), std::true_type()) : renderVoice (v, Stereo(), std::false_type());
            else
                tremolo ? renderVoice (v, MoreChannels(), std::true_type()) : renderVoice (v, MoreChannels(), std::false_type());
        }

        if (clickPosition >= 0)
        {
            const float phaseStep = clickFrequency / rate;

            for (int i = 0; i < numSamples && clickPosition >= 0 && clickPosition < clickLength; ++i)
            {
                const float w = 1.0f - (float) clickPosition / (float) juce::jmax (clickLength, 1);
                const float value = std::sin (juce::MathConstants<float>::twoPi * clickPhase) * w * w * clickGain;
                clickPhase += phaseStep;
                if (clickPhase >= 1.0f) clickPhase -= 1.0f;

                for (int c = 0; c < channels; ++c)
                    bus.getWritePointer (c, startSample)[i] += value;

                ++clickPosition;
            }

            if (clickPosition >= clickLength)
                clickPosition = -1;
        }

        recountActiveVoices();
    }
}
