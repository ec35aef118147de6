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

        The response is cut into partitions that grow with their distance from its start:
        the first 4096 samples in partitions of 256 (the head), convolved through their
        transforms a whole block of 256 at a time, or, for blocks the host cuts smaller, the
        first partition sample by sample in the time domain over the block's own samples
        (the block before reaches them through the transforms); then 6 partitions of 2048
        and the rest in partitions of 8192. Each larger size starts at twice its partition
        length, so its output for a stretch of input is due one whole partition after that
        stretch is complete. Every size costs its own transforms, so there are only two
        after the head: a few more partitions in the head and in the middle size cost less.
        The work of that stretch (the transform in, the products with every partition, the
        transforms back) is broken into small jobs that run in step with the samples
        passing, however the host cuts its blocks, so no block carries a whole partition's
        work. While the host's calls are short, the longest size's transforms run as halves
        (of the even and of the odd samples), so that no job takes long; longer calls have
        room for them whole, which costs less. While one response plays alone, the longest
        size reads its input history once every other stretch for two sums, the stretch's
        own and the next one's but for its newest stretch, as those products wait on
        memory. All transforms use plans and buffers made in prepare.

        A new response is transformed on the thread that hands it over and waits in one of
        three slots. The audio thread takes it at a boundary of the longest partitions, runs
        it beside the old one while its partitions fill, each size starting one partition
        before the fade, then cross-fades from the old to the new over fadeLength samples.
        Both read the same transformed input, so the new room already rings with what was
        played before the change.

        Threads: prepare and reset on the host thread, never while process runs;
        setImpulse on one other thread at a time (never concurrently with prepare); process
        on the audio thread. */
    class ReverbConvolver
    {
    public:
        static constexpr int headBlock = 256;
        static constexpr int headParts = 16;
        static constexpr int numLevels = 2;   // partition sizes after the head
        static constexpr std::array<int, numLevels> levelBlock { 2048, 8192 };
        static constexpr std::array<int, numLevels> levelParts { 6, 0 };   // 0: the rest of the response
        static constexpr int longestBlock = levelBlock[numLevels - 1];
        static constexpr int splitBlock = 8192;   // sizes from here on transform in two halves in short calls
        static constexpr int fadeLength = longestBlock;
        static constexpr int wholeTransformCalls = 384;   // host calls from this long transform the split sizes whole

        ReverbConvolver();
        ~ReverbConvolver();

        /** Sizes every buffer for responses of up to maxImpulseLength samples per channel and
            drops any response given before. */
        void prepare (int maxImpulseLength);

        /** Clears the input history; the response stays (a fade under way ends at once). */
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

        /** Spectra of equal length (re | im each), one after another at a fixed stride in one
            block, so that partitions in a row are one base and a constant step apart. */
        struct Partitions
        {
            void allocate (int numPartitions, int bins);
            float* operator[] (int j) const noexcept { return spectra.data + (size_t) j * (size_t) stride; }

            FloatBlock spectra;
            int stride = 0;
        };

        using Spectra = std::array<Partitions, 2>;   // per channel

        /** Transformed partitions of one response: the head, then each larger size; and the
            first head partition's samples back to front, per channel. */
        struct Filter
        {
            std::array<int, numLevels + 1> parts {};
            std::array<Spectra, numLevels + 1> spectra;
            std::array<FloatBlock, 2> firstTaps;
        };

        /** One piece of a partition size's work for the stretch of input just completed. */
        struct Job
        {
            enum Kind
            {
                forward,
                forwardSplit,
                forwardEven,
                forwardOdd,
                forwardJoin,
                product,
                productBoth,
                productAhead,
                productNewest,
                inverse,
                inverseSplit,
                inverseEven,
                inverseOdd,
                silence
            };
            int kind = forward, voice = 0, channel = 0, part = 0, length = 0, cost = 1;   // part, length: a product's bins
        };

        /** The input side of one partition size beyond the head, shared by both voices. */
        struct Level
        {
            int block = 0, offset = 0, maxParts = 0;
            bool split = false;                               // transforms in two halves of even and odd samples
            void* forwardPlan = nullptr;                      // of 2 x block samples, or of block samples when split
            void* inversePlan = nullptr;                      // complex, of block points; real, of block samples when split
            void* impulsePlan = nullptr;                      // when split: of 2 x block samples, for responses and whole transforms
            void* wholeInversePlan = nullptr;                 // when split: complex, of block points
            FloatBlock wholeTwiddles;                         // when split: those of the whole transform back
            FloatBlock twiddles;                              // cos | sin: of pi k / block, k < block (a quarter turn when split)
            std::array<FloatBlock, 2> halves, halfSpectra;    // when split: even | odd samples, and their transforms
            std::array<std::array<FloatBlock, 3>, 2> input;   // per channel: three stretches in turn
            int filling = 0;                                  // the stretch being written
            Spectra history;
            int historyIndex = 0;
            std::vector<Job> jobs;
            int jobCount = 0, nextJob = 0;
            long long totalCost = 0;
        };

        /** What one response adds up in one partition size while it plays. */
        struct VoiceLevel
        {
            std::array<FloatBlock, 2> sum;         // per channel: re | im
            std::array<FloatBlock, 2> ahead;       // per channel: the next stretch's sum but for its newest stretch
            std::array<bool, 2> aheadReady {};     // per channel: ahead holds the next stretch's sum
            std::array<FloatBlock, 2> now, next;   // per channel: block samples
        };

        /** What one response adds up while it plays. */
        struct Voice
        {
            std::array<FloatBlock, 2> headSum;      // per channel: re | im
            std::array<FloatBlock, 2> headOut;      // per channel: 2 x headBlock samples
            std::array<bool, 2> headRestReady {};   // per channel: headOut holds what the earlier blocks add
            std::array<VoiceLevel, numLevels> levels;
        };

        enum SlotState { slotFree, slotWriting, slotWaiting, slotInUse };

        void freeEverything();
        void processChunk (float* left, float* right, int offset, int count) noexcept;
        void mixVoice (int voice, int channel, int count, float* into) const noexcept;
        void finishHeadBlock (bool transformed) noexcept;
        void transformHead (float* samples, float* spectrum) noexcept;
        void transformBlockBefore (int channel) noexcept;
        void headSums (int voice) noexcept;
        void advanceLevels (int clockAfter) noexcept;
        void planJobs (int level, int segmentStart) noexcept;
        void runJob (Level& level, int levelIndex, const Job& job) noexcept;
        void changeVoices() noexcept;
        void takeWaitingFilter (bool immediately) noexcept;
        bool levelRuns (int voice, int level, int segmentStart) const noexcept;

        int maxLength = 0;
        void* headForward = nullptr;
        void* headInverse = nullptr;

        std::array<Filter, 3> slots;
        std::array<std::atomic<int>, 3> slotState;
        std::atomic<int> pendingSlot { -1 };

        // Audio thread only.
        int active = -1, incoming = -1;     // slot indices
        int fadePhase = 0;                  // 0 none, 1 the new partitions fill, 2 cross-fading
        std::array<Voice, 2> voices;        // 0 follows `active`, 1 follows `incoming`
        std::array<Level, numLevels> levels;

        std::array<FloatBlock, 2> headInput;     // [previous | current] per channel
        std::array<FloatBlock, 2> headCurrent;   // [silence | current] per channel: what the first partition reads
        std::array<FloatBlock, 2> headSpill;     // per channel: the block before, alone (re | im)
        std::array<bool, 2> headSpillReady {};
        Spectra headHistory;
        FloatBlock transformIn, transformOut, splitScratch, mixScratch;
        int headHistoryIndex = 0;
        int headPosition = 0;               // samples of the current head block filled
        int clock = 0;                      // samples into the current longest partition
        long long allowance = 0;            // job cost the samples so far have paid for, x longestBlock
        long long allowanceRate = 0;        // what each sample adds to it
        int numChannels = 2;
        bool longCalls = false;   // the host's last call was long enough for whole transforms
        bool jobRan = false;      // a job has run in this host call

        JUCE_DECLARE_NON_COPYABLE (ReverbConvolver)
    };
}
