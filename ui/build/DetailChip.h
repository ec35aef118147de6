#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace dvk
{
/** The brief-length chip of the Build rail: "FULL DETAIL" or "DETAIL CONDENSED" with a
    meter along its bottom edge. Paints only; the page sets its state and tooltip. */
class DetailChip : public juce::Component,
                   public juce::SettableTooltipClient
{
public:
    DetailChip();

    bool condensed = false;
    float fill = 0.0f;    // 0..1

    juce::Colour getStateColour() const;

    void paint (juce::Graphics&) override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DetailChip)
};
} // namespace dvk
