/*
 * Drives the preview synthesiser the way an audio callback would and checks its state and samples.
 * The usual order is prepare with a sample rate, choose the tone, call noteOn, then call
 * renderNextBlock for block after block; voices and clicks keep their state between blocks, and
 * getVoice lets a test look at it in between. The two strictest tests compare samples for exact
 * equality: one against renderNoteAlone, a plain reimplementation of a voice, the other against
 * the sum of notes rendered one at a time. A change to the synth's float arithmetic, even a
 * regrouping, therefore has to be matched in renderNoteAlone.
 */
#include "engine/chord/PreviewSynth.h"

#include "support/AudioThreadGuard.h"

#include <gtest/gtest.h>
#include <juce_dsp/juce_dsp.h>

#include <cmath>
#include <vector>

namespace
{
    // The synth adds to what the buffer holds, so it is cleared first. Blocks have at most
    // blockSize samples, the last one whatever is left. A further call with the same synth carries
    // on where the sound had got to.
    juce::AudioBuffer<float> render (dvk::PreviewSynth& synth, int channels, int length, int blockSize = 512)
    {
        juce::AudioBuffer<float> out (channels, length);
        out.clear();
        for (int start = 0; start < length; start += blockSize)
            synth.renderNextBlock (out, start, juce::jmin (blockSize, length - start));
        return out;
    }

    // Returns the frequency of the strongest bin of channel 0. With 65536 points at 48 kHz the
    // bins are 48000 / 65536 = 0.73 Hz apart, finer than the 3 percent allowed by the pitch test
    // even at 110 Hz.
    double peakFrequency (const juce::AudioBuffer<float>& buffer, double sampleRate)
    {
        constexpr int order = 16;
        juce::dsp::FFT fft (order);
        // The transform works in place and needs room for twice its size, 2 << 16 = 131072 floats.
        // A buffer shorter than the transform leaves zeros behind it.
        std::vector<float> data ((size_t) (2 << order), 0.0f);
        const int n = juce::jmin (buffer.getNumSamples(), 1 << order);
        for (int i = 0; i < n; ++i)   // Hann window
            data[(size_t) i] = buffer.getSample (0, i) * (0.5f - 0.5f * std::cos (juce::MathConstants<float>::twoPi * (float) i / (float) n));
        fft.performFrequencyOnlyForwardTransform (data.data());

        // Bin 0 is left out so that a constant offset can't win, and the search stays below half
        // the sample rate, as the bins above it only mirror those below.
        int best = 1;
        for (int k = 1; k < (1 << (order - 1)); ++k)
            if (data[(size_t) k] > data[(size_t) best])
                best = k;
        return best * sampleRate / (1 << order);
    }

