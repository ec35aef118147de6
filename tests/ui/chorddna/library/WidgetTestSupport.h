/*
 * Builds the inputs that widget tests need without a real mouse, window or processor, and reads
 * back what a widget draws. Mouse events and chord schedules are made by hand and passed to a
 * component; the component is then painted into an image whose pixels can be compared with a
 * colour within a tolerance. Everything is inline, so several test sources can include the header.
 * Nothing is kept between calls.
 */
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "engine/chord/ChordSchedule.h"

#include <memory>
#include <vector>

namespace dvk::test
{
    /** A synthetic mouse event on a component, with the button pressed at `down`. */
    inline juce::MouseEvent makeMouseEvent (juce::Component& c, juce::Point<float> at,
                                            juce::Point<float> down, bool dragged = false)
    {
        /* One timestamp serves as both event time and press time, so the press has no duration. */
        const auto now = juce::Time::getCurrentTime();
        /* The component is both the event's target and its originator, so both positions are in
           its own coordinates. The event counts as a single click with no modifier keys. */
        return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), at,
                                 juce::ModifierKeys(), 0.0f, 0.0f, 0.0f, 0.0f, 0.0f,
                                 &c, &c, now, down, now, 1, dragged);
    }

    inline juce::MouseEvent makeMouseEvent (juce::Component& c, juce::Point<float> at)
    {
        /* Press and current position are the same, so the event has a drag distance of zero. */
        return makeMouseEvent (c, at, at);
    }

    /** Renders a component into an ARGB image of its own size, on a transparent ground. */
    inline juce::Image render (juce::Component& c)
    {
        /* An image needs at least one pixel each way, so a component that has not been sized still
           yields a 1 x 1 image. The last argument clears the pixels, so undrawn areas read as
           alpha 0. */
        juce::Image image (juce::Image::ARGB, juce::jmax (1, c.getWidth()), juce::jmax (1, c.getHeight()), true);
        juce::Graphics g (image);
        /* This paints the children too, and false means the component's own alpha is respected. */
        c.paintEntireComponent (g, false);
        return image;
    }

    /* One chord in beats. Start and length have no defaults, so a row is written as { start,
       length, { notes } } with symbol and velocity optional. */
    struct ChordRow
    {
        double start, length;
        std::vector<int> notes;
        const char* symbol = "C";
        int velocity = 96;
    };

    /** A schedule of the given chords, with a note-on and a note-off per note. */
    inline std::shared_ptr<ChordSchedule> makeSchedule (const std::vector<ChordRow>& rows,
                                                        double loopBeats = 32.0, double beatsPerBar = 4.0,
                                                        int bars = 8)
    {
        auto s = std::make_shared<ChordSchedule>();
        /* The three sizes are stored as given and not checked against each other. The defaults
           agree, 8 bars x 4 beats = 32, so a caller who changes one has to adjust the others. */
        s->loopBeats = loopBeats;
        s->beatsPerBar = beatsPerBar;
        s->bars = bars;

        std::vector<ChordSchedule::NoteEvent> events;

        for (size_t i = 0; i < rows.size(); ++i)
        {
            ChordSchedule::Chord chord;
            chord.start = rows[i].start;
            chord.length = rows[i].length;
            chord.symbol = rows[i].symbol;
            chord.velocity = rows[i].velocity;

            for (int n : rows[i].notes)
            {
                chord.notes.add (n);
                /* The last field is the row index, which ties each event to its entry in chords.
                   The matching note-off falls at start + length with velocity 0. */
                events.push_back ({ rows[i].start, n, rows[i].velocity, true, (int) i });
                events.push_back ({ rows[i].start + rows[i].length, n, 0, false, (int) i });
            }

            s->chords.push_back (chord);
        }

        /* Events are ordered by beat, with note-offs before note-ons on the same beat. If one
           chord covers beats 0 to 4 and the next starts at 4 with the same note, the old note ends
           before the new one begins. Lengths must be above zero, or a note's own off would come
           before its on. The stable sort keeps equal events in row order. */
        std::stable_sort (events.begin(), events.end(), [] (const auto& a, const auto& b)
        {
            if (a.beat != b.beat)
                return a.beat < b.beat;
            return ! a.noteOn && b.noteOn;
        });

        s->events = std::move (events);
        return s;
    }

    /** True when the pixel is within `tolerance` of the colour on every channel. */
    inline bool near (juce::Colour actual, juce::Colour expected, int tolerance = 6)
    {
        /* The 8-bit channels are promoted to int before the subtraction, so a negative difference
           is handled properly by abs. Alpha counts too, so a transparent pixel does not match an
           opaque colour. */
        return std::abs (actual.getRed() - expected.getRed()) <= tolerance
            && std::abs (actual.getGreen() - expected.getGreen()) <= tolerance
            && std::abs (actual.getBlue() - expected.getBlue()) <= tolerance
            && std::abs (actual.getAlpha() - expected.getAlpha()) <= tolerance;
    }
}
