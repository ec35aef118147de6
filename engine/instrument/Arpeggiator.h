#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>
#include <atomic>

namespace dvk
{
    /** The arpeggiator's settings, copied by value. */
    struct ArpSettings
    {
        bool enabled = false;
        int mode = 0;                       // index into arpDirectionNames (0..5)
        int rate = 4;                       // index into arpRateNames (0..6), 4 = "1/16"
        int octaves = 1;                    // used clamped to 1..4
        int repeats = 1;                    // used clamped to 1..4
        float gate = 0.6f;                  // fraction of a step, used clamped to 0.05..1
        float swing = 0.0f;                 // used clamped to 0..0.75
        bool latch = false;
        int velocity = 0;                   // 0 or less: velocity of the last note-on; else fixed 1..127
        bool chordMode = false;             // pattern from chordSymbol instead of the held keys
        juce::String chordSymbol { "C#m7" };
        bool followKey = false;             // chord root = pitch class of the lowest held key
    };

    namespace instruments
    {
        /** "Up", "Down", "Up / Down", "Down / Up", "As Played", "Random". */
        const juce::StringArray& arpDirectionNames();

        /** "1/4", "1/8T", "1/8", "1/8.", "1/16", "1/16T", "1/32". */
        const juce::StringArray& arpRateNames();

        /** Beats per step for a rate index (1/4 for an index outside the list). */
        double arpRateBeats (int rate) noexcept;
    }

    /** Turns the held keys (or a chord played from the lowest held key) into a stepped
        pattern. Runs on the audio thread before the layers: it consumes the note messages of
        the block's MIDI and replaces them with the steps it generates; every other message
        passes through. Settings come from the message thread through a flag the audio thread
        only tries once per block. */
    class Arpeggiator
    {
    public:
        Arpeggiator();

        /** Host thread, never concurrently with process. Stores the rate (44100 when not above
            0) and clears the held keys, the pattern and the step state. */
        void prepare (double sampleRate);

        /** Message thread. The chord symbol is parsed here, never on the audio thread. */
        void setSettings (const ArpSettings& newSettings);
        ArpSettings getSettings() const;

        /** Audio thread, once per block. bpm of 10 or less steps at 120 BPM. */
        void process (juce::MidiBuffer& midi, int numSamples, double bpm);

        static constexpr int maxPatternLength = 64;

    private:
        struct ChordShape
        {
            bool valid = false;
            int root = 0;
            int numIntervals = 0;
            std::array<int, 16> intervals {};
        };

        void acquireSettingsLock() const noexcept;
        void releaseSettingsLock() const noexcept;
        void copyActiveSettings() noexcept;
        void trackHeldKeys (const juce::MidiBuffer& midi, juce::MidiBuffer* passThrough) noexcept;
        void trackMessage (const juce::uint8* data, int size, int position, juce::MidiBuffer* passThrough) noexcept;
        void runSteps (int from, int numSamples, double step) noexcept;
        void rebuildPattern() noexcept;
        void clearHeld() noexcept;

        double sampleRate = 44100.0;

        mutable std::atomic<int> settingsLock { 0 };
        ArpSettings pendingSettings;                // message thread, under settingsLock
        ChordShape pendingChord;                    // parsed chordSymbol, under settingsLock

        // Audio-thread copies. The chord symbol text is never copied on the audio thread.
        ArpSettings activeSettings;
        ChordShape activeChord;

        bool pendingPatternChange = false;          // under settingsLock: the next copy rebuilds
        bool patternDirty = true;                   // audio thread

        std::array<int, 128> heldStamp {};
        int stampCounter = 0;
        int heldCount = 0;
        int lastVelocity = 100;

        std::array<int, maxPatternLength> pattern {};
        int patternLength = 0;
        int patternIndex = 0, repeatCount = 0, stepCount = 0;
        int soundingNote = -1;
        int gateRemaining = 0;
        int samplesToNextStep = 0;

        juce::Random random;
        juce::MidiBuffer generated;

        JUCE_DECLARE_NON_COPYABLE (Arpeggiator)
    };
}
