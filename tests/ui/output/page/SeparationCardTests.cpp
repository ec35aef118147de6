/*
 * Drives the Output page's separation card without running a separation: the tests set the
 * processor's separating and degraded flags by hand and advance the page one step at a time. A
 * step stands for a thirtieth of a second, so the expected percentages and the hiding time are
 * step counts and no test waits on a clock. Some tests read the page's progress fields, others
 * paint the page and check single pixels of the bar, whose positions follow from the window size
 * given to the rig.
 */
#include <gtest/gtest.h>

#include "ui/output/page/PageRig.h"
#include "ui/shell/theme/ThemeDrawing.h"

#include <cmath>

namespace
{
    using dvk::test::output::PageRig;
    using dvk::test::output::colourNear;

    void steps (dvk::OutputPage& page, int n)
    {
        for (int i = 0; i < n; ++i)
            page.stepSeparationProgress();
    }

    struct SeparatingRig : PageRig
    {
        // The default size is the one barPixel is measured for; a test that passes another size
        // has to work out its own pixel.
        explicit SeparatingRig (int w = 1200, int h = 800) : PageRig (w, h)
        {
            installConstantMix (0.1f);
            // No job runs behind this flag, so the separation lasts until the test clears it.
            p().separating.store (true);
        }
    };

    // 1200 x 800: the card is (920, 472, 256, 312); its bar row is y 544 .. 558 and the
    // fill starts at x 940.
    const juce::Point<int> barPixel { 1000, 551 };
}

TEST (SeparationCard, StageTextsByProgress)
{
    // A stage's upper limit still belongs to it: 0.1 keeps the first text and 0.1001 brings the
    // second.
    struct Case { float progress; const char* text; };
    const Case cases[] = {
        { 0.0f, "Initializing Stem Engine..." }, { 0.1f, "Initializing Stem Engine..." },
        { 0.1001f, "Scanning full mix..." }, { 0.18f, "Scanning full mix..." },
        { 0.3f, "Detecting instruments..." }, { 0.52f, "Separating Drums..." },
        { 0.6f, "Separating Bass..." }, { 0.7f, "Separating Melodies..." },
        { 0.88f, "Reducing stem bleed..." }, { 0.9f, "Final quality enhancement..." },
        { 1.0f, "Final quality enhancement..." },
    };
    for (const auto& c : cases)
        EXPECT_EQ (dvk::OutputPage::getSeparationStageText (c.progress), c.text) << c.progress;
}

TEST (SeparationCard, EstimateRisesAndLevelsOffBelowNinetySixPercent)
{
    SeparatingRig r;
    auto& page = *r.page;

    // The step counts are totals from the start. 150 steps are 5 s, and 0.96 * (1 - exp (-5 / 11))
    // is 0.351, so 35 percent.
    struct Case { int steps; int percent; };
    const Case cases[] = { { 30, 8 }, { 150, 35 }, { 300, 57 }, { 900, 90 } };

    int done = 0;
    for (const auto& c : cases)
    {
        steps (page, c.steps - done);
        done = c.steps;
        EXPECT_TRUE (page.separationCardVisible);
        EXPECT_EQ (juce::roundToInt (page.separationProgress * 100.0f), c.percent) << c.steps;
        EXPECT_NEAR (page.separationProgress, 0.96 * (1.0 - std::exp (-c.steps / 30.0 / 11.0)), 1.0e-4);
    }

    steps (page, 3000 - done);            // 100 s
    EXPECT_LT (page.separationProgress, 0.96f);
    EXPECT_GT (page.separationProgress, 0.95f);
}

TEST (SeparationCard, CompletesThenHidesFourSecondsAfterTheEnd)
{
    SeparatingRig r;
    auto& page = *r.page;
    // Two seconds in, the estimate is near 16 percent, so the 1.0 expected below comes from the
    // end of the separation and not from the curve.
    steps (page, 60);

    r.p().separating.store (false);
    steps (page, 15);
    EXPECT_TRUE (page.separationDone);
    EXPECT_FLOAT_EQ (page.separationProgress, 1.0f);

    steps (page, 100);                      // 115 steps after the end: still showing
    EXPECT_TRUE (page.separationCardVisible);
    // This makes 125 steps after the end, past the 120 that four seconds take.
    steps (page, 10);
    EXPECT_FALSE (page.separationCardVisible);
}

