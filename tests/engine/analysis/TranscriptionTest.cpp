/*
 * Checks audioToMidi in its melodic and drum modes, along with pieces that can be called alone:
 * the mono mixer, detectPitch and emitNote. Most tests build audio from a list of notes or hits,
 * transcribe it, flatten the MIDI with notesOf and compare pitches, channels and times in seconds
 * with that same list, which is thus both score and expected answer. Synthetic drum beats must
 * match hit for hit through expectHitForHit, while the beat on the embedded drum set is held to
 * precision and recall of 0.9. Random material is seeded, so a failure repeats.
 */
#include "SynthSignals.h"
#include "support/Measures.h"
#include "engine/analysis/MonoMix.h"
#include "engine/analysis/Transcription.h"
#include "engine/drums/DrumKit.h"

#include <gtest/gtest.h>
#include <map>
#include <random>
#include <set>

using namespace dvk::test::signals;

using dvk::test::measures::allFinite;

namespace
{
    // One note with its on and off events joined, so that tests can compare it directly with a
    // Note or a Hit.
    struct NoteEvent
    {
        int pitch, channel, velocity;
        // Both in seconds from the start of the audio; off is -1 when the note-on has no partner.
        double on, off;
    };

    // Flattens a sequence into notes in the order of their note-ons. It depends on the pairs being
    // linked already, since each end time is read through noteOffObject and not searched for.
    std::vector<NoteEvent> notesOf (const juce::MidiMessageSequence& seq)
    {
        std::vector<NoteEvent> notes;

        for (int i = 0; i < seq.getNumEvents(); ++i)
        {
            const auto* e = seq.getEventPointer (i);
            if (! e->message.isNoteOn())
                continue;

            // EXPECT does not stop the function, and ASSERT cannot be used in one that returns a
            // value, so the pointer is tested again before it is followed.
            EXPECT_NE (e->noteOffObject, nullptr) << "every note-on has its note-off";
            notes.push_back ({ e->message.getNoteNumber(), e->message.getChannel(), (int) e->message.getVelocity(),
                               e->message.getTimeStamp(),
                               e->noteOffObject != nullptr ? e->noteOffObject->message.getTimeStamp() : -1.0 });
        }

        return notes;
    }
}

//==============================================================================
TEST (MonoMix, AveragesChannelsAndOnlyEverDownsamples)
{
    // Constant channels of 0.8 and 0.2 tell a mean from a sum or a pick: only the mean gives 0.5.
    auto b = makeBuffer (2, 44100);
    for (int i = 0; i < 44100; ++i)
    {
        b.setSample (0, i, 0.8f);
        b.setSample (1, i, 0.2f);
    }

    const auto same = dvk::fx::mixToMonoResampled (b, 44100, 44100);
    ASSERT_EQ (same.getNumChannels(), 1);
    ASSERT_EQ (same.getNumSamples(), 44100);
    EXPECT_FLOAT_EQ (same.getSample (0, 1000), 0.5f);

    // 44100 / 11025 is exactly 4, so the length is a quarter. The sample is read mid-buffer, away
    // from the filter's start and end.
    const auto down = dvk::fx::mixToMonoResampled (b, 44100, 11025);
    EXPECT_EQ (down.getNumSamples(), 11025);
    EXPECT_NEAR (down.getSample (0, 5000), 0.5f, 1e-4f);

    // A source below the target rate keeps its sample count, so whoever uses the mix has to go on
    // counting at 8000 Hz and not at the rate asked for.
    const auto notUp = dvk::fx::mixToMonoResampled (b, 8000, 11025);
    EXPECT_EQ (notUp.getNumSamples(), 44100);

    EXPECT_EQ (dvk::fx::mixToMonoResampled (juce::AudioBuffer<float>(), 44100, 11025).getNumSamples(), 0);
}

//==============================================================================
// Tones above the analysis rate's Nyquist frequency do not fold back into it as false
// pitches; tones well inside it pass.
TEST (MonoMix, DownsamplingKeepsTheBandAndDropsWhatWouldFoldBack)
{
    // The target's Nyquist frequency is 5512.5 Hz. Without a filter, 7000 Hz would come back as
    // 11025 - 7000 = 4025 Hz, and 9000 Hz as 2025 Hz, both within the band.
    struct Case { double rate, hz; bool passes; };
    const Case cases[] { { 44100, 7000, false }, { 48000, 9000, false }, { 96000, 6500, false },
                         { 44100, 1000, true }, { 48000, 3000, true } };

    for (const auto& c : cases)
    {
        const auto mono = dvk::fx::mixToMonoResampled (sine (c.hz, lengthOf (1.0, c.rate), c.rate, 1, 0.5f), c.rate, 11025.0);
        // The first 2000 samples are left out so that the filter's settling does not count. A tone
        // that passes has an RMS of 0.354; the 0.005 allowed for a blocked one is about 37 dB
        // lower.
        const auto level = mono.getRMSLevel (0, 2000, mono.getNumSamples() - 2000);

        if (c.passes)
            EXPECT_NEAR (level, 0.5f / std::sqrt (2.0f), 0.03f) << c.hz << " Hz at " << c.rate;
        else
            EXPECT_LT (level, 0.005f) << c.hz << " Hz at " << c.rate;
    }
}

