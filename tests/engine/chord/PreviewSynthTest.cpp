#include "engine/chord/PreviewSynth.h"

#include "support/AudioThreadGuard.h"

#include <gtest/gtest.h>
#include <juce_dsp/juce_dsp.h>

#include <cmath>

namespace
{
    juce::AudioBuffer<float> render (dvk::PreviewSynth& synth, int channels, int length, int blockSize = 512)
    {
        juce::AudioBuffer<float> out (channels, length);
        out.clear();
        for (int start = 0; start < length; start += blockSize)
            synth.renderNextBlock (out, start, juce::jmin (blockSize, length - start));
        return out;
    }

    double peakFrequency (const juce::AudioBuffer<float>& buffer, double sampleRate)
    {
        constexpr int order = 16;
        juce::dsp::FFT fft (order);
        std::vector<float> data ((size_t) (2 << order), 0.0f);
        const int n = juce::jmin (buffer.getNumSamples(), 1 << order);
        for (int i = 0; i < n; ++i)   // Hann window
            data[(size_t) i] = buffer.getSample (0, i) * (0.5f - 0.5f * std::cos (juce::MathConstants<float>::twoPi * (float) i / (float) n));
        fft.performFrequencyOnlyForwardTransform (data.data());

        int best = 1;
        for (int k = 1; k < (1 << (order - 1)); ++k)
            if (data[(size_t) k] > data[(size_t) best])
                best = k;
        return best * sampleRate / (1 << order);
    }

    int voiceOf (const dvk::PreviewSynth& synth, int note)
    {
        for (int i = 0; i < dvk::PreviewSynth::numVoices; ++i)
            if (synth.getVoice (i).note == note)
                return i;
        return -1;
    }
}

TEST (PreviewSynth, WavetablesPeakAtOne)
{
    dvk::PreviewSynth synth;
    for (int t = 0; t < dvk::PreviewSynth::numTables; ++t)
    {
        const float* table = synth.getWavetable (t);
        float peak = 0.0f;
        for (int i = 0; i < dvk::PreviewSynth::tableSize; ++i)
            peak = juce::jmax (peak, std::abs (table[i]));
        EXPECT_NEAR (peak, 1.0f, 1.0e-6f) << "table " << t;
    }

    // Table 0 is a sine.
    EXPECT_NEAR (synth.getWavetable (0)[512], 1.0f, 1.0e-6f);
    EXPECT_EQ (dvk::PreviewSynth::getToneNames(), juce::StringArray ({ "Grand Piano", "Electric Piano", "Warm Keys", "Soft Pad" }));
}

TEST (PreviewSynth, NoteOnSetsIncrementsAndCutoff)
{
    struct Case { double rate; int tone; int note; float velocity; float incrementA, incrementB, cutoff, velocityStored; };
    const Case cases[] = {
        { 48000.0, 1, 69, 1.0f,  440.0f / 48000.0f, 6.0f * 440.0f / 48000.0f, 1.4f * 4200.0f, 1.0f },
        { 44100.0, 0, 69, 0.01f, 440.0f / 44100.0f, 4.0f * 440.0f / 44100.0f, (0.05f * 0.85f + 0.55f) * 6500.0f, 0.05f },
        { 44100.0, 0, 60, 1.0f,  261.6256f / 44100.0f, 4.0f * 261.6256f / 44100.0f, 9100.0f, 1.0f },
        { 44100.0, 3, 69, 1.0f,  440.0f / 44100.0f, std::pow (2.0f, -9.0f / 1200.0f) * 440.0f / 44100.0f, 2520.0f, 1.0f },
        { 16000.0, 0, 69, 1.0f,  440.0f / 16000.0f, 4.0f * 440.0f / 16000.0f, 7200.0f, 1.0f },
        { 44100.0, 2, 57, 2.0f,  220.0f / 44100.0f, std::pow (2.0f, 11.0f / 1200.0f) * 220.0f / 44100.0f, 1.4f * 2600.0f, 1.0f },
    };

    for (const auto& c : cases)
    {
        dvk::PreviewSynth synth;
        synth.prepare (c.rate);
        synth.tone = c.tone;
        synth.noteOn (c.note, c.velocity);

        const auto& v = synth.getVoice (voiceOf (synth, c.note));
        EXPECT_NEAR (v.incrementA, c.incrementA, 1.0e-6f);
        EXPECT_NEAR (v.incrementB, c.incrementB, 1.0e-6f);
        EXPECT_NEAR (v.cutoff, c.cutoff, 0.05f);
        EXPECT_FLOAT_EQ (v.velocity, c.velocityStored);
        EXPECT_EQ (v.stage, 1);
        EXPECT_TRUE (v.held);
        EXPECT_EQ (synth.getActiveVoices(), 1);
    }

    dvk::PreviewSynth synth;
    synth.noteOn (-1, 1.0f);
    synth.noteOn (128, 1.0f);
    EXPECT_EQ (synth.getActiveVoices(), 0);
}

