#pragma once

#include <juce_audio_basics/juce_audio_basics.h>
#include "engine/instrument/InstrumentLibrary.h"
#include "engine/instrument/SamplerLayerEnvelope.h"

#include <array>
#include <atomic>

namespace dvk
{
    /** Catmull-Rom read of a sample array at a fractional position (indices clamped to the
        array's ends). */
    float interpolateCubic (const float* samples, int length, double position) noexcept;

    /** A one-sample polyphonic instrument: one preset file played across the keyboard, each
        key transposed by its distance from the preset's root note. 16 voices, mono mode with a
        note stack, legato and glide, sustain pedal, pitch bend, one ADSR per voice.

        Threads:
        - audio thread: renderNextBlock (and through it handleMidiEvent), prepare;
        - any thread: noteOn, noteOff and allNotesOff. They never touch the voices: they post
          to a lock-free hand-off that renderNextBlock drains before the block's MIDI;
        - a pool thread: loadPreset (decodes and resamples without locks; only the buffer swap
          runs under the sample lock, which the audio thread only tries);
        - any thread: getSettings/setSettings (a spin lock held only for the copy; the new
          envelope reaches the voices at the next block). */
    class SamplerLayer
    {
    public:
        struct Settings
        {
            float attack = 0.004f;    // seconds; applied as at least 0.001
            float decay = 0.6f;       // seconds; applied as at least 0.001
            float sustain = 0.9f;     // level, clamped 0..1 when applied
            float release = 0.4f;     // seconds; applied as at least 0.005
            bool mono = false;
            bool legato = false;
            float glide = 0.08f;      // seconds; 0.0001 or less = no glide
            float level = 0.85f;      // output gain, not clamped
            int bendRange = 2;        // semitones for a full pitch-wheel throw
            int transpose = 0;        // semitones added to every note
        };

        static constexpr int numVoices = 16;

        SamplerLayer();
        ~SamplerLayer();

        /** Host thread, never concurrently with renderNextBlock. Frees every voice. A sample
            already loaded keeps its rate; playback corrects for the new rate. */
        void prepare (double sampleRate, int blockSize);

        /** Audio thread: one incoming message (any MIDI channel). */
        void handleMidiEvent (const juce::MidiMessage& message);

        /** Any thread (the on-screen keyboard): marks the key and hands the note to the audio
            thread, which starts it at its next block. Velocity 0..1. */
        void noteOn (int note, float velocity);
        void noteOff (int note);

        /** Any thread: clears the held keys at once and silences every voice at the next
            block; notes handed over earlier are dropped. */
        void allNotesOff();

        /** Audio thread: handles the block's MIDI (all of it, before any sample), then adds the
            voices into channels 0 and 1 of output (channel 0 only for a mono buffer). Never
            clears the output. Silent for a block in which a loader holds the sample. */
        void renderNextBlock (juce::AudioBuffer<float>& output, const juce::MidiBuffer& midi);

        /** Starts a load request and returns its number. Take it when the preset is chosen (on
            the message thread) and pass it to loadPreset on the pool thread: a load whose
            number is no longer the newest installs nothing, so loads that finish out of order
            never leave a stale sample. */
        juce::uint32 beginLoadRequest() noexcept;

        /** Pool thread: decodes the preset's file (WAV, AIFF, FLAC), converts it to the layer's
            rate, fades its end and installs it. False, changing nothing, when the file is
            missing, unreadable or empty, or when a newer request was started meanwhile. */
        bool loadPreset (const InstrumentLibrary::Preset& preset, juce::uint32 requestId);

        /** The same, as a fresh request of its own. */
        bool loadPreset (const InstrumentLibrary::Preset& preset);

        /** True from beginLoadRequest until the newest request has finished (loaded or failed). */
        bool isLoadPending() const noexcept;

        Settings getSettings() const;
        void setSettings (const Settings& newSettings);

        /** Recomputes the clamped envelope from the settings; the voices take it at the next
            block (at once when called from prepare or the constructor). */
        void applyEnvelope();

        juce::String getPresetName() const;   // display name of the loaded preset
        juce::String getPresetKey() const;    // "<category>/<name>" of the loaded preset, or empty

        bool isKeyDown (int note) const noexcept;     // false outside 0..127
        int getNumActiveVoices() const noexcept;      // voices that rendered in the last block
        bool hasSampleLoaded() const noexcept;        // false until the first successful load
        int getRootNote() const noexcept;

