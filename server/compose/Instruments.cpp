/*
 * Plays notes through software instruments: Instrument::create picks one by the patch's kind,
 * noteOn and noteOff change the state of its voices, and render adds their sound to the left and
 * right buffers without clearing them. The synth, pluck, bell and voice instruments take their
 * voices from a VoicePool, which gives up the oldest when none is free; the drums keep their own
 * list, and the keys pass their notes to a PreviewSynth. Oscillator phases are counted in turns
 * from 0 to 1. Noise generators start from a fixed state, so the same calls draw the same noise.
 */
#include "server/compose/Instruments.h"

// The synth's vectors of eight lanes go only between functions that are inlined into one
// another (and into each build of the hot loops), so GCC's note that such a vector is passed
// differently with and without AVX concerns no call here.
#if defined(__GNUC__) && ! defined(__clang__)
#pragma GCC diagnostic ignored "-Wpsabi"
#endif

#include "server/compose/SeriesTrig.h"
#include "platform/CpuClones.h"

#include <cmath>
#include <cstring>

#if defined(__SSE2__)
#include <xmmintrin.h>
#endif


namespace dvk::server::compose
{
namespace
{
    constexpr float twoPi = juce::MathConstants<float>::twoPi;

    // Twelve equal steps to the octave from pitch 69 at 440 Hz: 81 gives 880 Hz and 57 gives 220
    // Hz. Fractions of a pitch work too, which the detuned oscillator relies on.
    float midiToHz (float pitch)       { return 440.0f * std::pow (2.0f, (pitch - 69.0f) / 12.0f); }

    /** Band-limited step correction of a naive saw or square (two-sample polynomial). */
    inline float polyBlep (float t, float dt)
    {
        // In the first step after the wrap the correction climbs from -1 at t = 0 to 0 at t = dt.
        // Subtracted from a saw that has just jumped to -1 it gives 0, the middle of the jump.
        // With dt = 0 neither test holds for a phase from 0 up to 1, so nothing is divided by
        // zero.
        if (t < dt)        { t /= dt; return t + t - t * t - 1.0f; }
        // The last step before the wrap mirrors this, climbing from 0 at t = 1 - dt towards 1 at
        // the wrap, so the saw's peak is drawn to 0 as well.
        if (t > 1.0f - dt) { t = (t - 1.0f) / dt; return t * t + t + t + 1.0f; }
        return 0.0f;
    }

    // One sample of a wave at a phase in turns: 0 is a saw, 1 a square, 2 a triangle, and other
    // numbers a sine from Trig. dt is the phase step per sample and sets the width of the smoothed
    // edge; the triangle has no jump, so it gets no correction. SynthInstrument::oscillators
    // repeats these formulas for eight lanes, and the two must change together.
    template <typename Trig = LibraryTrig>
    inline float oscillator (int wave, float phase, float dt)
    {
        switch (wave)
        {
            case 0:  return 2.0f * phase - 1.0f - polyBlep (phase, dt);
            case 1:
            {
                float v = phase < 0.5f ? 1.0f : -1.0f;
                v += polyBlep (phase, dt);
                // The square falls at half a turn. Shifting the phase by 0.5 brings that edge to
                // 0, where polyBlep works, and the correction is subtracted because this jump goes
                // down.
                float shifted = phase + 0.5f;
                if (shifted >= 1.0f) shifted -= 1.0f;
                return v - polyBlep (shifted, dt);
            }
            case 2:  return 1.0f - 4.0f * std::abs (phase - 0.5f);
            default: return Trig::sinTurns (phase);
        }
    }

    /** Zavalishin's state-variable filter (low-pass and band-pass outputs). */
    struct Svf
    {
        // a1 to a3 are the coefficients; ic1 and ic2 are the memory carried from one sample to the
        // next. The coefficients start at zero, so a new filter stays silent until they are set.
        float a1 = 0, a2 = 0, a3 = 0, ic1 = 0, ic2 = 0;
        float low = 0, band = 0;

        void set (float cutoff, float resonance, float sampleRate)
        {
            coefficients<LibraryTrig> (cutoff, resonance, sampleRate, a1, a2, a3);
        }

        /** The coefficients for a cutoff (of one filter, or of filters side by side in the
            lanes of a vector), the cutoff kept within 20 Hz and 0.45 of the rate. */
        template <typename Trig, typename Value>
        __attribute__ ((always_inline)) static void coefficients (Value cutoff, float resonance, float sampleRate, Value& a1, Value& a2, Value& a3)
        {
            // Written with comparisons so that a float and a vector of lanes both work. At 48000
            // Hz the cutoff is held to 21600 Hz, because the tangent grows without bound as the
            // cutoff nears half the rate.
            const Value lowest = Value {} + 20.0f, highest = Value {} + sampleRate * 0.45f;
            cutoff = cutoff < lowest ? lowest : (highest < cutoff ? highest : cutoff);
            const Value g = Trig::tan (juce::MathConstants<float>::pi * cutoff / sampleRate);
            // k is the damping: resonance 0 gives 2, 0.86 gives 0.28, and the limit of 0.95 leaves
            // 0.1. It has to stay above zero for the ringing to die out.
            const float k = 2.0f - 2.0f * juce::jlimit (0.0f, 0.95f, resonance);
            a1 = 1.0f / (1.0f + g * (g + k));
            a2 = g * a1;
            a3 = g * a2;
        }

        inline void process (float x)
        {
            band = step (x, ic1, ic2, a1, a2, a3, low);
        }

        /** One sample through the filter's state (of one voice, or of voices side by side
            in the lanes of a vector): returns the band-pass output and sets the low-pass. */
        template <typename Value>
        __attribute__ ((always_inline)) static inline Value step (Value x, Value& ic1, Value& ic2, Value a1, Value a2, Value a3, Value& low)
        {
            // v1 and v2 are the band-pass and low-pass values solved for this same sample from the
            // old states. The states then become twice the new value less the old one (the
            // trapezoidal rule), so they may be updated only after both are worked out.
            const Value v3 = x - ic2;
            const Value v1 = a1 * ic1 + a2 * v3;
            const Value v2 = ic2 + a2 * ic1 + a3 * v3;
            ic1 = 2.0f * v1 - ic1;
            ic2 = 2.0f * v2 - ic2;
            low = v2;
            return v1;
        }

        // Clears the memory and the outputs but keeps the coefficients.
        void reset()   { ic1 = ic2 = low = band = 0.0f; }
    };

    /** Attack, exponential decay to sustain, exponential release. */
    struct Envelope
    {
        int stage = 0;   // 0 idle, 1 attack, 2 decay/sustain, 3 release
        float value = 0.0f;
        float attackStep = 1.0f, decayCoeff = 0.0f, releaseCoeff = 0.0f, sustain = 0.7f;

