/*
 * Drives a chip through synthetic presses, drags and releases and counts how often it asks for its
 * file. A pull of more than five pixels from the press makes it held, and leaving the window makes
 * it call fileProvider, or wait as long as isReady says no. The chips here are not on screen, so
 * the system refuses the drag that follows and a chip that has asked is idle again at once. That
 * is why the tests expect isDragging to be false after an ask.
 */
#include <gtest/gtest.h>

#include "ui/output/page/DragChip.h"
#include "ui/output/page/PageRig.h"
#include "support/TempHome.h"
#include "support/Waits.h"

namespace
{
    using dvk::test::output::mouseEvent;

    // The chip alone is its own window here: positions outside its 86 x 30 are outside it.
    struct ChipRig
    {
        ChipRig()
        {
            chip.setSize (86, 30);
            file = folder.getFolder().getChildFile ("mix.wav");
            file.replaceWithText ("RIFF");
            // The lambda holds a pointer to this rig, so a rig has to stay where it was made and
            // must not be copied or moved.
            chip.fileProvider = [this]
            {
                ++calls;
                return provided;
            };
        }

        static constexpr juce::Point<float> down { 10.0f, 10.0f };

        void press()                        { chip.mouseDown (mouseEvent (chip, down, down)); }
        // The event carries the press point as well, so dx and dy count from the press and not
        // from the previous drag.
        void dragBy (float dx, float dy)    { chip.mouseDrag (mouseEvent (chip, down + juce::Point<float> (dx, dy), down)); }
        void release (float dx, float dy)   { chip.mouseUp (mouseEvent (chip, down + juce::Point<float> (dx, dy), down)); }

        dvk::test::TempFolder folder;
        dvk::DragChip chip;
        juce::File file;
        juce::File provided;
        int calls = 0;
    };
}

TEST (DragChip, StartsWithTheDefaultLabelAndIdle)
{
    dvk::DragChip chip;
    EXPECT_EQ (chip.label, "WAV");
    EXPECT_FALSE (chip.isDragging());
    EXPECT_FALSE (static_cast<bool> (chip.fileProvider));
}

TEST (DragChip, IsHeldOnlyPastFivePixelsAndAsksForTheFileOnlyOutsideTheWindow)
{
    struct Case { float dx, dy; bool held, asks; };
    // The distance is rounded before it is compared with five: 3 and 4 make exactly 5, 5.4 becomes
    // 5, and 5.6 becomes 6 and counts. Leaving is judged by position: 10 + 90 = 100 is past the
    // width of 86 and 10 - 40 = -30 is above the top, while 10 + 12 = 22 is still within the
    // height of 30.
    const Case cases[] = {
        { 0.0f, 0.0f, false, false }, { 5.0f, 0.0f, false, false }, { 3.0f, 4.0f, false, false },   // exactly 5 px
        { 5.4f, 0.0f, false, false },                                                                 // rounds to 5
        { 5.6f, 0.0f, true, false }, { 6.0f, 0.0f, true, false }, { 0.0f, 12.0f, true, false },     // still inside
        { 90.0f, 0.0f, true, true }, { 0.0f, -40.0f, true, true },                                    // left the window
    };

    for (const auto& c : cases)
    {
        ChipRig r;
        r.provided = r.file;
        r.press();
        r.dragBy (c.dx, c.dy);
        EXPECT_EQ (r.calls, c.asks ? 1 : 0) << c.dx << ", " << c.dy;
        // Off screen the system refuses every drag, so a drag that asked is over at once.
        EXPECT_EQ (r.chip.isDragging(), c.held && ! c.asks) << c.dx << ", " << c.dy;
    }
}

TEST (DragChip, AsksForTheFileAtMostOncePerPressWhateverItGets)
{
    ChipRig r;

    for (const auto& f : { juce::File(), r.folder.getFolder(), r.folder.getFolder().getChildFile ("missing.wav"), r.file })
    {
        r.provided = f;
        const int before = r.calls;
        r.press();
        // The pointer starts inside, leaves at 100, comes back at 30 and leaves again at 160; the
        // second exit must not ask again.
        for (float dx : { 20.0f, 100.0f, 120.0f, 140.0f, 30.0f, 160.0f })
            r.dragBy (dx, 0.0f);
        EXPECT_EQ (r.calls - before, 1) << f.getFullPathName();
        EXPECT_FALSE (r.chip.isDragging()) << f.getFullPathName();
        r.release (160.0f, 0.0f);
    }

    // A drag event without a press asks for nothing.
    r.dragBy (120.0f, 0.0f);
    // Four files, four presses, four questions. The last release ended its press, so the stray
    // drag adds none.
    EXPECT_EQ (r.calls, 4);

    dvk::DragChip noProvider;
    noProvider.setSize (86, 30);
    noProvider.mouseDown (mouseEvent (noProvider, { 10.0f, 10.0f }, { 10.0f, 10.0f }));
    noProvider.mouseDrag (mouseEvent (noProvider, { 130.0f, 10.0f }, { 10.0f, 10.0f }));
    EXPECT_FALSE (noProvider.isDragging());
}

