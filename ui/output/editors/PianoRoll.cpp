/*
 * Shows one stem's MIDI clip as pitch rows over time and turns mouse gestures into edits of it.
 * The notes are copied from the processor into a local vector; painting and hit testing map them
 * to pixels, and the mouse handlers map the pointer back to time and pitch. A finished edit
 * rebuilds the whole clip and hands it to the processor. A timer compares the processor's clip
 * with the version last shown and reloads, or asks for a transcription, when they differ.
 * Selection and drag state hold note indices, so code that removes or replaces notes must reset
 * them too.
 */
#include "ui/output/editors/PianoRoll.h"

#include "processor/DravikAudioProcessor.h"
#include "model/options/Options.h"
#include "ui/shell/theme/Theme.h"

#include <algorithm>
#include <cmath>

namespace dvk
{
namespace
{
    juce::String getStemDisplayName (int stem)
    {
        const auto names = dvk::getStemNames();
        return juce::isPositiveAndBelow (stem, names.size()) ? names[stem] : juce::String ("Stem");
    }

    bool isBlackKey (int pitch) noexcept
    {
        // The second modulo keeps negative pitches in 0..11: -1 gives -1, then 11. Pitch 61 gives
        // 1, a black key.
        switch (((pitch % 12) + 12) % 12)
        {
            case 1: case 3: case 6: case 8: case 10: return true;
            default: return false;
        }
    }

    /** Each channel moved towards white: c becomes 255 - (255 - c) / 1.3. */
    juce::Colour lift (juce::Colour c)
    {
        // Fractions are cut off, not rounded: 185 gives 255 - 70 / 1.3 = 201.15, stored as 201.
        // 255 stays 255, so no channel can overflow.
        const auto up = [] (juce::uint8 v) { return (juce::uint8) (255.0 - (255.0 - v) / 1.3); };
        return juce::Colour (up (c.getRed()), up (c.getGreen()), up (c.getBlue()), c.getAlpha());
    }

