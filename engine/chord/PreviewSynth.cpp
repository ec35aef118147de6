#include "engine/chord/PreviewSynth.h"
#include "platform/CpuClones.h"

#include <cmath>
#include <cstring>

// Everything on vectors is inlined into its callers, so that each build of the render (see
// CpuClones.h) keeps the vectors in its own registers and none is passed by value (which is
// what GCC's note on the vector calling convention is about).
#define DVK_LANES_INLINE __attribute__ ((always_inline)) inline
#if defined(__GNUC__) && ! defined(__clang__)
#pragma GCC diagnostic ignored "-Wpsabi"
#endif

namespace dvk
{
    namespace
    {
        const PreviewSynth::Tone toneTable[PreviewSynth::numTones] = {
            //  A  B  ratioB detuneB levelB decayB cutoff  attack decay sustain release tremRate tremDepth level panWidth
            {   1, 2, 4.0f,   0.0f, 0.55f, 0.18f, 6500.0f, 0.002f, 0.55f, 0.28f, 0.45f, 0.0f, 0.0f,  0.26f, 0.30f },  // Grand Piano
            {   0, 2, 6.0f,   0.0f, 0.42f, 0.10f, 4200.0f, 0.004f, 0.70f, 0.42f, 0.55f, 5.2f, 0.16f, 0.32f, 0.36f },  // Electric Piano
            {   3, 3, 1.0f,  11.0f, 0.80f, 2.00f, 2600.0f, 0.020f, 0.60f, 0.74f, 0.40f, 0.0f, 0.0f,  0.20f, 0.46f },  // Warm Keys
            {   4, 4, 1.0f,  -9.0f, 0.90f, 3.00f, 1800.0f, 0.420f, 0.90f, 0.86f, 1.15f, 0.7f, 0.08f, 0.22f, 0.56f }   // Soft Pad
        };

        struct Partial { int harmonic; float amplitude; };

        template <size_t N>
        void buildTable (std::array<float, PreviewSynth::tableSize + 1>& table, const Partial (&partials)[N])
        {
            float peak = 0.0f;

            for (int i = 0; i < PreviewSynth::tableSize; ++i)
            {
                double sum = 0.0;
                for (const auto& p : partials)
                    sum += p.amplitude * std::sin (juce::MathConstants<double>::twoPi * p.harmonic * i / PreviewSynth::tableSize);

                table[(size_t) i] = (float) sum;
                peak = juce::jmax (peak, std::abs ((float) sum));
            }

            if (peak > 0.0f)
                for (int i = 0; i < PreviewSynth::tableSize; ++i)
                    table[(size_t) i] /= peak;
            table[PreviewSynth::tableSize] = table[0];
        }

        /** W voices side by side, one in each lane of a vector. Every lane does the same
            operations in the same order as a voice rendered on its own would, so a voice sounds
            the same to the bit whichever lane, or group of lanes, it plays in. */
        template <int W>
        struct LaneTypes;
        template <>
        struct LaneTypes<4>
        {
            typedef float Float __attribute__ ((vector_size (16)));
            typedef int Int __attribute__ ((vector_size (16)));
            typedef double Pairs __attribute__ ((vector_size (16)));
        };
        template <>
        struct LaneTypes<8>
        {
            typedef float Float __attribute__ ((vector_size (32)));
            typedef int Int __attribute__ ((vector_size (32)));
            typedef double Pairs __attribute__ ((vector_size (32)));
        };

        template <int W>
        struct Lanes
        {
            using Float = typename LaneTypes<W>::Float;
            using Int = typename LaneTypes<W>::Int;
            using Pairs = typename LaneTypes<W>::Pairs;   // W / 2 pairs of adjacent samples

            DVK_LANES_INLINE static Float splat (float value) noexcept { return Float {} + value; }
            DVK_LANES_INLINE static Int splat (int value) noexcept { return Int {} + value; }