        void setup (const Patch& p, float rate)
        {
            // Times shorter than one sample count as one, so an attack of 0 reaches full level on
            // the first call to next() and nothing is divided by zero.
            attackStep = 1.0f / std::max (1.0f, p.attack * rate);
            // The 0.33 makes the time constant a third of the patch's time, so about 5 percent of
            // the way to the sustain level is left after the decay time. The release works alike;
            // from full level it needs about three times its setting to reach the cut-off in
            // next(), so 0.5 s takes about 1.5 s.
            decayCoeff = 1.0f - std::exp (-1.0f / std::max (1.0f, p.decay * rate * 0.33f));
            releaseCoeff = 1.0f - std::exp (-1.0f / std::max (1.0f, p.release * rate * 0.33f));
            sustain = p.sustain;
        }

        // The value is not cleared here, so a used envelope would rise from where it stood;
        // startEnveloped assigns a fresh one first. release() leaves an idle envelope idle, or a
        // silent voice would count as playing again.
        void start()    { stage = 1; }
        void release()  { if (stage != 0) stage = 3; }

        inline float next()
        {
            // Stage 2 has no end of its own: the value nears the sustain level until release()
            // comes, so a voice with sustain 0 stays in use while its note is held. The release
            // shrinks by a ratio and would take very long to reach zero, hence the cut at 0.0001
            // that frees the voice.
            switch (stage)
            {
                case 1: value += attackStep; if (value >= 1.0f) { value = 1.0f; stage = 2; } break;
                case 2: value += (sustain - value) * decayCoeff; break;
                case 3: value -= value * releaseCoeff; if (value < 1.0e-4f) { value = 0.0f; stage = 0; } break;
                default: break;
            }
            return value;
        }
    };

    struct Rng
    {
        // The state must not be zero, since shifts and xors of zero give zero again; from any
        // other value the generator never gets there. The fixed start gives each new instrument
        // the same sequence.
        juce::uint32 state = 0x9e3779b9u;
        inline float bipolar()
        {
            state ^= state << 13; state ^= state >> 17; state ^= state << 5;
            // The low 24 bits fit a float exactly and map to -1 up to just under 1: 0 gives -1,
            // and 8388608 gives 0.
            return (float) (state & 0xffffff) / 8388608.0f - 1.0f;
        }
    };

    // Equal-power panning: the squares of the two gains add up to 1, so the power stays the same
    // as a sound moves. The centre gives 0.707 on both sides, and pan 1 gives 0 and 1. The limit
    // keeps the roots off negative numbers when a patch's pan and width add up to more than 1.
    void panGains (float pan, float& l, float& r)
    {
        pan = juce::jlimit (-1.0f, 1.0f, pan);
        l = std::sqrt (0.5f * (1.0f - pan));
        r = std::sqrt (0.5f * (1.0f + pan));
    }

    //==============================================================================
    /** Voices with a note, an age and a stage, with stealing of the oldest. */
    template <typename Voice, int N>
    struct VoicePool
    {
        std::array<Voice, N> voices;
        // Counts the notes started. A voice's age is this count at its start, so a lower age means
        // an older note.
        int clock = 0;

        // Returns the first idle voice, or the one with the lowest age when none is idle, whose
        // note is then cut off. The caller must stamp the new age; with the old one left in place,
        // a full pool would hand out the same voice again.
        Voice& allocate()
        {
            Voice* best = &voices[0];
            for (auto& v : voices)
            {
                if (! v.isActive())
                    return v;
                if (v.age < best->age)
                    best = &v;
            }
            return *best;
        }

        /** A voice for a new note with its envelope started on the patch. */
        Voice& startEnveloped (int pitch, float velocity, const Patch& patch, float rate)
        {
            auto& v = allocate();
            v.pitch = pitch;
            v.velocity = velocity;
            v.age = ++clock;
            // A stolen voice still holds its old level and stage, and start() does not clear them;
            // the fresh envelope makes the new note rise from zero. Oscillator and filter state is
            // left for the caller to reset.
            v.env = {};
            v.env.setup (patch, rate);
            v.env.start();
            return v;
        }
    };

    //==============================================================================
    class KeysInstrument final : public Instrument
    {
    public:
        // The synth's own gain is set to 1 because render applies the patch's level. The tone
        // number is limited to the tones that exist, and the scratch buffer gets its size once,
        // here.
        KeysInstrument (const Patch& p, double rate) : level (p.level)
        {
            synth.prepare (rate);
            synth.tone.store (juce::jlimit (0, PreviewSynth::numTones - 1, p.previewTone));
            synth.gain.store (1.0f);
            scratch.setSize (2, 8192);
        }

        void noteOn (int pitch, float velocity, const juce::String&) override   { synth.noteOn (pitch, velocity); }
        void noteOff (int pitch) override                                          { synth.releaseNote (pitch); }

        void render (float* left, float* right, int n) override
        {
            // Blocks longer than the scratch buffer go through in pieces: 20000 samples take 8192,
            // 8192 and 3616. Clearing it for each piece keeps the one before from being mixed in
            // again.
            for (int done = 0; done < n;)
            {
                const int todo = std::min (n - done, scratch.getNumSamples());
                scratch.clear (0, todo);
                synth.renderNextBlock (scratch, 0, todo);
                juce::FloatVectorOperations::addWithMultiply (left + done, scratch.getReadPointer (0), level, todo);
                juce::FloatVectorOperations::addWithMultiply (right + done, scratch.getReadPointer (1), level, todo);
                done += todo;
            }
        }

    private:
        PreviewSynth synth;
        juce::AudioBuffer<float> scratch;
        float level;
    };

    //==============================================================================
    /** Oscillators with a sub oscillator, noise and vibrato, through a filter that follows
        the envelope. Trig gives the sines and the filter's tangent (see SeriesTrig.h). */
    template <typename Trig>
    class SynthInstrument final : public Instrument
    {
    public:
        SynthInstrument (const Patch& p, double r) : patch (p), rate ((float) r) {}

        void noteOn (int pitch, float velocity, const juce::String&) override
        {
            auto& v = pool.startEnveloped (pitch, velocity, patch, rate);
            // startEnveloped renews only the envelope. Without these resets a reused voice would
            // start in mid-wave with the last note still ringing in its filter.
            v.filter.reset();
            v.phase1 = v.phase2 = v.phaseSub = 0.0f;
            v.vibratoPhase = 0.0f;
            const float hz = midiToHz ((float) pitch);
            v.dt1 = hz / rate;
            // A step of 0 marks the second oscillator as absent, which renderVoice tests;
            // renderGroup tests the patch's detune to the same effect. The sub oscillator runs at
            // half the note's frequency, an octave down.
            v.dt2 = patch.detune != 0.0f ? midiToHz ((float) pitch + patch.detune) / rate : 0.0f;
            v.dtSub = 0.5f * hz / rate;
            // Notes spread around pitch 60 and reach the full width two octaves away: pitch 72
            // with width 0.4 and pan 0 lands at 0.2, slightly right.
            panGains (patch.pan + patch.width * juce::jlimit (-1.0f, 1.0f, (pitch - 60) / 24.0f), v.gainL, v.gainR);
            // With the count at 0 the first sample computes the filter's coefficients, so those
            // left by the last note are not used.
            v.counter = 0;
        }