TEST (DetectPitch, FindsTheFundamentalOfSinesAndHarmonicTones)
{
    // At this rate note 33 (55 Hz) has a period of 200 samples, so the frame holds about five.
    // Note 84 has one of 10.5 samples: a period rounded to 10 or 11 would be off by 0.7 semitones
    // or more, so the 0.2 tolerance asks for fractions of a sample.
    const double rate = 11025.0;

    for (double note : { 33.0, 45.0, 57.0, 60.0, 69.0, 76.0, 84.0 })
    {
        const double hz = midiToHz (note);
        std::vector<float> frame (1024, 0.0f);
        addHarmonicTone (frame.data(), 1024, 0, 1024, hz, rate, 0.5f);

        float clarity = 0.0f;
        const float found = dvk::analysis::detectPitch (frame.data(), rate, clarity);
        EXPECT_NEAR (12.0 * std::log2 (found / 440.0) + 69.0, note, 0.2) << "note " << note;
        EXPECT_GT (clarity, 0.6f);
    }
}

TEST (DetectPitch, SilenceAndBadRatesGiveNothing)
{
    std::vector<float> silence (1024, 0.0f);
    // Starts at 1 so that the 0 expected afterwards proves the detector wrote it, even when it
    // finds nothing.
    float clarity = 1.0f;
    EXPECT_EQ (dvk::analysis::detectPitch (silence.data(), 11025, clarity), 0.0f);
    EXPECT_EQ (clarity, 0.0f);

    // A proper 220 Hz tone, so that a result of 0 can be put down to the bad rate and not to the
    // signal.
    std::vector<float> tone (1024);
    for (int i = 0; i < 1024; ++i)
        tone[(size_t) i] = std::sin ((float) (twoPi * 220.0 * i / 11025.0));

    clarity = 1.0f;
    EXPECT_EQ (dvk::analysis::detectPitch (tone.data(), 0.0, clarity), 0.0f);
    EXPECT_EQ (clarity, 0.0f);
    EXPECT_EQ (dvk::analysis::detectPitch (tone.data(), 60.0, clarity), 0.0f);   // no lag range at all
    EXPECT_EQ (dvk::analysis::detectPitch (nullptr, 11025, clarity), 0.0f);
}

//==============================================================================
TEST (MelodicTranscription, OneSecondOf440HzIsOneA4)
{
    const auto seq = dvk::analysis::audioToMidi (sine (440.0, 44100, 44100.0), 44100.0, false);
    const auto notes = notesOf (seq);

    // ASSERT, because the lines below index the list and a missing note would read past its end.
    ASSERT_EQ (notes.size(), 1u);
    EXPECT_EQ (notes[0].pitch, 69);
    EXPECT_EQ (notes[0].channel, 1);
    // 5 ms is 55 samples at 11025 Hz, much finer than the 1024-sample window the detector reads,
    // so a time merely rounded to such a window would not pass.
    EXPECT_NEAR (notes[0].on, 0.0, 0.005);
    EXPECT_NEAR (notes[0].off, 1.0, 0.005);
    // The velocity is 35 plus 140 times the level, held to 115 at most: a level of 0.2 gives 63,
    // and from about 0.57 upwards the top is reached.
    EXPECT_GE (notes[0].velocity, 35);
    EXPECT_LE (notes[0].velocity, 115);
}

TEST (MelodicTranscription, AMelodyComesBackWithItsPitchesAndOnsets)
{
    // The first four notes touch and the last three follow rests, so both a change of pitch and a
    // silence have to end a note. Pitches run from 45 (110 Hz) to 81 (880 Hz).
    const std::vector<Note> tune { { 60, 0.0, 0.4 }, { 64, 0.4, 0.4 }, { 67, 0.8, 0.4 }, { 72, 1.2, 0.6 },
                                   { 57, 2.2, 0.5 }, { 45, 3.0, 0.5 }, { 81, 3.8, 0.4 } };

    for (double rate : { 44100.0, 48000.0, 96000.0 })
    {
        SCOPED_TRACE (rate);
        const auto notes = notesOf (dvk::analysis::audioToMidi (melody (tune, 4.5, rate, 2), rate, false));

        ASSERT_EQ (notes.size(), tune.size());

        for (size_t i = 0; i < tune.size(); ++i)
        {
            EXPECT_EQ (notes[i].pitch, tune[i].pitch) << "note " << i;
            EXPECT_EQ (notes[i].channel, 1);
            EXPECT_NEAR (notes[i].on, tune[i].start, 0.02) << "note " << i;
            EXPECT_NEAR (notes[i].off, tune[i].start + tune[i].length, 0.03) << "note " << i;
        }

        // Where one note runs straight into the next, the change closes the first and opens
        // the second at the same time.
        EXPECT_DOUBLE_EQ (notes[0].off, notes[1].on);
    }
}

