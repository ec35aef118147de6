/*
 * Plays timed MIDI into the arpeggiator and compares what comes out, sample by sample. Each test
 * lists key events at absolute sample times; a helper cuts them into blocks, has the arpeggiator
 * process each one in place and turns the result back into absolute times. Expected notes are
 * either written out by hand or computed by a small reference model of the step rules. At 48 kHz
 * and 120 BPM the default rate gives 6000 samples a step, and many run lengths are chosen against
 * that figure. An arpeggiator carries its state from block to block and from run to run, so
 * unrelated cases each build their own.
 */
#include "engine/instrument/Arpeggiator.h"

#include <gtest/gtest.h>

#include <set>
#include <vector>

using dvk::Arpeggiator;
using dvk::ArpSettings;

namespace
{
    // One MIDI message with its bytes kept raw. The status includes the channel, so 0x90 is a
    // note-on on channel 1 and 0xa1 is aftertouch on channel 2; a data byte the message lacks is
    // stored as -1.
    struct Event
    {
        long long time;         // absolute sample
        int status, data1, data2;

        bool operator== (const Event& o) const
        {
            return time == o.time && status == o.status && data1 == o.data1 && data2 == o.data2;
        }
    };

    // Lets a failed comparison print readable events. Only the status is in hex, and the stream
    // goes back to decimal before the data bytes.
    std::ostream& operator<< (std::ostream& os, const Event& e)
    {
        return os << "{" << e.time << " " << std::hex << e.status << std::dec << " " << e.data1 << " " << e.data2 << "}";
    }

    struct Input
    {
        long long time;
        juce::MidiMessage message;
    };

    /** Feeds input events at absolute times through the arpeggiator in blocks and collects
        what comes out, in absolute time. */
    std::vector<Event> run (Arpeggiator& arp, const std::vector<Input>& input, long long total, int blockSize,
                            double bpm = 120.0)
    {
        // Time starts at 0 on each call even when the same arpeggiator is passed again, so a later
        // run's input and output times count from that run's own start.
        std::vector<Event> out;
        juce::MidiBuffer midi;
        midi.ensureSize (4096);

        for (long long start = 0; start < total; start += blockSize)
        {
            // The last block is cut short so that exactly total samples are processed: 30000
            // samples in blocks of 512 end with a block of 304.
            const int n = (int) std::min<long long> (blockSize, total - start);
            midi.clear();
            // The window includes its start and excludes its end, so an event on a block boundary
            // goes into the later block only. Events on the same sample keep their order in the
            // input list.
            for (auto& e : input)
                if (e.time >= start && e.time < start + n)
                    midi.addEvent (e.message, (int) (e.time - start));

            arp.process (midi, n, bpm);

            for (const auto meta : midi)
                out.push_back ({ start + meta.samplePosition, meta.data[0], meta.numBytes > 1 ? meta.data[1] : -1,
                                 meta.numBytes > 2 ? meta.data[2] : -1 });
        }
        return out;
    }

    // Keeps channel 1 note-ons only, so note-offs and passed-through messages do not disturb a
    // comparison of note order.
    std::vector<int> notesPlayed (const std::vector<Event>& events)
    {
        std::vector<int> notes;
        for (auto& e : events)
            if (e.status == 0x90)
                notes.push_back (e.data1);
        return notes;
    }

    std::vector<Input> hold (std::initializer_list<int> keys, int velocity = 100)
    {
        std::vector<Input> in;
        for (int k : keys)
            in.push_back ({ 0, juce::MidiMessage::noteOn (1, k, (juce::uint8) velocity) });
        return in;
    }

    // Mode 0 is "Up" and rate 4 is "1/16", so with no arguments a step lasts 0.25 beat, or 6000
    // samples at 120 BPM and 48 kHz.
    ArpSettings enabled (int mode = 0, int rate = 4)
    {
        ArpSettings s;
        s.enabled = true;
        s.mode = mode;
        s.rate = rate;
        return s;
    }