    // Gives -1 if no voice has the note. Callers that pass the result straight to getVoice may do
    // so only while the note still has its voice.
    int voiceOf (const dvk::PreviewSynth& synth, int note)
    {
        for (int i = 0; i < dvk::PreviewSynth::numVoices; ++i)
            if (synth.getVoice (i).note == note)
                return i;
        return -1;
    }
    /** One note of the synth in its plain form, sample by sample, as the voice is meant to
        sound: the exact arithmetic that any faster rendering must give to the bit. */
    std::vector<float> renderNoteAlone (const dvk::PreviewSynth& tables, int toneIndex, double sampleRate,
                                        int note, float velocity, int releaseAt, int length, float pan)
    {
        // The waveforms are read from the synth given as tables, so what is recomputed here is the
        // playback and not the wave shapes. Each float operation rounds, which makes the types and
        // the grouping of the expressions below part of the expected result.
        const auto& row = dvk::PreviewSynth::getTone (toneIndex);
        const float rate = (float) sampleRate;
        // Interpolates linearly between two neighbouring entries. The mask needs a table size that
        // is a power of two, and reading index + 1 at the last position needs one entry beyond
        // tableSize.
        const auto read = [] (const float* table, float phase) {
            const float position = phase * (float) dvk::PreviewSynth::tableSize;
            int index = (int) position;
            const float fraction = position - (float) index;
            index &= dvk::PreviewSynth::tableSize - 1;
            return table[index] + (table[index + 1] - table[index]) * fraction;
        };
        // Brings a phase back below 1. One subtraction is enough for steps under one cycle; the
        // floor is for oscillator B on high notes, where a step can be longer: 2.6 becomes 1.6,
        // then 0.6.
        const auto wrap = [] (float phase) {
            if (phase >= 1.0f)
            {
                phase -= 1.0f;
                if (phase >= 1.0f)
                    phase -= std::floor (phase);
            }
            return phase;
        };

        // Equal temperament with note 69 at 440 Hz, so note 57 gives 220. Oscillator B follows at
        // ratioB times that, detuned in cents: -9 cents is a factor of about 0.995.
        const float f = 440.0f * std::pow (2.0f, (float) (note - 69) / 12.0f);
        const float incrementA = f / rate;
        const float incrementB = std::pow (2.0f, row.detuneB / 1200.0f) * f * row.ratioB / rate;
        // Louder notes are brighter: velocity 1 multiplies the tone's cutoff by 1.4, velocity 0.05
        // by 0.5925. The ceiling of 0.45 x rate keeps the tangent below away from half the sample
        // rate, where it grows without bound. The resulting k lies between 0 and 1 and serves both
        // filter stages.
        const float cutoff = juce::jlimit (200.0f, 0.45f * rate, (velocity * 0.85f + 0.55f) * row.cutoff);
        const float tangent = std::tan (cutoff * juce::MathConstants<float>::pi / rate);
        const float k = tangent / (tangent + 1.0f);
        // The position follows the pitch from note 60 and reaches the tone's full width 30
        // semitones away. The squares of the left and right gains add up to 1, so the total power
        // doesn't depend on the note; a pan of 0 uses the factor 1 instead.
        const float u = juce::jlimit (-1.0f, 1.0f, (float) (note - 60) / 30.0f) * row.panWidth;
        const float gain = (pan < 0.0f ? std::sqrt ((1.0f - u) * 0.5f) : (pan > 0.0f ? std::sqrt ((1.0f + u) * 0.5f) : 1.0f))
            * (velocity * 0.9f * row.level);

        // Times in seconds become steps per sample. The lower limit of 1 on the divisors keeps a
        // very short time from giving a step above 1, which would overshoot its target.
        const float attackStep = 1.0f / juce::jmax (row.attack * rate, 1.0f);
        const float decayCoefficient = 1.0f / juce::jmax (row.decay * rate, 1.0f);
        const float releaseCoefficient = 1.0f / juce::jmax (row.release * rate, 1.0f);
        const float partialFactor = std::exp (-1.0f / juce::jmax (row.decayB * rate, 1.0f));
        const float* tableA = tables.getWavetable (row.waveA);
        const float* tableB = tables.getWavetable (row.waveB);

        std::vector<float> out ((size_t) length, 0.0f);
        // Stage 1 is the attack, 2 the decay towards the sustain level, 3 the release.
        int stage = 1;
        float envelope = 0.0f, partialLevel = 1.0f, phaseA = 0.0f, phaseB = 0.0f, filter1 = 0.0f, filter2 = 0.0f, tremolo = 0.0f;

        for (int i = 0; i < length; ++i)
        {
            // Tested before the envelope moves, so sample releaseAt is already a release sample.
            // That matches a releaseNote call made between the block that ends there and the next
            // one.
            if (i == releaseAt)
                stage = 3;

            // The attack is a straight line; the decay covers a fixed fraction of the remaining
            // distance per sample. The release does the same towards zero, but below 0.02 it goes
            // on in equal steps, so the tail reaches its end sooner than a pure exponential would.
            if (stage == 1)
            {
                envelope += attackStep;
                if (envelope >= 1.0f)
                {
                    envelope = 1.0f;
                    stage = 2;
                }
            }
            else if (stage == 2)
                envelope -= (envelope - row.sustain) * decayCoefficient;
            else
                envelope -= juce::jmax (envelope, 0.02f) * releaseCoefficient;

            // Oscillator B fades by a constant factor in all stages, apart from the envelope.
            // Setting it to zero below 1e-12 keeps it out of the range of denormal floats, which
            // can be slow to compute.
            partialLevel *= partialFactor;
            if (partialLevel < 1.0e-12f)
                partialLevel = 0.0f;

            // Both tables are read before the phases advance, so the first sample is taken at
            // phase 0. Only oscillator B is scaled by the fading level.
            const float x = read (tableA, phaseA) + read (tableB, phaseB) * row.levelB * partialLevel;
            phaseA = wrap (phaseA + incrementA);
            phaseB = wrap (phaseB + incrementB);
            filter1 += (x - filter1) * k;
            filter2 += (filter1 - filter2) * k;
            float y = filter2;

            // Reading the sine a quarter cycle ahead turns it into a cosine, so the tremolo starts
            // near full level. The factor swings between 1 and 1 - tremoloDepth: at cosine -1 it
            // is 1 - 2 x depth x 0.5.
            if (row.tremoloDepth > 0.0f)
            {
                tremolo = wrap (tremolo + row.tremoloRate / rate);
                y *= 1.0f - (1.0f - read (tables.getWavetable (0), wrap (tremolo + 0.25f))) * row.tremoloDepth * 0.5f;
            }

            // The 0.0f stands for the cleared bus sample that the synth adds the voice to.
            out[(size_t) i] = 0.0f + y * envelope * gain;
            // The sample on which the envelope gets down to 0.0001 is still written; those after
            // it stay zero.
            if (stage == 3 && envelope <= 0.0001f)
                break;
        }
        return out;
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

// Reads what noteOn has stored before anything is rendered. Velocity is held within 0.05 to 1, so
// 0.01 is stored as 0.05 and 2.0 as 1. At 16 kHz the first tone would have a cutoff of 9100 Hz and
// gets 0.45 x 16000 = 7200.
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
        // The tone has to be chosen before noteOn, because the increments and the cutoff are
        // worked out from it there.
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

    // Note numbers outside 0 to 127 are ignored and take no voice, here even before prepare has
    // been called.
    dvk::PreviewSynth synth;
    synth.noteOn (-1, 1.0f);
    synth.noteOn (128, 1.0f);
    EXPECT_EQ (synth.getActiveVoices(), 0);
}

// The strongest frequency has to be the note itself and not a partial from oscillator B. Three
// percent is about half a semitone, which leaves room for the detuning but not for a wrong note.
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
            // 65536 samples fill the transform in peakFrequency exactly, so no zeros are appended.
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
    // With three channels, one render gives the panned pair and an unpanned channel to compare
    // them with.
    const auto out = render (synth, 3, 20000);