        void noteOff (int pitch) override
        {
            // One call releases every held voice of this pitch, doubled notes included. A released
            // voice keeps its place in the pool until its envelope has died away.
            for (auto& v : pool.voices)
                if (v.pitch == pitch && v.env.stage != 0 && v.env.stage != 3)
                    v.env.release();
        }

        void render (float* left, float* right, int n) override
        {
            // Breath noise comes from one generator the voices take turns on, so those
            // patches render voice by voice; the others eight voices at a time.
            if (patch.noise > 0.0f)
            {
                renderEach (left, right, n);
                return;
            }
            for (int first = 0; first < numVoices; first += numLanes)
            {
                // A group with one voice playing (a bass line, a lead) renders that voice alone.
                int playing = 0;
                Voice* only = nullptr;
                for (int k = first; k < first + numLanes; ++k)
                    if (pool.voices[(size_t) k].isActive())
                    {
                        ++playing;
                        only = &pool.voices[(size_t) k];
                    }
                if (playing == 0)
                    continue;
                if (playing == 1)
                {
                    // This path gives the same samples as renderGroup, so a group can change
                    // between the two from block to block as notes come and go.
                    renderVoice (*only, left, right, n);
                    continue;
                }
                // The wave becomes a template argument, so it is chosen once per block and not in
                // the sample loop. The cases must match those of oscillator(), with the sine as
                // the default.
                switch (patch.wave)
                {
                    case 0:  renderGroup<0> (first, left, right, n); break;
                    case 1:  renderGroup<1> (first, left, right, n); break;
                    case 2:  renderGroup<2> (first, left, right, n); break;
                    default: renderGroup<3> (first, left, right, n); break;
                }
            }
        }

    private:
        // Has to stay a multiple of numLanes: render walks the pool in whole groups, and
        // renderGroup reads all the voices of a group.
        static constexpr int numVoices = 16;

        struct Voice
        {
            // age is the pool's start count, while counter and age2 count samples: counter times
            // the filter updates, and age2 sets how deep the vibrato is.
            int pitch = -1, age = 0, counter = 0;
            float velocity = 1.0f, phase1 = 0, phase2 = 0, phaseSub = 0, dt1 = 0, dt2 = 0, dtSub = 0;
            float vibratoPhase = 0, age2 = 0, gainL = 0.7f, gainR = 0.7f;
            Envelope env;
            Svf filter;
            bool isActive() const { return env.stage != 0; }
        };


        /** One voice after another, each through the whole block. */
        void renderEach (float* left, float* right, int n)
        {
            // Each voice draws its noise for the whole block before the next one starts, so
            // another order would give the voices different noise.
            for (auto& v : pool.voices)
                if (v.isActive())
                    renderVoice (v, left, right, n);
        }

        DVK_ALSO_FOR_AVX2 void renderVoice (Voice& voice, float* left, float* right, int n)
        {
            // The voice, the patch's settings and the noise in locals while the voice plays:
            // the output could alias them, and every sample would store and reload them.
            Voice v = voice;
            Rng breath = noise;
            const int wave = patch.wave;
            const float cutoff = patch.cutoff, envCutoff = patch.envCutoff, resonance = patch.resonance;
            const float vibrato = patch.vibrato, subLevel = patch.subLevel, noiseLevel = patch.noise;
            const float sampleRate = rate;
            const float vibratoStep = 5.2f / sampleRate;
            const float amp = patch.level * v.velocity;
            for (int i = 0; i < n; ++i)
            {
                // The envelope moves first, because its new value shapes both the cutoff and the
                // loudness of this sample.
                const float e = v.env.next();
                // Coefficients are renewed on one sample in sixteen, since the tangent is costly.
                // The count lives in the voice, so the rhythm carries on across blocks. With
                // cutoff 400, envCutoff 2000, envelope 0.5 and velocity 0.8 the filter is set to
                // 1200 Hz.
                if ((v.counter++ & 15) == 0)
                    Svf::coefficients<Trig> (cutoff + envCutoff * e * v.velocity, resonance, sampleRate, v.filter.a1, v.filter.a2, v.filter.a3);

                float mod = 1.0f;
                if (vibrato > 0.0f)
                {
                    v.vibratoPhase += vibratoStep;
                    if (v.vibratoPhase >= 1.0f) v.vibratoPhase -= 1.0f;
                    // At vibrato 1 and full depth the phase step swings by 5.78 percent, about a
                    // semitone either way. mod scales the phase steps below, while the smoothing
                    // of the edges keeps the plain step.
                    mod = 1.0f + 0.0578f * vibrato * Trig::sinTurns (v.vibratoPhase) * std::min (1.0f, v.age2 / (sampleRate * 0.4f));
                }
                v.age2 += 1.0f;

                float x = oscillator<Trig> (wave, v.phase1, v.dt1);
                // The phase moves after the sample is read, so a note starts at phase 0. One
                // subtraction wraps it as long as a step is shorter than a whole turn.
                v.phase1 += v.dt1 * mod;
                if (v.phase1 >= 1.0f) v.phase1 -= 1.0f;
                if (v.dt2 > 0.0f)
                {
                    // Two waves in step could add up to 2; the factor 0.6 holds the pair to about
                    // 1.2.
                    x = 0.6f * (x + oscillator<Trig> (wave, v.phase2, v.dt2));
                    v.phase2 += v.dt2 * mod;
                    if (v.phase2 >= 1.0f) v.phase2 -= 1.0f;
                }
                if (subLevel > 0.0f)
                {
                    x += subLevel * Trig::sinTurns (v.phaseSub);
                    // The sub oscillator's step is not scaled by mod, so it holds its pitch under
                    // the vibrato.
                    v.phaseSub += v.dtSub;
                    if (v.phaseSub >= 1.0f) v.phaseSub -= 1.0f;
                }
                if (noiseLevel > 0.0f)
                    x += noiseLevel * breath.bipolar();

                v.filter.process (x);
                const float y = v.filter.low * e * amp;
                left[i] += y * v.gainL;
                right[i] += y * v.gainR;

                // The envelope has just reached 0, so the sample added last was silent and the
                // rest of the block needs nothing from this voice.
                if (v.env.stage == 0)
                    break;
            }
            // The break above leads here too. Without this copy the voice would play the next
            // block from its old state, and without the one below the next voice would draw the
            // same noise again.
            voice = v;
            noise = breath;
        }

        //==========================================================================
        // Eight voices side by side in the lanes of a vector (one register where the
        // processor has AVX2, two elsewhere): every lane does exactly what renderEach does
        // for its voice, in the same order of operations, so the sound is the same to the
        // bit; the voices are added to the output in the pool's order.
        static constexpr int numLanes = 8;
        // Comparing two of these vectors gives an Ints with -1 for true and 0 for false in each
        // lane. Such masks steer the choices written with ?:, for which both sides are computed.
        typedef float Floats __attribute__ ((vector_size (4 * numLanes)));
        typedef int Ints __attribute__ ((vector_size (4 * numLanes)));
        typedef int Ints4 __attribute__ ((vector_size (16)));