TEST (PreviewSynth, EveryToneSoundsAtTheNotesPitch)
{
    for (int tone = 0; tone < dvk::PreviewSynth::numTones; ++tone)
    {
        for (int note : { 45, 57, 69 })
        {
            dvk::PreviewSynth synth;
            synth.prepare (48000.0);
            synth.tone = tone;
            synth.noteOn (note, 0.8f);
            const auto out = render (synth, 1, 1 << 16);

            const double expected = 440.0 * std::pow (2.0, (note - 69) / 12.0);
            EXPECT_NEAR (peakFrequency (out, 48000.0), expected, expected * 0.03) << "tone " << tone << " note " << note;
            EXPECT_GT (out.getMagnitude (0, 0, out.getNumSamples()), 0.01f);
        }
    }
}

TEST (PreviewSynth, PanFollowsPitch)
{
    // Note 90 with Soft Pad: u = 0.56, so the right channel carries 0.78 / 0.22 of the left's power.
    dvk::PreviewSynth synth;
    synth.prepare (44100.0);
    synth.tone = 3;
    synth.noteOn (90, 1.0f);
    const auto out = render (synth, 3, 20000);

    double left = 0.0, right = 0.0, centre = 0.0;
    for (int i = 0; i < out.getNumSamples(); ++i)
    {
        left += out.getSample (0, i) * (double) out.getSample (0, i);
        right += out.getSample (1, i) * (double) out.getSample (1, i);
        centre += out.getSample (2, i) * (double) out.getSample (2, i);
    }
    EXPECT_NEAR (right / left, 0.78 / 0.22, 1.0e-3);
    EXPECT_NEAR (centre / left, 1.0 / 0.22, 1.0e-3);   // further channels get the unpanned voice

    // A mono bus gets the unpanned voice.
    dvk::PreviewSynth mono;
    mono.prepare (44100.0);
    mono.tone = 3;
    mono.noteOn (90, 1.0f);
    const auto monoOut = render (mono, 1, 20000);
    EXPECT_FLOAT_EQ (monoOut.getSample (0, 5000), out.getSample (2, 5000));
}

TEST (PreviewSynth, VoiceAllocation)
{
    dvk::PreviewSynth synth;
    synth.prepare (44100.0);

    // Retriggering a held note reuses its voice.
    synth.noteOn (60, 1.0f);
    render (synth, 2, 100);
    synth.noteOn (60, 0.5f);
    EXPECT_EQ (synth.getActiveVoices(), 1);
    EXPECT_EQ (synth.getVoice (voiceOf (synth, 60)).age, 0);

    // 24 notes fill the voices; the 25th steals the oldest (the first note).
    for (int i = 1; i < 24; ++i)
    {
        synth.noteOn (60 + i, 1.0f);
        render (synth, 2, 10);
    }
    EXPECT_EQ (synth.getActiveVoices(), 24);
    const int oldest = voiceOf (synth, 60);
    synth.noteOn (100, 1.0f);
    EXPECT_EQ (voiceOf (synth, 60), -1);
    EXPECT_EQ (voiceOf (synth, 100), oldest);
    EXPECT_EQ (synth.getActiveVoices(), 24);
}