            /** Where mask is set, a; elsewhere b. Written with bit operations, which every
                build turns into a few vector instructions. */
            DVK_LANES_INLINE static Float select (Int mask, Float a, Float b) noexcept
            {
                return (Float) (((Int) a & mask) | ((Int) b & ~mask));
            }

            DVK_LANES_INLINE static Int select (Int mask, Int a, Int b) noexcept { return (a & mask) | (b & ~mask); }

            /** The phase less one where it is at one or above. */
            DVK_LANES_INLINE static Float wrapOnce (Float phase) noexcept
            {
                return select (phase >= 1.0f, phase - 1.0f, phase);
            }

            DVK_LANES_INLINE static Float load (const float* p) noexcept
            {
                Float v;
                std::memcpy (&v, p, sizeof (v));
                return v;
            }
            DVK_LANES_INLINE static void store (float* p, Float v) noexcept { std::memcpy (p, &v, sizeof (v)); }

            /** Adds one cycle's worth of increment and subtracts 1 at 1 and above. Only an
                increment of a cycle per sample or more (a high note times oscillator B's ratio)
                can leave the phase at 1 or above after that, and then the whole cycles go. */
            DVK_LANES_INLINE static Float advance (Float phase, Float increment, bool anyFastLane) noexcept
            {
                phase += increment;
                phase = wrapOnce (phase);
                if (anyFastLane)
                    for (int l = 0; l < W; ++l)
                        if (phase[l] >= 1.0f)
                            phase[l] -= std::floor (phase[l]);
                return phase;
            }

            DVK_LANES_INLINE static bool any (Int mask) noexcept
            {
                for (int l = 1; l < W; ++l)
                    mask[0] |= mask[l];
                return mask[0] != 0;
            }

            /** Where a phase falls in a table: the index of the sample at or before it (stored
                into `index`) and the fraction of the way to the next. */
            DVK_LANES_INLINE static Float locate (Float phase, int* index) noexcept
            {
                const Float position = phase * (float) PreviewSynth::tableSize;
                const Int whole = __builtin_convertvector(position, Int);
                const Int wrapped = whole & (PreviewSynth::tableSize - 1);
                std::memcpy (index, &wrapped, sizeof (wrapped));
                return position - __builtin_convertvector(whole, Float);
            }

            /** Reads a table at the places `locate` gave, linearly interpolated. Each table has a
                guard sample (a copy of its first) at tableSize, so the sample after the last is
                there without wrapping the index. */
            DVK_LANES_INLINE static Float read (const float* table, const int* index, Float fraction) noexcept
            {
                // Each lane's sample and the one after it come in one load of both.
                Pairs low, high;
                for (int l = 0; l < W / 2; ++l)
                {
                    double pair, pairHigh;
                    std::memcpy (&pair, table + index[l], sizeof (pair));
                    std::memcpy (&pairHigh, table + index[l + W / 2], sizeof (pairHigh));
                    low[l] = pair;
                    high[l] = pairHigh;
                }
                const Float a = (Float) low, c = (Float) high;
                Float here, next;
                if constexpr (W == 4)
                {
                    here = __builtin_shufflevector (a, c, 0, 2, 4, 6);
                    next = __builtin_shufflevector (a, c, 1, 3, 5, 7);
                }
                else
                {
                    here = __builtin_shufflevector (a, c, 0, 2, 4, 6, 8, 10, 12, 14);
                    next = __builtin_shufflevector (a, c, 1, 3, 5, 7, 9, 11, 13, 15);
                }
                return here + (next - here) * fraction;
            }