namespace
{
    /** A melody of notes from a fixed seed: lengths from 120 to 600 ms, every other note or
        so straight after the one before, the rest after a rest of up to 300 ms. */
    std::vector<Note> generatedTune (int count, unsigned seed)
    {
        // Each value below is drawn from this one generator in turn, so adding, removing or
        // reordering a draw changes the whole tune for a given seed.
        juce::Random random ((juce::int64) seed);
        std::vector<Note> tune;
        double t = 0.25;
        int pitch = 64;

        for (int i = 0; i < count; ++i)
        {
            // Draws again until the pitch differs, because two equal notes without a rest between
            // them would have no pitch change to part them and the note count would no longer
            // match. Steps run from -7 to 7, as the end of the range is exclusive. At the upper
            // limit of 84 a draw of +3 is clamped back to 84 and repeated, while -2 gives 82.
            int next = pitch;
            while (next == pitch)
                next = juce::jlimit (45, 84, pitch + random.nextInt ({ -7, 8 }));
            pitch = next;

            // At least 120 ms, well over the 55 ms below which a note is dropped, so each
            // generated note is due in the result.
            const double length = 0.12 + 0.48 * random.nextDouble();
            tune.push_back ({ pitch, t, length });
            t += length + (random.nextBool() ? 0.0 : 0.05 + 0.25 * random.nextDouble());
        }

        return tune;
    }
}

// Each note is found at its own pitch and stamped where it begins and ends, whether it
// follows a rest or runs straight on from the note before.
TEST (MelodicTranscription, AGeneratedMelodyComesBackOnTime)
{
    const auto tune = generatedTune (80, 7);
    // Half a second of silence follows, so the last note ends by itself and is not cut off by the
    // end of the buffer.
    const double seconds = tune.back().start + tune.back().length + 0.5;

    for (double rate : { 44100.0, 48000.0 })
    {
        SCOPED_TRACE (rate);
        const auto notes = notesOf (dvk::analysis::audioToMidi (melody (tune, seconds, rate, 2), rate, false));

        ASSERT_EQ (notes.size(), tune.size());

        for (size_t i = 0; i < tune.size(); ++i)
        {
            EXPECT_EQ (notes[i].pitch, tune[i].pitch) << "note " << i;
            EXPECT_NEAR (notes[i].on, tune[i].start, 0.02) << "note " << i;
            EXPECT_NEAR (notes[i].off, tune[i].start + tune[i].length, 0.03) << "note " << i;
        }
    }
}

TEST (MelodicTranscription, NotesShorterThan55msAreDropped)
{
    // The limit lies between two and three steps of 256 samples at 11025 Hz: two last 46.4 ms and
    // are dropped, three last 69.7 ms and are written. The 2.055 case sits on the limit and counts
    // as long enough.
    struct Case { double start, end; bool written; };
    const Case cases[] { { 0.0, 0.05, false }, { 1.0, 1.0 + 2 * 256 / 11025.0, false },
                         { 2.0, 2.055, true }, { 3.0, 3.0 + 3 * 256 / 11025.0, true } };

    for (const auto& c : cases)
    {
        juce::MidiMessageSequence seq;
        // emitNote takes the note and its level by reference and resets them to -1 and 0 whether
        // or not it writes anything, so a dropped note leaves nothing behind for the next one.
        int note = 64;
        float level = 0.2f;
        dvk::analysis::emitNote (seq, note, c.start, c.end, level);

        EXPECT_EQ (seq.getNumEvents(), c.written ? 2 : 0) << c.end - c.start;
        EXPECT_EQ (note, -1);
        EXPECT_EQ (level, 0.0f);

        if (c.written)
        {
            EXPECT_EQ (seq.getEventPointer (0)->message.getVelocity(), 35 + 28);   // 35 + round (140 x 0.2)
            EXPECT_DOUBLE_EQ (seq.getEventPointer (1)->message.getTimeStamp(), c.end);
        }
    }
}

