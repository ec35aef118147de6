// The window's call-outs over the real editor and processor: where they open, and that they
// go with the signed-in pages.
#include <gtest/gtest.h>

#include "support/EditorRig.h"
#include "ui/output/strip/StemStrip.h"
#include "ui/shell/theme/CallOut.h"

#include <functional>
#include <thread>

using dvk::test::EditorRig;

namespace
{
    /** What floats on the desktop besides the window: call-outs and menus. */
    juce::Array<juce::Component*> floatingOver (const juce::Component& window)
    {
        juce::Array<juce::Component*> found;
        auto& desktop = juce::Desktop::getInstance();
        for (int i = 0; i < desktop.getNumComponents(); ++i)
            if (auto* c = desktop.getComponent (i); c != nullptr && c != &window && c->isVisible())
                found.add (c);
        return found;
    }

    juce::Array<juce::CallOutBox*> openCallOuts (const juce::Component& window)
    {
        juce::Array<juce::CallOutBox*> boxes;
        for (auto* c : floatingOver (window))
            if (auto* box = dynamic_cast<juce::CallOutBox*> (c))
                boxes.add (box);
        return boxes;
    }

    void closeAll (const juce::Component& window)
    {
        for (auto* box : openCallOuts (window))
            box->dismiss();
        dvk::test::pumpUntil ([&] { return openCallOuts (window).isEmpty(); }, 5000);
    }
}

TEST (CallOuts, ACallOutHangsBelowWhatOpenedItOrAboveItWhenTheDisplayHasNoRoomBelow)
{
    EditorRig r (EditorRig::Scene::outputStopped);
    auto& e = *r.editor;
    const auto* display = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay();
    ASSERT_NE (display, nullptr);
    const auto screen = display->userArea;
    e.setTopLeftPosition (screen.getPosition() + juce::Point<int> (320, 250));   // where a user may leave it

    struct Case
    {
        const char* name;
        std::function<juce::Rectangle<int>()> open;   // opens the call-out; the area it is for
        bool below;
    };

    // A panel of the About box's size, from a button by the display's bottom edge.
    const auto fromTheBottomEdge = [&] {
        const juce::Rectangle<int> area (screen.getCentreX(), screen.getBottom() - 40, 60, 30);
        auto panel = std::make_unique<juce::Component>();
        panel->setSize (460, 492);
        dvk::launchCallOut (std::move (panel), area, e);
        return area;
    };

    const auto click = [] (juce::Button& b) {
        b.triggerClick();
        return b.getScreenBounds();
    };

    const Case cases[] {
        { "About", [&] { return click (e.aboutButton); }, true },
        { "a stem's effects", [&] { return click (e.outputPage.stemStrips[1]->getFxButton()); }, true },
        { "a button by the display's bottom edge", fromTheBottomEdge, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto area = c.open();
        ASSERT_TRUE (dvk::test::pumpUntil ([&] { return openCallOuts (e).size() == 1; }, 5000));
        const auto box = openCallOuts (e).getFirst()->getScreenBounds();

        // Touching the area on the side it hangs from (the frame's few pixels apart), and
        // across the middle of it.
        if (c.below)
            EXPECT_NEAR (box.getY(), area.getBottom(), 8) << box.toString() << " for " << area.toString();
        else
            EXPECT_NEAR (box.getBottom(), area.getY(), 8) << box.toString() << " for " << area.toString();

        EXPECT_LE (box.getX(), area.getCentreX());
        EXPECT_GE (box.getRight(), area.getCentreX());
        EXPECT_TRUE (screen.contains (box)) << box.toString();
        closeAll (e);
    }
}

TEST (CallOuts, TheCallOutsAndMenusOfTheSignedInPagesGoWhenTheServerEndsTheSession)
{
    EditorRig r (EditorRig::Scene::outputStopped);
    auto& e = *r.editor;
    auto& strip = *e.outputPage.stemStrips[1];

    strip.getFxButton().triggerClick();
    e.aboutButton.triggerClick();
    ASSERT_TRUE (dvk::test::pumpUntil ([&] { return openCallOuts (e).size() == 2; }, 5000));
    strip.showExportMenu();
    ASSERT_TRUE (dvk::test::pumpUntil ([&] { return floatingOver (e).size() == 3; }, 5000));

    // The account check signs out on its worker when the server turns the session away.
    std::thread ([&] { r.processor.signOut(); }).join();

    EXPECT_TRUE (dvk::test::pumpUntil ([&] { r.tick(); return floatingOver (e).isEmpty(); }, 5000))
        << floatingOver (e).size() << " still open";
    EXPECT_TRUE (e.authPanel.isVisible());
}
