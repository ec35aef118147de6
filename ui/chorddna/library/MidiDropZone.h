#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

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
        void mouseDrag (const juce::MouseEvent&) override;
        void paint (juce::Graphics&) override;

        /** True when canDrag is empty or returns true. */
        bool isActive() const;

        /** Makes the file to drag (called on the message thread when a drag starts). */
        std::function<juce::File()> fileProvider;

        /** Whether there is something to drag; empty counts as yes. */
        std::function<bool()> canDrag;

        bool dragging = false;
        bool hovering = false;

    private:
        /** Completion callback of the external drag; safe when the zone has gone. */
        static void dragFinished (juce::Component::SafePointer<MidiDropZone> zone);

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MidiDropZone)
    };
}
