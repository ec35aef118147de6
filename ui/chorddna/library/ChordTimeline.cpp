/*
 * Lays a chord schedule out along a beat axis and turns pointer positions back into chord indices.
 * Blocks, bar lines and playhead share one mapping, x = 10 + beat / loop * grid width, so they
 * stay aligned at whatever width the component has. Drawing and hit testing both take their
 * rectangles from getBlockBounds(). Hover, selection and play position are plain indices with -1
 * for none; paint() only compares them with its loop counter, so an index left over from a longer
 * schedule matches no block.
 */
#include "ui/chorddna/library/ChordTimeline.h"

#include "model/dna/Explanation.h"
#include "model/theory/Chords.h"
#include "ui/chorddna/library/DnaColours.h"
#include "ui/shell/theme/Theme.h"
#include "ui/shell/theme/ThemeDrawing.h"

#include <cmath>

namespace dvk
{
namespace
{
    const juce::Colour captionColour  { 0xff616b68 };
    const juce::Colour outlineColour  { 0xff242b2d };
    const juce::Colour faintLine      { 0xff181d1f };
    const juce::Colour soundingColour { 0xff4df0a9 };
    const juce::Colour selectedColour { 0xff0eac79 };
    const juce::Colour idleColour     { 0xff222829 };
    const juce::Colour textColour     { 0xfff0f3f1 };
    const juce::Colour secondaryText  { 0xff98a39f };
    const juce::Colour highlight      { 0xff9dffd6 };

    // Both values are used as divisors, so a schedule holding zero or a negative length is raised
    // to 0.001 here instead of dividing by zero.
    double loopOf (const ChordSchedule& s)  { return juce::jmax (s.loopBeats, 0.001); }
    double barOf (const ChordSchedule& s)   { return juce::jmax (s.beatsPerBar, 0.001); }