    double left = 0.0, right = 0.0, centre = 0.0;
    for (int i = 0; i < out.getNumSamples(); ++i)
    {
        left += out.getSample (0, i) * (double) out.getSample (0, i);
        right += out.getSample (1, i) * (double) out.getSample (1, i);
        centre += out.getSample (2, i) * (double) out.getSample (2, i);
    }
    // Sums of squares measure power, so the square roots in the pan gains drop out: right to left
    // is 0.78 / 0.22 = 3.545, and unpanned to left is 1 / 0.22 = 4.545.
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
    // Rendering makes the voice older, so an age of 0 afterwards can only come from the second
    // noteOn.
    render (synth, 2, 100);
    synth.noteOn (60, 0.5f);
    EXPECT_EQ (synth.getActiveVoices(), 1);
    EXPECT_EQ (synth.getVoice (voiceOf (synth, 60)).age, 0);

    // 24 notes fill the voices; the 25th steals the oldest (the first note).
    for (int i = 1; i < 24; ++i)
    {
        // The ten samples after each note give the voices different ages. Without them there would
        // be no single oldest voice to steal.
        synth.noteOn (60 + i, 1.0f);
        render (synth, 2, 10);
    }
    EXPECT_EQ (synth.getActiveVoices(), 24);
    const int oldest = voiceOf (synth, 60);
    synth.noteOn (100, 1.0f);
    EXPECT_EQ (voiceOf (synth, 60), -1);
    // The new note has to sit in the very slot that note 60 held, which shows that the voice was
    // taken over.
    EXPECT_EQ (voiceOf (synth, 100), oldest);
    EXPECT_EQ (synth.getActiveVoices(), 24);
}

