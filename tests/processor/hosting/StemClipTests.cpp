// The clip of a stem: setting, reading and transcribing it, and choosing the clip events
// that belong to one audio block of the looping take.
#include <gtest/gtest.h>

#include "processor/DravikAudioProcessor.h"
#include "engine/analysis/ScaleSnap.h"
#include "HostingFixture.h"
#include "support/Signals.h"
#include "support/TakeInstall.h"
#include "support/TempHome.h"

#include <cmath>

using dvk::test::TempHome;

namespace
{
    // A MIDI event reduced to its sample offset and raw bytes, so that expected lists can be
    // written out by hand and compared by value.
    struct Event
    {
        int offset;
        std::vector<juce::uint8> bytes;
        bool operator== (const Event& o) const { return offset == o.offset && bytes == o.bytes; }
    };

    // The buffer's order is part of each comparison: events at one position stay in the order they
    // were added.
    std::vector<Event> eventsOf (const juce::MidiBuffer& midi)
    {
        std::vector<Event> out;
        for (const auto m : midi)
            out.push_back ({ m.samplePosition, std::vector<juce::uint8> (m.data, m.data + m.numBytes) });
        return out;
    }

    Event on (int offset, int note)   { return { offset, { 0x90, (juce::uint8) note, 100 } }; }
    Event off (int offset, int note)  { return { offset, { 0x80, (juce::uint8) note, 0 } }; }

    void setSource (DravikAudioProcessor& p, int stem, const juce::AudioBuffer<float>& audio)
    {
        dvk::test::installStemSource (p, stem, audio);
    }
}

//==============================================================================
TEST (StemClipEvents, TimeRangeTakesItsStartDropsItsEndAndOffsetsOutsideTheBlock)
{
    // At 1024 Hz, times of k / 1024 s are exact: k is the sample.
    constexpr double sr = 1024.0;
    // 1024 is a power of two, so the division is exact and a note lying on a range's edge tests
    // the edge, not rounding.
    auto at = [] (int sample) { return sample / sr; };
    const auto clip = dvk::test::hosting::makeClip ({ { 60, at (100), at (200) }, { 62, at (150), at (356) } });

    // An event at sample s lands at s - from + base and is kept from 0 up to but not including
    // length. With from 150 and base -1, the note-off at 200 lands at 49.
    struct Case { int from, to, base, length; std::vector<Event> expected; };
    const Case cases[] {
        { 100, 200, 0,   100, { on (0, 60), on (50, 62) } },                 // t0 in, t1 out
        { 100, 201, 0,   101, { on (0, 60), on (50, 62), off (100, 60) } },
        { 100, 200, 60,  100, { on (60, 60) } },                             // 110 >= length: dropped
        { 150, 400, 0,   206, { on (0, 62), off (50, 60) } },                // offset == length: dropped
        { 150, 400, 0,   207, { on (0, 62), off (50, 60), off (206, 62) } },
        { 150, 400, -1,  300, { off (49, 60), off (205, 62) } },             // negative offset dropped
        { 500, 600, 0,   100, {} },
    };

    for (auto& c : cases)
    {
        juce::MidiBuffer midi;
        DravikAudioProcessor::collectStemClipEvents (clip, at (c.from), at (c.to), c.base, sr, c.length, midi);
        EXPECT_EQ (eventsOf (midi), c.expected) << c.from << ".." << c.to << " base " << c.base;
    }
}

TEST (StemClipEvents, BlockAcrossTheLoopEndWrapsWithAllNotesOff)
{
    TempHome home;
    DravikAudioProcessor p;
    p.sampleRate = 1024.0;

    // Take of 1024 samples; a note at the take's start and one held over the loop's end.
    const auto clip = dvk::test::hosting::makeClip ({ { 60, 0.0, 10 / 1024.0 }, { 64, 974 / 1024.0, 2.0 } });
    // Controller 123, all notes off, on channels 1 and 10. The offset 60 is where the first block
    // below meets the loop's end: 1024 - 964.
    const Event allOff1 { 60, { 0xb0, 0x7b, 0x00 } }, allOff10 { 60, { 0xb9, 0x7b, 0x00 } };

    {
        juce::MidiBuffer midi;
        // Sixty samples come from the take's end and forty from its start. Note 64 starts at 974,
        // so at offset 10; its end, sample 2048, lies outside the take, so the all-notes-off has
        // to end it. That must come before the new note 60 at the same offset, or it would cut
        // that note off as well.
        p.collectStemBlockEvents (clip, 964, 100, 1024, midi);
        EXPECT_EQ (eventsOf (midi), (std::vector<Event> { on (10, 64), allOff1, allOff10, on (60, 60), off (70, 60) }));
    }
    {
        // Ends exactly at the loop's end: no all-notes-off.
        juce::MidiBuffer midi;
        p.collectStemBlockEvents (clip, 924, 100, 1024, midi);
        EXPECT_EQ (eventsOf (midi), (std::vector<Event> { on (50, 64) }));
    }
    {
        juce::MidiBuffer midi;
        p.collectStemBlockEvents (clip, 0, 64, 1024, midi);
        EXPECT_EQ (eventsOf (midi), (std::vector<Event> { on (0, 60), off (10, 60) }));
    }
    {
        // Nothing for an empty clip or a rate that is not positive.
        juce::MidiBuffer midi;
        p.collectStemBlockEvents (juce::MidiMessageSequence(), 964, 100, 1024, midi);
        p.sampleRate = 0.0;
        p.collectStemBlockEvents (clip, 964, 100, 1024, midi);
        EXPECT_TRUE (midi.isEmpty());
    }
}

