/*
 * Checks how a study's chord list becomes a timed list of note events, and how that list becomes a
 * MIDI file. The schedule tests build a study, pass it with a PlayerSettings to
 * ChordPlayer::buildSchedule, and compare the rows in chords and the flat, time-sorted events. The
 * MIDI tests go on from there: the schedule is written with writeMidiFile, serialised, parsed
 * again and compared with its source. Rows and events are tied together by chordIndex, which
 * counts rows of the schedule, not chords of the study. Expected voicings come from the theory
 * functions themselves, so those tests check what is asked of the voicing, not the voicing rules.
 */
#include "engine/chord/ChordPlayer.h"

#include "support/StudyFixtures.h"
#include "model/theory/Chords.h"
#include "model/theory/Voicing.h"

#include <gtest/gtest.h>
#include <juce_audio_basics/juce_audio_basics.h>

using dvk::test::makeStudy;
using dvk::dna::ChordPlayer;
using dvk::dna::PlayerSettings;

namespace
{
    // Keeps schedule order. The pointers refer into s.events, so the schedule has to outlive the
    // result; a row without such events gives an empty vector.
    std::vector<const dvk::ChordSchedule::NoteEvent*> eventsOf (const dvk::ChordSchedule& s, int row, bool noteOn)
    {
        std::vector<const dvk::ChordSchedule::NoteEvent*> result;
        for (const auto& e : s.events)
            if (e.chordIndex == row && e.noteOn == noteOn)
                result.push_back (&e);
        return result;
    }

    // Builds the reference notes straight from the theory functions, bypassing the player: parse
    // the symbol, move its root by shift semitones, then voice it around centre.
    std::vector<int> expectedVoicing (const char* symbol, int shift, int centre, int inversion = 0)
    {
        auto chord = dvk::theory::parseChord (symbol);
        // The second modulo is needed because % keeps the sign of a negative value: a root of 4
        // with shift -36 gives -32 % 12 = -8, then -8 + 12 = 4.
        chord.root = ((chord.root + shift) % 12 + 12) % 12;
        return dvk::theory::voiceChord (chord, centre, inversion, 0.0f, nullptr);
    }
}

// Beats are quarter notes, so a bar holds num x 4 / den of them and the loop is that times the
// bars: 7/8 over 2 bars gives 3.5 and 7.0. A numerator of zero or below falls back to 4/4, and a
// study of 0 bars still loops over one bar.
TEST (ChordSchedule, MetreAndLoopLength)
{
    struct Case { int num, den, bars; double loopBeats, beatsPerBar; int numerator, denominator; };
    const Case cases[] = {
        { 4, 4, 8, 32.0, 4.0, 4, 4 }, { 6, 8, 4, 12.0, 3.0, 6, 8 }, { 0, 0, 8, 32.0, 4.0, 4, 4 },
        { 3, 4, 2, 6.0, 3.0, 3, 4 }, { 4, 4, 0, 4.0, 4.0, 4, 4 }, { 4, 4, 1, 4.0, 4.0, 4, 4 },
        { 7, 8, 2, 7.0, 3.5, 7, 8 }, { -2, 4, 2, 8.0, 4.0, 4, 4 },
    };

    for (const auto& c : cases)
    {
        const auto s = ChordPlayer::buildSchedule (makeStudy ({ { "C", 0, 4 } }, 100, c.num, c.den, c.bars), {});
        ASSERT_NE (s, nullptr);
        EXPECT_DOUBLE_EQ (s->loopBeats, c.loopBeats) << c.num << "/" << c.den << " x " << c.bars;
        EXPECT_DOUBLE_EQ (s->beatsPerBar, c.beatsPerBar);
        EXPECT_EQ (s->numerator, c.numerator);
        EXPECT_EQ (s->denominator, c.denominator);
        // The bar count is passed on unclamped: the 0-bar case reports 0 here although its loop is
        // 4 beats long.
        EXPECT_EQ (s->bars, c.bars);
        EXPECT_EQ (s->bpm, 100);
        EXPECT_EQ (s->studyId, "test_study");
        EXPECT_EQ (s->title, "Test Study");
        EXPECT_EQ (s->key, "C major");
    }
}