TEST (PreviewSynth, ReleaseEndsTheVoice)
{
    dvk::PreviewSynth synth;
    synth.prepare (48000.0);
    synth.tone = 0;
    synth.noteOn (64, 1.0f);
    // 4800 samples are 0.1 s, enough for the attack to be over and the voice to be in its decay.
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
    // The start of the tail still has to sound, so the release is a fade and not a cut. From 2.5 s
    // on (sample 120000) the output must be exactly zero, as an ended voice adds nothing.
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
    // The block is kept short so that the voices have entered their release but haven't ended,
    // since voiceOf couldn't find them after that.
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

        // Blocks of 100 spread the click over 15 calls, so its phase and remaining length have to
        // carry over from block to block. The last 560 of the 2000 samples must be silent.
        const auto out = render (synth, 2, 2000, 100);
        EXPECT_FALSE (synth.isClickActive());

        // sin(2 pi phase) x w^2 x gain, w the remaining fraction, on every channel.
        float phase = 0.0f;
        for (int i = 0; i < 1440; ++i)
        {
            // Squaring w makes the click fade quickly: half way through, w = 0.5 leaves a quarter
            // of the level.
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

// Mixes notes, releases, clicks and tone changes over many blocks. The periods 7, 3, 5, 11 and 97
// share no factor, so the actions meet in changing combinations, and the fixed seed makes a
// failure repeatable.
TEST (PreviewSynth, StaysFiniteAndAllocatesNothing)
{
    for (double rate : { 8000.0, 44100.0, 192000.0 })
    {
        dvk::PreviewSynth synth;
        synth.prepare (rate);
        synth.gain = 2.0f;
        juce::AudioBuffer<float> bus (2, 512);
        juce::Random random (42);

        // Created once the bus is allocated and the synth prepared, so that only the work inside
        // the loop is counted.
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
            // The limit of 20 is wide on purpose-free terms: it catches values that run away, not
            // a mix that is merely louder than full scale.
            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < 512; ++i)
                    ASSERT_TRUE (std::isfinite (bus.getSample (c, i)) && std::abs (bus.getSample (c, i)) < 20.0f);
        }
        EXPECT_EQ (guard.allocations(), 0);
        EXPECT_EQ (guard.frees(), 0);
        EXPECT_EQ (guard.locks(), 0);
    }
}

TEST (PreviewSynth, EachNoteSoundsToTheBitAsItsPlainForm)
{
    // Low notes to the top one (whose oscillator B, at six times its pitch, runs more than a
    // cycle per sample), every tone, through attack and decay and then released, in blocks of
    // odd sizes, on every bus layout.
    struct Case
    {
        int tone;
        int note;
        float velocity;
        double rate;
        int releaseAt;
    };
    // The velocities lie within 0.05 to 1 because renderNoteAlone doesn't clamp them as noteOn
    // does. In the last case oscillator B moves about 3.4 cycles per sample, which takes more than
    // one subtraction to wrap.
    const Case cases[] = {
        { 0, 21, 1.0f, 48000.0, 30000 },
        { 0, 60, 0.5f, 16000.0, 700 },
        { 0, 127, 0.8f, 48000.0, 20000 },
        { 1, 36, 0.7f, 44100.0, 25000 },
        { 1, 69, 1.0f, 48000.0, 5000 },
        { 1, 127, 1.0f, 44100.0, 9000 },
        { 2, 45, 0.3f, 48000.0, 12000 },
        { 2, 96, 0.9f, 96000.0, 40000 },
        { 3, 57, 1.0f, 48000.0, 26000 },
        { 3, 84, 0.6f, 22050.0, 3000 },
        { 1, 127, 0.9f, 22050.0, 8000 },
    };
    constexpr int length = 60000;

    for (const auto& c : cases)
        for (int channels : { 1, 2, 3 })
        {
            dvk::PreviewSynth synth;
            synth.prepare (c.rate);
            synth.tone = c.tone;
            synth.noteOn (c.note, c.velocity);

            juce::AudioBuffer<float> out (channels, length);
            out.clear();
            // The block sizes run 1, 8, 57, 400, 397 and so on, never above 601.
            for (int start = 0, block = 1; start < length; block = block * 7 % 601 + 1)
            {
                // A block is cut short where it would cross releaseAt, so start meets that value
                // exactly and the release falls on the same sample as in renderNoteAlone. After
                // that the third limit has no effect.
                const int n = juce::jmin (block, length - start, start < c.releaseAt ? c.releaseAt - start : length);
                synth.renderNextBlock (out, start, n);
                start += n;
                if (start == c.releaseAt)
                    synth.releaseNote (c.note);
            }

            for (int ch = 0; ch < channels; ++ch)
            {
                // Only the sign matters to renderNoteAlone: negative for left, positive for right,
                // and 0 for the unpanned voice on a mono bus or a third channel.
                const float pan = channels == 1 || ch == 2 ? 0.0f : (ch == 0 ? -1.0f : 1.0f);
                const auto expected = renderNoteAlone (synth, c.tone, c.rate, c.note, c.velocity, c.releaseAt, length, pan);
                for (int i = 0; i < length; ++i)
                    ASSERT_EQ (out.getSample (ch, i), expected[(size_t) i])
                        << "tone " << c.tone << " note " << c.note << " channels " << channels << " channel " << ch << " sample " << i;
            }
        }
}

