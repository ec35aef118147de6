// Dragging a stem out of the window through the window's own mouse handling: a press that
// is released inside the window, a drag that leaves the window and is dropped back on it,
// and a drag the windowing system refuses each write one file at most, leave the chip idle,
// and the next click on a page tab is acted on.
#include <gtest/gtest.h>

#include "platform/Paths.h"
#include "support/EditorRig.h"
#include "support/Waits.h"
#include "ui/output/strip/StemStrip.h"

using dvk::test::EditorRig;

namespace
{
    /** The window on screen, driven by pointer events as the windowing system delivers them. */
    struct WindowOnScreen
    {
        WindowOnScreen()
        {
            rig.editor->addToDesktop (juce::ComponentPeer::windowIsTemporary);
            rig.editor->setTopLeftPosition (0, 0);
            peer = rig.editor->getPeer();
        }

        ~WindowOnScreen()
        {
            rig.editor->removeFromDesktop();
        }

        void send (juce::Point<int> at, bool buttonDown)
        {
            time += 40;
            const auto mods = buttonDown ? juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier) : juce::ModifierKeys();
            peer->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, at.toFloat(), mods,
                                    juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
                                    time);
        }

        /** Press at `from`, pass through every point, release at the last. */
        void gesture (juce::Point<int> from, std::initializer_list<juce::Point<int>> path)
        {
            send (from, false);
            send (from, true);
            juce::Point<int> last = from;
            for (auto p : path)
                send (last = p, true);
            send (last, false);
        }

        void click (juce::Component& c)
        {
            const auto centre = rig.editor->getLocalPoint (&c, c.getLocalBounds().getCentre());
            gesture (centre, {});
        }

        int dragFiles() const
        {
            return dvk::platform::getDragOutFolder().getNumberOfChildFiles (juce::File::findFiles, "ZOLVA-*");
        }

        EditorRig rig { EditorRig::Scene::outputStopped };
        juce::ComponentPeer* peer = nullptr;
        juce::int64 time = juce::Time::currentTimeMillis();
    };
}

TEST (WindowDrag, EveryDragGestureEndsAndTheWindowStillTakesClicks)
{
    WindowOnScreen w;
    ASSERT_NE (w.peer, nullptr);
    ASSERT_EQ (w.rig.editor->getCurrentPage(), 1);

    auto& chip = w.rig.editor->outputPage.stemStrips[0]->getWavChip();
    const auto start = w.rig.editor->getLocalPoint (&chip, chip.getLocalBounds().getCentre());
    const auto inside = start + juce::Point<int> (-200, -120);
    const juce::Point<int> outside (-60, start.y);

    // The press has the file written on the pool; a press released inside the window
    // leaves it for the next press, whose drag takes it.
    struct Gesture { const char* what; std::vector<juce::Point<int>> path; int files; };
    const Gesture gestures[] = {
        { "released inside the window", { start + juce::Point<int> (8, 0), inside, inside + juce::Point<int> (3, 3) }, 1 },
        { "left the window, dropped back on it", { inside, outside, outside + juce::Point<int> (-30, 10), inside, start }, 0 },
        { "left the window again", { inside, outside, outside + juce::Point<int> (-80, 40), outside }, 1 },
    };

    for (const auto& g : gestures)
    {
        SCOPED_TRACE (g.what);
        const int before = w.dragFiles();

        w.send (start, false);
        w.send (start, true);
        ASSERT_TRUE (dvk::test::pumpUntil ([&chip] { return chip.isReady(); }, 30000));
        for (auto p : g.path)
        {
            w.send (p, true);
            EXPECT_LE (w.dragFiles() - before, g.files);
        }
        w.send (g.path.back(), false);

        EXPECT_EQ (w.dragFiles() - before, g.files);   // made once, from the press on
        EXPECT_FALSE (chip.isDragging());

        // The window is not deaf afterwards: a tab click switches the page, and back.
        w.click (w.rig.editor->chordTab);
        EXPECT_EQ (w.rig.editor->getCurrentPage(), 4);
        w.click (w.rig.editor->outputTab);
        EXPECT_EQ (w.rig.editor->getCurrentPage(), 1);
    }
}