TEST (PreviewSynth, ReleaseEndsTheVoice)
{
    dvk::PreviewSynth synth;
    synth.prepare (48000.0);
    synth.tone = 0;
    synth.noteOn (64, 1.0f);
    render (synth, 2, 4800);
    EXPECT_EQ (synth.getVoice (voiceOf (synth, 64)).stage, 2);

    synth.releaseNote (63);     // another key: nothing happens
    EXPECT_TRUE (synth.getVoice (voiceOf (synth, 64)).held);

    synth.releaseNote (64);
    EXPECT_EQ (synth.getVoice (voiceOf (synth, 64)).stage, 3);
    EXPECT_FALSE (synth.getVoice (voiceOf (synth, 64)).held);

    // Grand Piano releases with a 0.45 s time constant: within two and a half seconds it is idle.
    const auto tail = render (synth, 2, 3 * 48000);
    EXPECT_EQ (synth.getActiveVoices(), 0);
    EXPECT_EQ (voiceOf (synth, 64), -1);
    EXPECT_GT (tail.getMagnitude (0, 0, 1000), 0.001f);
    EXPECT_EQ (tail.getMagnitude (0, 5 * 24000, 24000), 0.0f);
}

TEST (PreviewSynth, ReleaseAllRequestReachesTheNextRender)
{
    dvk::PreviewSynth synth;
    synth.prepare (48000.0);
    for (int note : { 48, 52, 55 })
        synth.noteOn (note, 1.0f);
    render (synth, 2, 512);

    synth.requestReleaseAll();
    EXPECT_EQ (synth.getVoice (voiceOf (synth, 52)).stage, 2);   // not before the audio thread acts
    render (synth, 2, 16);
    for (int note : { 48, 52, 55 })
    {
        EXPECT_EQ (synth.getVoice (voiceOf (synth, note)).stage, 3);
        EXPECT_FALSE (synth.getVoice (voiceOf (synth, note)).held);
    }
}

TEST (PreviewSynth, MetronomeClick)
{
    for (bool first : { true, false })
    {
        dvk::PreviewSynth synth;
        synth.prepare (48000.0);
        synth.triggerClick (first);
        EXPECT_EQ (synth.getClickLength(), 1440);
        EXPECT_FLOAT_EQ (synth.getClickFrequency(), first ? 1800.0f : 1200.0f);
        EXPECT_FLOAT_EQ (synth.getClickGain(), first ? 0.5f : 0.3f);

        const auto out = render (synth, 2, 2000, 100);
        EXPECT_FALSE (synth.isClickActive());

        // sin(2 pi phase) x w^2 x gain, w the remaining fraction, on every channel.
        float phase = 0.0f;
        for (int i = 0; i < 1440; ++i)
        {
            const float w = 1.0f - (float) i / 1440.0f;
            const float expected = std::sin (juce::MathConstants<float>::twoPi * phase) * w * w * (first ? 0.5f : 0.3f);
            ASSERT_NEAR (out.getSample (0, i), expected, 1.0e-5f) << i;
            ASSERT_EQ (out.getSample (1, i), out.getSample (0, i));
            phase += (first ? 1800.0f : 1200.0f) / 48000.0f;
            if (phase >= 1.0f) phase -= 1.0f;
        }
        EXPECT_EQ (out.getMagnitude (0, 1440, 560), 0.0f);
    }
}

TEST (PreviewSynth, StaysFiniteAndAllocatesNothing)
{
    for (double rate : { 8000.0, 44100.0, 192000.0 })
    {
        dvk::PreviewSynth synth;
        synth.prepare (rate);
        synth.gain = 2.0f;
        juce::AudioBuffer<float> bus (2, 512);
        juce::Random random (42);

        dvk::test::AudioThreadGuard guard;
        for (int block = 0; block < 800; ++block)
        {
            if (block % 7 == 0)
                synth.tone = random.nextInt (6) - 1;   // out-of-range tones are clamped
            if (block % 3 == 0)
                synth.noteOn (random.nextInt (128), random.nextFloat() * 1.5f);
            if (block % 5 == 0)
                synth.releaseNote (random.nextInt (128));
            if (block % 11 == 0)
                synth.triggerClick (block % 2 == 0);
            if (block % 97 == 0)
                synth.requestReleaseAll();

            bus.clear();
            synth.renderNextBlock (bus, 0, 512);
            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < 512; ++i)
                    ASSERT_TRUE (std::isfinite (bus.getSample (c, i)) && std::abs (bus.getSample (c, i)) < 20.0f);
        }
        EXPECT_EQ (guard.allocations(), 0);
        EXPECT_EQ (guard.frees(), 0);
        EXPECT_EQ (guard.locks(), 0);
    }
}
