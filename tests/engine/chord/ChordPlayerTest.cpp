/*
 * Drives a chord player block by block and compares the MIDI events, audio and transport state it
 * produces with sample positions worked out by hand. A rig owns the player, its synth and the
 * buffers. Each rendered block turns the MIDI output into events counted from the rig's first
 * sample, so tests can compare positions across block boundaries and loops. The rig installs a
 * schedule but does not start playback, so tests that need the transport call play first and then
 * render. Changes made between blocks show up in the events of the next block.
 */
#include "engine/chord/ChordPlayer.h"
#include "engine/chord/PreviewSynth.h"

#include "support/StudyFixtures.h"
#include "support/AudioThreadGuard.h"

#include <gtest/gtest.h>

#include <cmath>

using dvk::dna::ChordPlayer;
using dvk::test::makeStudy;

namespace
{
    // Plain record of one note message, so whole event lists can be compared with ==. That
    // comparison depends on the order of the list as well as its contents.
    struct Event
    {
        juce::int64 sample;
        int status;     // 0x90 or 0x80
        int note;
        int velocity;

        bool operator== (const Event& o) const
        {
            return sample == o.sample && status == o.status && note == o.note && velocity == o.velocity;
        }
    };

    /** A player with its synth, prepared, the schedule of a study installed. */
    struct Rig
    {
        // Both prepare calls come before the schedule is installed. The tempo is set last, so the
        // value passed here applies whatever tempo the study carries. The MIDI buffer is enlarged
        // up front so that adding events inside the guarded render call need not allocate.
        Rig (const dvk::dna::Study& study, double rate, int blockSize, double tempo)
        {
            synth.prepare (rate);
            player.prepare (rate, blockSize);
            player.setSchedule (ChordPlayer::buildSchedule (study, {}));
            player.bpm = tempo;
            midi.ensureSize (8192);
            bus.setSize (2, juce::jmax (blockSize, 1024));
        }

        /** Renders one block of n samples; MIDI events go to `events` with absolute positions. */
        void block (int n, bool useMidi, double hostBpm = 0.0, double hostPpq = -1.0, bool hostPlaying = false)
        {
            // The last argument keeps the existing memory when it is large enough. The constructor
            // reserved at least 1024 samples, so smaller blocks reuse it. The call sits outside
            // the guard, so it does not affect the counts.
            bus.setSize (2, n, false, false, true);
            bus.clear();
            midi.clear();
            {
                // The inner scope limits the guard to renderBlock and the reading of its counters.
                // The events vector below may grow and allocate, which must not be charged to the
                // player.
                dvk::test::AudioThreadGuard guard;
                player.renderBlock (bus, synth, hostBpm, hostPpq, hostPlaying, useMidi ? &midi : nullptr);
                allocations += guard.allocations();
                frees += guard.frees();
                locks += guard.locks();
            }

            for (const auto m : midi)
            {
                const auto msg = m.getMessage();
                // A message that is not a note-on is recorded as 0x80 with velocity 0, so a
                // release velocity cannot make two otherwise equal events differ.
                events.push_back ({ rendered + m.samplePosition, msg.isNoteOn() ? 0x90 : 0x80, msg.getNoteNumber(),
                                    msg.isNoteOn() ? msg.getVelocity() : 0 });
            }
            // Advanced after the events are stored, because their offsets count from the start of
            // this block.
            rendered += n;
        }

        /** Renders `total` samples in blocks, returning the audio. */
        juce::AudioBuffer<float> run (juce::int64 total, int blockSize, bool useMidi)
        {
            juce::AudioBuffer<float> out (2, (int) total);
            for (juce::int64 start = 0; start < total; start += blockSize)
            {
                // The last block may be shorter. With 193000 samples in blocks of 512, 376 full
                // blocks cover 192512 and the last one renders 488.
                const int n = (int) juce::jmin ((juce::int64) blockSize, total - start);
                block (n, useMidi);
                // Copied straight after rendering, since the next block clears the bus.
                for (int c = 0; c < 2; ++c)
                    out.copyFrom (c, (int) start, bus, c, 0, n);
            }
            return out;
        }