// Each study breaks one requirement of an otherwise playable one (status, chords, tempo, key), so
// a null result can be put down to that field. Callers have to test the pointer before using a
// schedule.
TEST (ChordSchedule, UnplayableStudiesGiveNoSchedule)
{
    auto pending = makeStudy ({ { "C", 0, 4 } });
    pending.status = dvk::dna::Study::pendingVerification;
    auto noChords = makeStudy ({});
    auto noBpm = makeStudy ({ { "C", 0, 4 } }, 0);
    auto noKey = makeStudy ({ { "C", 0, 4 } }, 90, 4, 4, 8, "");

    for (const auto* study : { &pending, &noChords, &noBpm, &noKey })
        EXPECT_EQ (ChordPlayer::buildSchedule (*study, {}), nullptr);
}

// With default settings the expected values are plain: row n starts at beat 4n, and each chord
// note gives one note-on and one note-off.
TEST (ChordSchedule, RowsAndEventsOfAPlainProgression)
{
    const auto s = ChordPlayer::buildSchedule (dvk::test::makeFourChordStudy(), {});
    ASSERT_NE (s, nullptr);
    ASSERT_EQ (s->chords.size(), 4u);

    const char* symbols[] = { "C", "Am", "F", "G" };
    size_t totalNotes = 0;
    for (int row = 0; row < 4; ++row)
    {
        const auto& c = s->chords[(size_t) row];
        EXPECT_EQ (c.symbol, symbols[row]);
        EXPECT_DOUBLE_EQ (c.start, row * 4.0);
        EXPECT_DOUBLE_EQ (c.length, 4.0);
        EXPECT_EQ (c.velocity, 96);
        EXPECT_FALSE (c.notes.isEmpty());
        totalNotes += (size_t) c.notes.size();

        // Without humanise or swing every note of a row starts on its start at the row velocity.
        const auto ons = eventsOf (*s, row, true);
        const auto offs = eventsOf (*s, row, false);
        ASSERT_EQ (ons.size(), (size_t) c.notes.size());
        ASSERT_EQ (offs.size(), ons.size());
        for (auto* e : ons)
        {
            EXPECT_DOUBLE_EQ (e->beat, row * 4.0);
            EXPECT_EQ (e->velocity, 96);
            EXPECT_TRUE (c.notes.contains (e->note));
        }
        for (auto* e : offs)
        {
            // Rows 0 to 2 end exactly where the next one starts. The last row ends on the loop
            // end, beat 16, and its note-offs are pulled back by 0.00001 beat so that they still
            // fall inside the loop.
            EXPECT_DOUBLE_EQ (e->beat, row == 3 ? 16.0 - 0.00001 : row * 4.0 + 4.0);
            EXPECT_EQ (e->velocity, 0);
        }
    }
    // The per-row counts above already add up to this total, so equality also shows that no event
    // points to a row outside the four.
    EXPECT_EQ (s->events.size(), totalNotes * 2);

    // The first voicing is the plain one around the centre 57.
    EXPECT_EQ (std::vector<int> (s->chords[0].notes.begin(), s->chords[0].notes.end()), expectedVoicing ("C", 0, 57));

    // Sorted by beat, note-offs before note-ons at one beat.
    for (size_t i = 1; i < s->events.size(); ++i)
    {
        const auto& a = s->events[i - 1];
        const auto& b = s->events[i];
        ASSERT_LE (a.beat, b.beat + 1e-9);
        // Beats that differ only by rounding count as simultaneous. Were a note-on placed first, a
        // note-off for the same pitch right behind it would silence the note that has just
        // started.
        if (std::abs (a.beat - b.beat) <= 1e-9)
        {
            ASSERT_FALSE (a.noteOn && ! b.noteOn) << "note-on before note-off at beat " << a.beat;
        }
    }

    // A row includes its start but not its end, so beat 16.0 belongs to no row and gives -1, just
    // as a beat before the loop does.
    EXPECT_EQ (s->findSegmentAt (0.0), 0);
    EXPECT_EQ (s->findSegmentAt (3.9999), 0);
    EXPECT_EQ (s->findSegmentAt (4.0 - 1e-10), 1);   // within the tolerance of the next row
    EXPECT_EQ (s->findSegmentAt (15.99), 3);
    EXPECT_EQ (s->findSegmentAt (16.0), -1);
    EXPECT_EQ (s->findSegmentAt (-0.5), -1);
}