TEST (MelodicTranscription, SourcesAtOrBelowTheAnalysisRateKeepTheirPitchAndTiming)
{
    // The mixer leaves these rates as they are, so the analysis runs on fewer samples per second.
    // A window of 1024 lasts 93 ms at 11025 Hz but 171 ms at 6000 Hz, which is why the last note's
    // end is given 0.1 s.
    for (double rate : { 11025.0, 8000.0, 6000.0 })
    {
        SCOPED_TRACE (rate);
        const auto notes = notesOf (dvk::analysis::audioToMidi (melody ({ { 62, 0.2, 1.0 }, { 69, 1.2, 0.6 } }, 2.0, rate),
                                                                rate, false));
        ASSERT_EQ (notes.size(), 2u);
        EXPECT_EQ (notes[0].pitch, 62);
        EXPECT_EQ (notes[1].pitch, 69);
        EXPECT_NEAR (notes[0].on, 0.2, 0.02);
        EXPECT_NEAR (notes[1].off, 1.8, 0.1);
    }
}

TEST (MelodicTranscription, SilenceDcAndNoiseFloorGiveNoNotes)
{
    EXPECT_EQ (dvk::analysis::audioToMidi (makeBuffer (2, 44100), 44100, false).getNumEvents(), 0);

    // A constant equals itself at any shift, so a search for a repeating period could take it for
    // a tone. It is also loud enough that a level gate alone would not be expected to stop it.
    auto dc = makeBuffer (1, 44100);
    dc.applyGain (0.0f);
    for (int i = 0; i < 44100; ++i)
        dc.setSample (0, i, 0.5f);
    EXPECT_EQ (dvk::analysis::audioToMidi (dc, 44100, false).getNumEvents(), 0) << "a constant offset is no note";

    // An offset under a melody does not hide or move it.
    auto offsetTune = melody ({ { 65, 0.1, 0.8 } }, 1.0, 44100);
    for (int i = 0; i < offsetTune.getNumSamples(); ++i)
        offsetTune.addSample (0, i, 0.3f);
    const auto notes = notesOf (dvk::analysis::audioToMidi (offsetTune, 44100, false));
    ASSERT_EQ (notes.size(), 1u);
    EXPECT_EQ (notes[0].pitch, 65);
}

TEST (MelodicTranscription, FullScaleClippedToneIsStillItsPitch)
{
    // Amplitude 4 clipped to 1 is flat for about 84% of each period, nearly a square wave with
    // strong odd harmonics. The fundamental, 220 Hz or note 57, must still win.
    auto square = sine (220.0, 48000, 48000.0, 1, 4.0f);
    for (int i = 0; i < square.getNumSamples(); ++i)
        square.setSample (0, i, juce::jlimit (-1.0f, 1.0f, square.getSample (0, i)));

    const auto notes = notesOf (dvk::analysis::audioToMidi (square, 48000.0, false));
    ASSERT_EQ (notes.size(), 1u);
    EXPECT_EQ (notes[0].pitch, 57);
    EXPECT_LE (notes[0].velocity, 115);
}

TEST (MelodicTranscription, AChirpRisesNoteByNote)
{
    const double rate = 44100.0;
    auto b = makeBuffer (1, (int) (3.0 * rate));
    // The phase is summed sample by sample so that the frequency can glide without jumps; putting
    // the changing frequency straight into sin (2 pi f t) would give a different sweep.
    double phase = 0.0;
    for (int i = 0; i < b.getNumSamples(); ++i)
    {
        const double note = 48.0 + 24.0 * i / b.getNumSamples();   // two octaves in three seconds
        phase += twoPi * midiToHz (note) / rate;
        b.setSample (0, i, 0.5f * (float) std::sin (phase));
    }

    const auto notes = notesOf (dvk::analysis::audioToMidi (b, rate, false));
    // The glide spends 125 ms on each semitone, 25 pitches in all. A few may go missing, but those
    // found must rise strictly, so a wobble back to an earlier pitch fails. ASSERT also protects
    // front and back below.
    ASSERT_GE (notes.size(), 15u);
    for (size_t i = 1; i < notes.size(); ++i)
        EXPECT_GT (notes[i].pitch, notes[i - 1].pitch);
    EXPECT_NEAR (notes.front().pitch, 48, 1);
    EXPECT_NEAR (notes.back().pitch, 72, 1);
}

//==============================================================================
namespace
{
    // The General MIDI percussion keys that the transcription is expected to write. The -1 after
    // the switch matches no MIDI note.
    int gmDrumNote (Drum drum)
    {
        switch (drum)
        {
            case Drum::kick:      return 36;
            case Drum::snare:     return 38;
            case Drum::closedHat: return 42;
            case Drum::openHat:   return 46;
            case Drum::crash:     return 49;
        }
        return -1;
    }

