/*
 * Shows a chord schedule as a piano roll with a keyboard on the left, and turns a click into the
 * nearest note of the chord under the pointer. setSchedule first fits the visible pitch range,
 * from which getRowHeight and getNoteY derive the vertical positions. Painting and hit testing
 * share those methods, the same 48 pixel left edge and the same loop length, so a change to one
 * mapping must be made in both. setPlayhead limits redrawing to narrow columns unless the sounding
 * chord changes.
 */
#include "ui/chorddna/library/ChordRoll.h"
#include "ui/chorddna/library/ChordTimeline.h"

#include "ui/shell/theme/Theme.h"
#include "ui/shell/theme/ThemeDrawing.h"

#include <cmath>

namespace dvk
{
namespace
{
    bool isBlackKey (int note)
    {
        // The second modulo keeps negative input in 0 to 11: -1 % 12 is -1 in C++, and adding 12
        // turns it into 11.
        const int pc = ((note % 12) + 12) % 12;
        return pc == 1 || pc == 3 || pc == 6 || pc == 8 || pc == 10;
    }

    // Callers divide by this, so a zero or negative loop length is raised to a tiny positive one.
    double loopOf (const ChordSchedule& s)  { return juce::jmax (s.loopBeats, 0.001); }
}

ChordRoll::ChordRoll() = default;

ChordRoll::~ChordRoll()
{
    schedule.reset();
}

void ChordRoll::setPlayhead (double beat, int chordIndex)
{
    // The comparison is with the last stored beat, which is not updated on this return. Steps
    // below 0.001 therefore add up until they are large enough to show, and are not lost.
    if (std::abs (beat - playheadBeat) < 0.001 && chordIndex == playingIndex)
        return;

    const bool chordChanged = chordIndex != playingIndex;
    // The old position has to be worked out before playheadBeat is overwritten, as its column must
    // be redrawn to erase the line.
    const float oldX = getPlayheadX (playheadBeat);

    playheadBeat = beat;
    playingIndex = chordIndex;

    // A new chord recolours notes anywhere in the roll, so it needs a full repaint; plain movement
    // touches only the old and new columns.
    if (chordChanged)
        repaint();
    else
        ChordTimeline::repaintPlayheadColumns (*this, oldX, getPlayheadX (beat), 3.0f);
}

float ChordRoll::getPlayheadX (double beat) const
{
    if (schedule == nullptr)
        return 48.0f;

    // For example, a component 456 pixels wide has a 400 pixel note area, so beat 4 of a 16 beat
    // loop lies at 48 + 0.25 * 400 = 148. The beat is not wrapped at the loop end.
    return (float) (48.0 + beat / loopOf (*schedule) * getNoteArea().getWidth());
}

void ChordRoll::setSchedule (std::shared_ptr<const ChordSchedule> newSchedule)
{
    schedule = std::move (newSchedule);
    // Row positions depend on the range, so it is fitted before the repaint. A null schedule is
    // accepted and gives the default range.
    fitNoteRange();
    repaint();
}

void ChordRoll::fitNoteRange()
{
    if (schedule == nullptr || schedule->events.empty())
    {
        lowestNote = 36;
        highestNote = 84;
        return;
    }

    // The bounds start reversed so that the first event replaces them.
    int lo = 127, hi = 0;

    for (const auto& e : schedule->events)
    {
        lo = juce::jmin (lo, e.note);
        hi = juce::jmax (hi, e.note);
    }

    const int centre = (lo + hi) / 2;
    const float zoomFactor = zoom > 0.0f ? zoom : 1.0f;
    // Three spare rows are added at each end and the half range is at least 8. Notes 48 to 72 at
    // zoom 1 give centre 60, half 12 + 3 = 15 and a range of 45 to 75. At zoom 2 the half is 6 + 3
    // = 9, giving 51 to 69, so the outermost notes fall outside. A lone note 60 shows 52 to 68.
    const int half = juce::jmax (8, juce::roundToInt ((float) (hi - lo) * 0.5f / zoomFactor) + 3);

    // The lower limit is settled first because the upper one is derived from it. Both are kept
    // within MIDI note numbers.
    lowestNote = juce::jlimit (0, 120, centre - half);
    highestNote = juce::jmin (127, juce::jmax (centre + half, lowestNote + 11));
}

juce::Rectangle<float> ChordRoll::getNoteArea() const
{
    return { 48.0f, 8.0f,
             (float) juce::jmax (0, getWidth() - 56),
             (float) juce::jmax (0, getHeight() - 16) };
}

float ChordRoll::getRowHeight() const
{
    const int rows = juce::jmax (1, highestNote - lowestNote + 1);
    return getNoteArea().getHeight() / (float) rows;
}

float ChordRoll::getNoteY (int note) const
{
    // Returns the top edge of the row, with higher notes further up. In a component 216 pixels
    // high with range 45 to 75, 31 rows share 200 pixels: the row of note 75 starts at 8 and that
    // of note 45 ends at 208.
    return ((float) getHeight() - 8.0f) - getRowHeight() * (float) (note - lowestNote + 1);
}

void ChordRoll::mouseDown (const juce::MouseEvent& e)
{
    if (schedule == nullptr || ! onNoteClicked)
        return;

    const auto area = getNoteArea();
    const auto p = e.getPosition();
    const float W = area.getWidth();

    // This also rejects an empty area, since no x is both at least 48 and below 48 + 0, and so
    // protects the division by W.
    if (! ((float) p.x >= 48.0f && (float) p.x < 48.0f + W && p.y >= 8 && p.y < getHeight() - 8))
        return;

    // Reverses the mapping in getPlayheadX: in a 400 pixel area with a 16 beat loop, x 148 gives
    // beat 4.
    const double beat = ((double) e.position.x - 48.0) / (double) W * loopOf (*schedule);
    const int chordIndex = schedule->findSegmentAt (beat);

    if (chordIndex < 0 || chordIndex >= (int) schedule->chords.size())
        return;

    const auto& notes = schedule->chords[(size_t) chordIndex].notes;

    if (notes.isEmpty())
        return;

    const float r = getRowHeight();
    int best = -1;
    float bestDistance = 0.0f;

    // Picks the closest row centre, so a click on an empty row still selects a note. The strict
    // comparison lets the earlier note win a tie. best is an index into the chord's notes, not a
    // MIDI number.
    for (int n = 0; n < notes.size(); ++n)
    {
        const float centre = getNoteY (notes[n]) + r * 0.5f;
        const float distance = std::abs (centre - e.position.y);

        if (best < 0 || distance < bestDistance)
        {
            best = n;
            bestDistance = distance;
        }
    }

    onNoteClicked (best, chordIndex);
}

void ChordRoll::paint (juce::Graphics& g)
{
    theme::drawDnaCard (g, getLocalBounds().toFloat(), 18.0f);

    const auto area = getNoteArea();
    const float W = area.getWidth();
    const float N = area.getHeight();

    // Besides handling a null schedule, this guarantees that the drawing below has at least one
    // pixel in each direction.
    if (schedule == nullptr || W < 1.0f || N < 1.0f)
    {
        g.setColour (juce::Colour (0xff616b68));
        g.setFont (theme::displayFont (12.0f));
        g.drawText ("Piano roll", getLocalBounds(), juce::Justification::centred, false);
        return;
    }

    const auto& s = *schedule;
    const double loop = loopOf (s);
    const double bpb = juce::jmax (s.beatsPerBar, 0.001);
    const float r = getRowHeight();

    // Keyboard.
    g.setColour (juce::Colour (0xff080a0b));
    g.fillRect (8.0f, 8.0f, 38.0f, N);

    for (int note = lowestNote; note <= highestNote; ++note)
    {
        const float y = getNoteY (note);

        if (! isBlackKey (note))
        {
            g.setColour (juce::Colour (0xffe4eae8));
            g.fillRect (8.0f, y, 38.0f, r);

            if (r > 2.5f)
            {
                g.setColour (juce::Colour (0xff98a3a0));
                g.drawLine (8.0f, y + r, 46.0f, y + r, 1.0f);
            }
        }
        else
        {
            g.setColour (juce::Colour (0xff0a0d0e));
            g.fillRect (8.0f, y, 23.56f, juce::jmax (1.5f, r - 0.5f));
        }

        // Labels appear only when rows are tall enough to read. Note 60 gives 60 / 12 - 1, so it
        // is marked C4.
        if (r > 7.0f && note % 12 == 0)
        {
            g.setColour (juce::Colour (0xff5a6563));
            g.setFont (theme::monoFont (juce::jmin (0.8f * r, 8.5f), juce::Font::bold));
            g.drawText ("C" + juce::String (note / 12 - 1), juce::Rectangle<float> (8.0f, y, 35.0f, r),
                        juce::Justification::centredRight, false);
        }
    }

    g.setColour (juce::Colour (0xff242b2d));
    g.drawLine (47.0f, 8.0f, 47.0f, N + 8.0f, 1.0f);

    // Grid rows.
    for (int note = lowestNote; note <= highestNote; ++note)
    {
        const float y = getNoteY (note);

        if (isBlackKey (note))
        {
            g.setColour (juce::Colours::black.withAlpha ((juce::uint8) 0x38));
            g.fillRect (48.0f, y, W, r);
        }

        if (note % 12 == 0)
        {
            g.setColour (juce::Colour (0xff181d1f));
            g.drawLine (48.0f, y + r, 48.0f + W, y + r, 1.0f);
        }
    }

    // Beat lines.
    for (int k = 0; (double) k <= loop; ++k)
    {
        const float x = (float) (48.0 + (double) k / loop * W);
        // A bar line falls on whole beats that are multiples of the bar length: 0, 4 and 8 for
        // four beats. The small tolerance absorbs rounding in the remainder.
        const bool barLine = std::fmod ((double) k, bpb) < 1.0e-6;
        g.setColour (juce::Colour (barLine ? 0xff242b2d : 0xff181d1f));
        g.drawLine (x, 8.0f, x, N + 8.0f, barLine ? 1.3f : 0.7f);
    }

    // Chord starts.
    g.setColour (juce::Colour (0x380eac79));

    for (const auto& chord : s.chords)
    {
        const float x = (float) (48.0 + chord.start / loop * W);
        g.drawLine (x, 8.0f, x, N + 8.0f, 1.0f);
    }

    // Notes.
    const auto xOf = [&] (double beat) { return (float) (48.0 + beat / loop * W); };

    for (size_t i = 0; i < s.events.size(); ++i)
    {
        const auto& e = s.events[i];

        if (! e.noteOn)
            continue;

        // A note lasts until the next later note-off of the same pitch, so events must be in time
        // order. When none follows, the bar is a quarter of a beat long.
        double end = e.beat + 0.25;

        for (size_t j = i + 1; j < s.events.size(); ++j)
        {
            if (! s.events[j].noteOn && s.events[j].note == e.note)
            {
                end = s.events[j].beat;
                break;
            }
        }

        const float x = xOf (e.beat);
        const float y = getNoteY (e.note);
        // One pixel is taken off so that repeated notes do not merge, and the minimum of 3 keeps
        // very short ones visible.
        const float width = juce::jmax (3.0f, xOf (end) - x - 1.0f);
        const float height = juce::jmax (2.0f, r - 1.0f);
        const float v = (float) e.velocity / 127.0f;
        const bool sounding = e.chordIndex == playingIndex;

        // Louder notes are brighter: a sounding note runs from 0.85 at velocity 0 to 1.15 at 127,
        // other notes from 0.6 to 1.05.
        const auto colour = sounding ? juce::Colour (0xff4df0a9).withMultipliedBrightness (0.85f + 0.3f * v)
                                     : juce::Colour (0xff0a845d).withMultipliedBrightness (0.6f + 0.45f * v);

        if (sounding)
        {
            // The glow is 1.6 pixels larger on each side and is drawn before the note, which then
            // covers its centre.
            g.setColour (juce::Colour (0x594df0a9));
            g.fillRoundedRectangle (x - 1.6f, y - 1.6f, width + 3.2f, height + 3.2f, 3.0f);
        }

        g.setColour (colour);
        g.fillRoundedRectangle (x, y, width, height, juce::jmin (3.0f, 0.45f * height));

        g.setColour (juce::Colours::white.withAlpha (0.1f + 0.35f * v));
        g.fillRect (x, y, juce::jmin (2.5f, width), height);
    }

    // Playhead.
    const float px = xOf (playheadBeat);
    // Drawn last so that the playhead stays visible over the notes.
    g.setColour (juce::Colour (0x424df0a9));
    g.fillRect (px - 1.5f, 8.0f, 3.0f, N);
    g.setColour (juce::Colour (0xff9dffd6));
    g.drawLine (px, 8.0f, px, N + 8.0f, 1.4f);
}
} // namespace dvk