        ChordPlayer player;
        dvk::PreviewSynth synth;
        juce::AudioBuffer<float> bus;
        juce::MidiBuffer midi;
        std::vector<Event> events;
        juce::int64 rendered = 0;
        // Running totals over the blocks rendered so far, so one check at the end of a test covers
        // the whole run.
        long long allocations = 0, frees = 0, locks = 0;   // made by renderBlock
    };

    // One 4/4 bar at 120 BPM: C on beats 0 to 2 with velocity 100, then G on beats 2 to 4 with
    // velocity 80.
    dvk::dna::Study twoChordBar()
    {
        return makeStudy ({ { "C", 0, 2, 100 }, { "G", 2, 2, 80 } }, 120, 4, 4, 1);
    }

    std::vector<Event> eventsOfNote (const std::vector<Event>& events, int note)
    {
        std::vector<Event> result;
        for (const auto& e : events)
            if (e.note == note)
                result.push_back (e);
        return result;
    }
}

//==============================================================================
TEST (ChordPlayer, NotesLandOnTheirSamplesAndLoop)
{
    // 120 BPM at 48 kHz: a beat is 24000 samples, the one-bar loop 96000.
    Rig rig (twoChordBar(), 48000.0, 512, 120.0);
    rig.player.play();
    // Renders two full loops and the first 1000 samples of a third, so the third loop shows its
    // opening note-ons but not its note-offs.
    rig.run (96000 * 2 + 1000, 512, true);

    // Builds the same schedule again to learn which keys each chord uses, so the test does not
    // hard-code a voicing.
    const auto schedule = ChordPlayer::buildSchedule (twoChordBar(), {});
    const auto& cNotes = schedule->chords[0].notes;
    const auto& gNotes = schedule->chords[1].notes;

    for (int loop = 0; loop < 3; ++loop)
    {
        const juce::int64 base = 96000 * loop;
        for (int note : cNotes)
        {
            const auto e = eventsOfNote (rig.events, note);
            auto has = [&] (juce::int64 sample, int status)
            {
                for (const auto& x : e)
                    if (x.sample == sample && x.status == status)
                        return true;
                return false;
            };
            EXPECT_TRUE (has (base, 0x90)) << "C note " << note << " loop " << loop;
            if (loop < 2)
            {
                // C ends on beat 2, sample 48000 of the loop. A key that G also contains is exempt
                // from this check.
                EXPECT_TRUE (has (base + 48000, 0x80) || gNotes.contains (note));
            }
        }
        if (loop < 2)
            for (int note : gNotes)
            {
                bool on = false, off = false;
                for (const auto& x : eventsOfNote (rig.events, note))
                {
                    on = on || (x.sample == base + 48000 && x.status == 0x90 && x.velocity == 80);
                    // The last chord is released just before the loop point: (4 - 0.00001) x 24000
                    // = 95999.76, which falls on sample 95999. The release therefore comes before
                    // the note-ons of the next pass at 96000.
                    off = off || (x.sample == base + 95999 && x.status == 0x80);   // 4 - 0.00001 beats
                }
                EXPECT_TRUE (on && off) << "G note " << note << " loop " << loop;
            }
    }

    EXPECT_TRUE (rig.player.playing.load());
    // The run ends 1000 samples into the third pass, about beat 0.04, which is still inside the
    // first chord.
    EXPECT_EQ (rig.player.currentChord.load(), 0);
}

