#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>
#include <atomic>

namespace dvk
{
    /** The built-in 24-voice wavetable synth of Chord DNA playback, and the metronome click.

        Four tones (0 "Grand Piano", 1 "Electric Piano", 2 "Warm Keys", 3 "Soft Pad"). Each
        voice mixes two oscillators reading additive wavetables, with a linear attack, an
        exponential decay to a sustain level and a release, two one-pole low-passes, optional
        tremolo and a pan that follows the pitch.

        Audio thread: prepare, noteOn, releaseNote, releaseAllVoices, triggerClick and
        renderNextBlock; none of them allocates or locks. `tone` and `gain` are single atomic
        values that any thread may write; requestReleaseAll may be called from any thread
        and is carried out at the start of the next render. */
    class PreviewSynth
    {
    public:
        static constexpr int numVoices = 24;
        static constexpr int numTones = 4;
        static constexpr int numTables = 5;
        static constexpr int tableSize = 2048;

        struct Voice
        {
            int note = -1;
            bool held = false;
            int stage = 0;              // 0 idle, 1 attack, 2 decay and sustain, 3 release
            float velocity = 1.0f;
            float phaseA = 0.0f, phaseB = 0.0f;
            float incrementA = 0.0f, incrementB = 0.0f;
            float envelope = 0.0f;
            float partialLevel = 0.0f;
            float filter1 = 0.0f, filter2 = 0.0f;
            float cutoff = 4000.0f;
            float tremoloPhase = 0.0f;
            int age = 0;
        };

        /** One row of the tone table. */
        struct Tone
        {
            int waveA, waveB;
            float ratioB, detuneB, levelB, decayB, cutoff;
            float attack, decay, sustain, release;
            float tremoloRate, tremoloDepth, level, panWidth;
        };

        PreviewSynth();

        /** The names of the four tones in tone order. */
        static juce::StringArray getToneNames();

        /** The tone table row of a tone (clamped to 0..3). */
        static const Tone& getTone (int tone);

        /** Sets the rate (44100 when not above 0), all voices idle, click idle. */
        void prepare (double newSampleRate);

        /** Starts a note (0..127, else ignored) at a velocity clamped to 0.05..1. */
        void noteOn (int note, float velocity);

        /** Every held voice playing this note goes into its release stage. */
        void releaseNote (int note);

        /** Every voice that is not idle goes into its release stage (audio thread). */
        void releaseAllVoices();

        /** Asks the audio thread to release every voice at its next render (any thread). */
        void requestReleaseAll() noexcept     { releaseAllRequested.store (true); }

        /** Carries out a pending requestReleaseAll (audio thread; renderNextBlock calls it too). */
        void handleReleaseRequest() noexcept;

        /** Starts a 30 ms metronome click: 1800 Hz at 0.5 on the first beat of a bar, else
            1200 Hz at 0.3. A new click restarts one in progress. */
        void triggerClick (bool firstBeatOfBar);

        /** Adds the voices and the click into bus over [startSample, startSample + numSamples). */
        void renderNextBlock (juce::AudioBuffer<float>& bus, int startSample, int numSamples);

        int getActiveVoices() const noexcept            { return activeVoices; }
        const Voice& getVoice (int index) const         { return voices[(size_t) juce::jlimit (0, numVoices - 1, index)]; }
        double getSampleRate() const noexcept           { return sampleRate; }
        bool isClickActive() const noexcept             { return clickPosition >= 0; }
        float getClickFrequency() const noexcept        { return clickFrequency; }
        float getClickGain() const noexcept             { return clickGain; }
        int getClickLength() const noexcept             { return clickLength; }
        const float* getWavetable (int index) const     { return wavetables[(size_t) juce::jlimit (0, numTables - 1, index)].data(); }

        /** Row of the tone table (used clamped to 0..3); any thread may write it. A change takes
            effect for new notes (increments, cutoff) and at once for the envelope, filter and
            mix of notes already sounding. */
        std::atomic<int> tone { 0 };

        /** Output gain (0.9 at construction; the Chord DNA voice level 0..2). */
        std::atomic<float> gain { 0.9f };

    private:
        void resetVoice (Voice&) noexcept;
        void recountActiveVoices() noexcept;

        double sampleRate = 44100.0;
        int activeVoices = 0;
        std::array<Voice, numVoices> voices;
        std::array<std::array<float, tableSize + 1>, numTables> wavetables;   // each with a guard sample

        int clickPosition = -1;
        int clickLength = 0;
        float clickFrequency = 1200.0f;
        float clickGain = 0.0f;
        float clickPhase = 0.0f;

        std::atomic<bool> releaseAllRequested { false };

        /** Whether this processor renders eight voices at a time (AVX2), or four. */
        const bool eightLanes;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PreviewSynth)
    };
}
