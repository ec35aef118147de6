// The Chord DNA timeline: lengths, block geometry, hover, clicks, colours and playhead.
#include "ui/chorddna/library/ChordTimeline.h"
#include "WidgetTestSupport.h"

#include <gtest/gtest.h>

using namespace dvk;
using dvk::test::makeMouseEvent;
using dvk::test::makeSchedule;
using dvk::test::near;
using dvk::test::render;

namespace
{
    /** 420 x 110: grid width 400 (12.5 px per beat over 32 beats), height 80. */
    struct TimelineFixture
    {
        explicit TimelineFixture (std::vector<dvk::test::ChordRow> rows)
        {
            // The grid leaves 10 px at each side, 22 above and 8 below. It spans 32 beats even
            // when the chords end sooner, so beat b sits at x = 10 + 12.5 b.
            timeline.setSize (420, 110);
            timeline.schedule = makeSchedule (rows);
        }

        ChordTimeline timeline;
    };

    int countPixels (const juce::Image& image, juce::Rectangle<int> area, std::function<bool (juce::Colour)> test)
    {
        int n = 0;
        // Clipping first keeps getPixelAt inside the image; an area wholly outside it counts 0.
        area = area.getIntersection (image.getBounds());
        for (int y = area.getY(); y < area.getBottom(); ++y)
            for (int x = area.getX(); x < area.getRight(); ++x)
                n += test (image.getPixelAt (x, y)) ? 1 : 0;
        return n;
    }
}

TEST (ChordTimeline, FormatsLengthsInBarsOrBeats)
{
    struct Case { double beats, perBar; const char* text; };
    // beats / perBar picks the form: 2 / 4 = 0.5 has a fraction sign, while 6 / 4 = 1.5 and 1.5 /
    // 4 = 0.375 fall back to beats with two decimals.
    const Case cases[] = {
        { 4.0, 4.0, "1 bar" },
        { 8.0, 4.0, "2 bars" },
        { 2.0, 4.0, "\xc2\xbd bar" },
        { 3.0, 4.0, "\xc2\xbe bar" },
        { 1.0, 4.0, "\xc2\xbc bar" },
        { 6.0, 4.0, "6.00 beats" },
        { 1.5, 4.0, "1.50 beats" },
        { 3.0, 3.0, "1 bar" },
        { 4.02, 4.0, "1 bar" },      // within 0.01 bar of a whole bar
        { 4.0, 0.0, "4000 bars" },   // beats per bar taken as at least 0.001
    };

    for (const auto& c : cases)
        EXPECT_EQ (ChordTimeline::formatLength (c.beats, c.perBar), juce::String::fromUTF8 (c.text))
            << c.beats << " beats at " << c.perBar;
}

TEST (ChordTimeline, LaysBlocksOutAcrossTheGrid)
{
    // A block's width is its beats x 12.5 less a 2 px gap: 4 beats give 50 - 2 = 48, 24 beats give
    // 300 - 2 = 298, and 0.2 beats leave only 0.5.
    TimelineFixture f ({ { 0, 4, { 60 } }, { 4, 0.2, { 62 } }, { 8, 24, { 64 } } });
    auto& t = f.timeline;

    EXPECT_EQ (t.getGridArea(), juce::Rectangle<float> (10, 22, 400, 80));
    EXPECT_EQ (t.getBlockBounds (0), juce::Rectangle<float> (10, 22, 48, 80));
    EXPECT_EQ (t.getBlockBounds (1), juce::Rectangle<float> (60, 22, 6, 80));   // 0.5 px widened to 6
    EXPECT_EQ (t.getBlockBounds (2), juce::Rectangle<float> (110, 22, 298, 80));
    EXPECT_TRUE (t.getBlockBounds (3).isEmpty());
    EXPECT_TRUE (t.getBlockBounds (-1).isEmpty());

    // Left and top inclusive, right and bottom exclusive; the gap between blocks hits nothing.
    EXPECT_EQ (t.findBlockAt ({ 10, 22 }), 0);
    // The last pixel inside block 0, which covers x 10 to 58 and y 22 to 102; the two points after
    // it sit on the excluded edges.
    EXPECT_EQ (t.findBlockAt ({ 57, 101 }), 0);
    EXPECT_EQ (t.findBlockAt ({ 58, 50 }), -1);
    EXPECT_EQ (t.findBlockAt ({ 30, 102 }), -1);
    // x = 65 hits only because of the minimum width: the block runs from 60 to 66.
    EXPECT_EQ (t.findBlockAt ({ 65, 40 }), 1);

    t.schedule.reset();
    EXPECT_EQ (t.findBlockAt ({ 20, 40 }), -1);
    EXPECT_TRUE (t.getBlockBounds (0).isEmpty());

    // The margins would make the grid 10 - 20 = -10 wide and 10 - 30 = -20 high; the size stops at
    // 0 while the origin stays.
    t.setSize (10, 10);   // never below zero size
    EXPECT_EQ (t.getGridArea(), juce::Rectangle<float> (10, 22, 0, 0));
}