// The centre moves 12 semitones per octave from 57 and is held within 36 to 84: octave -2 would
// give 33 and becomes 36, octave 3 would give 93 and becomes 84.
TEST (ChordSchedule, OctaveMovesTheCentre)
{
    struct Case { int octave; int centre; };
    const Case cases[] = { { -3, 36 }, { -2, 36 }, { -1, 45 }, { 0, 57 }, { 1, 69 }, { 2, 81 }, { 3, 84 } };

    for (const auto& c : cases)
    {
        PlayerSettings settings;
        settings.octave = c.octave;
        const auto s = ChordPlayer::buildSchedule (makeStudy ({ { "E", 0, 4 } }), settings);
        ASSERT_NE (s, nullptr);
        // A shift by whole octaves leaves the root's pitch class unchanged in expectedVoicing, so
        // only the centre tells these cases apart.
        EXPECT_EQ (std::vector<int> (s->chords[0].notes.begin(), s->chords[0].notes.end()),
                   expectedVoicing ("E", 12 * c.octave, c.centre)) << "octave " << c.octave;
    }
}

// Looks at the written symbols, not the notes. A shift of 12 counts as in place, like 0: the pitch
// classes stay the same, so Bb/D keeps its flat even in C major. A shift of 3 from C major lands
// in Eb major, whose flats turn C into Eb and not D#.
TEST (ChordSchedule, TransposeAndSpelling)
{
    struct Case { const char* key; const char* symbol; int transpose; const char* expected; };
    const Case cases[] = {
        // Transposed: spelled by the signature of the key the chord lands in.
        { "A minor", "F", 2, "G" },
        { "C major", "C", 1, "C#" },        // C# major
        { "D minor", "C", 1, "C#" },        // D# minor
        { "A minor", "Am", 1, "Bbm" },      // Bb minor
        { "C major", "C", 3, "Eb" },        // Eb major
        { "C major", "Am7", -3, "F#m7" },   // A major
        { "E minor", "Am7", -3, "F#m7" },   // C# minor
        { "C major", "C/E", 2, "D/F#" },
        { "C major", "G", 12, "G" },
        // In place: the study's own spelling, whatever the key's mode.
        { "Bb major", "Bb", 0, "Bb" },
        { "Bb major", "Eb", 0, "Eb" },
        { "F# minor", "F#m", 0, "F#m" },
        { "C major", "Bb/D", 12, "Bb/D" },
        { "C major", "A#", 0, "A#" },
    };

    for (const auto& c : cases)
    {
        PlayerSettings settings;
        settings.transpose = c.transpose;
        const auto s = ChordPlayer::buildSchedule (makeStudy ({ { c.symbol, 0, 4 } }, 90, 4, 4, 8, c.key), settings);
        ASSERT_NE (s, nullptr);
        ASSERT_EQ (s->chords.size(), 1u);
        EXPECT_EQ (s->chords[0].symbol, c.expected) << c.symbol << " + " << c.transpose << " in " << c.key;
        EXPECT_EQ (s->key, c.key);   // the key text is kept as it is
    }
}

