/*
 * Checks the rail and its detail chip on their own, without a page or a processor, by sizing them,
 * clicking their buttons and painting them into images. The rail only forwards its buttons to
 * callbacks and draws whatever its public brief and chip fields hold, so a test or an owner fills
 * those in directly. Clicks are asynchronous and need the message loop to run before their effect
 * can be seen.
 */
#include "ui/build/BuildRail.h"
#include "ui/build/DetailChip.h"

#include <gtest/gtest.h>

// The rail is laid out from the bottom up: a margin of 24, a row of two buttons 32 high, a gap of
// 8, Compose at 52, a gap of 8, then the chip at 22. The sides also keep 24, so at width 300 there
// are 252 to use and each button of the row gets (252 - 8) / 2 = 122.
TEST (BuildRail, ButtonsAndChipLayout)
{
    dvk::BuildRail rail;
    rail.setSize (300, 800);
    EXPECT_EQ (rail.randomizeButton.getBounds(), juce::Rectangle<int> (24, 744, 122, 32));
    EXPECT_EQ (rail.howItWorksButton.getBounds(), juce::Rectangle<int> (154, 744, 122, 32));
    EXPECT_EQ (rail.composeButton.getBounds(), juce::Rectangle<int> (24, 684, 252, 52));
    EXPECT_EQ (rail.detailChip.getBounds(), juce::Rectangle<int> (24, 654, 252, 22));

    // 24 + 32 + 8 + 52 + 8 + 22 = 146.
    rail.setSize (300, 146);   // just tall enough for everything
    EXPECT_EQ (rail.composeButton.getHeight(), 52);
    EXPECT_EQ (rail.detailChip.getBounds(), juce::Rectangle<int> (24, 0, 252, 22));

    // 16 too short, all of it taken from the chip: 22 - 16 = 6.
    rail.setSize (300, 130);   // the chip loses height first
    EXPECT_EQ (rail.detailChip.getHeight(), 6);
    EXPECT_EQ (rail.composeButton.getHeight(), 52);

    // The margin, the button row and the gap above it keep their 64, which leaves 100 - 64 = 36
    // for Compose and nothing for the chip.
    rail.setSize (300, 100);   // then the gap above Compose, then Compose
    EXPECT_EQ (rail.detailChip.getHeight(), 0);
    EXPECT_EQ (rail.composeButton.getBounds(), juce::Rectangle<int> (24, 0, 252, 36));
}

TEST (BuildRail, ButtonsLookAndCallBack)
{
    dvk::BuildRail rail;
    EXPECT_EQ (rail.composeButton.getButtonText(), "Compose");
    EXPECT_EQ (rail.composeButton.findColour (juce::TextButton::buttonColourId).getARGB(), 0xff12b981u);
    EXPECT_EQ (rail.composeButton.getTooltip(), "Compose a track from this blueprint");
    EXPECT_EQ (rail.randomizeButton.getTooltip(), "Randomize every choice");
    EXPECT_EQ (rail.howItWorksButton.getTooltip(), "How your choices shape the music");
    // Only the alpha matters here: Randomize has no fill of its own, unlike the solid Compose
    // button.
    EXPECT_EQ (rail.randomizeButton.findColour (juce::TextButton::buttonColourId).getAlpha(), 0);

    std::vector<int> calls;
    rail.composeButton.triggerClick();    // no callbacks set: nothing happens
    // Delivers the click while the callbacks are still empty; otherwise it would be handled later
    // and add an extra 0 to the list.
    juce::MessageManager::getInstance()->runDispatchLoopUntil (50);
    rail.onCompose = [&] { calls.push_back (0); };
    rail.onRandomize = [&] { calls.push_back (1); };
    rail.onHowItWorks = [&] { calls.push_back (2); };
    rail.howItWorksButton.triggerClick();
    rail.randomizeButton.triggerClick();
    rail.composeButton.triggerClick();
    juce::MessageManager::getInstance()->runDispatchLoopUntil (50);
    // Clicks are handled in the order they were posted, and each button reaches its own callback
    // only.
    EXPECT_EQ (calls, (std::vector<int> { 2, 1, 0 }));
}

// A line is reckoned to hold 26 characters, and the count is characters / 26 + 1, at most 3: 25
// gives 1, 26 gives 2, 52 gives 3, and 300 stays at 3. Empty text still takes one line.
TEST (BuildRail, GenreLineCount)
{
    struct Case { int chars; int lines; };
    const Case cases[] = { { 0, 1 }, { 25, 1 }, { 26, 2 }, { 51, 2 }, { 52, 3 }, { 300, 3 } };
    for (const auto& c : cases)
        EXPECT_EQ (dvk::BuildRail::getGenreLineCount (juce::String::repeatedString ("x", c.chars)), c.lines) << c.chars;
}

// A rail that has not been given a brief must still hold values it can paint, including an empty
// key name, whether there is plenty of room or hardly any.
TEST (BuildRail, UnfilledBriefDefaults)
{
    dvk::BuildRail rail;
    EXPECT_EQ (rail.brief.tempo, 145);
    EXPECT_EQ (rail.brief.limit, 1024);
    EXPECT_TRUE (rail.brief.keyName.isEmpty());
    EXPECT_FALSE (rail.brief.promptMode);
    EXPECT_FALSE (rail.detailChip.condensed);
    EXPECT_EQ (rail.detailChip.fill, 0.0f);

    rail.setSize (300, 800);
    EXPECT_NO_FATAL_FAILURE (rail.createComponentSnapshot (rail.getLocalBounds(), true, 1.0f));
    rail.setSize (300, 40);   // a short rail paints what fits
    EXPECT_NO_FATAL_FAILURE (rail.createComponentSnapshot (rail.getLocalBounds(), true, 1.0f));
}

// The meter runs along the chip's bottom row, so at height 22 it is sampled at y = 21, while the
// dot is sampled at mid height near the left end. The dot's colour follows the condensed flag and
// the meter's length follows fill, each read afresh when the chip is painted.
TEST (DetailChip, StateColourAndMeter)
{
    dvk::DetailChip chip;
    chip.setSize (200, 22);

    auto empty = chip.createComponentSnapshot (chip.getLocalBounds(), true, 1.0f);
    EXPECT_EQ (empty.getPixelAt (100, 21).getARGB(), 0xff182127u);   // track only
    EXPECT_EQ (empty.getPixelAt (13, 11).getARGB(), 0xff12b981u);    // the dot

    chip.condensed = true;
    chip.fill = 0.5f;
    auto half = chip.createComponentSnapshot (chip.getLocalBounds(), true, 1.0f);
    EXPECT_EQ (half.getPixelAt (13, 11).getARGB(), 0xff6ef2b4u);
    // Half of 200 is 100, so x = 150 still shows the bare track and x = 50 lies in the filled
    // part.
    EXPECT_EQ (half.getPixelAt (150, 21).getARGB(), 0xff182127u);
    const auto filled = half.getPixelAt (50, 21);
    // The fill is partly transparent, so the expected pixel is the fill blended over the track,
    // about 97, 211 and 159 for red, green and blue. The tolerance of 2 allows for rounding in the
    // renderer.
    const auto expected = juce::Colour (0xff182127).overlaidWith (juce::Colour (0xd96ef2b4));
    EXPECT_NEAR (filled.getRed(), expected.getRed(), 2);
    EXPECT_NEAR (filled.getGreen(), expected.getGreen(), 2);
    EXPECT_NEAR (filled.getBlue(), expected.getBlue(), 2);
}
