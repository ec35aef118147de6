/*
 * Checks the pixels the Output page paints itself: the timeline strip, the empty-state card and
 * the analysis card. A rig installs a take, the tests then change processor fields directly, and
 * paintPage() draws the page without its child components into an image that is probed at
 * worked-out positions. Timeline and analysis state is read at paint time, so changing it needs no
 * refresh; the restoring flag is followed by one because the page's own copy is checked too.
 */
#include <gtest/gtest.h>

#include "ui/output/page/PageRig.h"
#include "ui/shell/theme/ThemeDrawing.h"

namespace
{
    using dvk::test::output::PageRig;
    using dvk::test::output::blend;
    using dvk::test::output::colourNear;

    constexpr juce::uint32 stripColour = 0xff151c21;
    constexpr juce::uint32 lineColour = 0xff232e35;
    constexpr juce::uint32 highlight = 0xff6ef2b4;

    // 1204 px wide: the timeline strip is (42, 84, 1120, 14), so at 120 BPM and 48 kHz an
    // eight-bar take puts bar line i at x = 42 + 140 i.
    constexpr int wide = 1204;
    constexpr int barSamples = 96000;

    // The mix itself is only 4800 samples long; takeLength is then raised to 768000 so that the
    // strip shows eight bars. That is enough here because these tests paint and render no audio.
    struct TimelineRig : PageRig
    {
        TimelineRig() : PageRig (wide, 800)
        {
            installConstantMix (0.1f, 4800);
            p().spec.bpm = 120;
            p().takeLength.store (8 * barSamples);
            p().playPosition.store (0);
        }
    };

    // Highlight text has green 132 above red. The progress tint over the strip reaches a lead of
    // about 30 when stopped and 47 when playing, so a threshold of 50 keeps the tint from counting
    // as text.
    bool hasHighlightInk (const juce::Image& image, juce::Rectangle<int> area)
    {
        return dvk::test::anyPixel (image, area, [] (juce::Colour c) { return c.getGreen() > c.getRed() + 50; });
    }

    /** Left and right ends of the bright text in an area; {-1, -1} when there is none. */
    std::pair<int, int> brightInkSpan (const juce::Image& image, juce::Rectangle<int> area)
    {
        // Each column is left at its first bright pixel, so both ends are inclusive x positions
        // and a single bright column gives last - first = 0. An empty area gives 0 as well, so a
        // test for narrow ink must also check first.
        int first = -1, last = -1;
        for (int x = area.getX(); x < area.getRight(); ++x)
            for (int y = area.getY(); y < area.getBottom(); ++y)
                if (image.getPixelAt (x, y).getPerceivedBrightness() > 0.6f)
                {
                    if (first < 0)
                        first = x;
                    last = x;
                    break;
                }
        return { first, last };
    }
}

TEST (OutputPagePainting, BarLabelsAndBarLength)
{
    EXPECT_DOUBLE_EQ (dvk::OutputPage::getSamplesPerBar (120, 48000.0), 96000.0);
    EXPECT_DOUBLE_EQ (dvk::OutputPage::getSamplesPerBar (0, 48000.0), 11520000.0);     // counts as 1 BPM
    EXPECT_DOUBLE_EQ (dvk::OutputPage::getSamplesPerBar (120, 0.0), 0.0);

    struct Case { int position; const char* label; };
    // A beat is 96000 / 4 = 24000 samples and both numbers count from 1: sample 23999 is still
    // beat 1, 24000 starts beat 2, and 216000 is two whole bars plus one beat, hence "Bar 3.2".
    const Case cases[] = {
        { 0, "Bar 1.1" }, { barSamples / 4 - 1, "Bar 1.1" }, { barSamples / 4, "Bar 1.2" },
        { barSamples - 1, "Bar 1.4" }, { 2 * barSamples + barSamples / 4, "Bar 3.2" }, { 4 * barSamples, "Bar 5.1" },
    };
    for (const auto& c : cases)
        EXPECT_EQ (dvk::OutputPage::makeBarBeatLabel (c.position, barSamples), c.label) << c.position;

    EXPECT_EQ (dvk::OutputPage::makeBarBeatLabel (100, 0.0), "");
}