            /** Rows of W lanes (one row per sample) into columns of W samples (one per lane). */
            DVK_LANES_INLINE static void transpose (const Float* rows, Float* columns) noexcept
            {
                if constexpr (W == 4)
                {
                    const Float t0 = __builtin_shufflevector (rows[0], rows[1], 0, 4, 1, 5);
                    const Float t1 = __builtin_shufflevector (rows[0], rows[1], 2, 6, 3, 7);
                    const Float t2 = __builtin_shufflevector (rows[2], rows[3], 0, 4, 1, 5);
                    const Float t3 = __builtin_shufflevector (rows[2], rows[3], 2, 6, 3, 7);
                    columns[0] = __builtin_shufflevector (t0, t2, 0, 1, 4, 5);
                    columns[1] = __builtin_shufflevector (t0, t2, 2, 3, 6, 7);
                    columns[2] = __builtin_shufflevector (t1, t3, 0, 1, 4, 5);
                    columns[3] = __builtin_shufflevector (t1, t3, 2, 3, 6, 7);
                }
                else
                {
                    static_assert (W == 8);
                    Float t[8], u[8];
                    for (int r = 0; r < 8; r += 2)
                    {
                        t[r] = __builtin_shufflevector (rows[r], rows[r + 1], 0, 8, 1, 9, 4, 12, 5, 13);
                        t[r + 1] = __builtin_shufflevector (rows[r], rows[r + 1], 2, 10, 3, 11, 6, 14, 7, 15);
                    }
                    for (int r = 0; r < 8; r += 4)
                    {
                        u[r] = __builtin_shufflevector (t[r], t[r + 2], 0, 1, 8, 9, 4, 5, 12, 13);
                        u[r + 1] = __builtin_shufflevector (t[r], t[r + 2], 2, 3, 10, 11, 6, 7, 14, 15);
                        u[r + 2] = __builtin_shufflevector (t[r + 1], t[r + 3], 0, 1, 8, 9, 4, 5, 12, 13);
                        u[r + 3] = __builtin_shufflevector (t[r + 1], t[r + 3], 2, 3, 10, 11, 6, 7, 14, 15);
                    }
                    for (int c = 0; c < 4; ++c)
                    {
                        columns[c] = __builtin_shufflevector (u[c], u[c + 4], 0, 1, 2, 3, 8, 9, 10, 11);
                        columns[c + 4] = __builtin_shufflevector (u[c], u[c + 4], 4, 5, 6, 7, 12, 13, 14, 15);
                    }
                }
            }
        };

        /** What every voice of a block shares. */
        struct BlockSetup
        {
            const PreviewSynth::Tone* row;
            float rate, outputGain;
            float attackStep, decayCoefficient, releaseCoefficient, partialFactor, tremoloStep;
            const float* tableA;
            const float* tableB;
            const float* sineTable;
            juce::AudioBuffer<float>* bus;
            int startSample, numSamples, channels;
            bool anyFastLane;   // a voice whose increment is a whole cycle per sample or more
            bool tremolo;
        };

        /** The voices of one group, a lane each. */
        template <int W>
        struct LaneState
        {
            using Float = typename Lanes<W>::Float;
            using Int = typename Lanes<W>::Int;

            Float k {}, amplitude {}, leftAmplitude {}, rightAmplitude {};
            Float incrementA {}, incrementB {}, envelope {}, partialLevel {};
            Float phaseA {}, phaseB {}, filter1 {}, filter2 {}, tremoloPhase {};
            Int stage {}, endsAfterDecay {}, alive {};
            bool anyEndsAfterDecay = false;
        };

        /** The samples rendered in one go. */
        constexpr int maxRows = 32;

        /** Where the lanes' phases fall in the tables over a run of samples, then the values
            read there. */
        template <int W, bool tremolo>
        struct TableReads
        {
            using Float = typename Lanes<W>::Float;

            alignas (sizeof (Float)) int indexA[maxRows][W], indexB[maxRows][W], indexTremolo[tremolo ? maxRows : 1][W];
            Float valueA[maxRows], valueB[maxRows], valueTremolo[tremolo ? maxRows : 1];