TEST (StemClipEvents, WrapLandsOnTheTakesLastSampleCountedInWholeSamples)
{
    TempHome home;
    DravikAudioProcessor p;
    p.sampleRate = 48000.0;

    // Takes and block starts where the same sum in seconds lands a sample early.
    const auto clip = dvk::test::hosting::makeClip ({ { 60, 0.0, 0.5 } });
    // The note lasts 24000 samples, more than any of these blocks plays after the wrap, so no
    // note-off is expected. 489 + 512 = 1001 passes the end by a single sample and puts the wrap
    // on offset 511, the block's last.
    struct Case { int length, blockStart; };
    for (auto c : { Case { 1000, 900 }, Case { 1000, 489 }, Case { 2880000, 2879490 }, Case { 1000, 999 } })
    {
        const int wrap = c.length - c.blockStart;
        juce::MidiBuffer midi;
        p.collectStemBlockEvents (clip, c.blockStart, 512, c.length, midi);
        EXPECT_EQ (eventsOf (midi), (std::vector<Event> { { wrap, { 0xb0, 0x7b, 0x00 } }, { wrap, { 0xb9, 0x7b, 0x00 } },
                                                         on (wrap, 60) }))
            << c.length << " " << c.blockStart;
    }
}

//==============================================================================
TEST (StemClip, UserClipIsReturnedUnchangedWithoutTranscription)
{
    TempHome home;
    DravikAudioProcessor p;
    // With a source in place the stem has something to transcribe, so a clip that came back from
    // transcription would differ from the user's.
    setSource (p, 2, dvk::test::signals::sine (440.0, (int) p.sampleRate, p.sampleRate));   // would transcribe to an A

    const auto user = dvk::test::hosting::makeClip ({ { 61, 0.0, 0.5 }, { 61, 0.25, 1.0 } });   // out of scale, overlapping
    p.setStemMidiClip (2, user);
    // Setting a clip marks it current, so reading it starts no transcription, and edited, which
    // sets it apart from a transcribed one.
    EXPECT_TRUE (p.stemClipCurrent[2].load());
    EXPECT_TRUE (p.stemClipEdited[2].load());

    const auto got = p.getStemMidiClip (2);
    ASSERT_EQ (got.getNumEvents(), user.getNumEvents());
    for (int i = 0; i < got.getNumEvents(); ++i)
    {
        EXPECT_TRUE (got.getEventPointer (i)->message.getDescription() == user.getEventPointer (i)->message.getDescription());
        EXPECT_DOUBLE_EQ (got.getEventPointer (i)->message.getTimeStamp(), user.getEventPointer (i)->message.getTimeStamp());
    }
}

TEST (StemClip, InvalidStemsAreIgnored)
{
    TempHome home;
    DravikAudioProcessor p;

    for (int stem : { -1, 6 })
    {
        p.setStemMidiClip (stem, dvk::test::hosting::makeClip ({ { 60, 0.0, 1.0 } }));
        p.rebuildStemMidiClip (stem);
        p.setStemInstrumentLayered (stem, true);
        EXPECT_EQ (p.getStemMidiClip (stem).getNumEvents(), 0);
        EXPECT_FALSE (p.isStemInstrumentLayered (stem));
        EXPECT_FALSE (p.hasStemInstrument (stem));
        EXPECT_EQ (p.getStemInstrument (stem), nullptr);
        EXPECT_EQ (p.getStemInstrumentName (stem), "");
        p.unloadStemInstrument (stem);
    }

    // An invalid index must not be clamped either: a clip given to stem 6 would then show up in
    // stem 5.
    for (int i = 0; i < DravikAudioProcessor::numStems; ++i)
        EXPECT_EQ (p.stemClips[(size_t) i].getNumEvents(), 0);

    p.setStemInstrumentLayered (3, true);
    EXPECT_TRUE (p.isStemInstrumentLayered (3));
}

TEST (StemClip, TranscriptionOfSilenceIsAnEmptyCurrentClip)
{
    TempHome home;
    DravikAudioProcessor p;
    juce::AudioBuffer<float> silence (2, 48000);
    silence.clear();
    setSource (p, 1, silence);

    // Reading a clip that is not current transcribes the stem's source. An empty result still
    // counts as current, and the edited flag stays down because no user clip was set.
    EXPECT_EQ (p.getStemMidiClip (1).getNumEvents(), 0);
    EXPECT_TRUE (p.stemClipCurrent[1].load());
    EXPECT_FALSE (p.stemClipEdited[1].load());
}

