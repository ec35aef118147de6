#include "engine/instrument/ReverbConvolver.h"

#include <fftw3.h>

#include <cmath>
#include <cstring>
#include <mutex>

namespace dvk
{
namespace
{
    constexpr int headSize = 2 * ReverbConvolver::headBlock;     // transform length of the head
    constexpr int tailSize = 2 * ReverbConvolver::tailBlock;     // transform length of the tail
    constexpr int headBins = ReverbConvolver::headBlock + 1;
    constexpr int tailBins = ReverbConvolver::tailBlock + 1;
    constexpr int headParts = ReverbConvolver::headLength / ReverbConvolver::headBlock;
    constexpr int stepsPerSegment = ReverbConvolver::tailBlock / ReverbConvolver::headBlock;
    constexpr int productSteps = stepsPerSegment - 2;          // steps 1 .. 14; 15 transforms back

    fftwf_plan asPlan (void* p) noexcept { return static_cast<fftwf_plan> (p); }

    // Plans are made under FFTW's own planner lock, so other parts of the program may plan
    // their transforms on other threads at the same time.
    void makePlannerThreadSafe()
    {
        static std::once_flag once;
        std::call_once (once, [] { fftwf_make_planner_thread_safe(); });
    }

    /** A transform of n real samples (n / 2 + 1 interleaved complex bins) as split real
        and imaginary halves, and back. */
    void toSplit (const float* bins, int n, float* re, float* im) noexcept
    {
        for (int k = 0; k <= n / 2; ++k)
        {
            re[k] = bins[2 * k];
            im[k] = bins[2 * k + 1];
        }
    }

    void fromSplit (const float* re, const float* im, int n, float* bins) noexcept
    {
        for (int k = 0; k <= n / 2; ++k)
        {
            bins[2 * k] = re[k];
            bins[2 * k + 1] = im[k];
        }
    }

    /** sum += x * h over bins complex values held as re | im. */
    void multiplyAdd (float* __restrict sum, const float* __restrict x, const float* __restrict h, int bins) noexcept
    {
        float* sr = sum;
        float* si = sum + bins;
        const float* xr = x;
        const float* xi = x + bins;
        const float* hr = h;
        const float* hi = h + bins;

        for (int k = 0; k < bins; ++k)
        {
            sr[k] += xr[k] * hr[k] - xi[k] * hi[k];
            si[k] += xr[k] * hi[k] + xi[k] * hr[k];
        }
    }