            /** Sample i's places in the tables (fractions in the values), and the phases on. */
            DVK_LANES_INLINE void locate (LaneState<W>& state, const BlockSetup& b, int i) noexcept
            {
                using L = Lanes<W>;
                valueA[i] = L::locate (state.phaseA, indexA[i]);
                valueB[i] = L::locate (state.phaseB, indexB[i]);
                state.phaseA = L::advance (state.phaseA, state.incrementA, b.anyFastLane);
                state.phaseB = L::advance (state.phaseB, state.incrementB, b.anyFastLane);

                if constexpr (tremolo)
                {
                    state.tremoloPhase = L::wrapOnce (state.tremoloPhase + b.tremoloStep);
                    // cos (2 pi p) read from the sine table a quarter cycle on: far cheaper
                    // than std::cos per sample, and within 1e-6 of it.
                    valueTremolo[i] = L::locate (L::wrapOnce (state.tremoloPhase + 0.25f), indexTremolo[i]);
                }
            }

            DVK_LANES_INLINE void read (const BlockSetup& b, int length) noexcept
            {
                using L = Lanes<W>;
                for (int i = 0; i < length; ++i)
                {
                    valueA[i] = L::read (b.tableA, indexA[i], valueA[i]);
                    valueB[i] = L::read (b.tableB, indexB[i], valueB[i]);
                    if constexpr (tremolo)
                        valueTremolo[i] = L::read (b.sineTable, indexTremolo[i], valueTremolo[i]);
                }
            }
        };

        /** Renders the lanes through `length` samples, whose table values are read, into rows
            (one vector per sample), with lanes that ended giving 0 from the sample after their
            last; and, in the same loop (the two wait on different things), locates the next
            `nextLength` samples in the tables. `attack`: whether any lane may be in its attack. */
        template <int W, bool tremolo, bool attack>
        DVK_LANES_INLINE void renderRows (LaneState<W>& state, const BlockSetup& b, TableReads<W, tremolo>& reads,
                                          typename Lanes<W>::Float* rows, int length, int nextLength)
        {
            using L = Lanes<W>;
            using Float = typename L::Float;
            using Int = typename L::Int;

            const auto& row = *b.row;
            const Float sustain = L::splat (row.sustain), levelB = L::splat (row.levelB);
            const Float tremoloDepth = L::splat (row.tremoloDepth);
            const Float one = L::splat (1.0f), zero {}, releaseFloor = L::splat (0.02f), endLevel = L::splat (0.0001f);
            const Float silentPartial = L::splat (1.0e-12f);
            const Int decayStage = L::splat (2), releaseStage = L::splat (3);

            const Float k = state.k;
            const Int endsAfterDecay = state.endsAfterDecay;
            Float envelope = state.envelope, partialLevel = state.partialLevel;
            Float filter1 = state.filter1, filter2 = state.filter2;
            Int stage = state.stage, alive = state.alive;

            for (int i = 0; i < length; ++i)
            {
                const Float decaying = envelope - (envelope - sustain) * b.decayCoefficient;
                const Float releasing = envelope - L::select (envelope < releaseFloor, releaseFloor, envelope) * b.releaseCoefficient;
                const Int stageAtStart = stage;

                if constexpr (attack)
                {
                    const Float attacking = envelope + b.attackStep;
                    envelope = L::select (stage == 1, attacking, L::select (stage == decayStage, decaying, releasing));
                    const Int attackDone = (stage == 1) & (envelope >= one);
                    envelope = L::select (attackDone, one, envelope);
                    stage = L::select (attackDone, decayStage, stage);
                }
                else
                {
                    envelope = L::select (stage == decayStage, decaying, releasing);
                }

                if (state.anyEndsAfterDecay)
                    stage = L::select ((stageAtStart == decayStage) & endsAfterDecay, releaseStage, stage);

                // Oscillator B's level decays for ever: let it end at 0 rather than in denormals.
                partialLevel *= b.partialFactor;
                partialLevel = L::select (partialLevel < silentPartial, zero, partialLevel);

                const Float x = reads.valueA[i] + reads.valueB[i] * levelB * partialLevel;
                filter1 += (x - filter1) * k;
                filter2 += (filter1 - filter2) * k;
                Float y = filter2;

                if constexpr (tremolo)
                    y *= 1.0f - (1.0f - reads.valueTremolo[i]) * tremoloDepth * 0.5f;

                y *= envelope;
                rows[i] = (Float) ((Int) y & alive);
                alive &= ~((stage == releaseStage) & (envelope <= endLevel));

                if (i < nextLength)
                    reads.locate (state, b, i);
            }

            state.envelope = envelope;
            state.partialLevel = partialLevel;
            state.filter1 = filter1;
            state.filter2 = filter2;
            state.stage = stage;
            state.alive = alive;
        }