TEST (ChordPlayer, BlockSizeDoesNotChangeTheOutput)
{
    struct Case { double rate, tempo; };
    const Case cases[] = { { 48000.0, 120.0 }, { 44100.0, 93.0 } };

    for (const auto& c : cases)
    {
        for (bool useMidi : { false, true })
        {
            std::vector<std::vector<Event>> events;
            std::vector<juce::AudioBuffer<float>> audio;
            // 2.6 passes of a four-beat loop, so the comparison crosses the loop point twice. At
            // 120 BPM and 48 kHz this is 249600 samples.
            const juce::int64 total = (juce::int64) (2.6 * 4 * 60.0 / c.tempo * c.rate);

            // Blocks of one sample run first and serve as the reference for the other two sizes.
            for (int blockSize : { 1, 64, 512 })
            {
                Rig rig (makeStudy ({ { "C", 0, 1.5 }, { "Am7", 1.5, 1.25, 90 }, { "F/A", 2.75, 1.25, 70 } }, 100, 4, 4, 1),
                         c.rate, blockSize, c.tempo);
                rig.player.metronome = true;
                rig.player.play();
                audio.push_back (rig.run (total, blockSize, useMidi));
                events.push_back (rig.events);
            }

            // Two empty lists would compare equal, so the MIDI run must have produced something.
            // In the synth run no MIDI buffer is passed, the lists are empty and the audio
            // comparison does the work.
            ASSERT_FALSE (events[0].empty() && useMidi);
            EXPECT_EQ (events[1], events[0]) << c.tempo << " BPM, block 64";
            EXPECT_EQ (events[2], events[0]) << c.tempo << " BPM, block 512";

            // Samples must match exactly, with no tolerance. The assertion leaves the test at the
            // first mismatch, so a failure is not reported once for every sample that follows.
            for (int k = 1; k < 3; ++k)
                for (int ch = 0; ch < 2; ++ch)
                    for (int i = 0; i < audio[0].getNumSamples(); ++i)
                        ASSERT_EQ (audio[(size_t) k].getSample (ch, i), audio[0].getSample (ch, i))
                            << c.tempo << " BPM, midi " << useMidi << ", sample " << i;

            // Each event sits on the sample of its beat: beat x of loop k at floor((4k + x) x samples per beat).
            if (useMidi)
            {
                // 24000 for the first case and about 28451.613 for the second, where beats do not
                // fall on whole samples.
                const double samplesPerBeat = 60.0 / c.tempo * c.rate;
                for (const auto& e : events[0])
                    if (e.status == 0x90)
                    {
                        const double beatInRun = e.sample / samplesPerBeat;
                        const double beatInLoop = std::fmod (beatInRun, 4.0);
                        // 4.0 is in the list below because rounding down can put a loop start just
                        // before the boundary. At 93 BPM the second pass starts at 113806.45, so
                        // its event sits on 113806, about beat 3.99998.
                        double distance = 1.0;
                        for (double start : { 0.0, 1.5, 2.75, 4.0 })
                            distance = juce::jmin (distance, std::abs (beatInLoop - start));
                        EXPECT_LT (distance, 1e-3) << e.sample;
                        // The chord starts are all multiples of a quarter beat, so rounding to
                        // that grid recovers the intended beat. For sample 42677 at 93 BPM,
                        // 1.49999 becomes 1.5, and 1.5 x 28451.613 = 42677.42 rounds down to 42677
                        // again. The 1e-6 keeps a product just under a whole number from losing a
                        // sample.
                        const double exact = std::round (beatInRun * 4.0) / 4.0;
                        EXPECT_EQ (e.sample, (juce::int64) std::floor (exact * samplesPerBeat + 1e-6));
                    }
            }
        }
    }
}

TEST (ChordPlayer, LoopOffStopsAtTheEnd)
{
    Rig rig (twoChordBar(), 48000.0, 512, 120.0);
    rig.player.loop = false;
    rig.player.play();
    // Runs 5000 samples past the end of the bar, so a second pass would show up as events at 96000
    // or later.
    rig.run (96000 + 5000, 512, true);

    EXPECT_FALSE (rig.player.playing.load());
    EXPECT_EQ (rig.player.position.load(), 0.0);
    EXPECT_EQ (rig.player.currentChord.load(), -1);

    // Counts note-ons up and note-offs down, so zero means as many notes were ended as were
    // started.
    int balance = 0;
    for (const auto& e : rig.events)
    {
        EXPECT_LT (e.sample, 96000);
        balance += e.status == 0x90 ? 1 : -1;
    }
    EXPECT_EQ (balance, 0);
}

