/*
 * Keeps one quiet flag per watched window and turns all the flags together into a single idle
 * setting for the displays. Keys, pointer events, paints and busy polls stamp lastActivityMs, and
 * update() compares that stamp with the clock. A flag that changes goes through setQuiet() to
 * applyToAllWindows(), which touches the displays only when the combined answer differs from the
 * one in force.
 */
#include "ui/shell/IdleFrames.h"
#include "ui/shell/DisplayRates.h"
#include "ui/shell/FrameRetiming.h"

namespace dvk
{
    namespace
    {
        double nowMs() { return juce::Time::getMillisecondCounterHiRes(); }

        juce::Array<IdleFrames*>& allWindows()
        {
            static juce::Array<IdleFrames*> windows;
            return windows;
        }

    }

    IdleFrames::IdleFrames (juce::Component& w)
        : window (w), lastActivityMs (nowMs())
    {
        allWindows().add (this);
        window.addKeyListener (this);
        window.addMouseListener (this, true);
    }

    IdleFrames::~IdleFrames()
    {
        window.removeMouseListener (this);
        window.removeKeyListener (this);
        allWindows().removeFirstMatchingValue (this);
        // Must follow the removal: a busy window that closes then no longer holds the others at
        // the full rate, and an emptied list ends the idle rate.
        applyToAllWindows();
    }

    bool IdleFrames::isSomeoneAtIt() const
    {
        // Only what the framework already knows from events: no request to the display.
        return window.isMouseOverOrDragging (true)
            || juce::ModifierKeys::currentModifiers.isAnyMouseButtonDown()
            || juce::Component::getNumCurrentlyModalComponents() > 0;
    }

    void IdleFrames::update (bool busy)
    {
        const auto now = nowMs();

        if (busy || isSomeoneAtIt())
            lastActivityMs = now;

        // With quietAfterMs at 1000 and the last activity at 5000 ms, a poll at 5999 gives false
        // and one at 6000 gives true.
        setQuiet (now - lastActivityMs >= quietAfterMs);
    }

    void IdleFrames::painted()
    {
        wake();
    }

    void IdleFrames::wake()
    {
        lastActivityMs = nowMs();
        setQuiet (false);
    }

    void IdleFrames::setQuiet (bool shouldBeQuiet)
    {
        if (quiet == shouldBeQuiet)
            return;

        quiet = shouldBeQuiet;
        applyToAllWindows();
    }

    bool IdleFrames::areFramesSlowed()
    {
        return areDisplaysIdle();
    }

    void IdleFrames::applyToAllWindows()
    {
        const auto& windows = allWindows();
        // An empty list starts as not quiet; the loop alone would leave it true with no window to
        // be idle.
        bool allQuiet = ! windows.isEmpty();

        for (auto* w : windows)
            allQuiet = allQuiet && w->quiet;

        if (allQuiet == areDisplaysIdle())
            return;

        setDisplaysIdle (allQuiet);

        // Every window of the program, menus and dialogs included, takes the new rate.
        retimeFramesOfAllWindows();
    }

    bool IdleFrames::keyPressed (const juce::KeyPress&, juce::Component*)
    {
        wake();
        // False leaves the key unconsumed, so watching it takes no shortcut or typed letter away
        // from its real receiver.
        return false;
    }

    bool IdleFrames::keyStateChanged (bool, juce::Component*)
    {
        wake();
        return false;
    }

    void IdleFrames::mouseEnter (const juce::MouseEvent&) { wake(); }
    void IdleFrames::mouseMove (const juce::MouseEvent&) { wake(); }
    void IdleFrames::mouseDown (const juce::MouseEvent&) { wake(); }
    void IdleFrames::mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails&) { wake(); }
}