// A chord that can't be parsed loses its row, but its time isn't closed up: G stays at beat 8, and
// beats 4 to 8 become a gap in which findSegmentAt gives -1.
TEST (ChordSchedule, UnparsableChordsAreLeftOut)
{
    const auto s = ChordPlayer::buildSchedule (makeStudy ({ { "C", 0, 4 }, { "Xyz", 4, 4 }, { "G", 8, 4 } }), {});
    ASSERT_NE (s, nullptr);
    ASSERT_EQ (s->chords.size(), 2u);
    EXPECT_EQ (s->chords[1].symbol, "G");
    EXPECT_DOUBLE_EQ (s->chords[1].start, 8.0);
    // Indexes count the rows that are left, so G has index 1 here although it is the third chord
    // of the study.
    for (const auto& e : s->events)
        EXPECT_TRUE (e.chordIndex == 0 || e.chordIndex == 1);
    EXPECT_EQ (s->findSegmentAt (5.0), -1);

    // A study with no chord that parses still gives a schedule, without rows.
    const auto empty = ChordPlayer::buildSchedule (makeStudy ({ { "??", 0, 4 } }), {});
    // This differs from a study whose chord list is empty, which gives null. Code that uses a
    // schedule therefore has to cope with zero rows as well as with a null pointer.
    ASSERT_NE (empty, nullptr);
    EXPECT_TRUE (empty->chords.empty());
    EXPECT_TRUE (empty->events.empty());
}

// One chord per case, in a loop of 32 beats. A gate of 0 means that none is set, so the note lasts
// its full length; otherwise the shorter of gate and length decides the end.
TEST (ChordSchedule, TimingRules)
{
    // Near the loop end, onsets are held at 32 - 0.0001 and ends at 32 - 0.00001. The two margins
    // differ so that a chord starting at beat 33 still has its note-on before its note-off.
    struct Case { double start, length, gate; float swing; double expectedOn, expectedOff; };
    const Case cases[] = {
        { 2.5, 1.0, 0.0, 0.5f, 2.58, 3.5 },          // off-beat eighth with swing: the onset moves, the end does not
        { 2.0, 1.0, 0.0, 0.5f, 2.0, 3.0 },           // on the beat: unmoved
        { 2.5, 1.0, 0.0, 0.001f, 2.5, 3.5 },         // swing at 0.001 is off
        { 4.0, 4.0, 1.0, 0.0f, 4.0, 5.0 },           // a gate shorter than the length
        { 4.0, 4.0, 6.0, 0.0f, 4.0, 8.0 },           // a gate longer than the length is ignored
        { 28.0, 8.0, 0.0, 0.0f, 28.0, 32.0 - 0.00001 },  // running past the loop end
        { 28.0, 4.0, 0.0, 0.0f, 28.0, 32.0 - 0.00001 },  // reaching the loop end
        { 33.0, 2.0, 0.0, 0.0f, 32.0 - 0.0001, 32.0 - 0.00001 },   // starting past the loop end
    };

    for (const auto& c : cases)
    {
        PlayerSettings settings;
        settings.swing = c.swing;
        const auto s = ChordPlayer::buildSchedule (makeStudy ({ { "Dm", c.start, c.length, 96, 0, c.gate } }), settings);
        ASSERT_NE (s, nullptr);
        // The tolerance absorbs rounding in sums such as 2.5 + 0.08, yet is far smaller than
        // either loop-end margin, so the two can't be mistaken for each other.
        for (auto* e : eventsOf (*s, 0, true))
            EXPECT_NEAR (e->beat, c.expectedOn, 1e-9) << "start " << c.start;
        for (auto* e : eventsOf (*s, 0, false))
            EXPECT_NEAR (e->beat, c.expectedOff, 1e-9) << "start " << c.start;
    }
}