TEST (ChordPlayer, MetronomeMarksTheFirstBeatOfEachBar)
{
    // 3/4 at 120 BPM: a click every 24000 samples, 1800 Hz on every third beat.
    Rig rig (makeStudy ({ { "C", 0, 3 } }, 120, 3, 4, 1), 48000.0, 1, 120.0);
    rig.player.metronome = true;
    rig.player.play();

    std::vector<std::pair<juce::int64, float>> clicks;
    bool wasActive = false;
    // The last beat inside the run is beat 7 at sample 168000, so beats 0 to 7 give eight clicks.
    for (int i = 0; i < 24000 * 7 + 10; ++i)
    {
        // One-sample blocks let the click state be read after each sample, which makes i the exact
        // sample where a click begins. Notes go to MIDI here, yet the click still has to appear in
        // the synth.
        rig.block (1, true);
        const bool active = rig.synth.isClickActive();
        // Only the change from silent to active counts as a click. This works as long as a click
        // has died away before the next beat.
        if (active && ! wasActive)
            clicks.push_back ({ i, rig.synth.getClickFrequency() });
        wasActive = active;
    }

    ASSERT_EQ (clicks.size(), 8u);
    for (size_t k = 0; k < clicks.size(); ++k)
    {
        EXPECT_EQ (clicks[k].first, (juce::int64) k * 24000);
        EXPECT_EQ (clicks[k].second, k % 3 == 0 ? 1800.0f : 1200.0f) << "beat " << k;
    }
}

TEST (ChordPlayer, FollowsTheHostOnlyWhenItDrifts)
{
    // At 120 BPM and 48 kHz a 512-sample block covers 0.021333 beats; the host must be more
    // than 2 x that + 0.05 = 0.0927 beats away before the player jumps.
    const double b = 512.0 * 120.0 / 60.0 / 48000.0;

    // The last two cases drift by 0.5 beats, far over the limit, but must not jump: one has host
    // sync off and the other has a stopped host.
    struct Case { bool hostSync; bool hostPlaying; double drift; bool jumps; };
    const Case cases[] = {
        { true, true, 0.09, false }, { true, true, 0.1, true }, { true, true, -0.1, true },
        { false, true, 0.5, false }, { true, false, 0.5, false },
    };

    for (const auto& c : cases)
    {
        Rig rig (makeStudy ({ { "C", 0, 16 } }, 120, 4, 4, 4), 48000.0, 512, 120.0);
        rig.player.hostSync = c.hostSync;
        rig.player.play();
        // Two blocks in step with the host bring the player to 2b before drift is introduced.
        rig.block (512, true, 120.0, 0.0, c.hostPlaying);
        rig.block (512, true, 120.0, b, c.hostPlaying);
        ASSERT_NEAR (rig.player.position.load(), 2.0 * b, 1e-12);

        const double host = 2.0 * b + c.drift + 16.0;   // the host position counts modulo the loop
        rig.block (512, true, 120.0, host, c.hostPlaying);
        // After a jump the block still advances by b. Drift 0.1 gives 0.042667 + 0.1 + 0.021333 =
        // 0.164, against 0.064 without a jump. Drift -0.1 puts the host at 15.942667 in the loop,
        // so 15.964 is expected.
        const double expected = c.jumps ? std::fmod (host, 16.0) + b : 3.0 * b;
        EXPECT_NEAR (rig.player.position.load(), expected, 1e-9) << "drift " << c.drift;
    }
}

TEST (ChordPlayer, TempoSource)
{
    ChordPlayer player;
    // 90 is the tempo of a player on which nothing has been set.
    EXPECT_EQ (player.getTempo(), 90.0);
    player.bpm = 100.0;
    player.hostBpm = 10.0;
    // A host tempo of exactly 10 does not count, so the player's own tempo is used. 128 does
    // count, until host sync is turned off.
    EXPECT_EQ (player.getTempo(), 100.0);
    player.hostBpm = 128.0;
    EXPECT_EQ (player.getTempo(), 128.0);
    player.hostSync = false;
    EXPECT_EQ (player.getTempo(), 100.0);

    // The host tempo is taken from the block when it is above 10.
    Rig rig (twoChordBar(), 48000.0, 512, 120.0);
    // The rig is not playing, so the host tempo is picked up by a stopped player too.
    rig.block (512, true, 140.0);
    EXPECT_EQ (rig.player.hostBpm.load(), 140.0);
    rig.block (512, true, 5.0);
    // A rejected host tempo leaves the last accepted one in place.
    EXPECT_EQ (rig.player.hostBpm.load(), 140.0);
}

