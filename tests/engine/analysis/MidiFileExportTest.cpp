/*
 * Checks the MIDI files built from a sequence timed in seconds: the tempo, the metre and the
 * conversion of seconds to ticks at 960 per quarter note. The first test goes through a real file
 * to see what a reader gets back. The others look at the objects in memory, where tick positions
 * have not yet been rounded for writing.
 */
#include "engine/analysis/MidiFileExport.h"
#include "support/TempHome.h"

#include <gtest/gtest.h>

#include <cstring>

namespace
{
    juce::MidiFile writeAndReadBack (const juce::MidiFile& file, const juce::File& where)
    {
        {
            // The inner scope destroys the stream, which flushes its buffer, before the same file
            // is opened for reading.
            juce::FileOutputStream out (where);
            EXPECT_TRUE (out.openedOk());
            EXPECT_TRUE (file.writeTo (out, 1));
        }

        juce::MidiFile back;
        juce::FileInputStream in (where);
        EXPECT_TRUE (back.readFrom (in));
        return back;
    }

    // Joins the three tempo bytes, highest first, into microseconds per quarter note: 07 A1 20 is
    // 500000. Only the first tempo event counts, and -1, which three bytes cannot give, means that
    // there is none.
    int tempoOf (const juce::MidiMessageSequence& track)
    {
        for (int i = 0; i < track.getNumEvents(); ++i)
        {
            const auto& m = track.getEventPointer (i)->message;
            if (m.isTempoMetaEvent())
            {
                const auto* d = m.getMetaEventData();
                return (d[0] << 16) | (d[1] << 8) | d[2];
            }
        }
        return -1;
    }
}

TEST (CreateMidiFile, TempoAndTicksOfAWrittenFile)
{
    dvk::test::TempFolder folder;

    juce::MidiMessageSequence seq;
    seq.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100), 1.5);
    seq.addEvent (juce::MidiMessage::noteOff (1, 60), 2.0);
    seq.updateMatchedPairs();

    const auto back = writeAndReadBack (dvk::analysis::createMidiFile (seq, 120.0), folder.getChildFile ("stem.mid"));
    EXPECT_EQ (back.getTimeFormat(), 960);
    ASSERT_EQ (back.getNumTracks(), 1);

    const auto* track = back.getTrack (0);
    EXPECT_EQ (tempoOf (*track), 500000);   // bytes 07 A1 20

    // Tempo and metre share time 0, so the fixed indices 0 and 1 also pin down their order.
    const auto& first = track->getEventPointer (0)->message;
    EXPECT_TRUE (first.isTempoMetaEvent());
    EXPECT_EQ (first.getTimeStamp(), 0.0);
    EXPECT_EQ (first.getMetaEventData()[0], 0x07);
    EXPECT_EQ (first.getMetaEventData()[1], 0xa1);
    EXPECT_EQ (first.getMetaEventData()[2], 0x20);

    // Then 4/4 with 24 MIDI clocks per click and 8 thirty-seconds per quarter: FF 58 04 04 02 18 08.
    const auto& metre = track->getEventPointer (1)->message;
    ASSERT_TRUE (metre.isTimeSignatureMetaEvent());
    EXPECT_EQ (metre.getTimeStamp(), 0.0);
    const juce::uint8 expected[] { 0xff, 0x58, 0x04, 0x04, 0x02, 0x18, 0x08 };
    ASSERT_EQ (metre.getRawDataSize(), 7);
    EXPECT_EQ (std::memcmp (metre.getRawData(), expected, 7), 0);

    // Without this flag a file that had lost its notes would pass, as the loop would check
    // nothing.
    bool sawNoteOn = false;
    for (int i = 0; i < track->getNumEvents(); ++i)
    {
        const auto& m = track->getEventPointer (i)->message;
        if (m.isNoteOn())
        {
            sawNoteOn = true;
            // At 120 bpm a quarter note lasts 0.5 s, so 1.5 s is 3 quarters or 2880 ticks, and the
            // note-off at 2.0 s falls on 3840.
            EXPECT_EQ (m.getTimeStamp(), 2880.0);
            EXPECT_EQ (m.getNoteNumber(), 60);
        }
        if (m.isNoteOff())
        {
            EXPECT_EQ (m.getTimeStamp(), 3840.0);
        }
    }
    EXPECT_TRUE (sawNoteOn);
}

TEST (CreateMidiFile, TempoTable)
{
    struct Case { double bpm; int micros; };
    // The value is 60000000 / bpm with the fraction cut off: 90 gives 666666. A tempo that is not
    // a number falls back to 120 bpm.
    const Case cases[] {
        { 90.0, 666666 },
        { 0.5, 0xffffff },     // slower than three bytes can hold: written as the slowest tempo there is
        { 0.0, 0xffffff },     // below 1 counts as 1, which is slower still
        { std::numeric_limits<double>::quiet_NaN(), 500000 },
    };

    for (const auto& c : cases)
    {
        juce::MidiMessageSequence seq;
        seq.addEvent (juce::MidiMessage::noteOn (1, 64, (juce::uint8) 90), 1.0);
        const auto file = dvk::analysis::createMidiFile (seq, c.bpm);
        ASSERT_EQ (file.getNumTracks(), 1);
        EXPECT_EQ (tempoOf (*file.getTrack (0)), c.micros) << c.bpm;

        // At the tempo the file states, one second is still one second.
        const double secondsPerTick = c.micros / 1.0e6 / 960.0;
        for (int i = 0; i < file.getTrack (0)->getNumEvents(); ++i)
        {
            const auto& m = file.getTrack (0)->getEventPointer (i)->message;
            if (m.isNoteOn())
            {
                EXPECT_NEAR (m.getTimeStamp() * secondsPerTick, 1.0, 1e-6) << c.bpm;
            }
        }
    }
}

TEST (CreateMidiFile, TimeSignatureBytes)
{
    struct Case { int numerator, denominator; juce::uint8 nn, dd; };
    // The denominator is stored as a power of two, so 8 becomes 3 and 16 becomes 4. One that is no
    // power of two goes up to the next, 6 to 8, and a numerator of 0 is written as 1.
    const Case cases[] { { 4, 4, 4, 2 }, { 3, 8, 3, 3 }, { 6, 8, 6, 3 }, { 5, 4, 5, 2 }, { 2, 2, 2, 1 },
                         { 7, 16, 7, 4 }, { 3, 6, 3, 3 }, { 0, 4, 1, 2 } };

    for (const auto& c : cases)
    {
        const auto m = dvk::analysis::timeSignatureEvent (c.numerator, c.denominator);
        const juce::uint8 expected[] { 0xff, 0x58, 0x04, c.nn, c.dd, 0x18, 0x08 };
        ASSERT_EQ (m.getRawDataSize(), 7);
        EXPECT_EQ (std::memcmp (m.getRawData(), expected, 7), 0) << c.numerator << "/" << c.denominator;
    }
}