        /** Adds the first `count` lanes of the rows into the bus, lane after lane for each sample,
            W samples at a time. outputs: 1 mono, 2 stereo, 3 more channels. (A lane that ended
            adds zeros for the rest of its last rows, which leave every sum as it was.) */
        template <int W, int outputs>
        DVK_LANES_INLINE void addRows (const LaneState<W>& state, int count, const BlockSetup& b,
                                       const typename Lanes<W>::Float* rows, int offset, int length)
        {
            using L = Lanes<W>;
            using Float = typename L::Float;

            float* const left = b.bus->getWritePointer (0, b.startSample) + offset;
            float* const right = outputs > 1 ? b.bus->getWritePointer (1, b.startSample) + offset : nullptr;

            auto addColumns = [&](float* out, const Float* columns, Float gains) __attribute__ ((always_inline))
            {
                Float sum = L::load (out);
                for (int l = 0; l < count; ++l)
                    sum += columns[l] * gains[l];
                L::store (out, sum);
            };

            int i = 0;
            for (; i + W <= length; i += W)
            {
                Float columns[W];
                L::transpose (rows + i, columns);

                if constexpr (outputs == 1)
                {
                    addColumns (left + i, columns, state.amplitude);
                }
                else
                {
                    addColumns (left + i, columns, state.leftAmplitude);
                    addColumns (right + i, columns, state.rightAmplitude);
                    if constexpr (outputs == 3)
                        for (int c = 2; c < b.channels; ++c)
                            addColumns (b.bus->getWritePointer (c, b.startSample) + offset + i, columns, state.amplitude);
                }
            }

            for (; i < length; ++i)
                for (int l = 0; l < count; ++l)
                {
                    const float y = rows[i][l];
                    if constexpr (outputs == 1)
                    {
                        left[i] += y * state.amplitude[l];
                    }
                    else
                    {
                        left[i] += y * state.leftAmplitude[l];
                        right[i] += y * state.rightAmplitude[l];
                        if constexpr (outputs == 3)
                            for (int c = 2; c < b.channels; ++c)
                                b.bus->getWritePointer (c, b.startSample)[offset + i] += y * state.amplitude[l];
                    }
                }
        }