TEST (ChordTimeline, HoverSetsTheTooltipOnlyWhenTheBlockChanges)
{
    TimelineFixture f ({ { 0, 4, { 60 }, "Am7" }, { 4, 4, { 62 }, "D9" } });
    auto& t = f.timeline;

    t.mouseMove (makeMouseEvent (t, { 20, 40 }));
    EXPECT_EQ (t.hoverIndex, 0);
    EXPECT_EQ (t.getTooltip(), "Am7 - click to hear this chord on its own");

    // This marker text survives only if a move within the same block leaves the tooltip alone.
    t.setTooltip ("unchanged");
    t.mouseMove (makeMouseEvent (t, { 40, 60 }));   // same block
    EXPECT_EQ (t.getTooltip(), "unchanged");

    t.mouseMove (makeMouseEvent (t, { 70, 60 }));
    EXPECT_EQ (t.hoverIndex, 1);
    EXPECT_EQ (t.getTooltip(), "D9 - click to hear this chord on its own");

    t.mouseMove (makeMouseEvent (t, { 300, 60 }));  // empty grid
    EXPECT_EQ (t.hoverIndex, -1);
    EXPECT_EQ (t.getTooltip(), "");

    t.mouseMove (makeMouseEvent (t, { 70, 60 }));
    // Leaving clears the hover index but not the tooltip, unlike a move onto the empty grid.
    t.mouseExit (makeMouseEvent (t, { 500, 60 }));
    EXPECT_EQ (t.hoverIndex, -1);
    EXPECT_EQ (t.getTooltip(), "D9 - click to hear this chord on its own");
}

TEST (ChordTimeline, ClickSelectsTheBlockAndReportsIt)
{
    TimelineFixture f ({ { 0, 4, { 60 } }, { 4, 4, { 62 } } });
    auto& t = f.timeline;
    std::vector<int> clicked;
    t.onChordClicked = [&] (int i) { clicked.push_back (i); };

    t.mouseDown (makeMouseEvent (t, { 70, 50 }));
    // A click on the empty grid also keeps the earlier selection.
    t.mouseDown (makeMouseEvent (t, { 300, 50 }));  // no block: nothing
    EXPECT_EQ (clicked, std::vector<int> { 1 });
    EXPECT_EQ (t.selectedIndex, 1);

    t.onChordClicked = nullptr;
    t.mouseDown (makeMouseEvent (t, { 20, 50 }));
    EXPECT_EQ (t.selectedIndex, 0);
}

TEST (ChordTimeline, PlayheadIgnoresTinyMoves)
{
    ChordTimeline t;
    // Dropped, as the beat differs by only 0.0005 and the index stays -1. The next call has the
    // same beat but a new index, which is enough to store both; 0.002 then passes on its own,
    // being 0.0015 away.
    t.setPlayhead (0.0005, -1);
    EXPECT_EQ (t.playheadBeat, 0.0);
    t.setPlayhead (0.0005, 2);
    EXPECT_EQ (t.playheadBeat, 0.0005);
    EXPECT_EQ (t.playingIndex, 2);
    t.setPlayhead (0.002, 2);
    EXPECT_EQ (t.playheadBeat, 0.002);
}

