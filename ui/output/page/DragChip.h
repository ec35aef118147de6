#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "ui/shell/drag/FileDragGesture.h"

#include <functional>

namespace dvk
{

/** A small rounded chip that drags a file, produced on demand, out of the window
    into the host (or any other external drop target).

    The owner sets `label` and `fileProvider`; the provider runs on the message
    thread at most once per press, when the pointer held past the threshold leaves
    the window, and returns the file to drag. The file is left where the provider
    put it after the drag, since the drop target may still be reading it.
*/
class DragChip : public juce::Component,
                 public juce::SettableTooltipClient
{
public:
    DragChip();
    ~DragChip() override;

    /** Produces the file to drag; set by the owner. */
    std::function<juce::File()> fileProvider;

    /** Optional: whether the file's content is ready, starting to make it ready off the
        message thread when not. Asked at the press; the drag waits for it (the chip shows
        "..." meanwhile), so the provider never has long work left to do. */
    std::function<bool()> isReady;

    /** Text shown after the arrow. */
    juce::String label { "WAV" };

    /** True while a press on the chip is being dragged (the chip shows its dragging
        look); false again once the gesture or the drag it started has ended. */
    bool isDragging() const noexcept            { return gesture.isActive(); }

    /** True while a drag out of the window waits for the file's content. */
    bool isPreparing() const noexcept { return gesture.isPreparing(); }

    const FileDragGesture& getGesture() const noexcept { return gesture; }

    void mouseDown (const juce::MouseEvent& event) override;
    void mouseDrag (const juce::MouseEvent& event) override;
    void mouseUp (const juce::MouseEvent& event) override;
    void paint (juce::Graphics& g) override;

private:
    FileDragGesture gesture { *this, 6 };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DragChip)
};

} // namespace dvk
