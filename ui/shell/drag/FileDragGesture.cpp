#include "ui/shell/drag/FileDragGesture.h"

#include "platform/StaleDragFiles.h"

namespace dvk
{
FileDragGesture::FileDragGesture (juce::Component& c, int thresholdPixels)
    : owner (c), threshold (thresholdPixels)
{
}

FileDragGesture::~FileDragGesture() = default;

void FileDragGesture::setActive (bool shouldBeActive)
{
    if (active == shouldBeActive)
        return;

    active = shouldBeActive;
    owner.repaint();
}

void FileDragGesture::setWaiting (bool shouldWait)
{
    if (waiting == shouldWait)
        return;

    waiting = shouldWait;
    owner.repaint();
}

void FileDragGesture::mouseDown (const juce::MouseEvent&)
{
    ++gestureCount;
    armed = true;
    externalDrag = false;
    setWaiting (false);
    setActive (false);

    // The press shows the intent: the file's content is made ready while the pointer travels.
    if (isReady)
        isReady();
}

void FileDragGesture::mouseDrag (const juce::MouseEvent& e)
{
    if (! armed || e.getDistanceFromDragStart() < threshold)
        return;

    if (canDrag && ! canDrag())
        return;

    setActive (true);

    // Inside the window the gesture only shows that it is held: were the drag handed to
    // the windowing system here, a release over our own window would have to end it.
    auto* window = owner.getTopLevelComponent();
    if (window != nullptr && window->getScreenBounds().contains (e.getScreenPosition()))
        return;

    armed = false;

    if (isReady && ! isReady())
    {
        setWaiting (true);   // the drag begins once the content is in, while the button is held
        startWhenReady (gestureCount);
        return;
    }

    startExternalDrag();
}

void FileDragGesture::startWhenReady (int gesture)
{
    juce::WeakReference<FileDragGesture> self (this);
    juce::Timer::callAfterDelay (30, [self, gesture] {
        auto* g = self.get();
        if (g == nullptr || ! g->waiting || gesture != g->gestureCount)
            return;

        if (g->isReady && ! g->isReady())
        {
            g->startWhenReady (gesture);
            return;
        }

        g->setWaiting (false);
        g->startExternalDrag();
    });
}

void FileDragGesture::mouseUp (const juce::MouseEvent&)
{
    armed = false;
    externalDrag = false;
    setWaiting (false);
    setActive (false);
}

void FileDragGesture::startExternalDrag()
{
    const auto file = fileProvider ? fileProvider() : juce::File();

    if (file.getFullPathName().isEmpty() || ! file.existsAsFile())
    {
        setActive (false);
        return;
    }

    platform::removeStaleDragFilesOnce (file);

    const int gesture = gestureCount;
    juce::WeakReference<FileDragGesture> self (this);
    externalDrag = juce::DragAndDropContainer::performExternalDragDropOfFiles (
        juce::StringArray (file.getFullPathName()), false, &owner,
        [self, gesture]
        {
            if (auto* g = self.get())
                g->externalDragEnded (gesture);
        });

    // A refused drag never reports its end; the press stays spent until the release.
    if (! externalDrag)
        setActive (false);
}

void FileDragGesture::externalDragEnded (int gesture)
{
    // The file stays where the provider put it: the drop target may still be reading it.
    if (gesture != gestureCount)
        return;

    externalDrag = false;
    setActive (false);
}
} // namespace dvk