    /** Every hit must come back as exactly one note of its drum no further than one envelope
        hop (128 samples) from its onset, and no note may be left over. */
    void expectHitForHit (const std::vector<Hit>& hits, const std::vector<NoteEvent>& notes, double rate)
    {
        // One hop is 2.9 ms at 44100 Hz, and the tiny extra absorbs rounding in the subtraction.
        // Hits of the same drum have to lie more than two hops apart, or one note could match
        // both.
        const double tolerance = 128.0 / rate + 1e-9;
        std::vector<bool> claimed (notes.size(), false);

        for (const auto& h : hits)
        {
            // The inner loop goes on after a match, so a doubled note counts as 2 and fails just
            // as a missed one does with 0.
            int matches = 0;

            for (size_t k = 0; k < notes.size(); ++k)
                if (notes[k].pitch == gmDrumNote (h.drum) && std::abs (notes[k].on - h.time) <= tolerance)
                {
                    ++matches;
                    claimed[k] = true;
                }

            EXPECT_EQ (matches, 1) << "drum " << gmDrumNote (h.drum) << " at " << h.time << " s";
        }

        // Whatever no hit claimed is a false note. This pass catches a wrong drum at the right
        // time, which the pass above reports only as a miss.
        for (size_t k = 0; k < notes.size(); ++k)
        {
            EXPECT_TRUE (claimed[k]) << "extra note " << notes[k].pitch << " at " << notes[k].on << " s";
            EXPECT_EQ (notes[k].channel, 10);
        }
    }
}

TEST (DrumTranscription, PlayedBeatsComeBackHitForHit)
{
    // Kick, snare, closed and open hat with their natural rings, humanised off any grid.
    struct Case { double rate, bpm; unsigned seed; };
    const Case cases[] { { 44100, 90, 1 }, { 44100, 120, 2 }, { 48000, 90, 3 }, { 48000, 120, 4 } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.rate) + " Hz, " + juce::String (c.bpm) + " BPM");
        // The seed moves the start as well as the playing: 0.2371 s for seed 1 and 0.3484 s for
        // seed 4, so the cases meet the frames at different places.
        const double lead = 0.2 + 0.0371 * c.seed;
        const auto hits = playedRockBeat (4, c.bpm, lead, c.seed);
        // Four bars are 16 beats, 8 s at 120 BPM; the extra second lets the last hits ring out.
        const auto audio = acousticStem (hits, lead + 16 * 60.0 / c.bpm + 1.0, c.rate, 2);

        expectHitForHit (hits, notesOf (dvk::analysis::audioToMidi (audio, c.rate, true)), c.rate);
    }
}

TEST (DrumTranscription, OneHitIsOneNoteWhereverItFallsInTheFrameGrid)
{
    // The shortest and longest ring of each drum: a long kick's falling, rippling tail must
    // give no second kick, a short hat must not slip between frames.
    const std::pair<Drum, double> drums[] { { Drum::kick, 0.15 }, { Drum::kick, 0.3 }, { Drum::snare, 0.1 },
                                            { Drum::snare, 0.2 }, { Drum::closedHat, 0.03 },
                                            { Drum::closedHat, 0.06 }, { Drum::openHat, 0.3 } };

    for (double rate : { 44100.0, 48000.0 })
        for (const auto& [drum, ring] : drums)
            for (int offset = 0; offset < 128; offset += 9)
            {
                SCOPED_TRACE (juce::String (rate) + " Hz, drum " + juce::String (gmDrumNote (drum)) + ", ring "
                              + juce::String (ring) + " s, offset " + juce::String (offset));
                // 12800 is 100 hops of 128 samples, so offset alone sets the place within a hop,
                // in 15 steps from 0 to 126. The 0.37 puts the onset between two samples. Ringing
                // for its own time, each hit is the only sound in its second of audio.
                const Hit hit { drum, (12800.0 + offset + 0.37) / rate, 0.9f, ring };
                expectHitForHit ({ hit }, notesOf (dvk::analysis::audioToMidi (acousticStem ({ hit }, 1.0, rate), rate, true)), rate);
            }
}