TEST (PreviewSynth, AChordSoundsToTheBitAsTheSumOfItsNotesInVoiceOrder)
{
    // However many voices sound (one to all 24, in every way of grouping them) and whenever some
    // end, each voice adds into the bus just what it adds alone, in voice order. At this rate the
    // released notes of the first tone end within the length.
    constexpr int length = 40000;
    // 24 different notes, one for each voice, so that no note retriggers another or steals its
    // voice.
    const int notes[] = { 40, 127, 52, 55, 59, 62, 64, 67, 71, 74, 76, 79, 83, 86, 88, 91, 95, 98, 100, 103, 107, 110, 112, 28 };

    for (int tone : { 0, 1, 3 })
        for (int count : { 1, 3, 4, 5, 8, 9, 12, 13, 17, 24 })
            for (int channels : { 1, 2, 3 })
            {
                // All `count` notes, or only the one at `only`.
                const auto play = [&] (int only) {
                    // Each call uses a new synth with the same block sizes and release times, so a
                    // single note is rendered under the same conditions as in the chord.
                    dvk::PreviewSynth synth;
                    synth.prepare (16000.0);
                    synth.tone = tone;
                    // The velocity depends on k and not on how many notes play, so a note is
                    // equally loud alone and in the chord. It runs from 0.3 to 0.99.
                    for (int k = 0; k < count; ++k)
                        if (only < 0 || k == only)
                            synth.noteOn (notes[k], 0.3f + 0.03f * (float) k);

                    juce::AudioBuffer<float> out (channels, length);
                    out.clear();
                    for (int start = 0, block = 333; start < length; start += block, block = block % 500 + 97)
                    {
                        // Every third note lets go early, so its voice ends while others play.
                        if (start > 2000)
                            for (int k = 0; k < count; k += 3)
                                synth.releaseNote (notes[k]);
                        synth.renderNextBlock (out, start, juce::jmin (block, length - start));
                    }
                    return out;
                };

                const auto chord = play (-1);
                if (tone == 0)
                {
                    // With one note, that note is number 0, which is released, so the end has to
                    // be silent. With three or more, note number 1 is still held and has to be
                    // heard.
                    EXPECT_EQ (chord.getMagnitude (0, length - 100, 100) > 0.0f, count > 1) << "the notes held on still sound";
                }
                juce::AudioBuffer<float> sum (channels, length);
                sum.clear();
                // The notes are added in the order in which the chord started them. Float addition
                // rounds at each step, so another order could change the last bit and fail the
                // exact comparison below.
                for (int k = 0; k < count; ++k)
                {
                    const auto note = play (k);
                    for (int ch = 0; ch < channels; ++ch)
                        for (int i = 0; i < length; ++i)
                            sum.getWritePointer (ch)[i] += note.getSample (ch, i);
                }

                for (int ch = 0; ch < channels; ++ch)
                    for (int i = 0; i < length; ++i)
                        ASSERT_EQ (chord.getSample (ch, i), sum.getSample (ch, i))
                            << "tone " << tone << " voices " << count << " channels " << channels << " channel " << ch << " sample " << i;
            }
}