TEST (StemClip, PitchedStemIsSnappedToTheKeyUnlessTheScaleIsCustom)
{
    // F#4 in C major becomes F4; with the Custom scale it stays F#4.
    struct Case { int scale; int expectedNote; };
    // F#4 is one semitone from both F4 and G4, so the expected 65 also fixes that a tie goes to
    // the lower note.
    for (auto c : { Case { 4, 65 }, Case { 8, 66 } })
    {
        TempHome home;
        DravikAudioProcessor p;
        p.spec.root = 0;
        p.spec.scale = c.scale;
        // Guards the scale numbers themselves: 8 has to be the one without scale degrees, or the
        // two cases would not differ as intended.
        ASSERT_EQ (c.scale == 8, dvk::analysis::getScaleDegrees (c.scale).empty());
        setSource (p, 3, dvk::test::signals::sine (juce::MidiMessage::getMidiNoteInHertz (66), (int) p.sampleRate, p.sampleRate));

        p.rebuildStemMidiClip (3);
        const auto clip = p.getStemMidiClip (3);

        int notes = 0;
        for (auto* e : clip)
            if (e->message.isNoteOn())
            {
                ++notes;
                EXPECT_EQ (e->message.getNoteNumber(), c.expectedNote) << "scale " << c.scale;
                EXPECT_EQ (e->message.getChannel(), 1);
                EXPECT_NE (e->noteOffObject, nullptr);
            }
        EXPECT_GE (notes, 1) << "scale " << c.scale;
    }
}

TEST (StemClip, SnapToSpecScaleMergesOverlappingNotesOfOnePitch)
{
    TempHome home;
    DravikAudioProcessor p;
    p.spec.root = 0;
    p.spec.scale = 4;   // Major

    juce::MidiMessageSequence seq;
    // Once 61 has become 60, this note and the next overlap from 0.5 to 1.0 and become one, from
    // 0.0 to 2.0, with 110, the higher of the two velocities.
    seq.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 70), 0.0);
    seq.addEvent (juce::MidiMessage::noteOff (1, 60), 1.0);
    seq.addEvent (juce::MidiMessage::noteOn (1, 61, (juce::uint8) 110), 0.5);   // C# snaps to C
    seq.addEvent (juce::MidiMessage::noteOff (1, 61), 2.0);
    seq.addEvent (juce::MidiMessage::noteOn (1, 64, (juce::uint8) 90), 0.0);
    // Added before the note-on at the same time, because a sequence keeps equal times in the order
    // they were added; reversed, the second note would begin while the first was still open.
    seq.addEvent (juce::MidiMessage::noteOff (1, 64), 1.0);
    seq.addEvent (juce::MidiMessage::noteOn (1, 64, (juce::uint8) 90), 1.0);
    seq.addEvent (juce::MidiMessage::noteOff (1, 64), 2.0);
    seq.addEvent (juce::MidiMessage::noteOn (1, 67, (juce::uint8) 80), 3.0);   // no note-off
    seq.updateMatchedPairs();

    // With the flag off the nine events stay nine, the unmatched note-on included.
    EXPECT_EQ (p.snapToSpecScale (seq, false).getNumEvents(), seq.getNumEvents());

    auto snapped = p.snapToSpecScale (seq, true);
    struct Note { int pitch; double start, end; int velocity; };
    std::vector<Note> notes;
    // Reads each note-off without a null check, so it relies on the snap giving 67 an end of its
    // own.
    for (auto* e : snapped)
        if (e->message.isNoteOn())
            notes.push_back ({ e->message.getNoteNumber(), e->message.getTimeStamp(),
                               e->noteOffObject->message.getTimeStamp(), e->message.getVelocity() });

    // 60 and 64 both start at 0.0, so sorting by pitch and then start gives the indexes below a
    // fixed meaning.
    std::sort (notes.begin(), notes.end(), [] (auto& a, auto& b) { return std::tie (a.pitch, a.start) < std::tie (b.pitch, b.start); });
    ASSERT_EQ (notes.size(), 4u);
    EXPECT_EQ (notes[0].pitch, 60); EXPECT_DOUBLE_EQ (notes[0].end, 2.0); EXPECT_EQ (notes[0].velocity, 110);
    EXPECT_EQ (notes[1].pitch, 64); EXPECT_DOUBLE_EQ (notes[1].end, 1.0);   // touching notes stay two
    EXPECT_EQ (notes[2].pitch, 64); EXPECT_DOUBLE_EQ (notes[2].start, 1.0);
    // The open note gets a length of a quarter second: 3.0 + 0.25.
    EXPECT_EQ (notes[3].pitch, 67); EXPECT_DOUBLE_EQ (notes[3].end, 3.25);
}