        // Folds the eight lanes into four and tests those. The SSE2 way looks at the sign bits
        // alone, so a mask must hold -1 or 0: a lane holding 1 would go unseen.
        __attribute__ ((always_inline)) static bool anyLane (Ints mask)
        {
            const Ints4 either = __builtin_shufflevector (mask, mask, 0, 1, 2, 3) | __builtin_shufflevector (mask, mask, 4, 5, 6, 7);
#if defined(__SSE2__)
            return _mm_movemask_ps ((__m128) either) != 0;
#else
            return (either[0] | either[1] | either[2] | either[3]) != 0;
#endif
        }

        /** Adds the lanes of each of n samples, times the lanes' gains, into out in lane
            order: out[i] += ys[i][0] * gains[0], then lane 1, 2 and so on. */
        __attribute__ ((always_inline)) static void addLanes (const Floats* ys, Floats gains, float* out, int n)
        {
            // Float sums depend on the order of adding, so both loops go from lane 0 to lane 7
            // within a sample, as separate voices would. The SSE2 loop takes whole groups of four
            // samples and the plain one the rest: of 10 samples, 8 and then 2.
            int i = 0;
#if defined(__SSE2__)
            // Four samples at a time: the lanes turned into rows, one row per voice, four
            // voices at a time.
            __m128 g[numLanes];
            for (int k = 0; k < numLanes; ++k)
                g[k] = _mm_set1_ps (gains[k]);
            const float* const y = (const float*) ys;
            for (; i + 4 <= n; i += 4)
            {
                __m128 sum = _mm_loadu_ps (out + i);
                for (int k = 0; k < numLanes; k += 4)
                {
                    // Each load takes four neighbouring voices of one sample. After the transpose
                    // r0 holds four samples of voice k, r1 those of voice k + 1 and so on, so a
                    // row needs a single gain.
                    __m128 r0 = _mm_loadu_ps (y + (i + 0) * numLanes + k), r1 = _mm_loadu_ps (y + (i + 1) * numLanes + k);
                    __m128 r2 = _mm_loadu_ps (y + (i + 2) * numLanes + k), r3 = _mm_loadu_ps (y + (i + 3) * numLanes + k);
                    _MM_TRANSPOSE4_PS (r0, r1, r2, r3);
                    sum = _mm_add_ps (sum, _mm_mul_ps (r0, g[k]));
                    sum = _mm_add_ps (sum, _mm_mul_ps (r1, g[k + 1]));
                    sum = _mm_add_ps (sum, _mm_mul_ps (r2, g[k + 2]));
                    sum = _mm_add_ps (sum, _mm_mul_ps (r3, g[k + 3]));
                }
                _mm_storeu_ps (out + i, sum);
            }
#endif
            for (; i < n; ++i)
            {
                const Floats y = ys[i] * gains;
                for (int k = 0; k < numLanes; ++k)
                    out[i] += y[k];
            }
        }

        // The vector form of oscillator(). The formulas and their order must stay the same in
        // both, or a voice would sound slightly different depending on whether others play in its
        // group.
        template <int wave>
        __attribute__ ((always_inline)) static Floats oscillators (Floats phase, Floats dt)
        {
            const Floats zero = {}, one = zero + 1.0f;
            auto blep = [&](Floats t) __attribute__ ((always_inline))
            {
                // Most samples of every lane are far from a step: then the correction is
                // zero in all lanes and its divisions are left out.
                if (! anyLane ((t < dt) | (t > one - dt)))
                    return zero;
                // Both edges are computed for the whole vector and the masks then pick. A lane
                // whose dt is 0 divides by zero here, but neither mask holds for it, so the result
                // is dropped and the lane gets 0.
                const Floats rising = t / dt, falling = (t - 1.0f) / dt;
                const Floats atStart = rising + rising - rising * rising - 1.0f;
                const Floats atEnd = falling * falling + falling + falling + 1.0f;
                return t < dt ? atStart : (t > one - dt ? atEnd : zero);
            };
            if constexpr (wave == 0)
                return 2.0f * phase - 1.0f - blep (phase);
            else if constexpr (wave == 1)
            {
                Floats v = phase < 0.5f ? one : -one;
                v += blep (phase);
                Floats shifted = phase + 0.5f;
                shifted = shifted >= 1.0f ? shifted - 1.0f : shifted;
                return v - blep (shifted);
            }
            else if constexpr (wave == 2)
            {
                const Floats d = phase - 0.5f;
                return 1.0f - 4.0f * (d < 0.0f ? -d : d);
            }
            else
            {
                return Trig::sinTurns (phase);
            }
        }

