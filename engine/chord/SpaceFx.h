#pragma once

#include "engine/chord/SpaceEcho.h"
#include "engine/chord/SpaceReverb.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <atomic>

namespace dvk::dna
{
    /** The "space" of the Chord DNA bus: a tempo-synced ping-pong echo followed by a
        SpaceReverb, both set from one of four levels (0 none, 1 small room, 2 plate, 3 hall).

        `level`, `paramsChanged` and `tempo` are the only members written outside the audio
        thread, each as a single atomic value. prepare runs while the audio callback is stopped;
        process runs on the audio thread and never allocates or locks. After more than eight
        seconds of silence it stops processing until sound returns. */
    class SpaceFx
    {
    public:
        static constexpr int numLevels = 4;

        /** The levels, in the order the Chord DNA page offers them. */
        struct Level
        {
            static constexpr int dry = 0, room = 1, plate = 2, hall = 3;
        };

        SpaceFx();

        /** The page's description of a level (clamped to 0..3). */
        static juce::String getLevelDescription (int level);

        /** Clamps to 0..3; when it differs from the current level, stores it and raises
            paramsChanged (message thread). */
        void setLevel (int newLevel);
        int getLevel() const noexcept                  { return level.load(); }

        /** The tempo the echo follows, clamped to 40..220 when used (any thread). */
        void setTempo (double bpm) noexcept            { tempo.store (bpm); }

        /** Sets the reverb's parameters from the current level. */
        void applyReverbPreset();

        /** Rate (44100 when not above 0), echo rings sized and cleared, reverb reset. */
        void prepare (double newSampleRate);

        /** Processes the bus in place (one or two channels are used). */
        void process (juce::AudioBuffer<float>& bus);

        /** Length of each echo ring: the smallest power of two not below four seconds. */
        int getRingSize() const noexcept { return echo.getRingSize(); }

        std::atomic<int> level { Level::room };
        std::atomic<bool> paramsChanged { false };
        std::atomic<double> tempo { 90.0 };

    private:
        double sampleRate = 44100.0;
        SpaceEcho echo;
        SpaceReverb reverb;
        juce::int64 silentSamples = 0;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SpaceFx)
    };
}