TEST (OutputPagePainting, TimelineGridProgressAndPlayhead)
{
    TimelineRig r;
    auto image = r.paintPage();

    EXPECT_TRUE (colourNear (image.getPixelAt (190, 90), stripColour));
    EXPECT_TRUE (colourNear (image.getPixelAt (182, 90), blend (lineColour, 0.25f, stripColour)));
    EXPECT_TRUE (colourNear (image.getPixelAt (602, 90), blend (lineColour, 0.55f, stripColour)));   // bar 5

    // At the start the progress is still 3 px wide; the playhead stands at the strip's start.
    const auto progress = blend (highlight, 0.18f, stripColour);
    EXPECT_TRUE (colourNear (image.getPixelAt (44, 86), progress, 6));
    EXPECT_TRUE (colourNear (image.getPixelAt (47, 86), stripColour));
    // The playhead's bar and its dot overlap there.
    EXPECT_TRUE (colourNear (image.getPixelAt (42, 91), blend (highlight, 0.7f, blend (highlight, 0.7f, progress)), 4));
    // Row 99 lies below the strip, whose last row is 97, so this shows the playhead reaching past
    // it.
    EXPECT_TRUE (colourNear (image.getPixelAt (42, 99), blend (highlight, 0.7f, 0xff11171b), 12));
    // "Bar 1.1" inside the bar, right of the playhead, and nothing above the bar.
    EXPECT_TRUE (hasHighlightInk (image, { 50, 84, 68, 14 }));
    EXPECT_FALSE (hasHighlightInk (image, { 8, 66, 120, 16 }));

    // Playing, past the end: the progress fills the strip and is stronger.
    r.p().takePlaying.store (true);
    // Ten samples past the end must still give a full strip. Column 400 lies between the bar lines
    // at 322 and 462, so no line mixes into the tint.
    r.p().playPosition.store (8 * barSamples + 10);
    image = r.paintPage();
    EXPECT_TRUE (colourNear (image.getPixelAt (400, 86), blend (highlight, 0.32f, stripColour)));
}

TEST (OutputPagePainting, NoGridOrLabelWithoutASampleRate)
{
    TimelineRig r;
    // A rate of 0 makes the bar length 0, which removes the bar lines. The progress needs just the
    // position and the length, so it is still painted.
    r.p().sampleRate = 0.0;
    const auto image = r.paintPage();

    EXPECT_TRUE (colourNear (image.getPixelAt (602, 90), stripColour));
    EXPECT_TRUE (colourNear (image.getPixelAt (44, 86), blend (highlight, 0.18f, stripColour), 6));
    EXPECT_FALSE (hasHighlightInk (image, { 8, 68, 68, 13 }));
}

TEST (OutputPagePainting, ATempoOfZeroCountsAsOneBpm)
{
    TimelineRig r;
    r.p().spec.bpm = 0;
    r.p().takeLength.store (2 * 11520000);    // two bars at 1 BPM: one line, mid-strip
    const auto image = r.paintPage();
    // The line is at 42 + 1120 / 2 = 602, the column of bar 5 in the eight-bar take. Here it
    // starts bar 2, so the weaker alpha applies.
    EXPECT_TRUE (colourNear (image.getPixelAt (602, 90), blend (lineColour, 0.25f, stripColour)));
}

TEST (OutputPagePainting, NoTimelineWithoutTakeAudio)
{
    TimelineRig r;
    const auto withAudio = r.paintPage();
    r.p().takeLength.store (0);
    const auto without = r.paintPage();

    EXPECT_TRUE (colourNear (withAudio.getPixelAt (300, 91), stripColour));
    EXPECT_FALSE (colourNear (without.getPixelAt (300, 91), stripColour));
}

