// The MIDI drop zone (drag threshold, guards, the files a drag produces, painting) and the
// lesson backdrop.
#include "ui/chorddna/library/LearnBackdrop.h"
#include "ui/chorddna/library/MidiDropZone.h"
#include "WidgetTestSupport.h"

#include "support/TempHome.h"

#include <gtest/gtest.h>

using namespace dvk;
using dvk::test::makeMouseEvent;
using dvk::test::near;
using dvk::test::render;
using dvk::test::TempFolder;

namespace
{
    // The zone alone is its own window here: positions outside its 300 x 40 are outside it.
    struct ZoneFixture
    {
        ZoneFixture()
        {
            zone.setSize (300, 40);
            zone.fileProvider = [this]
            {
                ++provided;
                auto file = folder.getFolder().getNonexistentChildFile ("ZOLVA-ChordDNA-Test", ".mid", false);
                file.replaceWithText ("MThd");
                return file;
            };
        }

        void press()                      { zone.mouseDown (makeMouseEvent (zone, { 50.0f, 20.0f })); }
        void dragBy (float dx, float dy)  { zone.mouseDrag (makeMouseEvent (zone, { 50.0f + dx, 20.0f + dy }, { 50.0f, 20.0f }, true)); }
        void release()                    { zone.mouseUp (makeMouseEvent (zone, { 50.0f, 20.0f })); }

        TempFolder folder;
        MidiDropZone zone;
        int provided = 0;
    };
}

TEST (MidiDropZone, IsHeldAfterFivePixelsAndMakesItsFileOnlyOutsideTheWindow)
{
    struct Case { float dx, dy; bool held, makes; };
    const Case cases[] = { { 4, 0, false, false }, { 0, 4.4f, false, false }, { 3, 3.6f, true, false },
                           { 5, 0, true, false }, { 0, -7, true, false }, { 0, -30, false, true }, { 300, 0, false, true } };

    for (const auto& c : cases)
    {
        ZoneFixture f;
        f.press();
        f.dragBy (c.dx, c.dy);
        EXPECT_EQ (f.provided > 0, c.makes) << c.dx << "," << c.dy;
        EXPECT_EQ (f.zone.isDragging(), c.held) << c.dx << "," << c.dy;
    }
}

TEST (MidiDropZone, GuardsAgainstNothingToDrag)
{
    {
        ZoneFixture f;
        f.zone.canDrag = [] { return false; };
        f.press();
        f.dragBy (0, -30);
        EXPECT_EQ (f.provided, 0);
        EXPECT_FALSE (f.zone.isDragging());
    }
    {
        MidiDropZone zone;             // no provider
        zone.setSize (300, 40);
        zone.mouseDown (makeMouseEvent (zone, { 50, 20 }));
        zone.mouseDrag (makeMouseEvent (zone, { 50, -20 }, { 50, 20 }, true));
        EXPECT_FALSE (zone.isDragging());
    }
    {
        ZoneFixture f;                 // the provider wrote nothing: not asked again this press
        int asked = 0;
        f.zone.fileProvider = [&] { ++asked; return juce::File(); };
        f.press();
        f.dragBy (0, -30);
        f.dragBy (0, -40);
        EXPECT_EQ (asked, 1);
        EXPECT_FALSE (f.zone.isDragging());
    }
}

TEST (MidiDropZone, EachPressMakesAtMostOneFile)
{
    ZoneFixture f;
    for (int press = 0; press < 2; ++press)
    {
        f.press();
        for (float dy : { -10.0f, -30.0f, -50.0f, 10.0f, -70.0f })
            f.dragBy (0, dy);
        // Without a system drag to hand the file to, the zone goes back to idle at once.
        EXPECT_FALSE (f.zone.isDragging());
        f.release();
    }

    EXPECT_EQ (f.provided, 2);
    EXPECT_TRUE (f.folder.getChildFile ("ZOLVA-ChordDNA-Test.mid").existsAsFile());
    EXPECT_TRUE (f.folder.getChildFile ("ZOLVA-ChordDNA-Test2.mid").existsAsFile());
    EXPECT_FALSE (f.folder.getChildFile ("ZOLVA-ChordDNA-Test3.mid").existsAsFile());
}

TEST (MidiDropZone, GlowsOnHoverOnlyWhenSomethingCanBeDragged)
{
    struct Case { bool active, hovering, glow; };
    const Case cases[] = { { true, true, true }, { true, false, false }, { false, true, false } };

    for (const auto& c : cases)
    {
        MidiDropZone zone;
        zone.setSize (300, 40);
        zone.canDrag = [&c] { return c.active; };
        zone.hovering = c.hovering;
        const auto image = render (zone);
        EXPECT_EQ (image.getPixelAt (0, 20).getAlpha() > 50, c.glow) << c.active << c.hovering;
    }

    // Hovering brightens the top of an active zone; an inactive one is grey.
    MidiDropZone zone;
    zone.setSize (300, 40);
    const auto idleTop = render (zone).getPixelAt (150, 4);
    zone.hovering = true;
    const auto hoverTop = render (zone).getPixelAt (150, 4);
    EXPECT_GT (hoverTop.getRed(), idleTop.getRed() + 5)
        << idleTop.toDisplayString (true) << " " << hoverTop.toDisplayString (true);

    zone.canDrag = [] { return false; };
    EXPECT_TRUE (near (render (zone).getPixelAt (150, 4), juce::Colour (0xff1b2123), 6));
}

TEST (MidiDropZone, EnterAndExitFollowTheMouse)
{
    MidiDropZone zone;
    zone.setSize (300, 40);
    zone.mouseEnter (makeMouseEvent (zone, { 10, 10 }));
    EXPECT_TRUE (zone.hovering);
    zone.mouseExit (makeMouseEvent (zone, { 400, 10 }));
    EXPECT_FALSE (zone.hovering);
    EXPECT_TRUE (zone.isActive());   // no test set counts as something to drag
}

TEST (LearnBackdrop, PaintsTheDarkCardWithItsHeading)
{
    LearnBackdrop backdrop;
    backdrop.setSize (500, 300);
    const auto image = render (backdrop);

    // The corner outside the rounded card shows the veil only.
    EXPECT_TRUE (near (image.getPixelAt (0, 0), juce::Colour (0xf0040506), 3))
        << image.getPixelAt (0, 0).toDisplayString (true);
    // Inside: the card's gradient.
    EXPECT_TRUE (near (image.getPixelAt (250, 150), juce::Colour (0xff1b2123).interpolatedWith (juce::Colour (0xff111516), 0.5f), 4))
        << image.getPixelAt (250, 150).toDisplayString (true);
    // The heading's accent bar at the left of (24, 16, 400, 20).
    EXPECT_TRUE (near (image.getPixelAt (25, 26), juce::Colour (0xff0eac79), 8))
        << image.getPixelAt (25, 26).toDisplayString (true);
}