        /** Renders up to W voices through the block in the lanes of one vector and adds them into
            the bus in the order given, as if each had been rendered alone one after the other. */
        template <int W, bool tremolo>
        DVK_LANES_INLINE void renderLanes (PreviewSynth::Voice* const* group, int count, const BlockSetup& b)
        {
            using L = Lanes<W>;
            const auto& row = *b.row;
            LaneState<W> state;
            state.stage = L::splat (3);

            for (int l = 0; l < count; ++l)
            {
                const auto& v = *group[l];
                // The cutoff is fixed for the life of a note: one tangent per block is enough.
                const float tangent = std::tan (v.cutoff * juce::MathConstants<float>::pi / b.rate);
                state.k[l] = tangent / (tangent + 1.0f);
                const float amplitude = v.velocity * b.outputGain * row.level;
                const float u = juce::jlimit (-1.0f, 1.0f, (float) (v.note - 60) / 30.0f) * row.panWidth;
                state.amplitude[l] = amplitude;
                state.leftAmplitude[l] = std::sqrt ((1.0f - u) * 0.5f) * amplitude;
                state.rightAmplitude[l] = std::sqrt ((1.0f + u) * 0.5f) * amplitude;
                state.incrementA[l] = v.incrementA;
                state.incrementB[l] = v.incrementB;
                state.stage[l] = v.stage;
                state.endsAfterDecay[l] = ! v.held && row.sustain <= 0.0f ? -1 : 0;
                state.anyEndsAfterDecay = state.anyEndsAfterDecay || state.endsAfterDecay[l] != 0;
                state.envelope[l] = v.envelope;
                state.partialLevel[l] = v.partialLevel;
                state.phaseA[l] = v.phaseA;
                state.phaseB[l] = v.phaseB;
                state.filter1[l] = v.filter1;
                state.filter2[l] = v.filter2;
                state.tremoloPhase[l] = v.tremoloPhase;
                state.alive[l] = -1;
            }

            constexpr int chunk = maxRows;
            typename L::Float rows[chunk];
            TableReads<W, tremolo> reads;
            const int layout = b.channels == 1 ? 1 : (b.channels == 2 ? 2 : 3);

            // The phases run a run of samples ahead of the envelopes and filters.
            for (int i = 0; i < juce::jmin (chunk, b.numSamples); ++i)
                reads.locate (state, b, i);

            for (int start = 0; start < b.numSamples && L::any (state.alive); start += chunk)
            {
                const int length = juce::jmin (chunk, b.numSamples - start);
                const int nextLength = juce::jlimit (0, chunk, b.numSamples - start - chunk);
                reads.read (b, length);

                if (L::any (state.stage == 1))
                    renderRows<W, tremolo, true> (state, b, reads, rows, length, nextLength);
                else
                    renderRows<W, tremolo, false> (state, b, reads, rows, length, nextLength);

                if (layout == 2)
                    addRows<W, 2> (state, count, b, rows, start, length);
                else if (layout == 1)
                    addRows<W, 1> (state, count, b, rows, start, length);
                else
                    addRows<W, 3> (state, count, b, rows, start, length);
            }

            for (int l = 0; l < count; ++l)
            {
                auto& v = *group[l];
                if (state.alive[l] == 0)
                {
                    v = PreviewSynth::Voice();
                    continue;
                }
                v.stage = state.stage[l];
                v.envelope = state.envelope[l];
                v.partialLevel = state.partialLevel[l];
                v.phaseA = state.phaseA[l];
                v.phaseB = state.phaseB[l];
                v.filter1 = state.filter1[l];
                v.filter2 = state.filter2[l];
                v.tremoloPhase = state.tremoloPhase[l];
                v.age += b.numSamples;
            }
        }

        /** Renders the voices that sound, in voice order, in groups of up to eight lanes (the
            last four or fewer in a group of four) or of four. The tremolo is the same for every
            sample, so with and without it have loops of their own. */
        template <bool eight>
        DVK_LANES_INLINE void renderVoices (PreviewSynth::Voice* const* playing, int numPlaying, const BlockSetup& b)
        {
            auto renderGroup = [&](auto lanes, PreviewSynth::Voice* const* group, int count) __attribute__ ((always_inline))
            {
                constexpr int W = decltype (lanes)::value;
                if (b.tremolo)
                    renderLanes<W, true> (group, count, b);
                else
                    renderLanes<W, false> (group, count, b);
            };

            constexpr int widest = eight ? 8 : 4;
            for (int first = 0; first < numPlaying;)
            {
                const int remaining = numPlaying - first;
                int count = juce::jmin (4, remaining);
                if constexpr (eight)
                    if (remaining > 4)
                        count = juce::jmin (8, remaining);

                if (count > 4)
                    renderGroup (std::integral_constant<int, widest>(), playing + first, count);
                else
                    renderGroup (std::integral_constant<int, 4>(), playing + first, count);
                first += count;
            }
        }

        DVK_FOR_AVX2 __attribute__ ((noinline)) void renderVoicesEightAtATime (PreviewSynth::Voice* const* playing, int numPlaying, const BlockSetup& b)
        {
            renderVoices<true> (playing, numPlaying, b);
        }

