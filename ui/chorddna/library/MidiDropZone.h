#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "ui/shell/drag/FileDragGesture.h"

#include <functional>

namespace dvk
{
    /** The strip from which the loaded Chord DNA progression is dragged, as a standard MIDI
        file, straight onto a track of the host. */
    class MidiDropZone : public juce::Component,
                         public juce::SettableTooltipClient
    {
    public:
        MidiDropZone();
        ~MidiDropZone() override;

        void mouseEnter (const juce::MouseEvent&) override;
        void mouseExit (const juce::MouseEvent&) override;
        void mouseDown (const juce::MouseEvent&) override;
        void mouseDrag (const juce::MouseEvent&) override;
        void mouseUp (const juce::MouseEvent&) override;
        void paint (juce::Graphics&) override;

        /** True when canDrag is empty or returns true. */
        bool isActive() const;

        /** Makes the file to drag (called on the message thread at most once per press,
            when the pointer held past the threshold leaves the window). */
        std::function<juce::File()> fileProvider;

        /** Whether there is something to drag; empty counts as yes. */
        std::function<bool()> canDrag;

        /** True while a press on the zone is being dragged. */
        bool isDragging() const noexcept                    { return gesture.isActive(); }

        const FileDragGesture& getGesture() const noexcept { return gesture; }

        bool hovering = false;

    private:
        FileDragGesture gesture { *this, 5 };

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MidiDropZone)
    };
}