TEST (DrumTranscription, FastKicksOverRingingTailsAndSixteenthHats)
{
    // At 120 BPM: sixteenth hats throughout, kicks 125 ms apart over each other's 300 ms
    // tails, snares between them and an open hat that the pedal closes for the next sixteenth.
    for (double rate : { 44100.0, 48000.0 })
    {
        SCOPED_TRACE (rate);
        // A sixteenth at 120 BPM: 60 / 120 / 4 = 0.125 s. The uneven lead keeps the steps off the
        // hop grid.
        const double step = 0.125, lead = 0.3113;
        std::vector<Hit> hits;

        // The skipped steps are those of the two snares and the open hat, so no closed hat shares
        // a step with them. The small shift, 0 to 2.6 ms, keeps the hats from being perfectly
        // even.
        for (int i = 0; i < 16; ++i)
            if (i != 4 && i != 12 && i != 14)
                hits.push_back ({ Drum::closedHat, lead + i * step + 0.0013 * (i % 3), 0.35f, 0.04 });

        // Steps 0 and 1, and 8 to 10, are neighbours: each new kick starts while the one before
        // still has more than half of its 300 ms ring left.
        for (int i : { 0, 1, 3, 8, 9, 10 })
            hits.push_back ({ Drum::kick, lead + i * step + 0.0021 * (i % 2), 0.9f, 0.3 });

        hits.push_back ({ Drum::snare, lead + 4 * step + 0.003, 0.8f, 0.18 });
        hits.push_back ({ Drum::snare, lead + 12 * step - 0.002, 0.8f, 0.18 });
        // With a ring of 0.11 s plus a 10 ms close, it falls silent 121 ms after step 14, just
        // before the closed hat of step 15 at 125 ms.
        hits.push_back ({ Drum::openHat, lead + 14 * step + 0.001, 0.5f, 0.11 });

        const auto audio = acousticStem (hits, lead + 16 * step + 0.8, rate, 2);
        expectHitForHit (hits, notesOf (dvk::analysis::audioToMidi (audio, rate, true)), rate);
    }
}

TEST (DrumTranscription, WritesOnlyGeneralMidiDrumsOnChannel10WithinTheVelocityRange)
{
    const double rate = 44100.0;
    // The loop below walks a copy of this list, because adding to a vector while iterating over it
    // would invalidate the iterators.
    auto hits = playedRockBeat (4, 120, 0.25);

    // Hats played with the snares: each sits on its snare and is the snare's own top end.
    for (const auto& h : std::vector<Hit> (hits))
        if (h.drum == Drum::snare)
            hits.push_back ({ Drum::closedHat, h.time + 0.004, 0.4f, 0.04 });

    // The beat ends at 0.25 + 8 = 8.25 s, so the crash stands alone and the snare count below can
    // stop at 8.4 s.
    hits.push_back ({ Drum::crash, 8.5, 0.7f, 2.0 });
    const auto notes = notesOf (dvk::analysis::audioToMidi (acousticStem (hits, 11.0, rate, 2), rate, true));

    ASSERT_FALSE (notes.empty());
    int loudest = 0;

    for (const auto& n : notes)
    {
        EXPECT_TRUE (std::set<int> ({ 36, 38, 42, 46, 49 }).count (n.pitch)) << n.pitch;
        EXPECT_EQ (n.channel, 10);
        EXPECT_GE (n.velocity, 45);
        EXPECT_LE (n.velocity, 124);
        // Drum notes have a fixed length of 80 ms, whatever the ring of the hit.
        EXPECT_NEAR (n.off - n.on, 0.08, 1e-9);
        loudest = std::max (loudest, n.velocity);
    }

    // The top of the range has to be reached by some note, not merely respected.
    EXPECT_EQ (loudest, 124);

    // No hat within 7 envelope frames (floor (44100 x 0.022 / 128)) of a snare.
    const double window = 7 * 128.0 / rate;
    // Counted so that the check on hats cannot pass simply because no snare was found. Four bars
    // with two snares each give 8.
    int snares = 0;

    for (const auto& snare : notes)
        if (snare.pitch == 38)
        {
            snares += snare.on < 8.4 ? 1 : 0;
            for (const auto& hat : notes)
                if (hat.pitch == 42 || hat.pitch == 46)
                {
                    // The window is 7 x 128 / 44100 = 20.3 ms, so the hats added 4 ms after each
                    // snare must not be written. Open hats are held to the same rule.
                    EXPECT_GT (std::abs (hat.on - snare.on), window + 1e-9) << "hat at " << hat.on;
                }
        }

    EXPECT_EQ (snares, 8) << "one snare for each played snare before the crash";
}

namespace
{
    struct KitHit { int note; double time; };