TEST (ChordPlayer, Auditions)
{
    Rig rig (twoChordBar(), 48000.0, 512, 120.0);   // installed, not playing

    // 14 notes: the first 12 sound, clamped to 0..127; velocity 0 becomes 1.
    rig.player.auditionNotes ({ -5, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 200, 12, 13 }, 0, 0.05);
    rig.block (512, true);
    ASSERT_EQ (rig.events.size(), 12u);
    // -5 is raised to 0. The 200 is the twelfth entry and is lowered to 127, and the 12 and 13
    // after it are dropped.
    EXPECT_EQ (rig.events[0].note, 0);
    EXPECT_EQ (rig.events[11].note, 127);
    for (const auto& e : rig.events)
    {
        EXPECT_EQ (e.status, 0x90);
        EXPECT_EQ (e.sample, 0);
        EXPECT_EQ (e.velocity, 1);
    }

    // 0.05 s = 2400 samples: they end at the start of the block where the time runs out.
    rig.events.clear();
    // These blocks start at 512, 1024 and 1536. The 2400 samples run out inside the fifth block,
    // which covers 2048 to 2559.
    for (int k = 0; k < 3; ++k)
        rig.block (512, true);
    EXPECT_TRUE (rig.events.empty());
    rig.block (512, true);
    ASSERT_EQ (rig.events.size(), 12u);
    for (const auto& e : rig.events)
    {
        EXPECT_EQ (e.status, 0x80);
        EXPECT_EQ (e.sample, 4 * 512);
    }

    // A new audition replaces one still sounding; an empty list ends it.
    rig.events.clear();
    rig.player.auditionNotes ({ 60, 64 }, 300, 1.6);
    rig.block (512, true);
    rig.player.auditionNotes ({ 67 }, 90, 1.1);
    rig.block (512, true);
    rig.player.auditionNotes ({}, 90, 1.0);
    rig.block (512, true);

    // Five blocks have been rendered, so the first of these starts at 2560. Velocity 300 is
    // limited to 127. At 3072 the old notes must end before the new one starts, and the list order
    // checks that.
    const std::vector<Event> expected = {
        { 2560, 0x90, 60, 127 }, { 2560, 0x90, 64, 127 },
        { 3072, 0x80, 60, 0 }, { 3072, 0x80, 64, 0 }, { 3072, 0x90, 67, 90 },
        { 3584, 0x80, 67, 0 },
    };
    EXPECT_EQ (rig.events, expected);

    // Through the synth, without a MIDI buffer, an audition sounds.
    rig.player.auditionNotes ({ 69 }, 100, 0.5);
    rig.block (512, false);
    EXPECT_EQ (rig.synth.getActiveVoices(), 1);
    EXPECT_GT (rig.bus.getMagnitude (0, 0, 512), 0.0f);
}

