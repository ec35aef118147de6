#include <gtest/gtest.h>

#include "ui/output/page/DragChip.h"
#include "ui/output/page/PageRig.h"
#include "support/TempHome.h"

namespace
{
    using dvk::test::output::mouseEvent;

    struct ChipRig
    {
        ChipRig()
        {
            chip.setSize (86, 30);
            file = folder.getFolder().getChildFile ("mix.wav");
            file.replaceWithText ("RIFF");
            chip.fileProvider = [this]
            {
                ++calls;
                return provided;
            };
        }

        /** A drag event of the given distance from the press point. */
        void dragBy (float dx, float dy)
        {
            const juce::Point<float> down (10.0f, 10.0f);
            chip.mouseDrag (mouseEvent (chip, down + juce::Point<float> (dx, dy), down));
        }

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
    EXPECT_FALSE (chip.dragging);
    EXPECT_FALSE (static_cast<bool> (chip.fileProvider));
}

TEST (DragChip, AsksForTheFileOnlyPastFivePixels)
{
    struct Case { float dx, dy; bool asks; };
    const Case cases[] = {
        { 0.0f, 0.0f, false }, { 5.0f, 0.0f, false }, { 3.0f, 4.0f, false },   // exactly 5 px
        { 5.4f, 0.0f, false },                                                   // rounds to 5
        { 5.6f, 0.0f, true  }, { 6.0f, 0.0f, true  }, { 0.0f, -6.0f, true },
    };

    for (const auto& c : cases)
    {
        ChipRig r;
        r.provided = r.file;
        r.dragBy (c.dx, c.dy);
        EXPECT_EQ (r.calls, c.asks ? 1 : 0) << c.dx << ", " << c.dy;
    }
}

TEST (DragChip, StartsNoDragWithoutAnExistingFile)
{
    ChipRig r;

    for (const auto& f : { juce::File(), r.folder.getFolder(), r.folder.getFolder().getChildFile ("missing.wav") })
    {
        r.provided = f;
        r.dragBy (8.0f, 0.0f);
        EXPECT_FALSE (r.chip.dragging) << f.getFullPathName();
    }

    // Nothing remembered: every further drag event of the gesture asks again.
    EXPECT_EQ (r.calls, 3);

    dvk::DragChip noProvider;
    noProvider.setSize (86, 30);
    noProvider.mouseDrag (mouseEvent (noProvider, { 30.0f, 10.0f }, { 10.0f, 10.0f }));
    EXPECT_FALSE (noProvider.dragging);
}

TEST (DragChip, IgnoresDragEventsWhileItsDragRuns)
{
    ChipRig r;
    r.provided = r.file;
    r.chip.dragging = true;
    r.dragBy (20.0f, 0.0f);
    EXPECT_EQ (r.calls, 0);
    EXPECT_TRUE (r.chip.dragging);
}

TEST (DragChip, ADragTheSystemRefusesLeavesTheChipIdleAndTheFileInPlace)
{
    // Not on screen, so the windowing system cannot start the drag.
    ChipRig r;
    r.provided = r.file;
    r.dragBy (10.0f, 0.0f);
    EXPECT_EQ (r.calls, 1);
    EXPECT_FALSE (r.chip.dragging);
    EXPECT_TRUE (r.file.existsAsFile());
}

TEST (DragChip, FinishingClearsTheDragOnlyOfALiveChip)
{
    auto chip = std::make_unique<dvk::DragChip>();
    chip->dragging = true;
    dvk::DragChip::dragFinished (chip.get());
    EXPECT_FALSE (chip->dragging);

    // Another component behind the pointer is left alone; a destroyed chip is not touched.
    juce::Component other;
    dvk::DragChip::dragFinished (&other);

    juce::Component::SafePointer<juce::Component> gone (chip.get());
    chip.reset();
    dvk::DragChip::dragFinished (gone);
    SUCCEED();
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
    EXPECT_TRUE (colourNear (idle.getPixelAt (6, 15), 0xff151c21));
    EXPECT_TRUE (colourNear (idle.getPixelAt (43, 1), 0xff232e35, 40));             // top outline
    EXPECT_TRUE (colourNear (dvk::test::output::brightestPixel (idle, { 12, 8, 62, 14 }), 0xff8fa29a, 12));
    EXPECT_EQ (idle.getPixelAt (0, 0).getAlpha(), 0);                                // rounded corner

    chip.dragging = true;
    auto active = paint();
    EXPECT_TRUE (colourNear (active.getPixelAt (6, 15), 0x406ef2b4, 3));
    EXPECT_TRUE (colourNear (dvk::test::output::strongestPixel (active, { 12, 8, 62, 14 }), 0xff6ef2b4, 12));
}
