#pragma once

#include "engine/chord/PreviewSynth.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>
#include <memory>
#include <vector>

namespace dvk::server::compose
{
    /** How one instrument of a stem sounds. The composer picks a patch from the family
        and the sound name; the renderer builds the instrument from it. */
    struct Patch
    {
        enum class Kind { keys, synth, pluck, bell, voice, drums };

        Kind kind = Kind::synth;
        int previewTone = 0;        // keys: the preview synth's tone 0..3

        // synth
        int wave = 0;               // 0 saw, 1 square, 2 triangle, 3 sine
        float detune = 0.0f;        // second oscillator, semitones (0 = none)
        float subLevel = 0.0f;      // sine an octave below
        float noise = 0.0f;         // breath
        float cutoff = 2000.0f;     // Hz
        float envCutoff = 0.0f;     // Hz added at the envelope's peak
        float resonance = 0.2f;     // 0..0.9
        float attack = 0.005f, decay = 0.3f, sustain = 0.7f, release = 0.2f;   // seconds, level
        float vibrato = 0.0f;       // semitones

        // pluck
        float damping = 0.5f;       // 0 long ring .. 1 short
        float brightness = 0.7f;

        // bell: modulator ratio and index
        float fmRatio = 3.5f;
        float fmIndex = 2.0f;

        // voice: 0 female, 1 male
        int voiceRegister = 0;

        float level = 0.5f;
        float pan = 0.0f;           // -1 .. 1
        float width = 0.0f;         // 0..1: voices spread by pitch

        /** The drum kit's samples: one buffer per drum note (filled by the composer). */
        std::shared_ptr<const std::array<juce::AudioBuffer<float>, 128>> drumSamples;
        /** Pitched one-shot (an 808): played at the note's pitch from basePitch. */
        std::shared_ptr<const juce::AudioBuffer<float>> tunedSample;
        float tunedBasePitch = 36.0f;
    };

    /** One playing instrument: notes start and stop at sample offsets within the block that
        render() is asked for next. Everything is prepared at construction; rendering
        allocates nothing. */
    class Instrument
    {
    public:
        virtual ~Instrument() = default;
        virtual void noteOn (int pitch, float velocity, const juce::String& syllable) = 0;
        virtual void noteOff (int pitch) = 0;
        /** Adds numSamples into left and right. */
        virtual void render (float* left, float* right, int numSamples) = 0;

        static std::unique_ptr<Instrument> create (const Patch& patch, double sampleRate);

        /** The same instrument with the C library's sine and tangent where create's instrument
            uses series (see SeriesTrig.h): the exact form the series are held to. */
        static std::unique_ptr<Instrument> createWithLibraryTrig (const Patch& patch, double sampleRate);
    };
}