        // Loads eight voices into lanes, runs them through the block together and writes them
        // back. Idle lanes are computed along with the others, but the active mask keeps them out
        // of the output. A change to the sound here has to be made in renderVoice too, which takes
        // over when one voice of the group plays alone.
        template <int wave>
        DVK_ALSO_FOR_AVX2 void renderGroup (int first, float* left, float* right, int n)
        {
            Voice* lanes[numLanes];
            Ints active {};
            bool any = false;
            for (int k = 0; k < numLanes; ++k)
            {
                lanes[k] = &pool.voices[(size_t) (first + k)];
                // -1 serves as a true mask, and subtracting it adds one, which is how the sample
                // counters advance below.
                active[k] = lanes[k]->isActive() ? -1 : 0;
                any = any || lanes[k]->isActive();
            }
            if (! any)
                return;

            // Each lane's value of a member of its voice (filled in place: a vector this wide
            // is passed in registers only where the processor has AVX).
            auto gather = [&lanes](Floats & lane, auto member) __attribute__ ((always_inline))
            {
                for (int k = 0; k < numLanes; ++k)
                    lane[k] = member (*lanes[k]);
            };
            // From here the voices' state lives in one vector per member. Whatever the loop
            // changes has to be written back at the end, or the next block would start from old
            // values.
            Floats value {};
            gather (value, [] (const Voice& v) { return v.env.value; });
            Floats attackStep {};
            gather (attackStep, [] (const Voice& v) { return v.env.attackStep; });
            Floats decayCoeff {};
            gather (decayCoeff, [] (const Voice& v) { return v.env.decayCoeff; });
            Floats releaseCoeff {};
            gather (releaseCoeff, [] (const Voice& v) { return v.env.releaseCoeff; });
            Floats sustain {};
            gather (sustain, [] (const Voice& v) { return v.env.sustain; });
            Floats phase1 {};
            gather (phase1, [] (const Voice& v) { return v.phase1; });
            Floats phase2 {};
            gather (phase2, [] (const Voice& v) { return v.phase2; });
            Floats phaseSub {};
            gather (phaseSub, [] (const Voice& v) { return v.phaseSub; });
            Floats dt1 {};
            gather (dt1, [] (const Voice& v) { return v.dt1; });
            Floats dt2 {};
            gather (dt2, [] (const Voice& v) { return v.dt2; });
            Floats dtSub {};
            gather (dtSub, [] (const Voice& v) { return v.dtSub; });
            Floats vibratoPhase {};
            gather (vibratoPhase, [] (const Voice& v) { return v.vibratoPhase; });
            Floats age2 {};
            gather (age2, [] (const Voice& v) { return v.age2; });
            Floats a1 {};
            gather (a1, [] (const Voice& v) { return v.filter.a1; });
            Floats a2 {};
            gather (a2, [] (const Voice& v) { return v.filter.a2; });
            Floats a3 {};
            gather (a3, [] (const Voice& v) { return v.filter.a3; });
            Floats ic1 {};
            gather (ic1, [] (const Voice& v) { return v.filter.ic1; });
            Floats ic2 {};
            gather (ic2, [] (const Voice& v) { return v.filter.ic2; });
            Floats velocity {};
            gather (velocity, [] (const Voice& v) { return v.velocity; });
            const Floats amp = patch.level * velocity;
            Floats gainL {};
            gather (gainL, [] (const Voice& v) { return v.gainL; });
            Floats gainR {};
            gather (gainR, [] (const Voice& v) { return v.gainR; });
            Ints stage {}, counter {};
            for (int k = 0; k < numLanes; ++k)
            {
                stage[k] = lanes[k]->env.stage;
                counter[k] = lanes[k]->counter;
            }

            const Floats zero = {}, one = zero + 1.0f;
            const float vibratoStep = 5.2f / rate;
            const bool detuned = patch.detune != 0.0f, sub = patch.subLevel > 0.0f, vibrato = patch.vibrato > 0.0f;
            Floats low = zero;

            // The lanes' outputs of a stretch wait here and go into left and right together.
            constexpr int stretch = 64;
            Floats ys[stretch];
            int waiting = 0;
            // left and right move on with each flush, so they point at the next sample to write
            // and no longer at the start of the block. A block of 150 samples goes out as 64, 64
            // and 22, the last part by the call after the loop.
            auto flush = [&] {
                addLanes (ys, gainL, left, waiting);
                addLanes (ys, gainR, right, waiting);
                left += waiting;
                right += waiting;
                waiting = 0;
            };

            for (int i = 0; i < n; ++i)
            {
                // The envelopes. Mostly no lane attacks or releases: then only the decay
                // moves, and the stages stay.
                const Ints decaying = stage == 2;
                if (! anyLane ((stage == 1) | (stage == 3)))
                {
                    value = decaying ? value + (sustain - value) * decayCoeff : value;
                }
                else
                {
                    // The stages of Envelope::next() are computed side by side, and each lane
                    // picks by the stage it had when the sample began. A lane that reaches 1 here
                    // moves to stage 2 and decays from the next sample on, as in next(); an idle
                    // lane keeps its value.
                    Floats attack = value + attackStep;
                    const Ints attacked = attack >= 1.0f;
                    attack = attacked ? one : attack;
                    const Floats decay = value + (sustain - value) * decayCoeff;
                    Floats release = value - value * releaseCoeff;
                    const Ints released = release < 1.0e-4f;
                    release = released ? zero : release;
                    value = stage == 1 ? attack : (decaying ? decay : (stage == 3 ? release : value));
                    stage = (stage == 1 && attacked) ? 2 : ((stage == 3 && released) ? 0 : stage);
                }

                // Every playing voice counts its samples; each sets its filter on its own
                // sixteenth sample.
                const Ints due = active & ((counter & 15) == 0);
                // due was taken from the count before this step, so a new voice at 0 sets its
                // filter on its first sample, then again at counts 16, 32 and so on.
                counter -= active;
                if (anyLane (due))
                {
                    Floats dueA1, dueA2, dueA3;
                    // The coefficients come out for the whole vector, but a lane takes them only
                    // when it is due. Taking them at another lane's turn would move its filter off
                    // the rhythm that renderVoice keeps.
                    Svf::coefficients<Trig> (patch.cutoff + patch.envCutoff * value * velocity, patch.resonance, rate, dueA1, dueA2, dueA3);
                    a1 = due != 0 ? dueA1 : a1;
                    a2 = due != 0 ? dueA2 : a2;
                    a3 = due != 0 ? dueA3 : a3;
                }

                Floats mod = one;
                if (vibrato)
                {
                    Floats stepped = vibratoPhase + vibratoStep;
                    stepped = stepped >= 1.0f ? stepped - 1.0f : stepped;
                    // Lanes that are not playing keep their vibrato phase, and mod stays 1 for
                    // them.
                    vibratoPhase = active != 0 ? stepped : vibratoPhase;
                    const Floats grown = age2 / (rate * 0.4f);
                    const Floats depth = grown < one ? grown : one;
                    mod = active != 0 ? 1.0f + 0.0578f * patch.vibrato * Trig::sinTurns (vibratoPhase) * depth : one;
                }
                age2 = active != 0 ? age2 + 1.0f : age2;

                Floats x = oscillators<wave> (phase1, dt1);
                // Phases, and the filter below, also run on in lanes that are idle or have just
                // ended. None of it is heard: the output is masked, and noteOn clears phases and
                // filter before the voice plays again.
                phase1 += dt1 * mod;
                phase1 = phase1 >= 1.0f ? phase1 - 1.0f : phase1;
                if (detuned)
                {
                    x = 0.6f * (x + oscillators<wave> (phase2, dt2));
                    phase2 += dt2 * mod;
                    phase2 = phase2 >= 1.0f ? phase2 - 1.0f : phase2;
                }
                if (sub)
                {
                    x += patch.subLevel * Trig::sinTurns (phaseSub);
                    phaseSub += dtSub;
                    phaseSub = phaseSub >= 1.0f ? phaseSub - 1.0f : phaseSub;
                }

                Svf::step (x, ic1, ic2, a1, a2, a3, low);

                ys[waiting++] = active != 0 ? low * value * amp : zero;
                if (waiting == stretch)
                    flush();

                // A lane drops out after the sample on which its release ended, just as
                // renderVoice breaks after adding that sample. The loop stops early once the whole
                // group is silent.
                active = active != 0 && stage != 0 ? -1 : 0;
                if (! anyLane (active))
                    break;
            }
            flush();

            for (int k = 0; k < numLanes; ++k)
            {
                auto& v = *lanes[k];
                // The voice still holds its stage from before the block, so one that faded out
                // during it passes this test and gets its stage 0 below. The test therefore has to
                // come before the stage is stored.
                if (! v.isActive())
                    continue;   // the voice was idle: nothing of it changed
                v.env.value = value[k]; v.env.stage = stage[k];
                v.phase1 = phase1[k]; v.phase2 = phase2[k]; v.phaseSub = phaseSub[k];
                v.vibratoPhase = vibratoPhase[k]; v.age2 = age2[k];
                v.filter.a1 = a1[k]; v.filter.a2 = a2[k]; v.filter.a3 = a3[k]; v.filter.ic1 = ic1[k]; v.filter.ic2 = ic2[k];
                v.filter.low = low[k];
                v.counter = counter[k];
            }
        }