// The product is rounded with halves going to the even neighbour, then held within 1 to 127: 97 x
// 0.5 = 48.5 gives 48, 99 x 0.5 = 49.5 gives 50, and 96 x 1.5 = 144 gives 127. The floor of 1
// matters because a MIDI note-on with velocity 0 is read as a note-off.
TEST (ChordSchedule, VelocityScaleRoundsToEvenAndClamps)
{
    struct Case { int velocity; float scale; int expected; };
    const Case cases[] = {
        { 96, 1.5f, 127 }, { 97, 0.5f, 48 }, { 99, 0.5f, 50 }, { 80, 1.0f, 80 }, { 1, 0.4f, 1 }, { 100, 0.0f, 1 },
    };

    for (const auto& c : cases)
    {
        PlayerSettings settings;
        settings.velocity = c.scale;
        const auto s = ChordPlayer::buildSchedule (makeStudy ({ { "C", 0, 4, c.velocity } }), settings);
        ASSERT_NE (s, nullptr);
        EXPECT_EQ (s->chords[0].velocity, c.expected) << c.velocity << " x " << c.scale;
        for (auto* e : eventsOf (*s, 0, true))
            EXPECT_EQ (e->velocity, c.expected);
    }
}

TEST (ChordSchedule, NoteOffComesBeforeNoteOnAtOneBeat)
{
    // C then C again: the shared notes end and restart at beat 4, the ends first.
    const auto s = ChordPlayer::buildSchedule (makeStudy ({ { "C", 0, 4 }, { "C", 4, 4 } }), {});
    ASSERT_NE (s, nullptr);

    // Latches at the first note-on found at beat 4, so a note-off met later at that beat fails.
    // The check after the loop makes sure that there was a note-on at all; without it an empty
    // beat would pass.
    bool sawOn = false;
    for (const auto& e : s->events)
    {
        if (std::abs (e.beat - 4.0) > 1e-9)
            continue;
        if (e.noteOn)
            sawOn = true;
        else
            EXPECT_FALSE (sawOn);
    }
    EXPECT_TRUE (sawOn);
}

// Pins the random sequence itself, not just its repeatability: the test replays the generator draw
// by draw, so a change to the seed formula, to the number of draws or to their order makes it
// fail. Transpose, velocity and swing are set because they feed the seed too.
TEST (ChordSchedule, HumaniseIsRepeatableAndFollowsTheSeed)
{
    auto study = dvk::test::makeFourChordStudy();
    PlayerSettings settings;
    settings.humanize = 0.6f;
    settings.transpose = 2;
    settings.velocity = 0.9f;
    settings.swing = 0.25f;

    const auto a = ChordPlayer::buildSchedule (study, settings);
    const auto b = ChordPlayer::buildSchedule (study, settings);
    ASSERT_NE (a, nullptr);
    ASSERT_EQ (a->events.size(), b->events.size());
    for (size_t i = 0; i < a->events.size(); ++i)
    {
        // Compared exactly, without a tolerance, since equal input has to give the same bits on
        // each build.
        EXPECT_EQ (a->events[i].beat, b->events[i].beat);
        EXPECT_EQ (a->events[i].velocity, b->events[i].velocity);
        EXPECT_EQ (a->events[i].note, b->events[i].note);
    }

    // The draws, two per note in row order, from the generator seeded by the study and settings.
    const juce::int64 seed = (juce::int64) study.id.hashCode() + 7919 * 2 + 389 * 900 + 97 * 600 + 193 * 250 + 1;
    // Velocity, humanise and swing went into the seed as thousandths (0.9 as 900, 0.6 as 600, 0.25
    // as 250), the transpose of 2 as it is.
    juce::Random random (seed);

    // Rows and notes have to be visited in this order with both draws made for each note, because
    // each draw advances the generator and so changes all later ones.
    for (int row = 0; row < 4; ++row)
    {
        const auto& chord = a->chords[(size_t) row];
        const auto ons = eventsOf (*a, row, true);
        ASSERT_EQ (ons.size(), (size_t) chord.notes.size());

        for (int i = 0; i < chord.notes.size(); ++i)
        {
            // nextDouble lies in [0, 1), so the offset runs from -0.35 to 0.65 before scaling and
            // notes lean late: at 0.6 that is about -0.012 to +0.021 beat. Swing adds nothing
            // here, as each row starts on a beat.
            const double t = (random.nextDouble() - 0.35) * 0.6f * 0.055 + row * 4.0;
            // The draw gives -9 to 9, so at 0.6 the velocity moves by at most 5: 9 x 0.6 = 5.4
            // rounds to 5. The row's last note then gets a fixed lift of 0.6 x 4 = 2.4, rounded to
            // 2.
            int v = chord.velocity + (int) std::nearbyint ((float) (random.nextInt (19) - 9) * 0.6f);
            if (i == chord.notes.size() - 1)
                v += (int) std::nearbyint (0.6f * 4.0f);

            // The row's events are sorted by time; find this note's.
            const dvk::ChordSchedule::NoteEvent* found = nullptr;
            for (auto* e : ons)
                if (e->note == chord.notes[i])
                    found = e;
            ASSERT_NE (found, nullptr);
            // A note of row 0 can be drawn to a time before the loop and is then held at 0: a draw
            // of 0.1 gives -0.25 x 0.033 = -0.00825.
            EXPECT_DOUBLE_EQ (found->beat, juce::jmax (0.0, t));
            EXPECT_EQ (found->velocity, juce::jlimit (1, 127, v));
        }
    }

    // Another id seeds another generator.
    study.id = "another_study";
    const auto c = ChordPlayer::buildSchedule (study, settings);
    bool differs = false;
    // One differing onset is enough. Single notes may agree under both seeds, for example when
    // both are held at beat 0.
    for (size_t i = 0; i < c->events.size() && i < a->events.size(); ++i)
        differs = differs || c->events[i].beat != a->events[i].beat;
    EXPECT_TRUE (differs);
}

