#include <gtest/gtest.h>

#include "server/compose/Instruments.h"

using namespace dvk::server::compose;

namespace
{
    constexpr double rate = 48000.0;

    struct Note { int pitch; int on, off; };

    /** Renders the notes on one instrument, in blocks cut at every note's start and end (as
        the song renderer does), adding into the buffer. */
    void play (Instrument& instrument, const std::vector<Note>& notes, juce::AudioBuffer<float>& into)
    {
        std::vector<int> cuts { 0, into.getNumSamples() };
        for (auto& n : notes)
        {
            cuts.push_back (n.on);
            cuts.push_back (n.off);
        }
        for (int at = 997; at < into.getNumSamples(); at += 997)   // and blocks of odd sizes
            cuts.push_back (at);
        std::sort (cuts.begin(), cuts.end());
        cuts.erase (std::unique (cuts.begin(), cuts.end()), cuts.end());

        for (size_t c = 0; c + 1 < cuts.size(); ++c)
        {
            for (auto& n : notes)
                if (n.off == cuts[c])
                    instrument.noteOff (n.pitch);
            for (auto& n : notes)
                if (n.on == cuts[c])
                    instrument.noteOn (n.pitch, 0.8f, {});
            instrument.render (into.getWritePointer (0, cuts[c]), into.getWritePointer (1, cuts[c]), cuts[c + 1] - cuts[c]);
        }
    }

    /** A synth patch of a wave and colour, with a plucked envelope and voices spread by pitch. */
    Patch synthPatch (int wave, float detune, float subLevel, float vibrato, float cutoff, float envCutoff, float resonance, float release)
    {
        Patch patch;
        patch.kind = Patch::Kind::synth;
        patch.wave = wave;
        patch.detune = detune;
        patch.subLevel = subLevel;
        patch.vibrato = vibrato;
        patch.resonance = resonance;
        patch.cutoff = cutoff;
        patch.envCutoff = envCutoff;
        patch.attack = 0.01f;
        patch.decay = 0.3f;
        patch.sustain = 0.6f;
        patch.release = release;
        patch.level = 0.3f;
        patch.width = 0.5f;
        return patch;
    }
}

// The synth plays the voices of a chord side by side; a chord must sound exactly as its
// notes played one by one and added up in the same order, in every wave and colour.
TEST (Instruments, AChordOfTheSynthIsTheSumOfItsNotesToTheBit)
{
    struct Case { const char* name; int wave; float detune, subLevel, vibrato, resonance, release; };
    const Case cases[] = {
        { "saw with a sub and a second oscillator", 0, 0.12f, 0.4f, 0.0f, 0.7f, 0.06f },
        { "square with vibrato", 1, 0.0f, 0.0f, 0.12f, 0.3f, 0.15f },
        { "detuned triangle pad", 2, 0.14f, 0.0f, 0.0f, 0.2f, 0.8f },
        { "sine", 3, 0.0f, 0.0f, 0.15f, 0.2f, 0.12f },
    };
    // Notes that overlap, start inside a block and end early (a voice falls silent while
    // others play on, alone or with others in its group of voices). All start before any
    // voice is free again, so the chord's voices are taken in the order of the notes.
    const std::vector<Note> notes {
        { 48, 0, 30000 }, { 55, 0, 12000 }, { 60, 100, 26000 }, { 64, 2000, 9000 },
        { 67, 2500, 40000 }, { 72, 4011, 50000 }, { 76, 4500, 60000 },
    };

    for (auto& c : cases)
    {
        const auto patch = synthPatch (c.wave, c.detune, c.subLevel, c.vibrato, 900.0f, 2000.0f, c.resonance, c.release);

        juce::AudioBuffer<float> together (2, 96000), apart (2, 96000);
        together.clear();
        apart.clear();

        auto chord = Instrument::create (patch, rate);
        play (*chord, notes, together);
        // A fresh instrument for each note, in the order the chord's voices were taken.
        for (auto& n : notes)
        {
            auto single = Instrument::create (patch, rate);
            play (*single, { n }, apart);
        }

        int differing = 0;
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < together.getNumSamples(); ++i)
                differing += together.getSample (ch, i) != apart.getSample (ch, i) ? 1 : 0;
        EXPECT_EQ (differing, 0) << c.name;
        EXPECT_GT (together.getMagnitude (0, 0, 96000), 0.01f) << c.name;
    }
}

