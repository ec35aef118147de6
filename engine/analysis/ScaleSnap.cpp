/*
 * Moves notes onto the nearest degree of a scale, given as semitones above a root. For a whole
 * sequence, the notes are copied into a plain list with their pitches already snapped, overlaps
 * that snapping can create are merged, and the sequence is emptied and rebuilt from the list, so
 * events other than notes do not survive.
 */
#include "engine/analysis/ScaleSnap.h"

#include <algorithm>

namespace dvk::analysis
{
    std::vector<int> getScaleDegrees (int scaleIndex)
    {
        static const std::vector<std::vector<int>> table {
            { 0, 2, 3, 5, 7, 8, 10 },   // Natural Minor
            { 0, 1, 3, 5, 7, 8, 10 },   // Phrygian
            { 0, 2, 3, 5, 7, 9, 10 },   // Dorian
            { 0, 2, 4, 5, 7, 9, 10 },   // Mixolydian
            { 0, 2, 4, 5, 7, 9, 11 },   // Major
            { 0, 2, 3, 5, 7, 8, 11 },   // Harmonic Minor
            { 0, 2, 3, 5, 7, 9, 11 },   // Melodic Minor
            { 0, 3, 5, 7, 10 },         // Pentatonic
        };

        if (scaleIndex < 0 || scaleIndex >= (int) table.size())
            return {};   // Custom and anything unknown

        return table[(size_t) scaleIndex];
    }

    bool isInScale (int note, int root, const std::vector<int>& degrees)
    {
        // A C++ remainder keeps the sign of its dividend, hence the second one: note 59 over root
        // 60 gives -1, then 11.
        const int pitchClass = ((note - root) % 12 + 12) % 12;
        return std::find (degrees.begin(), degrees.end(), pitchClass) != degrees.end();
    }

    int snapToScale (int note, int root, const std::vector<int>& degrees)
    {
        if (degrees.empty() || isInScale (note, root, degrees))
            return note;

        for (int distance = 1; distance <= 6; ++distance)
        {
            // The lower neighbour comes first, so a tie goes down: with root 0 and the major
            // degrees, 61 becomes 60, not 62.
            for (int candidate : { note - distance, note + distance })
            {
                // A neighbour outside the MIDI range is no note at all.
                if (candidate >= 0 && candidate <= 127 && isInScale (candidate, root, degrees))
                    return candidate;
            }
        }

        return note;
    }

    void quantiseToScale (juce::MidiMessageSequence& seq, int root, int scaleIndex)
    {
        const auto degrees = getScaleDegrees (scaleIndex);

        if (degrees.empty() || seq.getNumEvents() == 0)
            return;

        struct Note
        {
            double start, end;
            int pitch, velocity, channel;
        };

        // The pairs must be linked before the loop, which reads each note's end through
        // noteOffObject.
        seq.updateMatchedPairs();
        std::vector<Note> notes;

        for (int i = 0; i < seq.getNumEvents(); ++i)
        {
            const auto* holder = seq.getEventPointer (i);
            const auto& m = holder->message;

            if (! m.isNoteOn() || m.getVelocity() == 0)
                continue;

            const double start = m.getTimeStamp();
            const double end = holder->noteOffObject != nullptr ? holder->noteOffObject->message.getTimeStamp()
                                                                : start + 0.25;
            notes.push_back ({ start, end, snapToScale (m.getNoteNumber(), root, degrees),
                               (int) m.getVelocity(), m.getChannel() });
        }

        // Sorting by pitch, then start, puts notes that can overlap side by side, so the merge
        // only has to look at the last note kept.
        std::stable_sort (notes.begin(), notes.end(), [] (const Note& a, const Note& b)
        {
            if (a.pitch != b.pitch)
                return a.pitch < b.pitch;
            return a.start < b.start;
        });

        std::vector<Note> kept;

        for (const auto& n : notes)
        {
            // The comparison is strict, so notes that merely touch stay apart: 0 to 1 and 1 to 2
            // remain two, while 0 to 1 and 0.5 to 2 become one from 0 to 2.
            if (! kept.empty() && kept.back().pitch == n.pitch && n.start < kept.back().end)
            {
                kept.back().end = std::max (kept.back().end, n.end);
                kept.back().velocity = std::max (kept.back().velocity, n.velocity);
            }
            else
            {
                kept.push_back (n);
            }
        }

        seq.clear();

        // The list is in pitch order, but addEvent inserts each event by its time stamp.
        for (const auto& n : kept)
        {
            const int pitch = juce::jlimit (0, 127, n.pitch);
            seq.addEvent (juce::MidiMessage::noteOn (n.channel, pitch, (juce::uint8) n.velocity), n.start);
            seq.addEvent (juce::MidiMessage::noteOff (n.channel, pitch, (juce::uint8) 0), n.end);
        }

        seq.updateMatchedPairs();
    }
}