    /** The step times the arpeggiator's timing rules give at 48 kHz. */
    std::vector<Event> expectedSteps (const std::vector<int>& pattern, double stepBeats, double bpm, float gate,
                                      float swing, long long total, int velocity = 100)
    {
        // Beats to samples: 0.25 * 60 / 120 * 48000 = 6000. Very short steps are raised to 16
        // samples.
        const double step = std::max (16.0, stepBeats * 60.0 / bpm * 48000.0);
        std::vector<Event> out;
        long long t = 0;
        for (int k = 0; t < total; ++k)
        {
            // The pattern repeats from its first note: with three notes, step 3 plays the first
            // one again.
            const int note = pattern[(size_t) k % pattern.size()];
            out.push_back ({ t, 0x90, note, velocity });
            // Both lengths are cut to whole samples and added to the whole-sample start of this
            // step, so a dropped fraction carries into the later steps. The arpeggiator has to
            // round the same way to match exactly.
            const long long offAt = t + (long long) (int) (gate * step);
            // Swing lengthens the odd steps only. At 0.75 a 6000-sample step becomes 6000 * 1.375
            // = 8250, so notes start at 0, 6000 and 14250.
            const long long next = t + (long long) (int) ((k % 2 == 1) ? (1.0 + swing * 0.5) * step : step);
            // A note still sounding when the run ends has its note-on in the list but no note-off.
            if (offAt < total)
                out.push_back ({ offAt, 0x80, note, 0 });
            t = next;
        }
        // A note-off and the next note-on on one sample come off first.
        std::stable_sort (out.begin(), out.end(), [] (const Event& a, const Event& b)
        {
            if (a.time != b.time) return a.time < b.time;
            return a.status == 0x80 && b.status == 0x90;
        });
        while (! out.empty() && out.back().time >= total)
            out.pop_back();
        return out;
    }
}

TEST (Arpeggiator, NameLists)
{
    // The order matters as much as the text: the settings select by position, so mode 5 is
    // "Random" and rate 2 is "1/8".
    EXPECT_EQ (dvk::instruments::arpDirectionNames(),
               juce::StringArray ({ "Up", "Down", "Up / Down", "Down / Up", "As Played", "Random" }));
    EXPECT_EQ (dvk::instruments::arpRateNames(), juce::StringArray ({ "1/4", "1/8T", "1/8", "1/8.", "1/16", "1/16T", "1/32" }));
}

TEST (Arpeggiator, StepTimesForEveryRateSwingAndGateAreExactAtAnyBlockSize)
{
    // Step lengths in beats, indexed by rate. The final 0.25 belongs to the out-of-range rate 7.
    const double beats[] = { 1.0, 1.0 / 3.0, 0.5, 0.75, 0.25, 1.0 / 6.0, 0.125, 0.25 };
    const long long total = 4 * 48000;

    for (int rate = 0; rate <= 7; ++rate)          // 7 is outside the list: a 1/16 step
    {
        for (float swing : { 0.0f, 0.5f, 0.75f })
        {
            for (float gate : { 0.05f, 0.6f, 1.0f })
            {
                SCOPED_TRACE ("rate " + juce::String (rate) + " swing " + juce::String (swing) + " gate " + juce::String (gate));
                auto s = enabled (0, rate);
                s.swing = swing;
                s.gate = gate;

                const auto expected = expectedSteps ({ 60, 64, 67 }, beats[rate], 120.0, gate, swing, total);

                // At block size 1 each event sits at offset 0 of its own block, while 64 and 512
                // put events inside blocks and let notes span several of them.
                for (int blockSize : { 1, 64, 512 })
                {
                    Arpeggiator arp;
                    arp.prepare (48000.0);
                    arp.setSettings (s);
                    const auto got = run (arp, hold ({ 60, 64, 67 }), total, blockSize);
                    ASSERT_EQ (got, expected) << "block size " << blockSize;
                }
            }
        }
    }
}

TEST (Arpeggiator, WorkedTimingAt120Bpm)
{
    // "1/16" at 120 BPM and 48 kHz: 6000 samples a step, gate 0.6 gives 3600-sample notes;
    // swing 0.75 alternates 6000 and 8250.
    Arpeggiator arp;
    arp.prepare (48000.0);
    auto s = enabled();
    s.swing = 0.75f;
    arp.setSettings (s);
    const auto events = run (arp, hold ({ 60 }), 30000, 512);

    std::vector<long long> ons, offs;
    for (auto& e : events)
        (e.status == 0x90 ? ons : offs).push_back (e.time);

    // Each start adds 6000 and 8250 in turn. The note begun at 28500 would end at 32100, past the
    // 30000 samples run, hence five starts but four ends.
    EXPECT_EQ (ons, (std::vector<long long> { 0, 6000, 14250, 20250, 28500 }));
    EXPECT_EQ (offs, (std::vector<long long> { 3600, 9600, 17850, 23850 }));
}