// The synth's sines and filter tangent come from series; a song rendered with them must
// stay within -90 dBFS of the same song with the C library's functions, for every use of
// the sine (the sine wave, the sub oscillator, vibrato) and filters over their whole range.
TEST (Instruments, TheSynthsSeriesSoundAsTheLibrarysSineAndTangentWithin90Decibels)
{
    struct Case
    {
        const char* name;
        int wave;
        float detune, subLevel, vibrato, cutoff, envCutoff, resonance;
    };
    const Case cases[] = {
        { "sine lead with vibrato", 3, 0.0f, 0.0f, 0.15f, 5000.0f, 0.0f, 0.2f },
        { "resonant saw bass with a sub", 0, 0.0f, 0.4f, 0.0f, 420.0f, 2200.0f, 0.7f },
        { "detuned square, vibrato and a sub", 1, 0.12f, 0.5f, 0.12f, 900.0f, 2600.0f, 0.3f },
        { "filter swept from 50 Hz to the top", 2, 0.14f, 0.0f, 0.0f, 50.0f, 30000.0f, 0.5f },
        { "filter at the bottom", 0, 0.0f, 0.3f, 0.0f, 5.0f, 0.0f, 0.9f },
    };
    // Voices alone and side by side, from a low bass note to a high lead note.
    const std::vector<Note> notes {
        { 28, 0, 20000 },
        { 48, 3000, 30000 },
        { 55, 3000, 26000 },
        { 60, 3100, 40000 },
        { 64, 9000, 21000 },
        { 96, 15000, 36000 },
        { 108, 41000, 47000 },
    };

    for (auto& c : cases)
    {
        const auto patch = synthPatch (c.wave, c.detune, c.subLevel, c.vibrato, c.cutoff, c.envCutoff, c.resonance, 0.1f);

        juce::AudioBuffer<float> series (2, 48000), library (2, 48000);
        series.clear();
        library.clear();
        play (*Instrument::create (patch, rate), notes, series);
        play (*Instrument::createWithLibraryTrig (patch, rate), notes, library);

        float peak = 0.0f, difference = 0.0f;
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < series.getNumSamples(); ++i)
            {
                peak = std::max (peak, std::abs (library.getSample (ch, i)));
                difference = std::max (difference, std::abs (series.getSample (ch, i) - library.getSample (ch, i)));
            }
        EXPECT_GT (peak, 0.01f) << c.name;
        EXPECT_LT (juce::Decibels::gainToDecibels (difference, -300.0f), -90.0f) << c.name;
    }
}