// Equality forgives a difference of one float rounding step but not a real change such as 0.001,
// and it takes in the voiceLeading flag.
TEST (ChordSchedule, SettingsCompareWithTolerance)
{
    PlayerSettings a, b;
    EXPECT_TRUE (a == b);
    b.spread = std::nextafter (0.0f, 1.0f);           // below the smallest normal float
    EXPECT_TRUE (a == b);
    b.spread = 0.0f;
    b.velocity = std::nextafter (1.0f, 2.0f);          // one epsilon away
    EXPECT_TRUE (a == b);
    b.velocity = 1.001f;
    EXPECT_FALSE (a == b);
    // Copying a removes the velocity difference, so the flag alone decides the last check.
    b = a;
    b.voiceLeading = false;
    EXPECT_TRUE (a != b);
}

//==============================================================================
namespace
{
    // Lets the tests judge the bytes a MIDI reader would get, not the object in memory. The input
    // stream is told not to copy the data, so out has to live as long as in; the returned file
    // holds its own tracks.
    juce::MidiFile roundTrip (const juce::MidiFile& file)
    {
        juce::MemoryOutputStream out;
        EXPECT_TRUE (file.writeTo (out, 1));

        juce::MemoryInputStream in (out.getData(), out.getDataSize(), false);
        juce::MidiFile read;
        EXPECT_TRUE (read.readFrom (in));
        return read;
    }
}