TEST (Arpeggiator, TempoOfTenOrLessRunsAt120AndStepsAreNeverShorterThan16)
{
    // Taken literally, 10 BPM would give steps of 72000 samples and 0 would divide by zero; both
    // must give the 6000 of 120 BPM instead.
    for (double bpm : { 0.0, 10.0 })
    {
        Arpeggiator arp;
        arp.prepare (48000.0);
        arp.setSettings (enabled());
        const auto events = run (arp, hold ({ 60 }), 13000, 256, bpm);
        EXPECT_EQ (events[2].time, 6000) << bpm;      // on, off, on
    }

    Arpeggiator fast;
    fast.prepare (48000.0);
    fast.setSettings (enabled (0, 6));
    // A 1/32 step at 100000 BPM works out at 3.6 samples, so the second note-on at 16 shows the
    // lower limit at work.
    const auto events = run (fast, hold ({ 60 }), 100, 64, 100000.0);
    EXPECT_EQ (events[2].time, 16);
}

// One row of the pattern table. The held keys are listed in the order they are pressed, which
// matters for "As Played".
struct PatternCase
{
    const char* what;
    std::vector<int> held;
    int mode, octaves, repeats;
    std::vector<int> expected;       // the notes of the first steps
};

TEST (Arpeggiator, PatternsFollowDirectionOctavesAndRepeats)
{
    // The two-way modes turn round without repeating the end notes, so six notes cycle in 10 steps
    // and four in 6. Repeats play a note several times before moving on. Octaves add 12 per copy:
    // 9 is limited to 4, giving 60, 72, 84, 96, and key 120 over three octaves loses 132 and 144,
    // leaving only 120.
    const PatternCase cases[] = {
        { "up/down two octaves", { 60, 64, 67 }, 2, 2, 1, { 60, 64, 67, 72, 76, 79, 76, 72, 67, 64, 60, 64 } },
        { "up", { 67, 60, 64 }, 0, 1, 1, { 60, 64, 67, 60 } },
        { "down", { 60, 64, 67 }, 1, 1, 1, { 67, 64, 60, 67 } },
        { "down/up", { 60, 64, 67, 70 }, 3, 1, 1, { 70, 67, 64, 60, 64, 67, 70, 67 } },
        { "down/up, one key", { 62 }, 3, 1, 1, { 62, 62, 62 } },
        { "as played", { 67, 60, 64 }, 4, 1, 1, { 67, 60, 64, 67 } },
        { "repeats 3", { 60, 64 }, 0, 1, 3, { 60, 60, 60, 64, 64, 64, 60 } },
        { "octaves clamped to 4", { 60 }, 0, 9, 1, { 60, 72, 84, 96, 60 } },
        { "notes above 127 dropped", { 120 }, 0, 3, 1, { 120, 120 } },
    };

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        Arpeggiator arp;
        arp.prepare (48000.0);
        auto s = enabled (c.mode);
        s.octaves = c.octaves;
        s.repeats = c.repeats;
        arp.setSettings (s);

        std::vector<Input> in;
        for (size_t i = 0; i < c.held.size(); ++i)
            in.push_back ({ 0, juce::MidiMessage::noteOn (1, c.held[i], (juce::uint8) 100) });

        // One step per expected note: with N notes the last step starts at (N - 1) * 6000 and the
        // next would fall just outside the run, so the counts match exactly.
        auto notes = notesPlayed (run (arp, in, (long long) c.expected.size() * 6000, 512));
        EXPECT_EQ (notes, c.expected);
    }
}

TEST (Arpeggiator, RandomPlaysOnlyHeldNotes)
{
    Arpeggiator arp;
    arp.prepare (48000.0);
    arp.setSettings (enabled (5));
    const auto notes = notesPlayed (run (arp, hold ({ 60, 63, 67 }), 6000 * 60, 512));
    // 60 steps of 6000 samples. The set comparison below also demands that each key turns up; with
    // even, independent picks, missing one in 60 steps has odds below one in a billion.
    ASSERT_EQ (notes.size(), 60u);
    std::set<int> seen (notes.begin(), notes.end());
    EXPECT_EQ (seen, (std::set<int> { 60, 63, 67 }));
}