    private:
        struct Voice
        {
            int note = -1;
            bool held = false;
            bool sustained = false;
            double position = 0.0;
            double currentRatio = 1.0;
            double targetRatio = 1.0;
            float gain = 1.0f;
            juce::uint64 startOrder = 0;
            SamplerLayerEnvelope envelope;
        };

        /** What every voice of one block renders from and into. */
        struct VoiceBlock
        {
            const float* source0;
            const float* source1;
            int length;
            float* out0;
            float* out1;
            int numOut;
            float level;
            double bendRatio, rateCorrection, glideCoefficient;
            bool eightLanes;

            /** How far a voice's reads move per output sample at most in this block (its
                ratio gliding either way). */
            double readStep (const Voice& voice) const noexcept
            {
                return bendRatio * juce::jmax (voice.currentRatio, voice.targetRatio) * rateCorrection;
            }
        };

        /** The voices render their block in pieces of this many samples. */
        static constexpr int piece = 64;
        static_assert (piece % 4 == 0, "courses run in steps of four samples");

        /** One piece, start .. start + count (at most a piece), of every voice marked in renders.
            With requestLines it also asks for each voice's lines of the piece as it comes to the voice. */
        void renderPiece (const VoiceBlock& block, const bool* renders, int start, int count, bool requestLines) noexcept;

        /** One piece of one voice, sample by sample. */
        template <bool gliding>
        static void renderVoicePiece (Voice& voice, const VoiceBlock& block, int start, int count) noexcept;

        enum class EventType : juce::uint8 { noteOn, noteOff };

        struct QueuedEvent
        {
            EventType type = EventType::noteOn;
            int note = 0;
            float velocity = 0.0f;
            juce::uint32 clearStamp = 0;
        };

        // Audio-thread note handling (voices, stack, pedal, bend).
        void handleRawMidi (const juce::uint8* data, int size) noexcept;
        void startNote (int note, float velocity) noexcept;
        void stopNote (int note) noexcept;
        void clearVoices() noexcept;
        void startVoice (Voice& voice, int note, float velocity, bool retrigger) noexcept;
        Voice& findVoiceToUse() noexcept;
        Voice* findVoicePlaying (int note) noexcept;
        void drainHandOff() noexcept;
        void applyPendingEnvelope() noexcept;
        void removeFromStack (int note) noexcept;
        void setKeyDown (int note, bool down) noexcept;
        bool isCurrentRequest (juce::uint32 requestId) const noexcept;
        void finishRequest (juce::uint32 requestId) noexcept;

        std::array<Voice, numVoices> voices;

        std::array<int, 128> noteStack {};
        int noteStackSize = 0;

        std::array<std::atomic<bool>, 128> heldKeys;

        // The sample and what belongs to it, swapped by the loader under sampleLock.
        juce::SpinLock sampleLock;
        juce::AudioBuffer<float> sample;
        double sampleBufferRate = 44100.0;          // rate the installed buffer is at
        std::atomic<bool> hasSample { false };
        std::atomic<int> rootNote { 60 };
        std::atomic<int> activeVoices { 0 };

        mutable juce::CriticalSection nameLock;     // preset names: loader and message thread
        juce::String presetName, presetKey;

        std::atomic<double> sampleRate { 44100.0 };

        mutable juce::SpinLock settingsLock;
        Settings settings;
        juce::ADSR::Parameters envelopeParameters { 0.1f, 0.1f, 1.0f, 0.1f };
        juce::ADSR::Parameters pendingEnvelope { 0.1f, 0.1f, 1.0f, 0.1f };  // under settingsLock
        std::atomic<bool> envelopeChanged { false };

        float pitchBend = 0.0f;
        bool sustainPedal = false;
        juce::uint64 startCounter = 0;

        // Hand-off from other threads to the audio thread.
        static constexpr int handOffSize = 256;
        juce::SpinLock producerLock;                // between producers only; never the audio thread
        juce::AbstractFifo handOffFifo { handOffSize };
        std::array<QueuedEvent, handOffSize> handOff;
        std::atomic<juce::uint32> clearRequests { 0 };
        juce::uint32 clearsDone = 0;                // audio thread

        // Load requests.
        std::atomic<juce::uint32> newestRequest { 0 };
        std::atomic<juce::uint32> finishedRequest { 0 };

        JUCE_DECLARE_NON_COPYABLE (SamplerLayer)
    };
}