TEST (ChordPlayer, TransportAndScheduleChanges)
{
    Rig rig (twoChordBar(), 48000.0, 512, 120.0);

    // Play without a schedule does nothing.
    ChordPlayer empty;
    empty.play();
    EXPECT_FALSE (empty.playing.load());

    rig.player.play();
    // 100 blocks are 51200 samples, about beat 2.13, so the G is sounding when the schedule is
    // replaced.
    for (int k = 0; k < 100; ++k)
        rig.block (512, true);
    EXPECT_GT (rig.player.position.load(), 2.0);
    EXPECT_EQ (rig.player.currentChord.load(), 1);

    // A new schedule keeps playing from beat 0, with every sounding note ended first.
    rig.events.clear();
    rig.player.setSchedule (ChordPlayer::buildSchedule (makeStudy ({ { "Dm", 0, 4 } }, 120, 4, 4, 1), {}));
    // These hold as soon as setSchedule returns, before another block is rendered.
    EXPECT_TRUE (rig.player.playing.load());
    EXPECT_EQ (rig.player.position.load(), 0.0);
    EXPECT_EQ (rig.player.currentChord.load(), -1);
    rig.block (512, true);
    ASSERT_FALSE (rig.events.empty());
    size_t firstOn = 0;
    // Counts the note-offs ahead of the first note-on. The C ended at beat 2, so the count must
    // match the keys of the G.
    while (firstOn < rig.events.size() && rig.events[firstOn].status == 0x80)
        ++firstOn;
    EXPECT_EQ (firstOn, (size_t) ChordPlayer::buildSchedule (twoChordBar(), {})->chords[1].notes.size());   // the G ends
    EXPECT_EQ (rig.player.currentChord.load(), 0);

    // Seek clamps to the loop and ends the sounding notes.
    struct SeekCase { double to, expected; };
    // The upper limit is 0.001 beats below the loop length, so seeking to 9 in a four-beat loop
    // lands on 3.999.
    for (const auto& s : { SeekCase { -1.0, 0.0 }, SeekCase { 2.5, 2.5 }, SeekCase { 9.0, 3.999 } })
    {
        rig.player.seek (s.to);
        EXPECT_DOUBLE_EQ (rig.player.position.load(), s.expected);
        EXPECT_TRUE (rig.player.allNotesOffRequested.load());
    }
    empty.seek (40.0);
    // Without a schedule the same limit applies as for a loop of 32 beats.
    EXPECT_DOUBLE_EQ (empty.position.load(), 31.999);

    // Stop: not playing, position 0, no chord; the notes end in the next block.
    rig.block (512, true);
    rig.player.stop();
    EXPECT_EQ (rig.player.position.load(), 0.0);
    EXPECT_EQ (rig.player.currentChord.load(), -1);
    rig.events.clear();
    rig.block (512, true);
    for (const auto& e : rig.events)
        EXPECT_EQ (e.status, 0x80);
    EXPECT_FALSE (rig.player.playing.load());

    // Clearing stops and keeps the position.
    rig.player.seek (1.0);
    rig.player.play();
    rig.player.clearSchedule();
    EXPECT_FALSE (rig.player.playing.load());
    EXPECT_FALSE (rig.player.hasSchedule());
    // Unlike stop, which returns to 0, clearing leaves the position where seek put it.
    EXPECT_DOUBLE_EQ (rig.player.position.load(), 1.0);
    rig.player.play();
    EXPECT_FALSE (rig.player.playing.load());
}

TEST (ChordPlayer, ReplacedSchedulesAreFreedAfter64Blocks)
{
    Rig rig (twoChordBar(), 48000.0, 512, 120.0);
    // The constructor installed the first schedule, so these two calls retire two and leave the
    // third in use.
    rig.player.setSchedule (ChordPlayer::buildSchedule (twoChordBar(), {}));
    rig.player.setSchedule (ChordPlayer::buildSchedule (twoChordBar(), {}));
    EXPECT_EQ (rig.player.getNumRetiredSchedules(), 2);

    // The player is not playing, and its blocks count towards the 64 all the same. After 63,
    // collecting must still keep both schedules.
    for (int k = 0; k < 63; ++k)
        rig.block (512, true);
    rig.player.collectRetired();
    EXPECT_EQ (rig.player.getNumRetiredSchedules(), 2);

    rig.block (512, true);
    rig.player.freeRetiredSchedules();
    EXPECT_EQ (rig.player.getNumRetiredSchedules(), 0);
    EXPECT_TRUE (rig.player.hasSchedule());

    // Clearing does not free the installed schedule at once but retires it like a replaced one.
    rig.player.clearSchedule();
    EXPECT_EQ (rig.player.getNumRetiredSchedules(), 1);
}