        Patch patch;
        float rate;
        VoicePool<Voice, numVoices> pool;
        // One generator for the whole pool, so the noise a voice gets depends on what was drawn
        // before it.
        Rng noise;
    };

    //==============================================================================
    class PluckInstrument final : public Instrument
    {
    public:
        PluckInstrument (const Patch& p, double r) : patch (p), rate ((float) r)
        {
            // The lines get their full size here, so noteOn needs no allocation. It holds the
            // pitch to 31 Hz or more, which fits: at 48000 Hz a line has 1602 places and the
            // longest period takes 1548.
            const int maxLength = (int) (rate / 30.0f) + 2;
            for (auto& v : pool.voices)
                v.line.assign ((size_t) maxLength, 0.0f);
        }

        void noteOn (int pitch, float velocity, const juce::String&) override
        {
            auto& v = pool.allocate();
            v.pitch = pitch;
            v.age = ++pool.clock;
            const float hz = std::max (31.0f, midiToHz ((float) pitch));
            // The string is one period long in whole samples, so the pitch is rounded: 440 Hz at
            // 48000 Hz takes 109 samples for 109.09. The minimum of two gives the averaging in
            // render a neighbour to work with.
            v.length = juce::jlimit (2, (int) v.line.size() - 1, (int) std::round (rate / hz));
            v.index = 0;
            v.released = false;
            v.level = 1.0f;
            // A noise burst, low-passed by the brightness, fills the string.
            float lp = 0.0f;
            // Brightness 1 gives 0.95, nearly raw noise, and 0 gives 0.15, a dull burst. The
            // velocity goes into the burst itself, so render does not apply it again.
            const float k = 0.15f + 0.8f * patch.brightness;
            for (int i = 0; i < v.length; ++i)
            {
                lp += (noise.bipolar() - lp) * k;
                v.line[(size_t) i] = lp * velocity;
            }
            // Remove the burst's offset so the string does not ring with a DC step.
            float mean = 0.0f;
            for (int i = 0; i < v.length; ++i) mean += v.line[(size_t) i];
            mean /= (float) v.length;
            for (int i = 0; i < v.length; ++i) v.line[(size_t) i] -= mean;

            // Loop gain per period for a ring of (1 - damping) seconds or so.
            const float ringSeconds = 0.25f + 3.0f * (1.0f - patch.damping);
            // This factor alone shrinks the wave to 0.001 of its size within ringSeconds. Damping
            // 0.5 at 440 Hz means 1.75 s or 770 periods, so about 0.991 per period. The averaging
            // in render takes away more, above all from the high partials.
            v.feedback = std::pow (0.001f, 1.0f / (ringSeconds * hz));
            v.active = true;
            panGains (patch.pan + patch.width * juce::jlimit (-1.0f, 1.0f, (pitch - 60) / 24.0f), v.gainL, v.gainR);
        }

        void noteOff (int pitch) override
        {
            for (auto& v : pool.voices)
                if (v.active && v.pitch == pitch)
                    v.released = true;
        }

        void render (float* left, float* right, int n) override
        {
            // After noteOff the level falls with a time constant of 0.06 s and passes 0.0001 after
            // about 0.55 s.
            const float releaseFactor = std::exp (-1.0f / (0.06f * rate));
            for (auto& v : pool.voices)
            {
                if (! v.active)
                    continue;
                const float amp = patch.level;
                for (int i = 0; i < n; ++i)
                {
                    const int next = v.index + 1 < v.length ? v.index + 1 : 0;
                    const float out = v.line[(size_t) v.index];
                    // The place just played gets the weakened mean of itself and its neighbour, so
                    // each trip round the line makes the wave smoother and quieter. out has to be
                    // read first, because this line overwrites it.
                    v.line[(size_t) v.index] = v.feedback * 0.5f * (out + v.line[(size_t) next]);
                    v.index = next;
                    if (v.released)
                        v.level *= releaseFactor;
                    const float y = out * v.level * amp;
                    left[i] += y * v.gainL;
                    right[i] += y * v.gainR;
                }
                // Tested once per block. The voice is freed when its release has faded out, or
                // when the string is close to zero at both the current and the middle place, so a
                // held note can end without a noteOff.
                if (v.level < 1.0e-4f || std::abs (v.line[(size_t) v.index]) + std::abs (v.line[(size_t) (v.length / 2)]) < 1.0e-6f)
                    v.active = false;
            }
        }

    private:
        // The first length places of line form the ring, and index is the place to play next.
        // level is the fade after noteOff, not the loudness of the note.
        struct Voice
        {
            std::vector<float> line;
            int pitch = -1, age = 0, length = 2, index = 0;
            float feedback = 0.99f, level = 1.0f, gainL = 0.7f, gainR = 0.7f;
            bool active = false, released = false;
            bool isActive() const { return active; }
        };

        Patch patch;
        float rate;
        VoicePool<Voice, 12> pool;
        Rng noise;
    };

    //==============================================================================
    class BellInstrument final : public Instrument
    {
    public:
        BellInstrument (const Patch& p, double r) : patch (p), rate ((float) r) {}

        void noteOn (int pitch, float velocity, const juce::String&) override
        {
            auto& v = pool.startEnveloped (pitch, velocity, patch, rate);
            v.carrier = v.modulator = 0.0f;
            v.dtC = midiToHz ((float) pitch) / rate;
            // The modulator runs at fmRatio times the note's frequency. Both phases start at 0, so
            // equal notes begin alike.
            v.dtM = v.dtC * patch.fmRatio;
            panGains (patch.pan + patch.width * juce::jlimit (-1.0f, 1.0f, (pitch - 66) / 24.0f), v.gainL, v.gainR);
        }

        void noteOff (int pitch) override
        {
            for (auto& v : pool.voices)
                if (v.pitch == pitch && v.env.stage != 0)
                    v.env.release();
        }

        void render (float* left, float* right, int n) override
        {
            for (auto& v : pool.voices)
            {
                if (! v.isActive())
                    continue;
                const float amp = patch.level * v.velocity;
                for (int i = 0; i < n; ++i)
                {
                    const float e = v.env.next();
                    // The envelope drives the depth of the modulation as well as the loudness:
                    // from the full fmIndex at level 1 down towards 30 percent of it, so the tone
                    // grows purer as it fades. With fmIndex 2 and an envelope of 0.5 the depth is
                    // 1.3.
                    const float m = std::sin (twoPi * v.modulator) * patch.fmIndex * (0.3f + 0.7f * e);
                    const float y = std::sin (twoPi * v.carrier + m) * e * amp;
                    v.carrier += v.dtC; if (v.carrier >= 1.0f) v.carrier -= 1.0f;
                    // A high ratio can move the modulator more than a whole turn in one sample, so
                    // floor removes as many turns as there are. The carrier runs at the note's own
                    // frequency and makes do with one subtraction.
                    v.modulator += v.dtM; if (v.modulator >= 1.0f) v.modulator -= std::floor (v.modulator);
                    left[i] += y * v.gainL;
                    right[i] += y * v.gainR;
                    if (v.env.stage == 0)
                        break;
                }
            }
        }

