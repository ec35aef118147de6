#include "ui/shell/DisplayRates.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace dvk
{
bool assumeUsualRefreshRates()
{
    auto& displays = const_cast<juce::Displays&> (juce::Desktop::getInstance().getDisplays());
    bool changed = false;

    for (auto& display : displays.displays)
    {
        if (juce::roundToInt (display.verticalFrequencyHz.value_or (0.0)) <= 0)
        {
            display.verticalFrequencyHz = usualRefreshRateHz;
            changed = true;
        }
    }

    return changed;
}
}