// A block takes at most 96 events; the rest wait for sample 0 of the next blocks, the
// note-offs first, so no note is left hanging.
TEST (ChordPlayer, EventsBeyondABlocksCapComeAtTheStartOfTheNext)
{
    // Chords stacked on beat 0, each a blip that ends within the first block.
    std::initializer_list<dvk::test::ChordSpec> none {};
    // The typed empty list gives a study with no chords, only one 4/4 bar. The loop then adds 30
    // overlapping chords by hand.
    auto study = makeStudy (none, 120, 4, 4, 1);
    for (int i = 0; i < 30; ++i)
    {
        dvk::dna::ChordEvent e;
        e.symbol = i % 2 == 0 ? "Cmaj7" : "F#m7";
        e.startBeats = 0.0;
        // 0.001 beats is 24 samples here, well inside the first 512-sample block.
        e.lengthBeats = 0.001;
        study.chords.push_back (e);
    }

    Rig rig (study, 48000.0, 512, 120.0);
    const auto schedule = ChordPlayer::buildSchedule (study, {});
    int ons = 0, offs = 0;
    for (const auto& e : schedule->events)
        if (e.beat < 0.01)
            ++(e.noteOn ? ons : offs);
    // With 96 events to a block, 200 or more need at least three blocks, so there is a real
    // backlog to deliver.
    ASSERT_GE (ons + offs, 200);

    rig.player.play();
    rig.block (512, true);
    EXPECT_EQ (rig.events.size(), (size_t) ChordPlayer::maxBlockEvents);

    // Six blocks cover 3072 samples, about 0.13 beats, so the loop does not come round and add
    // events of its own.
    for (int k = 1; k < 6; ++k)
        rig.block (512, true);

    int deliveredOns = 0, deliveredOffs = 0;
    std::array<int, 128> down {};
    for (const auto& e : rig.events)
    {
        if (e.sample >= 512)
        {
            EXPECT_EQ (e.sample % 512, 0) << "waiting events start their block";
        }
        ++(e.status == 0x90 ? deliveredOns : deliveredOffs);
        // Tracks note-ons minus note-offs for each key. The stacked chords can share keys, so the
        // check below asks that no key ends above zero.
        down[(size_t) e.note] += e.status == 0x90 ? 1 : -1;
    }

    EXPECT_EQ (deliveredOffs, offs);
    EXPECT_EQ (deliveredOns, ons);
    for (int key = 0; key < 128; ++key)
        EXPECT_LE (down[(size_t) key], 0) << "key " << key << " still down";
    EXPECT_EQ (rig.allocations, 0);
    EXPECT_EQ (rig.frees, 0);
}

TEST (ChordPlayer, RealTimeSafeAndFiniteForAnyTempo)
{
    Rig rig (dvk::test::makeFourChordStudy(), 44100.0, 512, 120.0);
    rig.player.metronome = true;
    rig.player.play();
    // A fixed seed makes each run use the same block sizes, seeks and host positions.
    juce::Random random (11);

    const double tempos[] = { 0.0, -20.0, 40.0, 220.0, 5000.0, 1.0e9, std::numeric_limits<double>::quiet_NaN() };

    for (int k = 0; k < 1500; ++k)
    {
        if (k % 100 == 0)
            rig.player.bpm = tempos[(k / 100) % 7];
        // The first note moves between 60 and 71 and can equal the second, as at block 148, where
        // both are 64.
        if (k % 37 == 0)
            rig.player.auditionNotes ({ 60 + k % 12, 64 }, 100, 0.2);
        if (k % 211 == 0)
            rig.player.seek (random.nextDouble() * 20.0);

        // Sizes run from 1 to 700, so some blocks are longer than the 512 samples the player was
        // prepared for.
        const int n = 1 + random.nextInt (700);
        const bool useMidi = k % 3 == 0;
        // Every fifth block reports a host position that is not a number, and the others jump
        // about between 0 and 100 beats.
        const double ppq = k % 5 == 0 ? std::numeric_limits<double>::quiet_NaN() : random.nextDouble() * 100.0;
        rig.block (n, useMidi, k % 2 == 0 ? 130.0 : 0.0, ppq, k % 4 == 0);

        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < n; ++i)
                ASSERT_TRUE (std::isfinite (rig.bus.getSample (c, i)));
        // Checked after each block, because a position that stopped being finite would carry over
        // into the blocks that follow.
        ASSERT_TRUE (std::isfinite (rig.player.position.load()));
    }

    // The totals cover all 1500 blocks but only the work inside renderBlock. The auditions and
    // seeks above run outside the guard.
    EXPECT_EQ (rig.allocations, 0);
    EXPECT_EQ (rig.frees, 0);
    EXPECT_EQ (rig.locks, 0);
}