// Drum hits at their own pitch are added as their samples stand, four at a time; tuned ones
// (an 808) are resampled, and a choked or released hit fades. Every way must give what one
// sample at a time of the plain resampling gives, to the bit, however the blocks fall.
TEST (Instruments, DrumHitsSoundAsTheirSamplesPlayedOneAtATime)
{
    auto makeSample = [] (int length, int channels, double step) {
        auto buffer = std::make_shared<juce::AudioBuffer<float>> (channels, length);
        for (int c = 0; c < channels; ++c)
            for (int i = 0; i < length; ++i)
                buffer->setSample (c, i, (float) (std::sin (step * i * (c + 1)) * std::exp (-3.0 * i / length)));
        return buffer;
    };
    auto kit = std::make_shared<std::array<juce::AudioBuffer<float>, 128>>();
    (*kit)[36] = *makeSample (3001, 1, 0.013);   // a mono kick
    (*kit)[46] = *makeSample (20000, 2, 0.9);    // a long open hat
    (*kit)[42] = *makeSample (1501, 2, 1.3);     // a closed hat, which chokes the open one
    const auto bass = makeSample (30000, 1, 0.02);

    struct Hit
    {
        int pitch, on, off;
    };
    struct Case
    {
        const char* name;
        bool tuned;
        std::vector<Hit> hits;
    };
    const Case cases[] = {
        { "a kick at its pitch, cut by blocks", false, { { 36, 10, 90000 }, { 36, 50000, 90000 } } },
        { "an open hat choked by a closed one", false, { { 46, 3, 90000 }, { 42, 6000, 90000 } } },
        { "a tuned bass a fifth up, released", true, { { 43, 100, 12000 } } },
        { "a tuned bass at its base pitch, released", true, { { 36, 0, 20000 } } },
    };

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        Patch patch;
        patch.kind = Patch::Kind::drums;
        patch.level = 0.7f;
        if (c.tuned)
        {
            patch.tunedSample = bass;
            patch.tunedBasePitch = 36.0f;
        }
        else
            patch.drumSamples = kit;

        std::vector<Note> notes;
        for (auto& h : c.hits)
            notes.push_back ({ h.pitch, h.on, h.off });
        juce::AudioBuffer<float> played (2, 96000);
        played.clear();
        auto drums = Instrument::create (patch, rate);
        play (*drums, notes, played);

        // One sample at a time: each hit in the order it was struck.
        struct Voice
        {
            const juce::AudioBuffer<float>* sample;
            double position, speed;
            float fade, gainL, gainR;
            int on, fadeFrom;
        };
        std::vector<Voice> voices;
        for (auto& h : c.hits)
        {
            const auto* sample = c.tuned ? bass.get() : &(*kit)[(size_t) h.pitch];
            const float pan = h.pitch == 46 || h.pitch == 42 ? 0.25f : 0.0f;
            int fadeFrom = c.tuned ? h.off : -1;
            if (h.pitch == 46)
                for (auto& other : c.hits)
                    if (other.pitch == 42)
                        fadeFrom = other.on;
            voices.push_back ({ sample, 0.0, c.tuned ? std::pow (2.0, (h.pitch - 36.0) / 12.0) : 1.0, 1.0f,
                                std::sqrt (0.5f * (1.0f - pan)), std::sqrt (0.5f * (1.0f + pan)), h.on, fadeFrom });
        }
        juce::AudioBuffer<float> expected (2, 96000);
        expected.clear();
        const float fadeStep = 1.0f / (0.03f * (float) rate);
        for (auto& v : voices)
        {
            const int length = v.sample->getNumSamples();
            const float* a = v.sample->getReadPointer (0);
            const float* b = v.sample->getReadPointer (v.sample->getNumChannels() - 1);
            for (int i = v.on; i < expected.getNumSamples(); ++i)
            {
                const int at = (int) v.position;
                if (at + 1 >= length || v.fade <= 0.0f)
                    break;
                const float frac = (float) (v.position - at);
                const float g = 0.8f * patch.level * v.fade;
                expected.getWritePointer (0)[i] += (a[at] + (a[at + 1] - a[at]) * frac) * g * v.gainL * 1.41f;
                expected.getWritePointer (1)[i] += (b[at] + (b[at + 1] - b[at]) * frac) * g * v.gainR * 1.41f;
                v.position += v.speed;
                if (v.fadeFrom >= 0 && i >= v.fadeFrom)
                    v.fade -= fadeStep;
            }
        }

        for (int ch = 0; ch < 2; ++ch)
        {
            int firstDifference = -1;
            for (int i = 0; i < played.getNumSamples() && firstDifference < 0; ++i)
                if (played.getSample (ch, i) != expected.getSample (ch, i))
                    firstDifference = i;
            EXPECT_EQ (firstDifference, -1) << "channel " << ch;
        }
        EXPECT_GT (played.getMagnitude (0, 0, 96000), 0.01f);
    }
}