        __attribute__ ((noinline)) void renderVoicesFourAtATime (PreviewSynth::Voice* const* playing, int numPlaying, const BlockSetup& b)
        {
            renderVoices<false> (playing, numPlaying, b);
        }
    }

    PreviewSynth::PreviewSynth() : eightLanes (cpuHasAvx2())
    {
        for (auto& v : voices)
            resetVoice (v);

        buildTable (wavetables[0], { Partial { 1, 1.0f } });
        buildTable (wavetables[1], { Partial { 1, 1.0f }, { 2, 0.52f }, { 3, 0.30f }, { 4, 0.18f }, { 5, 0.12f },
                                     { 6, 0.08f }, { 7, 0.05f }, { 8, 0.035f }, { 10, 0.02f }, { 12, 0.012f } });
        buildTable (wavetables[2], { Partial { 1, 0.35f }, { 3, 0.70f }, { 5, 0.45f }, { 7, 0.28f }, { 9, 0.16f }, { 11, 0.09f } });
        buildTable (wavetables[3], { Partial { 1, 1.0f }, { 2, 0.5f }, { 3, 0.333f }, { 4, 0.25f }, { 5, 0.2f }, { 6, 0.166f },
                                     { 7, 0.143f }, { 8, 0.125f }, { 9, 0.111f }, { 10, 0.1f }, { 11, 0.09f }, { 12, 0.083f } });
        buildTable (wavetables[4], { Partial { 1, 1.0f }, { 2, 0.34f }, { 3, 0.2f }, { 4, 0.1f }, { 5, 0.06f }, { 6, 0.03f } });
    }

    juce::StringArray PreviewSynth::getToneNames()
    {
        return { "Grand Piano", "Electric Piano", "Warm Keys", "Soft Pad" };
    }

    const PreviewSynth::Tone& PreviewSynth::getTone (int toneIndex)
    {
        return toneTable[juce::jlimit (0, numTones - 1, toneIndex)];
    }

    void PreviewSynth::resetVoice (Voice& v) noexcept
    {
        v = Voice();
    }

    void PreviewSynth::recountActiveVoices() noexcept
    {
        int count = 0;
        for (const auto& v : voices)
            if (v.stage != 0)
                ++count;
        activeVoices = count;
    }

    void PreviewSynth::prepare (double newSampleRate)
    {
        sampleRate = newSampleRate > 0.0 && std::isfinite (newSampleRate) ? newSampleRate : 44100.0;

        for (auto& v : voices)
            resetVoice (v);

        activeVoices = 0;
        clickPosition = -1;
        clickLength = 0;
        clickPhase = 0.0f;
        releaseAllRequested.store (false);
    }

    void PreviewSynth::noteOn (int note, float velocity)
    {
        if (note < 0 || note > 127)
            return;

        Voice* chosen = nullptr;

        for (auto& v : voices)
            if (v.note == note && v.held)
            {
                chosen = &v;
                break;
            }

        if (chosen == nullptr)
            for (auto& v : voices)
                if (v.stage == 0)
                {
                    chosen = &v;
                    break;
                }

        if (chosen == nullptr)
        {
            chosen = &voices[0];
            for (auto& v : voices)
                if (v.age > chosen->age)
                    chosen = &v;
        }

        const auto& row = getTone (tone.load (std::memory_order_relaxed));
        const float rate = (float) sampleRate;

        auto& v = *chosen;
        resetVoice (v);
        v.note = note;
        v.held = true;
        v.age = 0;
        v.velocity = std::isfinite (velocity) ? juce::jlimit (0.05f, 1.0f, velocity) : 0.05f;

        const float f = 440.0f * std::pow (2.0f, (float) (note - 69) / 12.0f);
        v.incrementA = f / rate;
        v.incrementB = std::pow (2.0f, row.detuneB / 1200.0f) * f * row.ratioB / rate;

        float cutoff = (v.velocity * 0.85f + 0.55f) * row.cutoff;
        v.cutoff = cutoff < 200.0f ? 200.0f : juce::jmin (cutoff, 0.45f * rate);

        v.stage = 1;
        v.partialLevel = 1.0f;
        v.envelope = 0.0f;

        recountActiveVoices();
    }

