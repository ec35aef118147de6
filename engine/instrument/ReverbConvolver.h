#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>
#include <atomic>
#include <memory>
#include <vector>

namespace dvk
{
    /** A zero-latency stereo convolution for impulse responses of up to several seconds,
        whose audio thread never allocates, locks or waits.

        The first 16384 samples of the response are convolved in partitions of 512 samples
        on every block; the rest in partitions of 8192 samples, whose work (one transform in,
        the products, one transform out) is spread over the sixteen 512-sample steps that
        follow each partition of input, so no block carries a whole partition's work. All
        transforms use plans and buffers made in prepare.

        A new response is transformed on the thread that hands it over and waits in one of
        three slots. The audio thread takes it at a tail-partition boundary, runs it beside
        the old one over one partition while its tail fills, then cross-fades from the old
        to the new over the next partition. Both read the same transformed input, so the new
        room already rings with what was played before the change.

        Threads: prepare and reset on the host thread, never while process runs;
        setImpulse on one other thread at a time (never concurrently with prepare); process
        on the audio thread. */
    class ReverbConvolver
    {
    public:
        static constexpr int headBlock = 512;
        static constexpr int tailBlock = 8192;
        static constexpr int headLength = 2 * tailBlock;

        ReverbConvolver();
        ~ReverbConvolver();

        /** Sizes every buffer for responses of up to maxImpulseLength samples per channel and
            drops any response given before. */
        void prepare (int maxImpulseLength);

        /** Clears the input history; the response stays. */
        void reset() noexcept;

        /** Transforms a one- or two-channel response (cut to the prepared length), scaled so
            that its louder channel has an energy of 1/64, and queues it. Without a response
            in use, the next process call starts with it; otherwise it cross-fades in. */
        void setImpulse (const juce::AudioBuffer<float>& impulse);

        /** Replaces the n samples of left and right by their convolution with the response
            (silence before any response is given). right may equal left for one channel. */
        void process (float* left, float* right, int n) noexcept;

        /** Audio thread: true once a response is in use. */
        bool hasImpulse() const noexcept { return active >= 0; }

    private:
        struct FloatBlock
        {
            FloatBlock() = default;
            explicit FloatBlock (size_t size);
            ~FloatBlock();
            FloatBlock (FloatBlock&&) noexcept;
            FloatBlock& operator= (FloatBlock&&) noexcept;

            float* data = nullptr;
            size_t size = 0;
        };

        /** Transformed partitions of one response, split into real and imaginary halves. */
        struct Filter
        {
            int headParts = 0, tailParts = 0;
            std::array<std::vector<FloatBlock>, 2> head, tail;   // per channel, per partition: re | im
        };

        /** What one response adds up while it plays. */
        struct Voice
        {
            std::array<FloatBlock, 2> headSum, tailSum;          // per channel: re | im
            std::array<FloatBlock, 2> tailNow, tailNext;         // per channel: tailBlock samples
            std::array<FloatBlock, 2> out;                       // per channel: 2 x headBlock samples
        };

        enum SlotState { slotFree, slotWriting, slotWaiting, slotInUse };

        void freeEverything();
        void processChunk (float* left, float* right, int offset, int count) noexcept;
        void finishHeadBlock() noexcept;
        void tailStep (int step) noexcept;
        void headSums (int voice) noexcept;
        void startSegment() noexcept;
        void takeWaitingFilter (bool immediately) noexcept;

        int maxLength = 0;
        int maxTailParts = 0;
        void* headForward = nullptr;
        void* headInverse = nullptr;
        void* tailForward = nullptr;
        void* tailInverse = nullptr;

        std::array<Filter, 3> slots;
        std::array<std::atomic<int>, 3> slotState;
        std::atomic<int> pendingSlot { -1 };

        // Audio thread only.
        int active = -1, incoming = -1;     // slot indices
        int fadePhase = 0;                  // 0 none, 1 the new tail fills, 2 cross-fading
        int fadePosition = 0;
        std::array<Voice, 2> voices;        // 0 follows `active`, 1 follows `incoming`

        std::array<FloatBlock, 2> headInput, tailInput;          // [previous | current] per channel
        std::array<std::vector<FloatBlock>, 2> headHistory, tailHistory;
        std::array<FloatBlock, 2> spectrum;                      // transform of the current head block
        FloatBlock transformIn, transformOut, splitScratch;
        int headHistoryIndex = 0, tailHistoryIndex = 0;
        int headPosition = 0;               // samples of the current head block filled
        int blockInSegment = 0;             // head blocks completed in the current tail segment
        int numChannels = 2;

        JUCE_DECLARE_NON_COPYABLE (ReverbConvolver)
    };
}
