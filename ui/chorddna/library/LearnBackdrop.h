#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace dvk
{
    /** The dark card that the lesson overlay draws behind its text and close button. */
    class LearnBackdrop : public juce::Component
    {
    public:
        LearnBackdrop() = default;

        void paint (juce::Graphics&) override;

    private:
        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LearnBackdrop)
    };
}
