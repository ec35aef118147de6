#pragma once

#include "engine/chord/ChordSchedule.h"
#include "engine/chord/PlayerSettings.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>
#include <atomic>
#include <memory>
#include <vector>

namespace dvk
{
    class PreviewSynth;
}

namespace dvk::dna
{
    struct Study;

    /** Plays the installed chord schedule on the audio thread: it loops in beats at the
        player's own tempo or the host's, optionally with a metronome, and single notes or
        chords can be auditioned over it. Notes sound on a PreviewSynth or, given a MIDI
        buffer, go out as MIDI for another voice.

        Message thread: setSchedule, clearSchedule, collectRetired, play, stop, seek,
        auditionNotes, buildSchedule, writeMidiFile. Audio thread: prepare, renderBlock; it
        never allocates, never takes retiredLock and only tries auditionLock once per block.
        The public atomics are single values that the page reads and writes directly. */
    class ChordPlayer
    {
    public:
        static constexpr int maxBlockEvents = 96;
        static constexpr int maxAuditionNotes = 12;
        static constexpr int retireAfterBlocks = 64;

        ChordPlayer();
        ~ChordPlayer();

        //==============================================================================
        /** Voices a study into a new schedule; null when the study cannot be played (not
            playable, no chords, no bpm or no key). Deterministic: the same study and settings
            always give the same schedule. */
        static std::unique_ptr<ChordSchedule> buildSchedule (const Study& study, const PlayerSettings& voicing);

        /** The schedule as a one-track MIDI file at 960 ticks per quarter note: tempo, time
            signature and track name at tick 0, the note events on channel 1, end of track at
            loopBeats x 960. Write it with juce::MidiFile::writeTo as a type 1 file. */
        static juce::MidiFile writeMidiFile (const ChordSchedule& schedule);

        //==============================================================================
        /** Installs a schedule (the old one is parked until it is safe to free): position 0,
            no current chord, all notes off. Whether it plays is unchanged. A null pointer
            clears the schedule. */
        void setSchedule (std::unique_ptr<ChordSchedule> schedule);

        /** Removes the schedule and stops; the position is kept. */
        void clearSchedule();

        /** Frees parked schedules once 64 blocks have been rendered since the last swap. */
        void collectRetired();
        void freeRetiredSchedules()                     { collectRetired(); }

        /** Starts playing when a schedule is installed. */
        void play();

        /** Stops: not playing, all notes off, position 0, no current chord. */
        void stop();

        /** Moves to a beat, clamped to 0..max(loopBeats - 0.001, 0.001) (32 beats without a
            schedule); all notes off. */
        void seek (double beats);

        /** The host's tempo when host sync is on and the host reported more than 10 BPM,
            else the player's own. */
        double getTempo() const noexcept;

        /** Sounds up to 12 notes (each clamped to 0..127) at one velocity (1..127) for
            max(seconds, 0.05) seconds from the next block; an empty list ends every audition. */
        void auditionNotes (const juce::Array<int>& notes, int velocity, double seconds);

        bool hasSchedule() const noexcept               { return current.load() != nullptr; }

        /** Replaced schedules not yet freed (message thread). */
        int getNumRetiredSchedules() const;

        //==============================================================================
        /** Rate (44100 when not above 0) and block size (at least 16); forgets the sounding
            notes without note-offs and the last clicked beat. */
        void prepare (double rate, int block);

        /** Adds one block of Chord DNA playback into the bus. With midiOut null the notes play
            on the synth; otherwise note-ons and note-offs go into midiOut and the synth only
            renders clicks and tails. hostPpq below 0 means the host gave no position. */
        void renderBlock (juce::AudioBuffer<float>& bus, PreviewSynth& synth, double hostBpm,
                          double hostPpq, bool hostPlaying, juce::MidiBuffer* midiOut);

        //==============================================================================
        std::atomic<bool> playing { false };
        std::atomic<bool> loop { true };
        std::atomic<bool> metronome { false };
        std::atomic<bool> hostSync { true };
        std::atomic<double> bpm { 90.0 };       // own tempo
        std::atomic<double> hostBpm { 0.0 };    // last host tempo above 10
        std::atomic<double> position { 0.0 };   // beats
        std::atomic<int> currentChord { -1 };
        std::atomic<bool> allNotesOffRequested { false };
        std::atomic<int> blocksSinceSwap { 0 };

    private:
        struct BlockEvent
        {
            int sampleOffset = 0;
            int note = 0;
            int velocity = 0;
            int kind = 0;   // 0 note-on, 1 note-off, 2 click (note 1 on the first beat of a bar)
        };

        struct AuditionSlot
        {
            int note = -1;
            int samplesLeft = 0;
        };

        void stopAllSounding (PreviewSynth&, juce::MidiBuffer*, int sample) noexcept;
        void startNote (PreviewSynth&, juce::MidiBuffer*, int note, int velocity, int sample) noexcept;
        void stopNote (PreviewSynth&, juce::MidiBuffer*, int note, int sample) noexcept;
        void collectEvents (const ChordSchedule&, double from, double to, double t, double b,
                            int n, double beatShift) noexcept;
        static int offsetOf (double beat, double t, double b, int n) noexcept;
        void addEvent (int offset, int note, int velocity, int kind) noexcept;
        void carryEvent (const BlockEvent&) noexcept;
        void takeCarriedEvents() noexcept;
        void sortBlockEvents() noexcept;
        void takeAuditionLock() noexcept;

        double sampleRate = 44100.0;
        int blockSize = 512;

        std::atomic<const ChordSchedule*> current { nullptr };
        std::unique_ptr<ChordSchedule> owned;
        std::vector<std::unique_ptr<ChordSchedule>> retired;
        juce::CriticalSection retiredLock;

        std::array<bool, 128> sounding {};
        int lastClickBeat = -1;
        std::atomic<bool> resetClickBeat { false };

        std::array<BlockEvent, maxBlockEvents> blockEvents;
        std::array<BlockEvent, maxBlockEvents> sortScratch;
        int numBlockEvents = 0;

        // Events beyond a block's cap, in time order, waiting for sample 0 of the next block.
        static constexpr int maxCarriedEvents = 512;
        std::array<BlockEvent, maxCarriedEvents> carried;
        int numCarried = 0;

        std::array<AuditionSlot, maxAuditionNotes> auditionSlots;
        std::array<int, maxAuditionNotes> auditionPlaying { -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1 };
        std::atomic<int> auditionVelocity { 0 };
        std::atomic<int> auditionLock { 0 };

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ChordPlayer)
    };
}