TEST (Arpeggiator, ChordModeBuildsTheChordFromTheLowestKey)
{
    // Keys 57 and 50 are held, and 50 decides the chord although it is pressed second. Without
    // followKey the root lies in the octave starting at 48, so C# gives 49 and G gives 55. With
    // followKey the chord's shape of 0, 3, 7, 10 is built on 50 itself.
    struct Case { bool followKey; const char* symbol; std::vector<int> expected; };
    const Case cases[] = {
        { false, "C#m7", { 49, 52, 56, 59 } },       // the chord on its own root in the key's octave
        { true, "C#m7", { 50, 53, 57, 60 } },        // a minor seventh on the lowest key
        { false, "G", { 55, 59, 62 } },
    };

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.symbol);
        Arpeggiator arp;
        arp.prepare (48000.0);
        auto s = enabled();
        s.chordMode = true;
        s.chordSymbol = c.symbol;
        s.followKey = c.followKey;
        arp.setSettings (s);
        auto notes = notesPlayed (run (arp, hold ({ 57, 50 }), (long long) c.expected.size() * 6000, 512));
        EXPECT_EQ (notes, c.expected);
    }

    // A symbol that does not parse gives silence.
    Arpeggiator arp;
    arp.prepare (48000.0);
    auto s = enabled();
    s.chordMode = true;
    s.chordSymbol = "not a chord";
    arp.setSettings (s);
    EXPECT_TRUE (notesPlayed (run (arp, hold ({ 60 }), 24000, 512)).empty());
}

TEST (Arpeggiator, OtherMessagesPassThroughUnchanged)
{
    Arpeggiator arp;
    arp.prepare (48000.0);
    arp.setSettings (enabled());

    std::vector<Input> in = hold ({ 60 });
    in.push_back ({ 100, juce::MidiMessage::pitchWheel (1, 12000) });
    in.push_back ({ 700, juce::MidiMessage::controllerEvent (1, 64, 127) });
    in.push_back ({ 900, juce::MidiMessage::aftertouchChange (2, 60, 33) });
    // The 1024 samples end before the first note does, and the later two messages fall in the
    // second block, so their offsets are checked across a block boundary.
    const auto events = run (arp, in, 1024, 512);

    // The expected bend bytes are taken from an identical message, which avoids splitting 12000
    // into two 7-bit values by hand.
    const auto bend = juce::MidiMessage::pitchWheel (1, 12000);
    std::vector<Event> others;
    for (auto& e : events)
        if (e.status != 0x90 && e.status != 0x80)
            others.push_back (e);
    EXPECT_EQ (others, (std::vector<Event> { { 100, 0xe0, bend.getRawData()[1], bend.getRawData()[2] },
                                             { 700, 0xb0, 64, 127 },
                                             { 900, 0xa1, 60, 33 } }));
}

TEST (Arpeggiator, DisabledPassesMidiAndKeepsTrackOfHeldKeys)
{
    Arpeggiator arp;
    // No settings are applied before the first run, so it relies on the arpeggiator being off by
    // default.
    arp.prepare (48000.0);

    // Off: the host's notes go straight through.
    auto in = hold ({ 60, 64 });
    in.push_back ({ 300, juce::MidiMessage::noteOff (1, 60) });
    const auto passed = run (arp, in, 512, 512);
    ASSERT_EQ (passed.size(), 3u);
    EXPECT_EQ (passed[2], (Event { 300, 0x80, 60, 0 }));

    // Switched on later, it finds key 64 still held.
    arp.setSettings (enabled());
    // 12000 samples hold two steps, at 0 and 6000. Key 60 was released while the arpeggiator was
    // off, so only 64 may play.
    auto notes = notesPlayed (run (arp, {}, 12000, 512));
    EXPECT_EQ (notes, (std::vector<int> { 64, 64 }));

    // Switched off while a step sounds: that note ends at once.
    auto s = enabled();
    s.gate = 1.0f;
    arp.setSettings (s);
    // This run stops well inside a 6000-sample note, leaving it sounding when the next settings
    // switch the arpeggiator off. Without a note-off at that point the note would hang.
    run (arp, {}, 1024, 512);
    s.enabled = false;
    arp.setSettings (s);
    const auto after = run (arp, {}, 512, 512);
    ASSERT_EQ (after.size(), 1u);
    EXPECT_EQ (after[0].status, 0x80);
    EXPECT_EQ (after[0].time, 0);
}