    private:
        struct Voice
        {
            int pitch = -1, age = 0;
            float velocity = 1, carrier = 0, modulator = 0, dtC = 0, dtM = 0, gainL = 0.7f, gainR = 0.7f;
            Envelope env;
            bool isActive() const { return env.stage != 0; }
        };

        Patch patch;
        float rate;
        VoicePool<Voice, 16> pool;
    };

    //==============================================================================
    /** A sung or choir voice: a pulse-like source through three vowel formants. */
    class VoiceInstrument final : public Instrument
    {
    public:
        VoiceInstrument (const Patch& p, double r) : patch (p), rate ((float) r) {}

        void noteOn (int pitch, float velocity, const juce::String& syllable) override
        {
            auto& v = pool.startEnveloped (pitch, velocity, patch, rate);
            v.phase = 0.0f;
            v.vibratoPhase = 0.0f;
            v.time = 0.0f;
            v.dt = midiToHz ((float) pitch) / rate;

            // The syllable's first vowel sets the formants; a leading consonant gives a
            // short breath of noise.
            static const float formants[5][3] = {
                { 800, 1150, 2900 },   // a
                { 400, 2000, 2550 },   // e
                { 300, 2300, 3000 },   // i
                { 450,  800, 2830 },   // o
                { 325,  700, 2530 },   // u
            };
            // Row 0 (a) stands when the syllable is empty or has no vowel. y shares the row of i,
            // so "sky" takes row 2, while "hey" stops at its e and takes row 1.
            int vowel = 0;
            auto lower = syllable.toLowerCase();
            for (int i = 0; i < lower.length(); ++i)
            {
                auto c = lower[i];
                auto at = juce::String ("aeiouy").indexOfChar (c);
                if (at >= 0) { vowel = at == 5 ? 2 : at; break; }
            }
            // Register 0 raises the formants by 12 percent: the first one of a goes from 800 to
            // 896 Hz.
            const float scale = patch.voiceRegister == 0 ? 1.12f : 1.0f;
            for (int f = 0; f < 3; ++f)
            {
                // set() changes the coefficients alone, so reset() is needed to silence what the
                // last note left ringing. The vowel holds for the whole note, so render has no
                // coefficients to renew.
                v.formant[f].reset();
                v.formant[f].set (formants[vowel][f] * scale, 0.86f, rate);
            }
            // Any first character outside the vowels counts as a consonant: "la" gets the burst,
            // "oh" and an empty syllable do not.
            v.consonant = lower.isNotEmpty() && juce::String ("aeiouy").indexOfChar (lower[0]) < 0 ? 1.0f : 0.0f;
            panGains (patch.pan, v.gainL, v.gainR);
        }

        void noteOff (int pitch) override
        {
            for (auto& v : pool.voices)
                if (v.pitch == pitch && v.env.stage != 0 && v.env.stage != 3)
                    v.env.release();
        }

        void render (float* left, float* right, int n) override
        {
            const float vibratoStep = 5.5f / rate;
            // The burst falls with a time constant of 25 ms, so about 5 percent of it is left
            // after 75 ms.
            const float consonantDecay = std::exp (-1.0f / (0.025f * rate));
            for (auto& v : pool.voices)
            {
                if (! v.isActive())
                    continue;
                const float amp = patch.level * v.velocity;
                for (int i = 0; i < n; ++i)
                {
                    const float e = v.env.next();
                    v.vibratoPhase += vibratoStep;
                    if (v.vibratoPhase >= 1.0f) v.vibratoPhase -= 1.0f;
                    // time restarts at 0 with each note, so a note begins straight and its vibrato
                    // reaches full depth after 0.3 s.
                    const float depth = patch.vibrato * std::min (1.0f, v.time / (0.3f * rate));
                    v.time += 1.0f;
                    // The modulated step goes to the oscillators as well, so here the smoothing of
                    // the saw's edge follows the vibrato.
                    const float dt = v.dt * (1.0f + 0.0578f * depth * std::sin (twoPi * v.vibratoPhase));

                    float source = oscillator (0, v.phase, dt) + 0.5f * oscillator (2, v.phase, dt);
                    v.phase += dt; if (v.phase >= 1.0f) v.phase -= 1.0f;
                    // Both draws are made even when their factors are 0, so the generator moves
                    // two steps per voice and sample whatever the patch. The noise is added before
                    // the formants and takes on the vowel's colour.
                    source += patch.noise * noise.bipolar() + v.consonant * 2.0f * noise.bipolar();
                    v.consonant *= consonantDecay;

                    v.formant[0].process (source);
                    v.formant[1].process (source);
                    v.formant[2].process (source);
                    // The band-pass outputs keep the region around each formant, and the weights
                    // 1, 0.6 and 0.3 let the first one lead.
                    const float y = (v.formant[0].band + 0.6f * v.formant[1].band + 0.3f * v.formant[2].band) * e * amp;
                    left[i] += y * v.gainL;
                    right[i] += y * v.gainR;
                    if (v.env.stage == 0)
                        break;
                }
            }
        }

    private:
        struct Voice
        {
            int pitch = -1, age = 0;
            float velocity = 1, phase = 0, dt = 0, vibratoPhase = 0, time = 0, consonant = 0, gainL = 0.7f, gainR = 0.7f;
            Envelope env;
            std::array<Svf, 3> formant;
            bool isActive() const { return env.stage != 0; }
        };

        Patch patch;
        float rate;
        VoicePool<Voice, 12> pool;
        Rng noise;
    };

    //==============================================================================
    /** One-shots by drum note, and a tuned sample (an 808) played at the note's pitch. */
    class DrumInstrument final : public Instrument
    {
    public:
        DrumInstrument (const Patch& p, double r) : patch (p), rate ((float) r) {}

        void noteOn (int pitch, float velocity, const juce::String&) override
        {
            const juce::AudioBuffer<float>* sample = nullptr;
            double speed = 1.0;
            // The tuned sample takes precedence over the kit. Twelve steps above its base pitch
            // the speed is 2, so it sounds an octave higher and lasts half as long. Kit sounds
            // keep speed 1, which opens the faster path in renderVoices.
            if (patch.tunedSample != nullptr)
            {
                sample = patch.tunedSample.get();
                speed = std::pow (2.0, (pitch - patch.tunedBasePitch) / 12.0);
            }
            else if (patch.drumSamples != nullptr && pitch >= 0 && pitch < 128)
                sample = &(*patch.drumSamples)[(size_t) pitch];

            // Returning before the choke means a closed hat without a sound leaves the open one
            // ringing. It also keeps null out of the voices, where it marks a free one.
            if (sample == nullptr || sample->getNumSamples() == 0)
                return;

            // A closed hat chokes a ringing open hat, as on a real kit.
            if (pitch == 42 || pitch == 44)
                for (auto& v : voices)
                    if (v.sample != nullptr && v.pitch == 46)
                        v.fading = true;

            // The rule of VoicePool written out, because a voice here is free when its sample is
            // null: the first free one, else the one that started earliest, whose sound is cut
            // off.
            Voice* slot = &voices[0];
            for (auto& v : voices)
            {
                if (v.sample == nullptr) { slot = &v; break; }
                if (v.age < slot->age) slot = &v;
            }
            // The voice points at the patch's buffer and neither copies nor owns it, so the buffer
            // has to outlive the sound.
            slot->sample = sample;
            slot->pitch = pitch;
            slot->position = 0.0;
            slot->speed = speed;
            slot->gain = velocity * patch.level;
            slot->fading = false;
            slot->fade = 1.0f;
            slot->age = ++clock;
            panGains (panFor (pitch), slot->gainL, slot->gainR);
        }

