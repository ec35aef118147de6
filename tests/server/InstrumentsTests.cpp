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