TEST (OutputPagePainting, EmptyStateFollowsTheRestoringFlag)
{
    PageRig r;      // 1200 x 800: the card is (340, 310, 520, 180)
    const juce::Rectangle<int> title (372, 364, 456, 26), body (372, 398, 456, 54);

    const auto idle = r.paintPage();
    EXPECT_TRUE (colourNear (dvk::test::output::brightestPixel (idle, title), 0xffe6efea, 6));
    EXPECT_TRUE (colourNear (dvk::test::output::brightestPixel (idle, body), 0xff8fa29a, 6));

    r.p().restoringTake.store (true);
    r.page->refresh();
    EXPECT_TRUE (r.page->lastRestoring);
    const auto restoring = r.paintPage();
    EXPECT_FALSE (dvk::test::output::sameImages (idle.getClippedImage (title), restoring.getClippedImage (title)));
    EXPECT_FALSE (dvk::test::output::sameImages (idle.getClippedImage (body), restoring.getClippedImage (body)));

    // Outside the card only the backdrop shows.
    const auto backdrop = dvk::test::output::paintImage (1200, 800, [] (juce::Graphics& g) { dvk::theme::drawBackdrop (g, { 0, 0, 1200, 800 }); });
    EXPECT_EQ (idle.getPixelAt (100, 100), backdrop.getPixelAt (100, 100));
    EXPECT_EQ (idle.getPixelAt (1000, 700), backdrop.getPixelAt (1000, 700));
}

TEST (OutputPagePainting, AFreePromptShowsADashForEveryFact)
{
    TimelineRig r;      // analysis card (924, 122, 256, 336): value column x 1042 .. 1162
    dvk::ProducerAnalysis facts;
    facts.key = "Ab";
    facts.complexity = "Medium";
    {
        const juce::ScopedLock sl (r.p().statusLock);
        r.p().producerAnalysis = facts;
    }

    const auto rowValue = [] (int row) { return juce::Rectangle<int> (1042, 162 + 28 * row, 120, 28); };

    auto image = r.paintPage();
    for (int row = 0; row < 10; ++row)
    {
        const auto [first, last] = brightInkSpan (image, rowValue (row));
        EXPECT_GT (last - first, 9) << row;
        EXPECT_GE (last, 1156) << row;          // right-aligned
    }

    facts.promptMode = true;
    {
        const juce::ScopedLock sl (r.p().statusLock);
        r.p().producerAnalysis = facts;
    }
    image = r.paintPage();
    for (int row = 0; row < 10; ++row)
    {
        const auto [first, last] = brightInkSpan (image, rowValue (row));
        // A dash covers at most 9 columns, where the values above needed at least 11. This check
        // rules out a blank row, whose span of 0 would pass the next one.
        EXPECT_GE (first, 0) << row;
        EXPECT_LE (last - first, 8) << row;
    }
}

TEST (OutputPagePainting, AnalysisDividersSpanTheInnerWidthOrOneHundredPixels)
{
    struct Case { int pageWidth; int from, to; };       // divider columns [from, to)
    // On the 168 px page the card runs from 24 to 144 and its 18 px insets leave 84 px. The
    // divider keeps its 100 px and so starts at 126 - 100 = 26, left of the inset.
    const Case cases[] = {
        { wide, 942, 1162 },        // inner width 220: exactly the inner width
        { 168, 26, 126 },           // a 120 px card: 100 px ending at the inner right edge
    };

    for (const auto& c : cases)
    {
        PageRig r (c.pageWidth, 800);
        r.installConstantMix (0.1f);
        const auto image = r.paintPage();
        const int y = 162 + 28 + 3;     // 3 px below the first row

        // Comparing with the pixel directly above needs no fixed divider colour. The columns just
        // outside [from, to) must match the row above, which pins both ends to the pixel.
        const auto differsFromAbove = [&] (int x) { return image.getPixelAt (x, y) != image.getPixelAt (x, y - 1); };
        EXPECT_TRUE (differsFromAbove (c.from)) << c.pageWidth;
        EXPECT_TRUE (differsFromAbove (c.to - 1)) << c.pageWidth;
        EXPECT_TRUE (differsFromAbove ((c.from + c.to) / 2)) << c.pageWidth;
        EXPECT_FALSE (differsFromAbove (c.from - 1)) << c.pageWidth;
        EXPECT_FALSE (differsFromAbove (c.to)) << c.pageWidth;
    }
}