        void noteOff (int pitch) override
        {
            // Kit sounds are one-shots and ring to their end however short the note is; a tuned
            // note fades out when it is released.
            if (patch.tunedSample == nullptr)
                return;
            for (auto& v : voices)
                if (v.sample != nullptr && v.pitch == pitch)
                    v.fading = true;
        }

        void render (float* left, float* right, int n) override
        {
            renderVoices (left, right, n);
        }

    private:
        DVK_ALSO_FOR_AVX2 void renderVoices (float* left, float* right, int n)
        {
            // A fade takes 30 ms, 1440 samples at 48000 Hz, for the choked hat and the released
            // tuned note alike. It avoids the click of a sudden stop.
            const float fadeStep = 1.0f / (0.03f * rate);
            for (auto& v : voices)
            {
                if (v.sample == nullptr)
                    continue;
                const int length = v.sample->getNumSamples();
                const float* a = v.sample->getReadPointer (0);
                // A mono sample gives its one channel to both sides.
                const float* b = v.sample->getReadPointer (v.sample->getNumChannels() > 1 ? 1 : 0);
                // The voice's state lives in locals while it plays: the output could alias it,
                // and every sample would store and reload it.
                double position = v.position;
                float fade = v.fade;
                const double speed = v.speed;
                const float gain = v.gain, gainL = v.gainL, gainR = v.gainR;
                const bool fading = v.fading;
                int i = 0;
                if (speed == 1.0 && ! fading && fade > 0.0f && position == std::floor (position) && position < (double) length)
                {
                    // A hit played at its own pitch, not fading: every sample falls on one of
                    // the hit's own, where the interpolation gives that sample exactly, so the
                    // hit is added as it is, four samples at a time.
                    const int start = (int) position;
                    // The general loop needs the sample after the current one, so this path also
                    // stops one short of the end. With 1000 samples, start 900 and n = 256, count
                    // is 99; the loop below then begins at i = 99, finds at + 1 = 1000 and frees
                    // the voice.
                    const int count = std::min (n, length - 1 - start);
                    const float g = gain * fade;
                    const float* const l = a + start;
                    const float* const r = b + start;
                    typedef float Floats __attribute__ ((vector_size (16)));
                    // Copying through memcpy makes no demand on alignment, which matters because a
                    // hit can start at any sample.
                    auto load = [] (const float* p) { Floats x; std::memcpy (&x, p, sizeof (x)); return x; };
                    auto store = [] (float* p, Floats x) { std::memcpy (p, &x, sizeof (x)); };
                    for (; i + 4 <= count; i += 4)
                    {
                        // The factors come in the same order as in the general loop, so both round
                        // alike. A centred hit has a side gain of 0.707, which 1.41 brings back to
                        // about 1.
                        store (left + i, load (left + i) + load (l + i) * g * gainL * 1.41f);
                        store (right + i, load (right + i) + load (r + i) * g * gainR * 1.41f);
                    }
                    for (; i < count; ++i)
                    {
                        left[i] += l[i] * g * gainL * 1.41f;
                        right[i] += r[i] * g * gainR * 1.41f;
                    }
                    position += (double) std::max (0, count);
                    i = std::max (0, count);
                }
                for (; i < n; ++i)
                {
                    const int at = (int) position;
                    // The end is tested before reading, since the interpolation reaches for at +
                    // 1. A fade that has run out frees the voice here too.
                    if (at + 1 >= length || fade <= 0.0f)
                    {
                        v.sample = nullptr;
                        break;
                    }
                    // Linear interpolation: position 10.25 takes three quarters of sample 10 and
                    // one quarter of sample 11.
                    const float frac = (float) (position - at);
                    const float l = a[at] + (a[at + 1] - a[at]) * frac;
                    const float r = b[at] + (b[at + 1] - b[at]) * frac;
                    const float g = gain * fade;
                    left[i] += l * g * gainL * 1.41f;
                    right[i] += r * g * gainR * 1.41f;
                    position += speed;
                    if (fading)
                        fade -= fadeStep;
                }
                v.position = position;
                v.fade = fade;
            }
        }

        static float panFor (int pitch)
        {
            // Negative is left. The 0.25 of the hats gives side gains of about 0.61 and 0.79, and
            // pitches not listed sit in the centre.
            switch (pitch)
            {
                case 42: case 44: case 46: return 0.25f;
                case 39: return -0.1f;
                case 37: return -0.2f;
                case 63: case 64: return -0.35f;
                case 49: return -0.15f;
                default: return 0.0f;
            }
        }

        // A null sample marks the voice as free. position counts in samples of the sound, not of
        // the output, and fade runs from 1 down to 0 once fading is set.
        struct Voice
        {
            const juce::AudioBuffer<float>* sample = nullptr;
            int pitch = 0, age = 0;
            double position = 0, speed = 1;
            float gain = 1, fade = 1, gainL = 0.7f, gainR = 0.7f;
            bool fading = false;
        };

        Patch patch;
        float rate;
        std::array<Voice, 32> voices;
        int clock = 0;
    };
}

std::unique_ptr<Instrument> Instrument::create (const Patch& patch, double sampleRate)
{
    switch (patch.kind)
    {
        case Patch::Kind::keys:   return std::make_unique<KeysInstrument> (patch, sampleRate);
        case Patch::Kind::synth: return std::make_unique<SynthInstrument<SeriesTrig>> (patch, sampleRate);
        case Patch::Kind::pluck:  return std::make_unique<PluckInstrument> (patch, sampleRate);
        case Patch::Kind::bell:   return std::make_unique<BellInstrument> (patch, sampleRate);
        case Patch::Kind::voice:  return std::make_unique<VoiceInstrument> (patch, sampleRate);
        case Patch::Kind::drums:  return std::make_unique<DrumInstrument> (patch, sampleRate);
    }
    // Reached when kind holds none of the values above; such a patch plays as a synth.
    return std::make_unique<SynthInstrument<SeriesTrig>> (patch, sampleRate);
}

// Differs from create for the synth kind alone, whose sines and tangent come from its template
// argument. The other kinds do not take that argument, so create builds them.
std::unique_ptr<Instrument> Instrument::createWithLibraryTrig (const Patch& patch, double sampleRate)
{
    if (patch.kind == Patch::Kind::synth)
        return std::make_unique<SynthInstrument<LibraryTrig>> (patch, sampleRate);
    return create (patch, sampleRate);
}
}