TEST (ChordTimeline, BlocksAreColouredByState)
{
    // The two blocks fill the grid, from x 10 to 208 and from 210 to 408, so the pixels sampled at
    // 190 and 390 lie one in each.
    TimelineFixture f ({ { 0, 16, { 60 } }, { 16, 16, { 62 } } });
    auto& t = f.timeline;
    t.playingIndex = 0;
    t.playheadBeat = 31.9;  // playhead far from the sampled pixels
    t.selectedIndex = 1;

    const auto image = render (t);

    // Vertical middle of the gradient, right of the texts: halfway between the lightened top
    // and the darkened bottom of the state colour.
    auto middleOf = [] (juce::Colour c, float k)
    {
        // For red 0x0e = 14 and k = 0.22 the top is 255 - 241 / 1.22 = 57.5 and the bottom 14 /
        // 1.22 = 11.5 (0.8196721 is 1 / 1.22), so the middle is 34. Only the top depends on k.
        auto mix = [k] (int ch) { return juce::roundToInt (((255.0 - (255.0 - ch) / (1.0 + k)) + ch * 0.8196721) / 2.0); };
        return juce::Colour ((juce::uint8) mix (c.getRed()), (juce::uint8) mix (c.getGreen()), (juce::uint8) mix (c.getBlue()));
    };

    EXPECT_TRUE (near (image.getPixelAt (190, 62), middleOf (juce::Colour (0xff4df0a9), 0.22f), 8))
        << image.getPixelAt (190, 62).toDisplayString (true);
    EXPECT_TRUE (near (image.getPixelAt (390, 62), middleOf (juce::Colour (0xff0eac79), 0.22f), 8))
        << image.getPixelAt (390, 62).toDisplayString (true);

    t.playingIndex = -1;
    t.selectedIndex = -1;
    const auto idle = render (t);
    EXPECT_TRUE (near (idle.getPixelAt (190, 62), middleOf (juce::Colour (0xff222829), 0.16f), 8))
        << idle.getPixelAt (190, 62).toDisplayString (true);
}

TEST (ChordTimeline, NarrowBlocksDropTheNumeralThenTheLength)
{
    // At 12.5 px per beat: 3.84 beats make 46 px, 4 beats 48 px, 5.28 beats 64 px, 6 beats 73 px.
    struct Case { double beats; bool numeral, length; };
    // The cases bracket two limits: the numeral appears somewhere above 46 px and by 48, the
    // length above 64 px and by 73.
    const Case cases[] = { { 3.84, false, false }, { 4.0, true, false }, { 5.28, true, false }, { 6.0, true, true } };

    for (const auto& c : cases)
    {
        TimelineFixture f ({ { 0, c.beats, { 60 }, "C" } });
        f.timeline.setSize (420, 110);
        const auto block = f.timeline.getBlockBounds (0).toNearestInt();
        const auto image = render (f.timeline);

        // An idle block's red peaks near 64 at its top (0x22 lightened by 0.16), under 0x48 = 72,
        // so a redder pixel counts as text.
        const auto inkOf = [] (juce::Colour p) { return p.getRed() > 0x48; };
        // Symbol row 28..44.5 (font 12.5), numeral row 44.5..57.5, length row 85..96.
        const juce::Rectangle<int> numeralRow (block.getX() + 7, 45, block.getWidth() - 14, 12);
        const juce::Rectangle<int> lengthRow (block.getX() + 7, 86, block.getWidth() - 14, 10);

        EXPECT_EQ (countPixels (image, numeralRow, inkOf) > 0, c.numeral) << c.beats;
        EXPECT_EQ (countPixels (image, lengthRow, inkOf) > 0, c.length) << c.beats;
    }
}

TEST (ChordTimeline, PlayheadShowsOnlyWhilePlayingOrMoved)
{
    TimelineFixture f ({ { 0, 4, { 60 } } });
    auto& t = f.timeline;
    const juce::Colour highlight (0xff9dffd6);

    // y = 14 is above the grid, where the playhead marker shows. The wide tolerance makes this
    // negative check stricter: a faint marker would fail it too.
    EXPECT_FALSE (near (render (t).getPixelAt (10, 14), highlight, 40));

    t.playingIndex = 0;
    EXPECT_TRUE (near (render (t).getPixelAt (10, 14), highlight, 10));

    t.playingIndex = -1;
    t.playheadBeat = 8.0;   // x = 110
    EXPECT_TRUE (near (render (t).getPixelAt (110, 14), highlight, 10));
}

TEST (ChordTimeline, EmptyScheduleShowsThePlaceholderOnly)
{
    ChordTimeline t;
    t.setSize (420, 110);
    // With a schedule this index would bring up the playhead, as the test above shows.
    t.playingIndex = 0;
    const auto image = render (t);

    // Text in the centre, no playhead marker.
    EXPECT_FALSE (near (image.getPixelAt (10, 14), juce::Colour (0xff9dffd6), 40));
    int ink = 0;
    for (int x = 100; x < 320; ++x)
        for (int y = 45; y < 65; ++y)
            ink += image.getPixelAt (x, y).getGreen() > 0x40 ? 1 : 0;
    EXPECT_GT (ink, 20);
}