    void clear (float* data, size_t size) noexcept
    {
        if (data != nullptr)
            std::memset (data, 0, size * sizeof (float));
    }
}

//==============================================================================
ReverbConvolver::FloatBlock::FloatBlock (size_t n)
    : data (fftwf_alloc_real (n)), size (n)
{
    clear (data, size);
}

ReverbConvolver::FloatBlock::~FloatBlock()
{
    if (data != nullptr)
        fftwf_free (data);
}

ReverbConvolver::FloatBlock::FloatBlock (FloatBlock&& other) noexcept
    : data (other.data), size (other.size)
{
    other.data = nullptr;
    other.size = 0;
}

ReverbConvolver::FloatBlock& ReverbConvolver::FloatBlock::operator= (FloatBlock&& other) noexcept
{
    std::swap (data, other.data);
    std::swap (size, other.size);
    return *this;
}

//==============================================================================
ReverbConvolver::ReverbConvolver()
{
    for (auto& s : slotState)
        s.store (slotFree);
}

ReverbConvolver::~ReverbConvolver()
{
    freeEverything();
}

void ReverbConvolver::freeEverything()
{
    for (auto* plan : { &headForward, &headInverse, &tailForward, &tailInverse })
    {
        if (*plan != nullptr)
            fftwf_destroy_plan (asPlan (*plan));
        *plan = nullptr;
    }
}

void ReverbConvolver::prepare (int maxImpulseLength)
{
    makePlannerThreadSafe();
    freeEverything();

    maxLength = juce::jmax (headBlock, maxImpulseLength);
    maxTailParts = juce::jmax (1, (maxLength - headLength + tailBlock - 1) / tailBlock);

    transformIn = FloatBlock ((size_t) tailSize + 2);
    transformOut = FloatBlock ((size_t) tailSize + 2);
    splitScratch = FloatBlock ((size_t) tailSize + 2);

    // Out of place on buffers from FFTW's own allocator: every later call uses arrays laid
    // out the same way, so no plan ever falls back to buffering (which allocates).
    auto* complexIn = reinterpret_cast<fftwf_complex*> (transformIn.data);
    auto* complexOut = reinterpret_cast<fftwf_complex*> (transformOut.data);
    headForward = fftwf_plan_dft_r2c_1d (headSize, transformIn.data, complexOut, FFTW_ESTIMATE);
    headInverse = fftwf_plan_dft_c2r_1d (headSize, complexIn, transformOut.data, FFTW_ESTIMATE);
    tailForward = fftwf_plan_dft_r2c_1d (tailSize, transformIn.data, complexOut, FFTW_ESTIMATE);
    tailInverse = fftwf_plan_dft_c2r_1d (tailSize, complexIn, transformOut.data, FFTW_ESTIMATE);

    for (auto& slot : slots)
    {
        slot.headParts = slot.tailParts = 0;
        for (int c = 0; c < 2; ++c)
        {
            slot.head[(size_t) c].clear();
            slot.tail[(size_t) c].clear();
            for (int j = 0; j < headParts; ++j)
                slot.head[(size_t) c].emplace_back ((size_t) (2 * headBins));
            for (int j = 0; j < maxTailParts; ++j)
                slot.tail[(size_t) c].emplace_back ((size_t) (2 * tailBins));
        }
    }

    for (auto& s : slotState)
        s.store (slotFree);
    pendingSlot.store (-1);

    for (auto& v : voices)
        for (int c = 0; c < 2; ++c)
        {
            v.headSum[(size_t) c] = FloatBlock ((size_t) (2 * headBins));
            v.tailSum[(size_t) c] = FloatBlock ((size_t) (2 * tailBins));
            v.tailNow[(size_t) c] = FloatBlock ((size_t) tailBlock);
            v.tailNext[(size_t) c] = FloatBlock ((size_t) tailBlock);
            v.out[(size_t) c] = FloatBlock ((size_t) headSize);
        }

    for (int c = 0; c < 2; ++c)
    {
        headInput[(size_t) c] = FloatBlock ((size_t) headSize);
        tailInput[(size_t) c] = FloatBlock ((size_t) tailSize);
        headHistory[(size_t) c].clear();
        tailHistory[(size_t) c].clear();
        for (int j = 0; j < headParts; ++j)
            headHistory[(size_t) c].emplace_back ((size_t) (2 * headBins));
        for (int j = 0; j < maxTailParts; ++j)
            tailHistory[(size_t) c].emplace_back ((size_t) (2 * tailBins));
    }

    active = incoming = -1;
    fadePhase = 0;
    reset();
}

void ReverbConvolver::reset() noexcept
{
    for (int c = 0; c < 2; ++c)
    {
        clear (headInput[(size_t) c].data, headInput[(size_t) c].size);
        clear (tailInput[(size_t) c].data, tailInput[(size_t) c].size);
        for (auto& h : headHistory[(size_t) c])
            clear (h.data, h.size);
        for (auto& h : tailHistory[(size_t) c])
            clear (h.data, h.size);
        for (auto& v : voices)
            for (auto* b : { &v.headSum[(size_t) c], &v.tailSum[(size_t) c], &v.tailNow[(size_t) c], &v.tailNext[(size_t) c] })
                clear (b->data, b->size);
    }

    headHistoryIndex = tailHistoryIndex = 0;
    headPosition = 0;
    blockInSegment = 0;
}

//==============================================================================
void ReverbConvolver::setImpulse (const juce::AudioBuffer<float>& impulse)
{
    if (maxLength <= 0 || impulse.getNumChannels() == 0)
        return;

    // A slot neither playing nor about to: a free one, or the one still waiting, whose
    // response this one replaces. The audio thread frees one within two tail partitions.
    int slot = -1;
    while (slot < 0)
    {
        for (int i = 0; i < (int) slots.size() && slot < 0; ++i)
        {
            int expected = slotFree;
            if (slotState[(size_t) i].compare_exchange_strong (expected, slotWriting))
                slot = i;
        }

        if (slot < 0)
        {
            const int waiting = pendingSlot.exchange (-1);
            if (waiting >= 0)
            {
                slotState[(size_t) waiting].store (slotWriting);
                slot = waiting;
            }
            else
            {
                juce::Thread::sleep (1);
            }
        }
    }

    const int length = juce::jmin (maxLength, impulse.getNumSamples());
    const int channels = juce::jmin (2, impulse.getNumChannels());

    double loudest = 0.0;
    for (int c = 0; c < channels; ++c)
    {
        double energy = 0.0;
        const float* x = impulse.getReadPointer (c);
        for (int i = 0; i < length; ++i)
            energy += (double) x[i] * (double) x[i];
        loudest = juce::jmax (loudest, energy);
    }

    const double gain = loudest < 1.0e-8 ? 1.0 : 0.125 / std::sqrt (loudest);

    auto& filter = slots[(size_t) slot];
    filter.headParts = juce::jlimit (1, headParts, (length + headBlock - 1) / headBlock);
    filter.tailParts = juce::jlimit (0, maxTailParts, (length - headLength + tailBlock - 1) / tailBlock);

    FloatBlock in ((size_t) tailSize + 2), out ((size_t) tailSize + 2);

    const auto transformPart = [&] (const float* x, int from, int count, int size, void* plan, float scale, FloatBlock& into)
    {
        clear (in.data, in.size);
        for (int i = 0; i < count; ++i)
            if (from + i < length)
                in.data[i] = x[from + i] * scale;

        fftwf_execute_dft_r2c (asPlan (plan), in.data, reinterpret_cast<fftwf_complex*> (out.data));
        toSplit (out.data, size, into.data, into.data + size / 2 + 1);
    };

    for (int c = 0; c < 2; ++c)
    {
        const float* x = impulse.getReadPointer (juce::jmin (c, channels - 1));

        for (int j = 0; j < filter.headParts; ++j)
            transformPart (x, j * headBlock, headBlock, headSize, headForward, (float) (gain / headSize),
                           filter.head[(size_t) c][(size_t) j]);

        for (int j = 0; j < filter.tailParts; ++j)
            transformPart (x, headLength + j * tailBlock, tailBlock, tailSize, tailForward, (float) (gain / tailSize),
                           filter.tail[(size_t) c][(size_t) j]);
    }

    slotState[(size_t) slot].store (slotWaiting);
    const int replaced = pendingSlot.exchange (slot);
    if (replaced >= 0)
        slotState[(size_t) replaced].store (slotFree);
}

//==============================================================================
void ReverbConvolver::takeWaitingFilter (bool immediately) noexcept
{
    const int waiting = pendingSlot.exchange (-1);
    if (waiting < 0)
        return;

    slotState[(size_t) waiting].store (slotInUse);
    auto& v = voices[immediately ? 0 : 1];
    for (int c = 0; c < 2; ++c)
        for (auto* b : { &v.headSum[(size_t) c], &v.tailSum[(size_t) c], &v.tailNow[(size_t) c], &v.tailNext[(size_t) c] })
            clear (b->data, b->size);

    if (immediately)
    {
        active = waiting;
    }
    else
    {
        incoming = waiting;
        fadePhase = 1;
    }
}

void ReverbConvolver::process (float* left, float* right, int n) noexcept
{
    if (maxLength <= 0 || left == nullptr)
        return;

    if (active < 0)
        takeWaitingFilter (true);

    numChannels = right != nullptr && right != left ? 2 : 1;

    for (int done = 0; done < n;)
    {
        const int count = juce::jmin (n - done, headBlock - headPosition);
        processChunk (left, right, done, count);
        done += count;
    }
}

void ReverbConvolver::processChunk (float* left, float* right, int offset, int count) noexcept
{
    float* io[2] = { left + offset, numChannels > 1 ? right + offset : nullptr };
    const int tailPosition = blockInSegment * headBlock + headPosition;

    for (int c = 0; c < numChannels; ++c)
    {
        std::memcpy (headInput[(size_t) c].data + headBlock + headPosition, io[c], (size_t) count * sizeof (float));
        std::memcpy (tailInput[(size_t) c].data + tailBlock + tailPosition, io[c], (size_t) count * sizeof (float));

        // The transform of the block so far; the samples still to come count as silence.
        fftwf_execute_dft_r2c (asPlan (headForward), headInput[(size_t) c].data, reinterpret_cast<fftwf_complex*> (transformOut.data));
        auto& current = headHistory[(size_t) c][(size_t) headHistoryIndex];
        toSplit (transformOut.data, headSize, current.data, current.data + headBins);

        for (int v = 0; v < 2; ++v)
        {
            const int slot = v == 0 ? active : (fadePhase == 2 ? incoming : -1);
            if (slot < 0)
                continue;

            auto& voice = voices[(size_t) v];
            const auto& filter = slots[(size_t) slot];
            float* sum = splitScratch.data;
            std::memcpy (sum, voice.headSum[(size_t) c].data, (size_t) (2 * headBins) * sizeof (float));
            multiplyAdd (sum, current.data, filter.head[(size_t) c][0].data, headBins);
            fromSplit (sum, sum + headBins, headSize, transformIn.data);
            fftwf_execute_dft_c2r (asPlan (headInverse), reinterpret_cast<fftwf_complex*> (transformIn.data), voice.out[(size_t) c].data);
        }

        float* x = io[c];
        const float* first = active >= 0 ? voices[0].out[(size_t) c].data + headBlock + headPosition : nullptr;
        const float* firstTail = voices[0].tailNow[(size_t) c].data + tailPosition;

        if (first == nullptr)
        {
            std::memset (x, 0, (size_t) count * sizeof (float));
        }
        else if (fadePhase == 2)
        {
            const float* second = voices[1].out[(size_t) c].data + headBlock + headPosition;
            const float* secondTail = voices[1].tailNow[(size_t) c].data + tailPosition;

            for (int i = 0; i < count; ++i)
            {
                const float g = (float) (fadePosition + i) / (float) tailBlock;
                x[i] = (first[i] + firstTail[i]) * (1.0f - g) + (second[i] + secondTail[i]) * g;
            }
        }
        else
        {
            for (int i = 0; i < count; ++i)
                x[i] = first[i] + firstTail[i];
        }
    }

    if (fadePhase == 2)
        fadePosition += count;

    headPosition += count;
    if (headPosition >= headBlock)
        finishHeadBlock();
}

void ReverbConvolver::finishHeadBlock() noexcept
{
    headPosition = 0;

    for (int c = 0; c < numChannels; ++c)
    {
        float* input = headInput[(size_t) c].data;
        std::memcpy (input, input + headBlock, (size_t) headBlock * sizeof (float));
        std::memset (input + headBlock, 0, (size_t) headBlock * sizeof (float));
    }

    headHistoryIndex = (headHistoryIndex + 1) % headParts;

    if (active >= 0)
        headSums (0);
    if (incoming >= 0)
        headSums (1);

    if (++blockInSegment >= stepsPerSegment)
    {
        blockInSegment = 0;
        startSegment();
    }
    else
    {
        tailStep (blockInSegment);
    }
}

void ReverbConvolver::headSums (int v) noexcept
{
    // What the earlier blocks add to the next one: partition j meets the block j before it.
    const auto& filter = slots[(size_t) (v == 0 ? active : incoming)];
    auto& voice = voices[(size_t) v];

    for (int c = 0; c < numChannels; ++c)
    {
        float* sum = voice.headSum[(size_t) c].data;
        clear (sum, (size_t) (2 * headBins));

        for (int j = 1; j < filter.headParts; ++j)
        {
            const int index = (headHistoryIndex - j + headParts) % headParts;
            multiplyAdd (sum, headHistory[(size_t) c][(size_t) index].data, filter.head[(size_t) c][(size_t) j].data, headBins);
        }
    }
}

void ReverbConvolver::startSegment() noexcept
{
    // The tails worked out over the last segment now play.
    for (int v = 0; v < 2; ++v)
        for (int c = 0; c < 2; ++c)
            std::swap (voices[(size_t) v].tailNow[(size_t) c], voices[(size_t) v].tailNext[(size_t) c]);

    if (fadePhase == 2)
    {
        // The fade is over: the new response plays alone.
        slotState[(size_t) active].store (slotFree);
        active = incoming;
        incoming = -1;
        std::swap (voices[0], voices[1]);
        fadePhase = 0;
    }
    else if (fadePhase == 1)
    {
        fadePhase = 2;
        fadePosition = 0;
    }

    if (fadePhase == 0 && incoming < 0 && active >= 0)
        takeWaitingFilter (false);

    // Step 0: the segment just completed goes into the tail's history.
    tailHistoryIndex = (tailHistoryIndex + 1) % maxTailParts;

    for (int c = 0; c < numChannels; ++c)
    {
        float* input = tailInput[(size_t) c].data;
        fftwf_execute_dft_r2c (asPlan (tailForward), input, reinterpret_cast<fftwf_complex*> (transformOut.data));
        auto& into = tailHistory[(size_t) c][(size_t) tailHistoryIndex];
        toSplit (transformOut.data, tailSize, into.data, into.data + tailBins);

        std::memcpy (input, input + tailBlock, (size_t) tailBlock * sizeof (float));
        std::memset (input + tailBlock, 0, (size_t) tailBlock * sizeof (float));

        for (auto& v : voices)
            clear (v.tailSum[(size_t) c].data, (size_t) (2 * tailBins));
    }
}

void ReverbConvolver::tailStep (int step) noexcept
{
    for (int v = 0; v < 2; ++v)
    {
        const int slot = v == 0 ? active : incoming;
        if (slot < 0)
            continue;

        const auto& filter = slots[(size_t) slot];
        auto& voice = voices[(size_t) v];

        for (int c = 0; c < numChannels; ++c)
        {
            float* sum = voice.tailSum[(size_t) c].data;

            if (step <= productSteps)
            {
                // Steps 1 to 14 share the products: partition j meets the segment j before
                // the one just completed.
                const int from = (step - 1) * filter.tailParts / productSteps;
                const int to = step * filter.tailParts / productSteps;

                for (int j = from; j < to; ++j)
                {
                    const int index = (tailHistoryIndex - j + maxTailParts) % maxTailParts;
                    multiplyAdd (sum, tailHistory[(size_t) c][(size_t) index].data, filter.tail[(size_t) c][(size_t) j].data, tailBins);
                }
            }
            else
            {
                // Step 15: back to samples; the second half is the segment's tail.
                fromSplit (sum, sum + tailBins, tailSize, transformIn.data);
                fftwf_execute_dft_c2r (asPlan (tailInverse), reinterpret_cast<fftwf_complex*> (transformIn.data), transformOut.data);
                std::memcpy (voice.tailNext[(size_t) c].data, transformOut.data + tailBlock, (size_t) tailBlock * sizeof (float));
            }
        }
    }
}
}
