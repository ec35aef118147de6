#include "engine/analysis/ScaleSnap.h"

#include <gtest/gtest.h>

using dvk::analysis::getScaleDegrees;
using dvk::analysis::isInScale;
using dvk::analysis::quantiseToScale;
using dvk::analysis::snapToScale;

TEST (ScaleDegrees, EveryScaleOfTheCatalogue)
{
    const std::vector<std::vector<int>> expected {
        { 0, 2, 3, 5, 7, 8, 10 }, { 0, 1, 3, 5, 7, 8, 10 }, { 0, 2, 3, 5, 7, 9, 10 }, { 0, 2, 4, 5, 7, 9, 10 },
        { 0, 2, 4, 5, 7, 9, 11 }, { 0, 2, 3, 5, 7, 8, 11 }, { 0, 2, 3, 5, 7, 9, 11 }, { 0, 3, 5, 7, 10 }
    };

    for (int i = 0; i < 8; ++i)
        EXPECT_EQ (getScaleDegrees (i), expected[(size_t) i]) << "scale " << i;

    for (int custom : { 8, 9, -1, 1000 })
        EXPECT_TRUE (getScaleDegrees (custom).empty());
}

TEST (ScaleSnap, NotesMoveToTheNearestScaleNoteDownwardFirst)
{
    struct Case { int note, root, scale, expected; };
    const Case cases[] {
        { 61, 0, 0, 60 },    // C sharp in C natural minor: down to C
        { 63, 0, 4, 62 },    // E flat in C major: down to D
        { 60, 0, 4, 60 },    // in the scale: unchanged
        { 66, 0, 4, 65 },    // F sharp: down to F
        { 62, 0, 7, 63 },    // D in C pentatonic minor: C sharp is not in it either, so up to E flat
        { 61, 1, 4, 61 },    // C sharp major: the root itself
        { 60, 1, 4, 60 },    // C is the seventh of C sharp major
        { 62, 1, 4, 61 },    // D is not in C sharp major: down to C sharp
        { 13, 11, 0, 13 },   // roots above the note wrap round the octave
        { 64, 0, 8, 64 },    // Custom has no degrees: unchanged
        { 127, 5, 7, 125 },  // the upward neighbour 128 is no MIDI note
        { 0, 11, 7, 2 },     // the downward neighbour -1 is no MIDI note
    };

    for (const auto& c : cases)
        EXPECT_EQ (snapToScale (c.note, c.root, getScaleDegrees (c.scale)), c.expected)
            << "note " << c.note << " root " << c.root << " scale " << c.scale;

    EXPECT_TRUE (isInScale (-5, 7, getScaleDegrees (4)));   // -5 - 7 = -12: the root
    EXPECT_FALSE (isInScale (1, 0, getScaleDegrees (4)));
    EXPECT_FALSE (isInScale (60, 0, {}));
}

namespace
{
    struct Span { int pitch; double on, off; int velocity, channel; };

    std::vector<Span> spansOf (const juce::MidiMessageSequence& seq)
    {
        std::vector<Span> spans;
        for (int i = 0; i < seq.getNumEvents(); ++i)
        {
            const auto* e = seq.getEventPointer (i);
            if (e->message.isNoteOn())
                spans.push_back ({ e->message.getNoteNumber(), e->message.getTimeStamp(),
                                   e->noteOffObject != nullptr ? e->noteOffObject->message.getTimeStamp() : -1.0,
                                   (int) e->message.getVelocity(), e->message.getChannel() });
        }
        std::sort (spans.begin(), spans.end(), [] (const Span& a, const Span& b) { return a.on != b.on ? a.on < b.on : a.pitch < b.pitch; });
        return spans;
    }

    void addNote (juce::MidiMessageSequence& seq, int channel, int pitch, int velocity, double on, double off)
    {
        seq.addEvent (juce::MidiMessage::noteOn (channel, pitch, (juce::uint8) velocity), on);
        if (off >= 0.0)
            seq.addEvent (juce::MidiMessage::noteOff (channel, pitch), off);
    }
}

TEST (QuantiseToScale, SnapsMergesOverlapsAndKeepsTouchingNotesApart)
{
    juce::MidiMessageSequence seq;
    addNote (seq, 1, 60, 80, 0.0, 1.0);
    addNote (seq, 1, 61, 100, 0.5, 1.5);    // snaps to 60 and overlaps the first: one note 0..1.5, velocity 100
    addNote (seq, 1, 62, 70, 2.0, 2.5);
    addNote (seq, 1, 62, 90, 2.5, 3.0);     // touches the previous D: stays a note of its own
    addNote (seq, 3, 66, 64, 4.0, -1.0);    // no note-off: lasts 0.25 s; F sharp snaps to F; channel kept
    seq.updateMatchedPairs();

    quantiseToScale (seq, 0, 4);   // C major

    const auto spans = spansOf (seq);
    ASSERT_EQ (spans.size(), 4u);

    EXPECT_EQ (spans[0].pitch, 60);
    EXPECT_DOUBLE_EQ (spans[0].on, 0.0);
    EXPECT_DOUBLE_EQ (spans[0].off, 1.5);
    EXPECT_EQ (spans[0].velocity, 100);

    EXPECT_EQ (spans[1].pitch, 62);
    EXPECT_DOUBLE_EQ (spans[1].off, 2.5);
    EXPECT_EQ (spans[2].pitch, 62);
    EXPECT_DOUBLE_EQ (spans[2].on, 2.5);
    EXPECT_EQ (spans[2].velocity, 90);

    EXPECT_EQ (spans[3].pitch, 65);
    EXPECT_EQ (spans[3].channel, 3);
    EXPECT_DOUBLE_EQ (spans[3].on, 4.0);
    EXPECT_DOUBLE_EQ (spans[3].off, 4.25);
}

TEST (QuantiseToScale, CustomScaleAndEmptySequenceAreLeftAlone)
{
    juce::MidiMessageSequence seq;
    addNote (seq, 1, 61, 80, 0.0, 1.0);
    seq.addEvent (juce::MidiMessage::controllerEvent (1, 64, 127), 0.5);
    seq.updateMatchedPairs();

    quantiseToScale (seq, 0, 8);
    ASSERT_EQ (seq.getNumEvents(), 3);
    EXPECT_EQ (seq.getEventPointer (0)->message.getNoteNumber(), 61);

    juce::MidiMessageSequence empty;
    quantiseToScale (empty, 0, 4);
    EXPECT_EQ (empty.getNumEvents(), 0);
}