// Keys take effect on their own sample, inside a block as much as at its start, so what
// comes out is the same at every block size.
TEST (Arpeggiator, KeysActWhereTheyArePressedAtEveryBlockSize)
{
    std::vector<Input> in = hold ({ 60, 64 });
    // Both keys go up 1000 samples into the step that began at 6000. With the full gate that note
    // would otherwise last until 12000.
    in.push_back ({ 7000, juce::MidiMessage::noteOff (1, 60) });
    in.push_back ({ 7000, juce::MidiMessage::noteOff (1, 64) });
    in.push_back ({ 20100, juce::MidiMessage::noteOn (1, 67, (juce::uint8) 90) });
    in.push_back ({ 23333, juce::MidiMessage::noteOn (1, 71, (juce::uint8) 80) });
    // Shares sample 23333 with a key press, so the order of messages on one sample is compared
    // across block sizes too.
    in.push_back ({ 23333, juce::MidiMessage::controllerEvent (1, 1, 64) });
    in.push_back ({ 31001, juce::MidiMessage::noteOff (1, 67) });

    std::vector<Event> first;
    for (int blockSize : { 1, 64, 100, 441, 512, 1000, 4096 })
    {
        Arpeggiator arp;
        arp.prepare (48000.0);
        auto s = enabled();
        s.gate = 1.0f;
        arp.setSettings (s);

        const auto events = run (arp, in, 40000, blockSize);
        // The run at block size 1 becomes the reference, and the larger sizes must reproduce its
        // whole event list.
        if (first.empty())
        {
            // on 60 @0, off 60 @6000, on 64 @6000; the release cuts 64 where it happens and
            // the next key starts on its own sample.
            ASSERT_GE (events.size(), 5u);
            EXPECT_EQ (events[3], (Event { 7000, 0x80, 64, 0 }));
            // With no keys held the old step grid no longer counts: the note starts at 20100, not
            // at a multiple of 6000.
            EXPECT_EQ (events[4], (Event { 20100, 0x90, 67, 90 }));
            first = events;
        }
        else
        {
            EXPECT_EQ (events, first) << "block size " << blockSize;
        }
    }
}

TEST (Arpeggiator, LatchKeepsNotesUntilAllNotesOff)
{
    Arpeggiator arp;
    arp.prepare (48000.0);
    auto s = enabled();
    s.latch = true;
    s.velocity = 77;
    arp.setSettings (s);

    // Key 60 is released after 100 samples but stays latched, and 64 joins it instead of replacing
    // it. The steps at 0, 6000 and 12000 play 60, 60 and 64, and the remaining 17000 samples after
    // the all-notes-off stay silent.
    std::vector<Input> in = hold ({ 60 });
    in.push_back ({ 100, juce::MidiMessage::noteOff (1, 60) });
    in.push_back ({ 3000, juce::MidiMessage::noteOn (1, 64, (juce::uint8) 10) });
    in.push_back ({ 13000, juce::MidiMessage::allNotesOff (1) });
    const auto events = run (arp, in, 30000, 512);

    const auto notes = notesPlayed (events);
    EXPECT_EQ (notes, (std::vector<int> { 60, 60, 64 }));          // 64 joined; nothing after CC 123
    for (auto& e : events)
    {
        if (e.status == 0x90)
        {
            EXPECT_EQ (e.data2, 77);                               // fixed velocity
        }
    }
    for (auto& e : events)
        EXPECT_NE (e.status, 0xb0);                                // CC 123 is consumed
}

TEST (Arpeggiator, SettingsRoundTripAndEveryStepUsesTheLastVelocity)
{
    Arpeggiator arp;
    arp.prepare (48000.0);
    auto s = enabled (2, 3);
    s.chordSymbol = "Fmaj7";
    s.swing = 0.3f;
    arp.setSettings (s);
    const auto back = arp.getSettings();
    EXPECT_EQ (back.mode, 2);
    EXPECT_EQ (back.rate, 3);
    EXPECT_EQ (back.chordSymbol, "Fmaj7");
    EXPECT_FLOAT_EQ (back.swing, 0.3f);

    Arpeggiator plain;
    plain.prepare (48000.0);
    plain.setSettings (enabled());
    // Key 60 is pressed at velocity 40 and 62 at 90. The step at 0 plays 60, yet at velocity 90,
    // because the last press sets the velocity for every step.
    std::vector<Input> in { { 0, juce::MidiMessage::noteOn (1, 60, (juce::uint8) 40) },
                            { 0, juce::MidiMessage::noteOn (1, 62, (juce::uint8) 90) } };
    for (auto& e : run (plain, in, 12000, 512))
    {
        if (e.status == 0x90)
        {
            EXPECT_EQ (e.data2, 90);
        }
    }
}