    void PreviewSynth::releaseNote (int note)
    {
        for (auto& v : voices)
            if (v.note == note && v.held)
            {
                v.held = false;
                v.stage = 3;
            }
    }

    void PreviewSynth::releaseAllVoices()
    {
        for (auto& v : voices)
        {
            v.held = false;
            if (v.stage != 0)
                v.stage = 3;
        }
    }

    void PreviewSynth::handleReleaseRequest() noexcept
    {
        if (releaseAllRequested.exchange (false))
            releaseAllVoices();
    }

    void PreviewSynth::triggerClick (bool firstBeatOfBar)
    {
        clickPosition = 0;
        clickLength = (int) (0.03 * sampleRate);
        clickFrequency = firstBeatOfBar ? 1800.0f : 1200.0f;
        clickGain = firstBeatOfBar ? 0.5f : 0.3f;
        clickPhase = 0.0f;
    }

    void PreviewSynth::renderNextBlock (juce::AudioBuffer<float>& bus, int startSample, int numSamples)
    {
        handleReleaseRequest();

        const int channels = bus.getNumChannels();
        startSample = juce::jmax (0, startSample);
        numSamples = juce::jmin (numSamples, bus.getNumSamples() - startSample);

        if (numSamples < 1 || channels < 1)
            return;

        const auto& row = getTone (tone.load (std::memory_order_relaxed));
        const float rate = (float) sampleRate;

        BlockSetup b;
        b.row = &row;
        b.rate = rate;
        b.outputGain = gain.load (std::memory_order_relaxed);
        b.attackStep = 1.0f / juce::jmax (row.attack * rate, 1.0f);
        b.decayCoefficient = 1.0f / juce::jmax (row.decay * rate, 1.0f);
        b.releaseCoefficient = 1.0f / juce::jmax (row.release * rate, 1.0f);
        b.partialFactor = std::exp (-1.0f / juce::jmax (row.decayB * rate, 1.0f));
        b.tremoloStep = row.tremoloRate / rate;
        b.tableA = wavetables[(size_t) row.waveA].data();
        b.tableB = wavetables[(size_t) row.waveB].data();
        b.sineTable = wavetables[0].data();
        b.bus = &bus;
        b.startSample = startSample;
        b.numSamples = numSamples;
        b.channels = channels;

        // The voices that sound, in voice order: they are added into the bus in that order.
        std::array<Voice*, numVoices> playing;
        int numPlaying = 0;
        bool anyFastLane = false;
        for (auto& v : voices)
            if (v.stage != 0)
            {
                playing[(size_t) numPlaying++] = &v;
                anyFastLane = anyFastLane || v.incrementA >= 1.0f || v.incrementB >= 1.0f;
            }

        b.anyFastLane = anyFastLane;
        b.tremolo = row.tremoloDepth > 0.0f;

        if (eightLanes)
            renderVoicesEightAtATime (playing.data(), numPlaying, b);
        else
            renderVoicesFourAtATime (playing.data(), numPlaying, b);

        if (clickPosition >= 0)
        {
            const float phaseStep = clickFrequency / rate;

            for (int i = 0; i < numSamples && clickPosition >= 0 && clickPosition < clickLength; ++i)
            {
                const float w = 1.0f - (float) clickPosition / (float) juce::jmax (clickLength, 1);
                const float value = std::sin (juce::MathConstants<float>::twoPi * clickPhase) * w * w * clickGain;
                clickPhase += phaseStep;
                if (clickPhase >= 1.0f) clickPhase -= 1.0f;

                for (int c = 0; c < channels; ++c)
                    bus.getWritePointer (c, startSample)[i] += value;

                ++clickPosition;
            }

            if (clickPosition >= clickLength)
                clickPosition = -1;
        }

        recountActiveVoices();
    }
}