    /** Takes a row of up to `height` off the top of the area. */
    juce::Rectangle<float> takeTop (juce::Rectangle<float>& area, float height)
    {
        // Shrinks the caller's area in place, so the next call starts below this row; once the
        // area is used up the rows come back with no height.
        return area.removeFromTop (juce::jmin (height, area.getHeight()));
    }
}

ChordTimeline::ChordTimeline() = default;

ChordTimeline::~ChordTimeline()
{
    schedule.reset();
}

void ChordTimeline::setPlayhead (double beat, int chordIndex)
{
    // Compared with the last stored beat, not the last one passed in, so steps smaller than 0.001
    // add up until they are large enough to be drawn.
    if (std::abs (beat - playheadBeat) < 0.001 && chordIndex == playingIndex)
        return;

    const bool chordChanged = chordIndex != playingIndex;
    // Has to be read before playheadBeat is overwritten, or the old column would never be cleared.
    const float oldX = getPlayheadX (playheadBeat);
    // The same condition under which paint() draws the playhead; the two must change together.
    const bool wasShown = playingIndex >= 0 || playheadBeat > 0.0;

    playheadBeat = beat;
    playingIndex = chordIndex;

    // A new chord changes the colours of whole blocks, which the narrow columns would not cover.
    if (chordChanged || ! wasShown)
        repaint();
    else
        repaintPlayheadColumns (*this, oldX, getPlayheadX (beat), 6.0f);
}

float ChordTimeline::getPlayheadX (double beat) const
{
    if (schedule == nullptr)
        return 10.0f;

    // With a width of 820 the grid is 800 wide, so beat 8 of a 32-beat loop gives 10 + 0.25 * 800
    // = 210. The beat is not wrapped or limited to the loop.
    return (float) (10.0 + beat / loopOf (*schedule) * getGridArea().getWidth());
}

void ChordTimeline::repaintPlayheadColumns (juce::Component& c, float oldX, float newX, float halfWidth)
{
    const int h = c.getHeight();
    for (const float x : { oldX, newX })
    {
        // Rounded outwards so antialiased edges are included: x = 210.4 with halfWidth 6 gives
        // left 204 and width 217 - 204 + 1 = 14.
        const int left = (int) std::floor (x - halfWidth);
        c.repaint (left, 0, (int) std::ceil (x + halfWidth) - left + 1, h);
    }
}

juce::String ChordTimeline::formatLength (double lengthBeats, double beatsPerBar)
{
    // In 4/4, 8 beats read "2 bars", 3.98 beats are 0.995 bars and read "1 bar", 2 beats read "½
    // bar", and 6 beats match neither a whole number nor a listed fraction and read "6.00 beats".
    const double bars = lengthBeats / juce::jmax (beatsPerBar, 0.001);
    const double whole = std::round (bars);

    if (std::abs (bars - whole) <= 0.01)
    {
        const auto n = (juce::int64) whole;
        return juce::String (n) + (n == 1 ? " bar" : " bars");
    }

    struct Fraction { double value; const char* text; };
    // The fraction signs are written as UTF-8 bytes and so need String::fromUTF8. The blank after
    // each escape also ends it; a "b" directly behind would be read as another hex digit.
    static const Fraction fractions[] = {
        { 0.5,  "\xc2\xbd bar" },
        { 0.25, "\xc2\xbc bar" },
        { 0.75, "\xc2\xbe bar" },
    };

    for (const auto& f : fractions)
        if (std::abs (bars - f.value) <= 0.01)
            return juce::String::fromUTF8 (f.text);

    return juce::String (lengthBeats, 2) + " beats";
}

juce::Rectangle<float> ChordTimeline::getGridArea() const
{
    // Leaves 10 pixels at each side, 22 above for the bar numbers and 8 below. The size stops at
    // zero, so a tiny component never yields a negative area.
    return { 10.0f, 22.0f,
             (float) juce::jmax (0, getWidth() - 20),
             (float) juce::jmax (0, getHeight() - 30) };
}

juce::Rectangle<float> ChordTimeline::getBlockBounds (int index) const
{
    if (schedule == nullptr || index < 0 || index >= (int) schedule->chords.size())
        return {};

    const auto grid = getGridArea();
    const auto& chord = schedule->chords[(size_t) index];
    const double loop = loopOf (*schedule);
    const double x = 10.0 + chord.start / loop * grid.getWidth();
    // The 2 pixels taken off leave a gap before the next block, and the minimum of 6 keeps very
    // short chords visible and clickable. On an 800-pixel grid with a 32-beat loop, a chord at
    // beat 4 lasting 4 beats gets x = 110 and width 98.
    const double width = juce::jmax (6.0, chord.length / loop * grid.getWidth() - 2.0);

    return { (float) x, 22.0f, (float) width, grid.getHeight() };
}

int ChordTimeline::findBlockAt (juce::Point<int> point) const
{
    if (schedule == nullptr || schedule->chords.empty())
        return -1;

    const auto p = point.toFloat();

    // Where the minimum width makes neighbours overlap, the earlier chord wins. The gaps between
    // blocks belong to no chord.
    for (int i = 0; i < (int) schedule->chords.size(); ++i)
        if (getBlockBounds (i).contains (p))
            return i;

    return -1;
}

void ChordTimeline::mouseMove (const juce::MouseEvent& e)
{
    const int i = findBlockAt (e.getPosition());

    // Mouse moves within one block end here, so the tooltip and the repaint are only touched when
    // the pointer changes blocks.
    if (i == hoverIndex)
        return;

    hoverIndex = i;

    if (i >= 0 && schedule != nullptr)
        setTooltip (schedule->chords[(size_t) i].symbol + " - click to hear this chord on its own");
    else
        setTooltip ({});

    repaint();
}

void ChordTimeline::mouseExit (const juce::MouseEvent&)
{
    hoverIndex = -1;
    repaint();
}

void ChordTimeline::mouseDown (const juce::MouseEvent& e)
{
    const int i = findBlockAt (e.getPosition());

    if (i < 0)
        return;

    // Stored before the callback runs, so the owner already finds the new selection. A click
    // beside the blocks returned above and keeps the old one.
    selectedIndex = i;
    repaint();

    if (onChordClicked)
        onChordClicked (i);
}

void ChordTimeline::paint (juce::Graphics& g)
{
    const auto bounds = getLocalBounds().toFloat();
    theme::drawDnaCard (g, bounds, 18.0f);

    if (schedule == nullptr)
    {
        g.setColour (captionColour);
        g.setFont (theme::displayFont (12.5f));
        g.drawText ("No playable progression loaded", getLocalBounds(), juce::Justification::centred, false);
        return;
    }

    const auto& s = *schedule;
    const auto grid = getGridArea();
    const float W = grid.getWidth();
    const float H = grid.getHeight();
    const double loop = loopOf (s);
    const double bpb = barOf (s);

    // Bar numbers and bar lines.
    g.setFont (theme::monoFont (8.5f, juce::Font::bold));

    for (int b = 0; b < juce::jmax (1, s.bars); ++b)
    {
        const float x = (float) (10.0 + (double) b * bpb / loop * W);

        g.setColour (captionColour);
        g.drawText (juce::String (b + 1), juce::Rectangle<int> (juce::roundToInt (x + 2.0f), 8, 22, 12),
                    juce::Justification::centredLeft, false);

        // The stronger line falls on bars 1, 5, 9 and so on, since b counts from zero.
        const bool major = (b % 4) == 0;
        g.setColour (major ? outlineColour : faintLine);
        g.drawLine (x, 20.0f, x, H + 22.0f, major ? 1.4f : 1.0f);
    }

    // Chord blocks.
    for (int i = 0; i < (int) s.chords.size(); ++i)
    {
        const auto block = getBlockBounds (i);

        if (block.getWidth() <= 0.0f || block.getHeight() <= 0.0f)
            continue;

        const auto& chord = s.chords[(size_t) i];
        const bool sounding = (i == playingIndex);
        const bool selected = (i == selectedIndex);
        const bool lit = sounding || selected;
        // A block that is both sounding and selected takes the sounding colour.
        const juce::Colour c = sounding ? soundingColour : (selected ? selectedColour : idleColour);

        if (lit)
        {
            // The cast picks the 0..255 overload of withAlpha; a plain int would be ambiguous
            // between that one and the 0..1 float overload.
            g.setColour (c.withAlpha ((juce::uint8) 0x4c));
            g.fillRoundedRectangle (block.expanded (2.5f), 11.5f);
        }

        const auto top = dna::shading::lightenTowardsWhite (c, lit ? 0.22f : 0.16f);
        const auto bottom = dna::shading::scaleChannels (c, 0.8196721f);
        g.setGradientFill (juce::ColourGradient (top, block.getX(), block.getY(),
                                                 bottom, block.getX(), block.getBottom(), false));
        g.fillRoundedRectangle (block, 9.0f);

        if (i == hoverIndex)
        {
            g.setColour (juce::Colours::white.withAlpha (0.06f));
            g.fillRoundedRectangle (block, 9.0f);
        }

        g.setColour (lit ? dna::shading::keepDistanceToWhite (c, 0.6666667f) : outlineColour);
        g.drawRoundedRectangle (block.getX() + 0.5f, block.getY() + 0.5f,
                                block.getWidth() - 1.0f, block.getHeight() - 1.0f, 9.0f, 1.0f);

        // Texts, top to bottom.
        const float bw = block.getWidth();
        // The rows below are cut from this rectangle in turn, symbol and numeral from the top and
        // length from the bottom, so their order decides who gets the space in a low block.
        juce::Rectangle<float> text (block.getX() + 7.0f, block.getY() + 6.0f,
                                     juce::jmax (0.0f, bw - 14.0f), juce::jmax (0.0f, block.getHeight() - 12.0f));

        const float symbolSize = bw > 86.0f ? 19.0f : (bw > 54.0f ? 16.0f : 12.5f);
        g.setFont (theme::displayFontBold (symbolSize));
        g.setColour (lit ? juce::Colours::white : textColour);
        g.drawText (chord.symbol, takeTop (text, symbolSize + 4.0f), juce::Justification::centredLeft, true);

        if (showNumerals && bw > 46.0f)
        {
            // Worked out from the symbol on each paint, so a changed displayKey shows at the next
            // repaint without any cached numeral to refresh.
            const auto explanation = dna::explainChord (theory::parseChord (chord.symbol), displayKey, 0);
            g.setFont (theme::monoFont (10.0f, juce::Font::bold));
            g.setColour (lit ? juce::Colours::white.withAlpha (0.78f) : secondaryText);
            g.drawText (explanation.numeral, takeTop (text, 13.0f), juce::Justification::centredLeft, true);
        }

        if (bw > 64.0f)
        {
            g.setFont (theme::monoFont (8.5f));
            g.setColour (lit ? juce::Colours::white.withAlpha (0.55f) : captionColour);
            g.drawText (formatLength (chord.length, bpb),
                        text.removeFromBottom (juce::jmin (11.0f, text.getHeight())),
                        juce::Justification::bottomLeft, true);
        }
    }

    // Playhead.
    if (playingIndex >= 0 || playheadBeat > 0.0)
    {
        // Must give the same x as getPlayheadX(), which setPlayhead() uses to choose the columns
        // to repaint. Everything drawn here stays within 4 pixels of x; anything wider than the 6
        // pixels repainted there would leave traces behind.
        const float x = (float) (10.0 + playheadBeat / loop * W);

        g.setColour (juce::Colour (0x4c4df0a9));
        g.fillRect (x - 2.0f, 20.0f, 4.0f, H + 2.0f);

        g.setColour (highlight);
        g.drawLine (x, 18.0f, x, H + 22.0f, 1.6f);

        juce::Path marker;
        marker.addTriangle (x - 4.0f, 12.0f, x + 4.0f, 12.0f, x, 19.0f);
        g.fillPath (marker);
    }
}
} // namespace dvk
