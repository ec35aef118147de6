#pragma once

#include "engine/instrument/FractionalDelay.h"
#include "engine/instrument/ReverbConvolver.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <atomic>

namespace dvk
{
    /** The effect chain after the two instrument layers: an analog stage (pitch wobble,
        drive, high-frequency loss, hiss and crackle, DC blocking), a tempo-synced stereo delay
        with optional ping-pong, and a convolution reverb whose stereo impulse response is
        generated from a room type and a size.

        Threads: process and setHostBpm on the audio thread; prepare on the host thread (never
        concurrently with process); getSettings/setSettings on any other thread. A new impulse
        response is generated on the thread that calls setSettings and handed to the audio
        thread without locking it: it is transformed on the calling thread and cross-faded in. */
    class InstrumentFx
    {
    public:
        /** Field names are also the property names of the saved "InstrumentFx" node. */
        struct Settings
        {
            bool analogOn = false;
            float analogAmount = 0.5f;  // 0..1; 0.001 or below = the stage does nothing
            float wobble = 0.35f;
            float drive = 0.3f;
            float noise = 0.25f;
            float hfLoss = 0.3f;
            bool delayOn = false;
            int sync = 3;               // 0 "1/16" .. 6 "1/2"; other values half a beat
            float feedback = 0.35f;     // clamped 0..0.95
            float delayMix = 0.25f;     // clamped 0..1
            float delayTone = 0.5f;     // low-pass at 1200 + 14800 x delayTone Hz
            bool pingPong = true;
            bool reverbOn = false;
            int room = 2;               // 0 Room, 1 Chamber, 2 Hall, 3 Plate, 4 Cathedral
            float size = 0.5f;          // 0..1
            float reverbMix = 0.25f;    // clamped 0..1
            float predelay = 15.0f;     // milliseconds
        };

        /** Length and early-reflection count of the impulse response for a room and size. */
        struct ReverbShape
        {
            int length = 0;             // samples per channel
            int earlyReflections = 0;   // reflection draws per channel
        };

        InstrumentFx();
        ~InstrumentFx();

        /** Host thread. Sizes every line and buffer, clears all state and builds a new
            impulse response at the rate, active from the first process call. */
        void prepare (double sampleRate, int blockSize);

        /** Audio thread: the delay's tempo; values of 10 BPM or less are ignored. */
        void setHostBpm (double bpm) noexcept;

        /** Audio thread: in place on channels 0 and 1 (channel 0 only for a mono buffer).
            Does nothing before the first prepare. Blocks longer than the prepared size are
            handled without allocating. */
        void process (juce::AudioBuffer<float>& buffer) noexcept;

        Settings getSettings() const;

        /** Stores the record; when the room changed or the size moved by more than 0.02, a
            new impulse response is generated on this thread (outside the lock). */
        void setSettings (const Settings& newSettings);

        /** Room and size of the impulse response built last (5 and -1 before the first). */
        int getImpulseRoom() const;
        float getImpulseSize() const;

        /** Beats of delay for a sync index (0.5 for any index outside 0..6). */
        static double getDelayBeats (int sync) noexcept;

        /** The drive stage's saturation curve: tanh (k x) / tanh (max (1, 0.35 k)), k = 12 d + 1. */
        static float driveCurve (float x, float drive) noexcept;

        static ReverbShape getReverbShape (int room, float size, double sampleRate) noexcept;

        /** The stereo impulse response for a room and size at a rate; the same arguments give
            the same response every time. */
        static juce::AudioBuffer<float> makeReverbImpulse (int room, float size, double sampleRate);

    private:
        void processAnalog (juce::AudioBuffer<float>& buffer, const Settings& s) noexcept;
        void processDelay (juce::AudioBuffer<float>& buffer, const Settings& s) noexcept;
        void processReverb (juce::AudioBuffer<float>& buffer, const Settings& s) noexcept;
        void processReverbChunk (juce::AudioBuffer<float>& buffer, int start, int count, const Settings& s) noexcept;
        void buildReverbImpulse();

        double sampleRate = 44100.0;
        int blockSize = 512;
        double hostBpm = 120.0;
        bool prepared = false;

        mutable juce::SpinLock settingsLock;
        Settings settings;

        mutable juce::CriticalSection impulseBuildLock;     // never taken by the audio thread
        int irRoom = 5;
        float irSize = -1.0f;

        juce::Random random { 5370019 };
        float wobblePhaseSlow = 0.0f, wobblePhaseFast = 0.0f;
        FractionalDelay<DelayInterpolation::lagrange3rd> wobbleLine { 8192 };
        float toneState[2] {};
        float dcState[2] {};

        FractionalDelay<DelayInterpolation::linear> delayLineLeft { 192000 };
        FractionalDelay<DelayInterpolation::linear> delayLineRight { 192000 };
        float delayToneLeft = 0.0f, delayToneRight = 0.0f;
        float smoothedDelay = 0.0f;

        // The room's response runs to 8 s: its first part is convolved on every block, the rest
        // in long partitions whose work is spread over the blocks.
        ReverbConvolver convolution;

        juce::AudioBuffer<float> preDelayRing;
        int preDelayWritePos = 0;
        juce::AudioBuffer<float> scratch;

        JUCE_DECLARE_NON_COPYABLE (InstrumentFx)
    };
}
