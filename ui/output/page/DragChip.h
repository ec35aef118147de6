#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace dvk
{

/** A small rounded chip that drags a file, produced on demand, out of the window
    into the host (or any other external drop target).

    The owner sets `label` and `fileProvider`; the provider runs on the message
    thread when a drag gesture passes the 5 px threshold and returns the file to
    drag. The file is left where the provider put it after the drag, since the
    drop target may still be reading it.
*/
class DragChip : public juce::Component,
                 public juce::SettableTooltipClient
{
public:
    DragChip();
    ~DragChip() override;

    /** Produces the file to drag; set by the owner. */
    std::function<juce::File()> fileProvider;

    /** Text shown after the arrow. */
    juce::String label { "WAV" };

    /** True while an external drag started by this chip has not finished. */
    bool dragging = false;

    void mouseDrag (const juce::MouseEvent& event) override;
    void paint (juce::Graphics& g) override;

    /** Completion of an external drag: clears `dragging` and repaints when the
        component behind the safe pointer still exists and is a chip. */
    static void dragFinished (juce::Component::SafePointer<juce::Component> chip);

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DragChip)
};

} // namespace dvk