    // The wrapper tells juce::String that the bytes are UTF-8; its plain char pointer constructor
    // expects ASCII.
    const juce::String dot (juce::CharPointer_UTF8 ("\xc2\xb7"));
}

//==============================================================================
PianoRoll::PianoRoll (DravikAudioProcessor& p, int stemIndex)
    : processor (p), stem (stemIndex)
{
    // Must be set before the load, which picks the empty roll's pitch range by it.
    drumMode = stem == dvk::StemIndex::drums;
    loadFromProcessor();
    // About 30 ticks a second, for both the playhead and the check for a replaced clip.
    startTimer (33);
}

PianoRoll::~PianoRoll()
{
    stopTimer();
}

//==============================================================================
juce::String PianoRoll::getDrumName (int note)
{
    // Several numbers share a name, so two rows can carry the same label: 35 and 36 both read
    // "Kick".
    switch (note)
    {
        case 35: case 36: return "Kick";
        case 37:          return "Rim";
        case 38: case 40: return "Snare";
        case 39:          return "Clap";
        case 42:          return "Closed Hat";
        case 44:          return "Pedal Hat";
        case 45:          return "Low Tom";
        case 46:          return "Open Hat";
        case 47:          return "Mid Tom";
        case 48: case 50: return "Hi Tom";
        case 49: case 57: return "Crash";
        case 51: case 59: return "Ride";
        case 56:          return "Cowbell";
        default:          return "Note " + juce::String (note);
    }
}

//==============================================================================
juce::Rectangle<float> PianoRoll::getGridArea() const
{
    // The grid starts right of the 56 px key column and 6 px below the 30 px header, with 8 px
    // free on the right and 6 px below. At 800 x 400 it is x 56, y 36, 736 wide and 358 high. A
    // component too small for the margins gets an empty grid, not a negative one.
    const int w = getWidth(), h = getHeight();
    const int hh = juce::jmin (h, 30);
    const int kw = juce::jmin (w, 56);
    return { (float) kw, (float) (hh + 6), (float) juce::jmax (w - kw - 8, 0), (float) juce::jmax (h - hh - 12, 0) };
}

float PianoRoll::getRowHeight() const
{
    // Both end pitches have a row, hence the + 1: 48 to 72 is 25 rows, each 14.32 px high in a 358
    // px grid.
    const int rows = highPitch - lowPitch + 1;
    return getGridArea().getHeight() / (float) juce::jmax (rows, 1);
}

double PianoRoll::getSecondsPerWidth() const
{
    // The time span that fits across the grid: 60 s of timeline at zoom 4 shows 15 s.
    return totalSeconds / juce::jmax (zoom, 1.0);
}

float PianoRoll::timeToX (double seconds) const
{
    // The result is not limited to the grid, so notes outside the view get positions outside it
    // and paint relies on its clip region. With 15 s visible from 15 s on, in a grid at x 56 and
    // 736 px wide, 22.5 s lands at 56 + 0.5 * 736 = 424.
    const auto grid = getGridArea();
    const double spw = getSecondsPerWidth();
    if (spw <= 0.0)
        return grid.getX();
    return grid.getX() + (float) ((seconds - viewStart) / spw * grid.getWidth());
}

float PianoRoll::pitchToY (int pitch) const
{
    // The highest pitch is the top row, so y grows as pitch falls.
    return getGridArea().getY() + getRowHeight() * (float) (highPitch - pitch);
}

double PianoRoll::xToTime (float x) const
{
    // Inverse of timeToX, but limited to the timeline. A pointer dragged left of a zoomed grid
    // still gives times before viewStart, down to 0.
    const auto grid = getGridArea();
    if (grid.getWidth() <= 0.0f)
        return juce::jlimit (0.0, totalSeconds, viewStart);
    return juce::jlimit (0.0, totalSeconds, (x - grid.getX()) / grid.getWidth() * getSecondsPerWidth() + viewStart);
}

int PianoRoll::yToPitch (float y) const
{
    const auto grid = getGridArea();
    // The floor of 1 px avoids dividing by zero when the grid has no height. A y anywhere within a
    // row rounds down to that row, and one outside the grid gives the nearest shown pitch, so no
    // gesture can reach a pitch without a row.
    const float rh = juce::jmax (getRowHeight(), 1.0f);
    return juce::jlimit (lowPitch, highPitch, highPitch - (int) std::floor ((y - grid.getY()) / rh));
}

double PianoRoll::getSnapGrid() const
{
    // A quarter of a beat: 60 / tempo is one beat, so 120 bpm gives steps of 0.125 s. The tempo is
    // held at 40 or more on loading, which keeps the division valid.
    return 15.0 / tempo;
}

double PianoRoll::snap (double seconds) const
{
    // Rounds to the nearest step and never below 0: at 120 bpm, 0.30 s is 2.4 steps, which becomes
    // 2, or 0.25 s.
    const double grid = getSnapGrid();
    return juce::jmax (std::round (seconds / grid) * grid, 0.0);
}

void PianoRoll::updateTotalSeconds()
{
    // The timeline covers the take and reaches further when a note ends later: a 10 s take with a
    // note ending at 12 s gives 12 s. It is at least 1 s, so time scaling has no zero length to
    // divide by. Call it after notes change.
    double total = juce::jmax (takeSeconds, 1.0);
    for (const auto& n : notes)
        total = juce::jmax (total, n.end);
    totalSeconds = total;
}

void PianoRoll::clampViewStart()
{
    // The last allowed start puts the timeline's end at the grid's right edge. At zoom 1 that
    // limit is 0, so the view cannot scroll.
    viewStart = juce::jlimit (0.0, juce::jmax (totalSeconds - getSecondsPerWidth(), 0.0), viewStart);
}

juce::Rectangle<float> PianoRoll::getNoteBounds (const Note& note, bool forPaint) const
{
    // Very short notes still get 2 px, so they can be seen and hit.
    const float x0 = timeToX (note.start);
    const float width = juce::jmax (timeToX (note.end) - x0, 2.0f);
    const float y0 = pitchToY (note.pitch);
    const float rh = getRowHeight();

    // Painted notes are slightly lower than their row, which leaves a gap between neighbours; hit
    // testing uses the full row so that the gap is not dead space.
    if (forPaint)
        return { x0, y0 + 0.5f, width, juce::jmax (rh - 1.5f, 2.0f) };
    return { x0, y0, width, rh };
}

int PianoRoll::noteAt (juce::Point<float> position, bool& onResizeEdge) const
{
    onResizeEdge = false;

    // Searched from the back because paint draws later notes over earlier ones: where notes
    // overlap, the one on top is found.
    for (int i = (int) notes.size() - 1; i >= 0; --i)
    {
        const auto r = getNoteBounds (notes[(size_t) i], false);
        if (position.x >= r.getX() && position.x < r.getRight()
            && position.y >= r.getY() && position.y < r.getBottom())
        {
            // The last 6 px resize, but only on notes wider than 10 px, so a narrow note can still
            // be grabbed to move it. A note from x 100 to 120 resizes when grabbed beyond 114.
            onResizeEdge = r.getWidth() > 10.0f && position.x > r.getRight() - 6.0f;
            return i;
        }
    }

    return -1;
}

void PianoRoll::deleteNotes (const std::vector<int>& indices)
{
    // Erased from the highest index down, since each erase shifts the notes behind it. Repeats are
    // dropped first, or the second erase would remove a neighbour: { 2, 5, 2 } becomes 5, 2.
    // Callers must clear the selection afterwards, as its indices no longer match.
    auto sorted = indices;
    std::sort (sorted.begin(), sorted.end(), std::greater<int>());
    sorted.erase (std::unique (sorted.begin(), sorted.end()), sorted.end());

    for (auto index : sorted)
        if (juce::isPositiveAndBelow (index, (int) notes.size()))
            notes.erase (notes.begin() + index);
}

//==============================================================================
void PianoRoll::loadFromProcessor()
{
    // This runs first because it decides whether the roll has to wait for notes.
    showInstalledClip();

    // A clip that does not belong to the stem's audio is transcribed on the pool first; the
    // notes show once they are in.
    if (awaitingNotes)
        transcribeInBackground();
}

void PianoRoll::showInstalledClip()
{
    juce::MidiMessageSequence clip;
    awaitingNotes = false;
    if (juce::isPositiveAndBelow (stem, DravikAudioProcessor::numStems))
    {
        // The flag first: a clip that is current when it is read stays current or is
        // replaced by a newer one. A clip installed after the version is read is shown at
        // the next tick.
        awaitingNotes = processor.hasTake.load() && ! processor.stemClipCurrent[(size_t) stem].load();
        shownClipVersion = processor.takeAudio.getClipVersion (stem);
        // While notes are awaited the clip stays empty, so old notes are not shown against audio
        // they do not belong to.
        if (! awaitingNotes)
            clip = processor.takeAudio.getClip (stem).get();
    }

    // Links each note-on to its note-off; the key-up lookup below depends on these links.
    clip.updateMatchedPairs();
    tempo = (double) juce::jmax (processor.getTakeTempoAndKey().bpm, 40);

    notes.clear();
    for (int i = 0; i < clip.getNumEvents(); ++i)
    {
        const auto& message = clip.getEventPointer (i)->message;
        if (! message.isNoteOn())   // a note-on of velocity 0 is a note-off
            continue;

        Note note;
        note.start = message.getTimeStamp();
        const int offIndex = clip.getIndexOfMatchingKeyUp (i);
        // A note-on without a matching note-off gets 0.15 s, and one that ends at or before its
        // start gets 0.05 s, so each loaded note has a positive length.
        note.end = offIndex >= 0 ? clip.getEventTime (offIndex) : note.start + 0.15;
        if (! (note.end > note.start))
            note.end = note.start + 0.05;
        note.pitch = message.getNoteNumber();
        note.velocity = (float) message.getVelocity() / 127.0f;
        notes.push_back (note);
    }

    if (notes.empty())
    {
        // With no notes to measure, a fixed range gives the user rows to add notes in: 19 for
        // drums, 25 otherwise.
        lowPitch = drumMode ? 34 : 48;
        highPitch = drumMode ? 52 : 72;
    }
    else
    {
        int lowest = 127, highest = 0;
        for (const auto& n : notes)
        {
            lowest = juce::jmin (lowest, n.pitch);
            highest = juce::jmax (highest, n.pitch);
        }

        // Two spare rows on either side. Drags and new notes are limited to the shown rows, so
        // this margin is what lets an edit go beyond the clip's present range.
        lowPitch = juce::jmax (lowest - 2, 0);
        highPitch = juce::jmin (highest + 2, 127);

        // A narrow range is widened around its middle so that rows do not become huge. A clip with
        // only pitch 60 gives 58 to 62, centre 60, and then 54 to 66, which is 13 rows. Near 0 or
        // 127 the range stops at the limit.
        if (highPitch - lowPitch <= 10)
        {
            const int centre = (lowPitch + highPitch) / 2;
            lowPitch = centre < 7 ? 0 : centre - 6;
            highPitch = centre > 120 ? 127 : centre + 6;
        }
    }

    const double rate = processor.sampleRate;
    // takeLength is in samples. A sample rate of 0 gives a length of 0, which updateTotalSeconds
    // raises to its minimum.
    takeSeconds = rate > 0.0 ? (double) processor.takeLength.load() / rate : 0.0;
    updateTotalSeconds();
    // The indices held here belonged to the replaced notes. With the drag mode back at none, a
    // mouse-up still to come writes nothing over the new clip.
    selection.clear();
    dragMode = DragMode::none;
    dragNote = -1;
    dragStartNotes.clear();
    zoom = 1.0;
    viewStart = 0.0;
    repaint();
}

bool PianoRoll::isClipReplaced() const
{
    if (! juce::isPositiveAndBelow (stem, DravikAudioProcessor::numStems) || ! processor.hasTake.load()
        || processor.isGenerating() || processor.separating.load() || processor.restoringTake.load())
        return false;

    // This view's own edits do not count as a replacement, because commitToProcessor records the
    // version it has just installed.
    return ! processor.stemClipCurrent[(size_t) stem].load()
        || processor.takeAudio.getClipVersion (stem) != shownClipVersion;
}

void PianoRoll::commitToProcessor()
{
    juce::MidiMessageSequence sequence;
    // Note-on and note-off status bytes: the low half is the channel counted from 0, so 0x99 and
    // 0x89 are channel 10, 0x90 and 0x80 channel 1.
    const int onStatus = drumMode ? 0x99 : 0x90;
    const int offStatus = drumMode ? 0x89 : 0x80;

    for (const auto& n : notes)
    {
        // At least 1, because a note-on of velocity 0 would read back as a note-off and the note
        // would be lost. 0.8 gives 101.6, sent as 102.
        const int velocity = juce::jlimit (1, 127, (int) std::round (n.velocity * 127.0f));
        sequence.addEvent (juce::MidiMessage (onStatus, n.pitch & 0x7f, velocity, n.start));
        sequence.addEvent (juce::MidiMessage (offStatus, n.pitch & 0x7f, 0, n.end));
    }

    sequence.updateMatchedPairs();

    if (stem >= 0 && stem < DravikAudioProcessor::numStems)
    {
        processor.setStemMidiClip (stem, sequence);
        // Read after the clip is set. With the old number kept, the timer would take this edit for
        // a foreign clip and reload, losing zoom, scroll position and selection.
        shownClipVersion = processor.takeAudio.getClipVersion (stem);
    }
}

//==============================================================================
void PianoRoll::paint (juce::Graphics& g)
{
    // Painted from back to front: background, header, rows and labels, beat lines, notes,
    // selection box, playhead. The labels lie outside the grid, so they must come before the clip
    // region is reduced to it.
    const int w = getWidth(), h = getHeight();
    const int hh = juce::jmin (h, 30);
    const int kw = juce::jmin (w, 56);
    const auto grid = getGridArea();
    const float rh = getRowHeight();

    g.fillAll (juce::Colour (0xff070b0e));
    g.setColour (juce::Colour (0xff11171b));
    g.fillRect (0, 0, w, hh);

    g.setColour (colour);
    g.setFont (theme::displayFont (13.0f, juce::Font::bold));
    g.drawText ("  " + getStemDisplayName (stem) + "  " + dot + "  Piano Roll", 0, 0, w, hh,
                juce::Justification::centredLeft, true);

    juce::String help;
    // The factor is shown only when zoomed in; the small margin ignores rounding left over from
    // zooming back out.
    if (zoom > 1.01)
        help << juce::String (zoom, 1) << juce::String (juce::CharPointer_UTF8 ("\xc3\x97")) << "  " << dot << "  ";
    help << "wheel zoom " << dot << " drag box / shift-click select " << dot << " drag to move  ";
    g.setColour (juce::Colour (0xff5c6d66));
    g.setFont (theme::displayFont (10.5f));
    g.drawText (help, 0, 0, w, hh, juce::Justification::centredRight, true);

    // Pitch rows, with their names.
    for (int p = lowPitch; p <= highPitch; ++p)
    {
        const float y = pitchToY (p);
        g.setColour (juce::Colour (! drumMode && isBlackKey (p) ? 0x8c11171b : 0x38151c21));
        g.fillRect (juce::Rectangle<float> (grid.getX(), y, grid.getWidth(), rh));

        // Lower rows have no room for readable text, so they go without a label.
        if (rh >= 9.0f)
        {
            juce::String label;
            // Drum rows are all named; otherwise only each C is, with 60 / 12 - 1 = 4 making pitch
            // 60 "C4".
            if (drumMode)
                label = getDrumName (p);
            else if (p % 12 == 0)
                label = "C" + juce::String (p / 12 - 1);

            if (label.isNotEmpty())
            {
                g.setColour (juce::Colour (0xff5c6d66));
                g.setFont (theme::displayFont (juce::jmin (rh - 1.0f, 10.0f)));
                g.drawText (label, juce::Rectangle<int> (5, juce::roundToInt (y), 47, juce::jmax (juce::roundToInt (rh), 10)),
                            juce::Justification::centredLeft, true);
            }
        }
    }

    g.setColour (juce::Colour (0xff232e35));
    g.fillRect (juce::Rectangle<float> ((float) kw - 0.5f, grid.getY(), 1.0f, grid.getHeight()));

    juce::Graphics::ScopedSaveState clipState (g);
    // Notes and lines scrolled out of view have positions outside the grid; without this they
    // would be drawn over the key column.
    g.reduceClipRegion (grid.toNearestInt());

    // Beat lines; every fourth is a bar line. Only the beats in view are drawn.
    const double beat = 60.0 / tempo;
    const double spw = getSecondsPerWidth();
    // Starts one beat early so that a line at the left edge is not missed: at 120 bpm with the
    // view starting at 3.2 s, 6.4 rounds down to 6 and the loop begins at beat 5.
    const int firstBeat = juce::jmax (0, (int) std::floor (viewStart / beat) - 1);
    // The tiny allowance keeps a line that falls exactly on the end from being lost to rounding.
    for (int j = firstBeat; (double) j * beat <= totalSeconds + 1.0e-6; ++j)
    {
        if ((double) j * beat > viewStart + spw + beat)
            break;

        const bool barLine = j % 4 == 0;
        const float thickness = barLine ? 1.4f : 0.7f;
        g.setColour (juce::Colour (0xff232e35).withAlpha (barLine ? 0.7f : 0.28f));
        g.fillRect (juce::Rectangle<float> (timeToX ((double) j * beat), grid.getY(), thickness, grid.getHeight()));
    }

    for (int i = 0; i < (int) notes.size(); ++i)
    {
        const auto& n = notes[(size_t) i];
        const auto r = getNoteBounds (n, true);
        // Louder notes are more opaque, from 0.35 up to 0.95; velocity 0.8 gives 0.83.
        g.setColour (colour.withAlpha (0.35f + 0.6f * juce::jlimit (0.0f, 1.0f, n.velocity)));
        g.fillRoundedRectangle (r, 2.0f);

        if (selection.count (i) > 0)
        {
            g.setColour (juce::Colour (0xff6ef2b4));
            g.drawRoundedRectangle (r, 2.0f, 1.4f);
        }
        else
        {
            // The cast picks the overload that takes alpha as 0..255; the other takes a float from
            // 0 to 1.
            g.setColour (lift (colour).withAlpha ((juce::uint8) 0x80));
            g.drawRoundedRectangle (r, 2.0f, 0.7f);
        }
    }

    if (notes.empty())
    {
        g.setColour (juce::Colour (0xff8fa29a));
        g.setFont (theme::displayFont (13.0f));
        juce::String text ("Reading the notes from the stem's audio...");
        if (! awaitingNotes)
            text = juce::String (drumMode ? "No drum hits yet." : "No notes yet.") + "  Double-click to add.";
        g.drawText (text, grid, juce::Justification::centred, true);
    }

    if (dragMode == DragMode::boxSelect)
    {
        // Built from two opposite corners, so the box may be dragged in any direction.
        const juce::Rectangle<float> box (boxStart, boxEnd);
        g.setColour (juce::Colour (0x1f6ef2b4));
        g.fillRect (box);
        g.setColour (juce::Colour (0xb26ef2b4));
        g.drawRect (box, 1.0f);
    }

    const double rate = processor.sampleRate;
    if (rate > 0.0)
    {
        const double position = (double) processor.playPosition.load() / rate;
        // A stopped playhead is hidden at the very start of the take but stays visible anywhere
        // else.
        if (processor.takePlaying.load() || position > 0.0001)
        {
            g.setColour (juce::Colour (0xff6ef2b4));
            g.fillRect (juce::Rectangle<float> (timeToX (position) - 0.75f, grid.getY(), 1.5f, grid.getHeight()));
        }
    }
}

//==============================================================================
void PianoRoll::mouseMove (const juce::MouseEvent& e)
{
    bool edge = false;
    const int index = noteAt (e.position, edge);
    setMouseCursor (index >= 0 && edge ? juce::MouseCursor::LeftRightResizeCursor : juce::MouseCursor::NormalCursor);
}

void PianoRoll::mouseDown (const juce::MouseEvent& e)
{
    // Until the stem's notes are in there is nothing to edit: an edit would stand in for them.
    if (awaitingNotes || ! getGridArea().contains (e.position))
        return;

    bool edge = false;
    const int index = noteAt (e.position, edge);

    if (e.mods.isRightButtonDown())
    {
        if (index < 0)
            return;

        // A right-click inside the selection deletes all of it; on an unselected note it deletes
        // that note alone.
        std::vector<int> doomed;
        if (selection.count (index) > 0)
            doomed.assign (selection.begin(), selection.end());
        else
            doomed.push_back (index);

        deleteNotes (doomed);
        selection.clear();
        dragMode = DragMode::none;
        dragNote = -1;
        dragStartNotes.clear();
        updateTotalSeconds();
        commitToProcessor();
        repaint();
        return;
    }

    if (index < 0)
    {
        // Comes before the shift test, so a press on empty grid starts a new selection even with
        // shift held.
        selection.clear();
        dragMode = DragMode::boxSelect;
        boxStart = boxEnd = e.position;
        repaint();
        return;
    }

    if (e.mods.isShiftDown())
    {
        if (selection.count (index) > 0)
            selection.erase (index);
        else
            selection.insert (index);
    }
    else if (selection.count (index) == 0)
    {
        // A plain press on a note already selected skips this and keeps the group, so that the
        // whole group can be dragged.
        selection = { index };
    }

    // False only when a shift-click has just deselected the note; then no drag begins.
    if (selection.count (index) > 0)
    {
        dragMode = edge ? DragMode::resizeNote : DragMode::moveNotes;
        dragNote = index;
        grabTime = xToTime (e.position.x);
        // A drag works from these copies, not from the last position, so rounding does not build
        // up over many mouse events. Resizing stores only the grabbed note, as it changes that one
        // even when several are selected.
        dragStartNotes.clear();

        if (dragMode == DragMode::resizeNote)
            dragStartNotes[index] = notes[(size_t) index];
        else
            for (auto i : selection)
                if (juce::isPositiveAndBelow (i, (int) notes.size()))
                    dragStartNotes[i] = notes[(size_t) i];
    }

    repaint();
}

void PianoRoll::mouseDrag (const juce::MouseEvent& e)
{
    if (dragMode == DragMode::boxSelect)
    {
        boxEnd = e.position;
        const juce::Rectangle<float> box (boxStart, boxEnd);
        // Rebuilt on each event, so notes drop out again when the box shrinks.
        selection.clear();
        for (int i = 0; i < (int) notes.size(); ++i)
            if (getNoteBounds (notes[(size_t) i], false).intersects (box))
                selection.insert (i);
        repaint();
        return;
    }

    if (dragMode == DragMode::none || ! juce::isPositiveAndBelow (dragNote, (int) notes.size())
        || dragStartNotes.count (dragNote) == 0)
        return;

    if (dragMode == DragMode::resizeNote)
    {
        auto& note = notes[(size_t) dragNote];
        // The end snaps to the grid but stays at least one step after the start: a note starting
        // at 1.0 s at 120 bpm cannot end before 1.125 s.
        note.end = juce::jmax (snap (xToTime (e.position.x)), note.start + 15.0 / tempo);
    }
    else if (dragMode == DragMode::moveNotes)
    {
        const auto& grabbed = dragStartNotes[dragNote];

        // The grabbed note's new start is snapped, and the resulting shift applies to the whole
        // group, which keeps its spacing. At 120 bpm, a note at 1.03 s grabbed at 1.10 s and
        // dragged to 1.30 s would start at 1.23 s; that snaps to 1.25 s, a shift of 0.22 s.
        double timeShift = snap (grabbed.start + xToTime (e.position.x) - grabTime) - grabbed.start;
        int pitchShift = yToPitch (e.position.y) - grabbed.pitch;

        double earliest = grabbed.start;
        int lowest = grabbed.pitch, highest = grabbed.pitch;
        for (const auto& [index, original] : dragStartNotes)
        {
            juce::ignoreUnused (index);
            earliest = juce::jmin (earliest, original.start);
            lowest = juce::jmin (lowest, original.pitch);
            highest = juce::jmax (highest, original.pitch);
        }

        // The group stops when its first note reaches 0, not note by note: with the earliest at
        // 0.5 s, a shift of -0.8 s becomes -0.5 s.
        if (earliest + timeShift < 0.0)
            timeShift = -earliest;

        // The same for pitch, so the chord's intervals survive. With rows 48 to 72 and a group
        // from 50 to 60, a shift of 15 becomes 12 and one of -5 becomes -2.
        pitchShift = juce::jmax (lowPitch - lowest, juce::jmin (pitchShift, highPitch - highest));

        for (const auto& [index, original] : dragStartNotes)
        {
            if (! juce::isPositiveAndBelow (index, (int) notes.size()))
                continue;
            auto& note = notes[(size_t) index];
            note = original;
            note.start += timeShift;
            note.end += timeShift;
            note.pitch = juce::jlimit (0, 127, original.pitch + pitchShift);
        }
    }

    updateTotalSeconds();
    repaint();
}

void PianoRoll::mouseUp (const juce::MouseEvent&)
{
    // Written once when the drag ends, not on each move. A box selection changes no notes and
    // writes nothing.
    if (dragMode == DragMode::moveNotes || dragMode == DragMode::resizeNote)
        commitToProcessor();

    dragMode = DragMode::none;
    dragNote = -1;
    dragStartNotes.clear();
    repaint();
}

void PianoRoll::mouseDoubleClick (const juce::MouseEvent& e)
{
    // A double-click in the header resets the view; as this changes no notes, it also works while
    // notes are awaited.
    if (e.position.y < 30.0f)
    {
        zoom = 1.0;
        viewStart = 0.0;
        repaint();
        return;
    }

    if (awaitingNotes || ! getGridArea().contains (e.position))
        return;

    bool edge = false;
    const int index = noteAt (e.position, edge);

    if (index >= 0)
    {
        deleteNotes ({ index });
        selection.clear();
    }
    else
    {
        Note note;
        note.start = snap (xToTime (e.position.x));
        note.pitch = yToPitch (e.position.y);
        // A new drum hit lasts a quarter of a beat, any other note a whole beat: 0.125 s and 0.5 s
        // at 120 bpm.
        note.end = note.start + (drumMode ? 15.0 / tempo : 60.0 / tempo);
        note.velocity = 0.8f;
        notes.push_back (note);
        // The new note was appended, so its index is the last one.
        selection = { (int) notes.size() - 1 };
    }

    // The gesture that the click began is over: its mouse-up must not move anything.
    dragMode = DragMode::none;
    dragNote = -1;
    dragStartNotes.clear();

    updateTotalSeconds();
    commitToProcessor();
    repaint();
}

void PianoRoll::mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel)
{
    const auto grid = getGridArea();
    if (grid.getWidth() <= 0.0f || totalSeconds <= 0.0)
        return;

    if (wheel.deltaX == 0.0f && ! e.mods.isShiftDown())
    {
        // Taken before the zoom changes, because it is the time that must stay under the pointer.
        const double anchor = xToTime (e.position.x);
        zoom = juce::jlimit (1.0, 64.0, wheel.deltaY > 0.0f ? zoom * 1.2 : zoom / 1.2);
        const double f = juce::jlimit (0.0, 1.0, (double) ((e.position.x - grid.getX()) / grid.getWidth()));
        const double spw = getSecondsPerWidth();
        // Puts the anchor back at the same fraction of the width. With 60 s at zoom 1 and the
        // pointer in the middle, the anchor is 30 s; zoom 1.2 shows 50 s, so the view starts at 30
        // - 25 = 5 s. Near either end the limits win and the anchor may shift.
        viewStart = juce::jlimit (0.0, juce::jmax (totalSeconds - spw, 0.0), anchor - spw * f);
    }
    else
    {
        // Sideways movement scrolls, and so does the ordinary wheel with shift. A delta of 0.5
        // with 20 s visible moves the view by 5 s.
        const float delta = wheel.deltaX != 0.0f ? wheel.deltaX : wheel.deltaY;
        viewStart -= (double) delta * getSecondsPerWidth() * 0.5;
        clampViewStart();
    }

    repaint();
}

void PianoRoll::timerCallback()
{
    if (isClipReplaced())
    {
        // A true isClipReplaced means the stem index is in range, so it can be used here
        // unchecked. A clip that is current is shown at once; otherwise a transcription is
        // requested, and a later tick shows its notes.
        if (processor.stemClipCurrent[(size_t) stem].load())
            showInstalledClip();
        else
            transcribeInBackground();
    }
    else if (processor.takePlaying.load())
    {
        // Nothing else in the roll changes during playback; this moves the playhead.
        repaint();
    }
}

void PianoRoll::transcribeInBackground()
{
    // A long stem takes a while; its clip is shown once installed.
    processor.prepareStemMidiClip (stem);
}
}