// Walks the single track in its fixed layout: tempo, metre, name, notes, end of track. The event
// indexes 0, 1 and 2 used below depend on that order surviving the round trip.
TEST (ChordMidiFile, ParsesBackWithTempoMetreNameAndNotes)
{
    auto study = makeStudy ({ { "C", 0, 4, 100 }, { "Am", 4, 4, 90 }, { "F", 8, 8, 80 }, { "G", 16, 16, 110 } },
                            90, 4, 4, 8, "C major", "id", "Late Night Loop");
    const auto schedule = ChordPlayer::buildSchedule (study, {});
    ASSERT_NE (schedule, nullptr);

    const auto file = roundTrip (ChordPlayer::writeMidiFile (*schedule));
    // A positive time format is the number of ticks per quarter note, so one beat is 960 ticks.
    EXPECT_EQ (file.getTimeFormat(), 960);
    ASSERT_EQ (file.getNumTracks(), 1);
    const auto& track = *file.getTrack (0);

    ASSERT_GE (track.getNumEvents(), 4);
    const auto& tempo = track.getEventPointer (0)->message;
    ASSERT_TRUE (tempo.isTempoMetaEvent());
    EXPECT_EQ (tempo.getTimeStamp(), 0.0);
    // 666666 microseconds per quarter note.
    EXPECT_EQ (tempo.getMetaEventLength(), 3);
    const auto* tempoBytes = tempo.getMetaEventData();
    // The tempo is a 24-bit number, highest byte first: 60000000 / 90 = 666666.67, cut to 666666.
    EXPECT_EQ ((tempoBytes[0] << 16) | (tempoBytes[1] << 8) | tempoBytes[2], 666666);

    const auto& metre = track.getEventPointer (1)->message;
    ASSERT_TRUE (metre.isTimeSignatureMetaEvent());
    int num = 0, den = 0;
    metre.getTimeSignatureInfo (num, den);
    EXPECT_EQ (num, 4);
    EXPECT_EQ (den, 4);

    const auto& name = track.getEventPointer (2)->message;
    ASSERT_TRUE (name.isTrackNameEvent());
    EXPECT_EQ (name.getTextFromTextMetaEvent(), "Late Night Loop");

    // Then the notes, on channel 1, at beat x 960, in schedule order; the end of track last.
    int noteIndex = 0;
    for (int i = 3; i < track.getNumEvents(); ++i)
    {
        const auto& m = track.getEventPointer (i)->message;
        if (m.isEndOfTrackMetaEvent())
        {
            EXPECT_EQ (i, track.getNumEvents() - 1);
            // 8 bars of 4 beats at 960 ticks: 32 x 960 = 30720.
            EXPECT_EQ (m.getTimeStamp(), 30720.0);
            continue;
        }

        // Stops the test if the track holds more notes than the schedule, before the next line
        // would read past the events.
        ASSERT_LT ((size_t) noteIndex, schedule->events.size());
        const auto& e = schedule->events[(size_t) noteIndex++];
        EXPECT_EQ (m.getChannel(), 1);
        EXPECT_EQ (m.getNoteNumber(), e.note);
        // Ticks are whole numbers, so the last note-offs at 32 - 0.00001 beats, or tick
        // 30719.9904, land on 30720 together with the end of track.
        EXPECT_EQ (m.getTimeStamp(), (double) juce::roundToInt (e.beat * 960.0));
        if (e.noteOn)
        {
            ASSERT_TRUE (m.isNoteOn());
            EXPECT_EQ (m.getVelocity(), e.velocity);
        }
        else
        {
            // With false, a note-on of velocity 0 isn't accepted as a note-off; the status byte
            // 0x80 then confirms a true note-off on channel 1.
            ASSERT_TRUE (m.isNoteOff (false));
            EXPECT_EQ (m.getRawData()[0], 0x80);
            EXPECT_EQ (m.getVelocity(), 0);
        }
    }
    EXPECT_EQ ((size_t) noteIndex, schedule->events.size());

    // Spot checks of the layout: the Am at beat 4 = tick 3840 with velocity 90; the last G
    // ends just before the loop end (rounded to tick 30720).
    bool sawAm = false;
    for (int i = 0; i < track.getNumEvents(); ++i)
    {
        const auto& m = track.getEventPointer (i)->message;
        // The note-offs of the first chord share this tick, so the type has to be tested as well
        // as the time.
        if (m.isNoteOn() && m.getTimeStamp() == 3840.0)
        {
            EXPECT_EQ (m.getVelocity(), 90);
            sawAm = true;
        }
    }
    EXPECT_TRUE (sawAm);
}