    /** A beat played on the embedded drum set at its full lengths, 16 bars from 0.3 s: kick
        on 1 and 3 (and the "and" of 3 in every third bar), snare on 2 and 4, closed hats on
        the eighths (sixteenths in every fourth bar), a crash with the kick on 1 of every
        second bar and on 3 of every fourth, an open hat on the "and" of 4 of every bar and
        with the kick on 1 where no crash is. Each open hat and crash is the next of its
        category's files in turn (from firstVariant), every other drum a seeded pick; gains
        vary between 0.6 and 1. */
    juce::AudioBuffer<float> playKitBeat (double rate, double bpm, int firstVariant, std::vector<KitHit>& hits)
    {
        // Positions in the variants and turn tables, and also the category numbers passed to
        // loadBuiltInSample.
        constexpr int kick = 0, snare = 1, closedHat = 2, openHat = 3, crash = 7;
        const int variants[] = { 64, 64, 55, 13, 25, 64, 64, 30, 7 };

        // Rate plus tempo differs for each case, 44196 for the first and 48128 for the last, so
        // each beat has its own gains and picks yet repeats from run to run.
        std::mt19937 rng ((unsigned) (rate + bpm));
        std::uniform_real_distribution<float> gainOf (0.6f, 1.0f);
        int turn[9] = {};

        const double eighth = 30.0 / bpm;
        const int bars = 16;
        // 2.5 s of tail follow the last bar; a sample that rings longer is cut at the end of the
        // buffer by the mixing loop.
        auto beat = makeBuffer (1, (int) std::lround ((0.3 + bars * 8 * eighth + 2.5) * rate));

        const auto play = [&] (int category, int note, double t, float gain)
        {
            const bool inTurn = category == openHat || category == crash;
            // Taking the files in turn spreads the hits over as many as possible. With 13 open
            // hats and a start of 22, the order is 9, 10, 11, 12, 0 and so on.
            const int variant = inTurn ? (firstVariant + turn[category]++) % variants[category]
                                       : (int) (rng() % (unsigned) variants[category]);
            const auto sound = dvk::drums::loadBuiltInSample (category, variant, rate);
            // ASSERT leaves only this lambda: the beat goes on without the sound, and the hit is
            // not listed as played.
            ASSERT_GT (sound.getNumSamples(), 0);

            const int start = (int) std::lround (t * rate);
            float* x = beat.getWritePointer (0);
            for (int i = 0; i < sound.getNumSamples() && start + i < beat.getNumSamples(); ++i)
                x[start + i] += gain * sound.getSample (0, i);

            hits.push_back ({ note, t });
        };

        for (int bar = 0; bar < bars; ++bar)
            for (int sixteenth = 0; sixteenth < 16; ++sixteenth)
            {
                const double t = 0.3 + (bar * 16 + sixteenth) * eighth / 2.0;
                const int e = sixteenth / 2;
                const bool onEighth = sixteenth % 2 == 0;
                // Over 16 bars this gives 8 crashes on beat 1 and 4 on beat 3, 12 in all. The open
                // hats come to 16 + 8 = 24.
                const bool crashHere = onEighth && ((e == 0 && bar % 2 == 0) || (e == 4 && bar % 4 == 1));
                const bool openHere = onEighth && (e == 7 || (e == 0 && bar % 2 == 1));

                if (onEighth && (e == 0 || e == 4 || (e == 5 && bar % 3 == 2)))
                    play (kick, 36, t, gainOf (rng));
                if (onEighth && (e == 2 || e == 6))
                    play (snare, 38, t, gainOf (rng));

                // One chain, so at most one cymbal or hat starts on a sixteenth: a crash comes
                // before an open hat, and a closed hat fills what is left, away from the snares.
                if (crashHere)
                    play (crash, 49, t, gainOf (rng));
                else if (openHere)
                    play (openHat, 46, t, gainOf (rng));
                else if (onEighth ? e != 2 && e != 6 : bar % 4 == 3)
                    play (closedHat, 42, t, 0.7f * gainOf (rng));
            }

        return beat;
    }
}

// Open hats and crashes both ring, but a crash dies away more slowly and its wash reaches
// lower: on a beat of the embedded set every drum, and each of those two above all, comes
// back with a precision and a recall of at least 0.9, at two rates and two tempi.
TEST (DrumTranscription, TheEmbeddedSetsOpenHatsAndCrashesAreToldApart)
{
    // Twelve crashes a case, starting from files 0, 7, 15 and 22, together cover all 30 crash
    // files; the 24 open hats of one case go through all 13 of theirs.
    struct Case { double rate, bpm; int firstVariant; };
    const Case cases[] { { 44100, 96, 0 }, { 44100, 128, 7 }, { 48000, 96, 15 }, { 48000, 128, 22 } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.rate) + " Hz, " + juce::String (c.bpm) + " BPM");
        std::vector<KitHit> hits;
        const auto beat = playKitBeat (c.rate, c.bpm, c.firstVariant, hits);
        const auto notes = notesOf (dvk::analysis::audioToMidi (beat, c.rate, true));

        // Recall is found / played and precision is right / written. A hit reported as the wrong
        // drum lowers the recall of its own drum and the precision of the other.
        struct Count { int played = 0, found = 0, written = 0, right = 0; };
        std::map<int, Count> counts;
        std::vector<bool> claimed (notes.size(), false);

        for (const auto& h : hits)
        {
            ++counts[h.note].played;
            for (size_t k = 0; k < notes.size(); ++k)
                if (! claimed[k] && notes[k].pitch == h.note && std::abs (notes[k].on - h.time) <= 0.02)
                {
                    // A claimed note is closed to later hits and the search stops at the first
                    // match, so one note cannot answer for two hits.
                    claimed[k] = true;
                    ++counts[h.note].found;
                    break;
                }
        }

        for (size_t k = 0; k < notes.size(); ++k)
        {
            ++counts[notes[k].pitch].written;
            counts[notes[k].pitch].right += claimed[k] ? 1 : 0;
        }

        for (int note : { 36, 38, 42, 46, 49 })
        {
            const auto& n = counts[note];
            // Keeps the ratios meaningful. With 12 crashes one miss still passes (11 / 12 = 0.92)
            // and two do not (0.83).
            ASSERT_GT (n.played, 10) << note;
            EXPECT_GE ((double) n.found / n.played, 0.9) << "recall of " << note << ": " << n.found << " of " << n.played;
            // With nothing written the divisor becomes 1, so the ratio is 0 and the check fails
            // without a division by zero.
            EXPECT_GE ((double) n.right / juce::jmax (1, n.written), 0.9)
                << "precision of " << note << ": " << n.right << " of " << n.written;
        }
    }
}

