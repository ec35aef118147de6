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

void FileDragGesture::mouseDown (const juce::MouseEvent&)
{
    ++gestureCount;
    armed = true;
    externalDrag = false;
    setActive (false);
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
    startExternalDrag();
}

void FileDragGesture::mouseUp (const juce::MouseEvent&)
{
    armed = false;
    externalDrag = false;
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
