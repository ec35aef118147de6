#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace dvk
{
/** One press, drag and release on a component that drags a file, made on demand, out of
    the window into the host or any other drop target.

    The file is asked for at most once per press, and only once the pointer has left the
    window the component sits in: a release inside the window is a plain mouse-up, and a
    drag is never offered to our own window. The gesture goes back to idle on the release,
    when the windowing system refuses the drag and when the drag ends wherever it ends,
    so a cancelled or refused drag never leaves the component stuck.

    The owner forwards its mouseDown, mouseDrag and mouseUp here and paints from
    isActive(). Message thread only. */
class FileDragGesture
{
public:
    /** owner: the component the gesture is on, repainted when the look changes; threshold:
        the distance in whole pixels (rounded) from the press at which the drag begins. */
    explicit FileDragGesture (juce::Component& owner, int threshold);
    ~FileDragGesture();

    /** Makes the file to drag; an empty or missing file drags nothing. */
    std::function<juce::File()> fileProvider;

    /** Whether there is something to drag; empty counts as yes. */
    std::function<bool()> canDrag;

    /** Whether the file's content is ready, starting to make it ready off the message
        thread when not (it returns at once); empty counts as ready. It is asked at the
        press, so the work runs while the pointer travels; a drag out of the window then
        begins once it answers yes, while the button is still held (the gesture is
        preparing meanwhile), and the release ends the wait. */
    std::function<bool()> isReady;

    void mouseDown (const juce::MouseEvent&);
    void mouseDrag (const juce::MouseEvent&);
    void mouseUp (const juce::MouseEvent&);

    /** True from the moment the pointer passed the threshold until the gesture ends. */
    bool isActive() const noexcept              { return active; }

    /** True while a drag handed to the windowing system has not reported its end. */
    bool isExternalDragRunning() const noexcept { return externalDrag; }

    /** True while the pointer is out of the window with the button held and the drag
        waits for its file's content. */
    bool isPreparing() const noexcept { return waiting; }

private:
    void setActive (bool);
    void setWaiting (bool);
    void startWhenReady (int gesture);
    void startExternalDrag();
    void externalDragEnded (int gesture);

    juce::Component& owner;
    const int threshold;

    bool armed = false;          // pressed, and the file not asked for yet
    bool active = false;
    bool externalDrag = false;
    bool waiting = false;        // out of the window, the file's content not ready yet
    int gestureCount = 0;        // tells an old drag's end from the current one's

    JUCE_DECLARE_WEAK_REFERENCEABLE (FileDragGesture)
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FileDragGesture)
};
} // namespace dvk