TEST (DrumTranscription, SilenceIsEmpty)
{
    EXPECT_EQ (dvk::analysis::audioToMidi (makeBuffer (2, 48000), 48000, true).getNumEvents(), 0);
}

//==============================================================================
TEST (AudioToMidi, AnyBufferIsSafe)
{
    // Empty buffers, no channels, lengths just under 512 and 1024, and rates that are zero,
    // negative, tiny or NaN. An empty result is accepted; what counts is that the call returns and
    // that any time it writes is finite.
    struct Case { int channels, samples; double rate; };
    const Case cases[] { { 0, 0, 44100 }, { 1, 0, 44100 }, { 1, 1, 44100 }, { 2, 511, 44100 }, { 2, 1023, 44100 },
                         { 8, 4096, 48000 }, { 1, 4096, 0 }, { 1, 4096, -1 }, { 1, 4096, 100 },
                         { 1, 4096, std::numeric_limits<double>::quiet_NaN() }, { 0, 4096, 44100 } };

    for (const auto& c : cases)
        for (bool drums : { false, true })
        {
            auto b = makeBuffer (c.channels, c.samples);
            for (int ch = 0; ch < c.channels; ++ch)
                for (int i = 0; i < c.samples; ++i)
                    b.setSample (ch, i, (i % 50) < 25 ? 1.0f : -1.0f);

            const auto seq = dvk::analysis::audioToMidi (b, c.rate, drums);
            for (int i = 0; i < seq.getNumEvents(); ++i)
                EXPECT_TRUE (std::isfinite (seq.getEventPointer (i)->message.getTimeStamp()));
        }
}

TEST (AudioToMidi, EightChannelsAreMixedAndTenMinutesAreTranscribed)
{
    auto eight = melody ({ { 67, 0.0, 1.0 } }, 1.0, 44100, 8);
    const auto notes = notesOf (dvk::analysis::audioToMidi (eight, 44100, false));
    ASSERT_EQ (notes.size(), 1u);
    EXPECT_EQ (notes[0].pitch, 67);

    // Ten minutes of one repeated phrase.
    const double rate = 44100.0;
    auto longTake = makeBuffer (1, (int) (600 * rate));
    // One second of tone every two seconds, alternating between 60 and 67. The last, k = 299, is a
    // 67 that starts at 598 s.
    for (int k = 0; k < 300; ++k)
        addHarmonicTone (longTake.getWritePointer (0), longTake.getNumSamples(), (int) (k * 2.0 * rate), (int) rate,
                         midiToHz (k % 2 == 0 ? 60 : 67), rate, 0.4f);

    const auto longNotes = notesOf (dvk::analysis::audioToMidi (longTake, rate, false));
    ASSERT_EQ (longNotes.size(), 300u);
    EXPECT_EQ (longNotes.back().pitch, 67);
    // The onset may be early by one 1024-sample window (93 ms) or late by 30 ms. A timing error
    // that builds up over the take would exceed this.
    EXPECT_GE (longNotes.back().on, 598.0 - 1024 / 11025.0);
    EXPECT_LE (longNotes.back().on, 598.03);
    EXPECT_TRUE (allFinite (longTake));

    const auto drumNotes = notesOf (dvk::analysis::audioToMidi (longTake, rate, true));
    // A tonal take may give drum notes or none, so only their ends are checked: a hit at the very
    // end of the 600 s may close 80 ms later.
    for (const auto& n : drumNotes)
        EXPECT_LE (n.off, 600.1);
}