TEST (SeparationCard, OnlyASeparationThePageSawShowsACard)
{
    PageRig r;
    r.installConstantMix (0.1f);
    steps (*r.page, 10);
    EXPECT_FALSE (r.page->separationCardVisible);

    // A new separation while the card shows starts it over.
    r.p().separating.store (true);
    // Brings the estimate to about 57 percent, so a value under 0.01 after the restart shows that
    // it began again from zero.
    steps (*r.page, 300);
    r.p().separating.store (false);
    steps (*r.page, 3);
    r.p().separating.store (true);
    steps (*r.page, 1);
    EXPECT_FALSE (r.page->separationDone);
    EXPECT_LT (r.page->separationProgress, 0.01f);
}

TEST (SeparationCard, RefreshDrivesTheEstimateAndHidesTheRemixPanel)
{
    SeparatingRig r;
    // One refresh with the flag down comes first, so the page sees the separation begin while
    // refresh is its sole driver.
    r.p().separating.store (false);
    r.page->refresh();
    r.p().separating.store (true);
    for (int i = 0; i < 30; ++i)
        r.page->refresh();

    EXPECT_TRUE (r.page->separationCardVisible);
    EXPECT_GT (r.page->separationProgress, 0.05f);
    EXPECT_FALSE (r.page->remixEditor.isVisible());
}

TEST (SeparationCard, BarColourTellsSuccessOrFailure)
{
    struct Case { bool degraded; juce::uint32 fill; };
    for (const auto& c : { Case { false, 0xff12b981 }, Case { true, 0xffe2584c } })
    {
        SeparatingRig r;
        steps (*r.page, 30);
        r.p().separating.store (false);
        r.p().degraded.store (c.degraded);
        // Twenty steps are enough for the bar to fill and far fewer than the 120 after which the
        // card hides.
        steps (*r.page, 20);

        const auto image = r.paintPage();
        EXPECT_TRUE (colourNear (image.getPixelAt (barPixel.x, barPixel.y), c.fill)) << c.degraded;
    }
}

TEST (SeparationCard, WhileSeparatingTheBarFillsToTheEstimate)
{
    SeparatingRig r;
    steps (*r.page, 300);      // about 57 %
    const auto image = r.paintPage();

    // The bar is 216 wide, the card's 256 less 20 on each side. At 57 percent the fill ends near x
    // 1063, and the pixels tested lie 3 to either side of that edge.
    const int fillEnd = 940 + (int) (216.0f * r.page->separationProgress);
    EXPECT_TRUE (colourNear (image.getPixelAt (fillEnd - 3, barPixel.y), 0xff12b981));
    EXPECT_FALSE (colourNear (image.getPixelAt (fillEnd + 3, barPixel.y), 0xff12b981, 20));
}

TEST (SeparationCard, AShortAreaDrawsNothingButTheStateAdvances)
{
    SeparatingRig r (1200, 211);          // separation area 59 px high
    ASSERT_EQ (r.page->separationArea.getHeight(), 59);
    steps (*r.page, 30);
    EXPECT_GT (r.page->separationProgress, 0.0f);

    const auto image = r.paintPage();
    // The bare backdrop at the same size is the reference: an equal pixel at the area's centre
    // means no card was painted over it.
    const auto backdrop = dvk::test::output::paintImage (1200, 211, [] (juce::Graphics& g) { dvk::theme::drawBackdrop (g, { 0, 0, 1200, 211 }); });
    const auto centre = r.page->separationArea.getCentre();
    EXPECT_EQ (image.getPixelAt (centre.x, centre.y), backdrop.getPixelAt (centre.x, centre.y));
}

TEST (SeparationCard, ANarrowCardStillShowsTenPixelsOfBar)
{
    SeparatingRig r (84, 800);            // card (24, 472, 36, 312): inner width 0
    ASSERT_EQ (r.page->separationArea.getWidth(), 36);
    steps (*r.page, 3);
    const auto image = r.paintPage();
    // The bar starts at 24 + 20 = 44, so x 49 lies in the middle of its ten pixels. After three
    // steps the estimate is below 1 percent, so a fill in proportion would not reach it.
    EXPECT_TRUE (colourNear (image.getPixelAt (49, 551), 0xff12b981));
}