TEST (DragChip, AReleaseInsideTheWindowIsAPlainClickThatWritesNothing)
{
    ChipRig r;
    r.provided = r.file;
    r.press();
    r.dragBy (30.0f, 5.0f);
    // The pointer is at (40, 15), within 86 x 30, so the chip is held but has no reason to ask.
    EXPECT_TRUE (r.chip.isDragging());
    r.release (30.0f, 5.0f);
    EXPECT_FALSE (r.chip.isDragging());
    EXPECT_EQ (r.calls, 0);

    // The next press starts afresh.
    r.press();
    r.dragBy (120.0f, 0.0f);
    EXPECT_EQ (r.calls, 1);
}

TEST (DragChip, ADragTheSystemRefusesLeavesTheChipIdleAndTheFileInPlace)
{
    // Not on screen, so the windowing system cannot start the drag.
    ChipRig r;
    r.provided = r.file;
    r.press();
    r.dragBy (100.0f, 0.0f);
    EXPECT_EQ (r.calls, 1);
    EXPECT_FALSE (r.chip.isDragging());
    EXPECT_FALSE (r.chip.getGesture().isExternalDragRunning());
    EXPECT_TRUE (r.file.existsAsFile());
}

TEST (DragChip, PaintsIdleAndDraggingColours)
{
    using dvk::test::output::colourNear;

    dvk::DragChip chip;
    chip.setSize (86, 30);
    chip.label = "FULL WAV";

    const auto paint = [&chip]
    {
        return dvk::test::output::paintImage (86, 30, [&chip] (juce::Graphics& g) { chip.paint (g); });
    };

    auto idle = paint();
    // (6, 15) lies in the body, left of the label. The outline gets a wider tolerance because a
    // thin line blends with its neighbours, and the label is judged by its brightest pixel for the
    // same reason.
    EXPECT_TRUE (colourNear (idle.getPixelAt (6, 15), 0xff151c21));
    EXPECT_TRUE (colourNear (idle.getPixelAt (43, 1), 0xff232e35, 40));             // top outline
    EXPECT_TRUE (colourNear (dvk::test::output::brightestPixel (idle, { 12, 8, 62, 14 }), 0xff8fa29a, 12));
    EXPECT_EQ (idle.getPixelAt (0, 0).getAlpha(), 0);                                // rounded corner

    const juce::Point<float> down (10.0f, 10.0f);
    chip.mouseDown (dvk::test::output::mouseEvent (chip, down, down));
    chip.mouseDrag (dvk::test::output::mouseEvent (chip, { 40.0f, 12.0f }, down));   // held inside the window
    ASSERT_TRUE (chip.isDragging());
    auto active = paint();
    // The body of a held chip is translucent: alpha 0x40 is about a quarter of full.
    EXPECT_TRUE (colourNear (active.getPixelAt (6, 15), 0x406ef2b4, 3));
    EXPECT_TRUE (colourNear (dvk::test::output::strongestPixel (active, { 12, 8, 62, 14 }), 0xff6ef2b4, 12));
}

TEST (DragChip, ADragOutWaitsForItsContentWhileHeldAndAReleaseEndsTheWait)
{
    struct Case
    {
        const char* name;
        bool releasedFirst;
        int asks;
    };
    const Case cases[] = {
        { "ready while the button is held", false, 1 },
        { "released before it is ready", true, 0 },
    };

    for (const auto& c : cases)
    {
        ChipRig r;
        r.provided = r.file;
        bool ready = false;
        int readyAsks = 0;
        // Captures ready by reference, so the test can change the answer while the chip waits.
        r.chip.isReady = [&] { ++readyAsks; return ready; };

        r.press();
        EXPECT_EQ (readyAsks, 1) << c.name;   // the press starts the work
        r.dragBy (120.0f, 0.0f);
        EXPECT_TRUE (r.chip.isPreparing()) << c.name;
        EXPECT_EQ (r.calls, 0) << c.name;

        if (c.releasedFirst)
            r.release (120.0f, 0.0f);
        dvk::test::pumpFor (80);
        EXPECT_EQ (r.calls, 0) << c.name;

        ready = true;
        dvk::test::pumpFor (120);
        // With the button still held, the wait ends by itself once the content is ready, without
        // another mouse event. After an early release the late answer has nothing left to start.
        EXPECT_EQ (r.calls, c.asks) << c.name;
        EXPECT_FALSE (r.chip.isPreparing()) << c.name;
        EXPECT_FALSE (r.chip.isDragging()) << c.name;   // off screen the system refuses the drag
    }
}