// Microseconds per quarter note are 60000000 / bpm without the fraction, capped at the 24-bit
// limit 0xffffff = 16777215: 3 bpm would need 20000000 and is capped, 7 bpm needs 8571428 and
// isn't. An empty title gets a fixed track name.
TEST (ChordMidiFile, HeaderCases)
{
    struct Case { int bpm; int num, den; const char* title; int microseconds; const char* name; int denPower; };
    const Case cases[] = {
        { 120, 6, 8, "Six Eight", 500000, "Six Eight", 3 },
        { 1, 3, 4, "", 0xffffff, "ZOLVA Chord DNA", 2 },      // the slowest tempo a MIDI file holds
        { 3, 4, 4, "Three", 0xffffff, "Three", 2 },
        { 7, 4, 4, "Slow", 60000000 / 7, "Slow", 2 },
    };

    for (const auto& c : cases)
    {
        auto study = makeStudy ({ { "C", 0, 4 } }, c.bpm, c.num, c.den, 2, "C major", "x", c.title);
        const auto schedule = ChordPlayer::buildSchedule (study, {});
        ASSERT_NE (schedule, nullptr);

        juce::MemoryOutputStream out;
        ChordPlayer::writeMidiFile (*schedule).writeTo (out, 1);
        juce::MemoryInputStream in (out.getData(), out.getDataSize(), false);
        juce::MidiFile read;
        ASSERT_TRUE (read.readFrom (in));
        const auto& track = *read.getTrack (0);

        const auto* tempo = track.getEventPointer (0)->message.getMetaEventData();
        EXPECT_EQ ((tempo[0] << 16) | (tempo[1] << 8) | tempo[2], c.microseconds);

        const auto& metre = track.getEventPointer (1)->message;
        // The raw bytes are 0xff for a meta event, 0x58 for a time signature and 4 for the data
        // length, then the data. The denominator is stored as a power of two, so 8 is written as
        // 3.
        const auto* raw = metre.getRawData();
        EXPECT_EQ (raw[0], 0xff);
        EXPECT_EQ (raw[1], 0x58);
        EXPECT_EQ (raw[2], 0x04);
        EXPECT_EQ (raw[3], c.num);
        EXPECT_EQ (raw[4], c.denPower);
        EXPECT_EQ (raw[5], 0x18);   // 24 MIDI clocks per click
        EXPECT_EQ (raw[6], 0x08);   // 8 thirty-seconds per quarter note

        EXPECT_EQ (track.getEventPointer (2)->message.getTextFromTextMetaEvent(), c.name);
        // The track ends at the loop end however short the notes are: two bars of 6/8 are 6 beats,
        // so tick 5760.
        EXPECT_EQ (track.getEventPointer (track.getNumEvents() - 1)->message.getTimeStamp(), schedule->loopBeats * 960.0);
    }
}

TEST (ChordMidiFile, ChordsPastTheLoopEndStayInsideTheTrack)
{
    // A chord starting past the loop end is squeezed into the loop's last 0.0001 beat.
    const auto schedule = ChordPlayer::buildSchedule (makeStudy ({ { "C", 0, 4 }, { "G", 40, 4 } }, 90, 4, 4, 1), {});
    ASSERT_NE (schedule, nullptr);

    // In ticks the squeezed chord's start, 3.9999 x 960 = 3839.904, and its end, 3839.9904, both
    // round to 3840, the end of the loop. The check is that the notes still come back in pairs,
    // with none lost on that shared tick.
    const auto file = roundTrip (ChordPlayer::writeMidiFile (*schedule));
    const auto& track = *file.getTrack (0);
    EXPECT_TRUE (track.getEventPointer (track.getNumEvents() - 1)->message.isEndOfTrackMetaEvent());
    int ons = 0, offs = 0;
    for (int i = 0; i < track.getNumEvents(); ++i)
    {
        ons += track.getEventPointer (i)->message.isNoteOn() ? 1 : 0;
        offs += track.getEventPointer (i)->message.isNoteOff() ? 1 : 0;
    }
    EXPECT_EQ (ons, offs);
    EXPECT_EQ ((size_t) (ons + offs), schedule->events.size());
}
