#include "ui/shell/theme/CallOut.h"

namespace dvk
{
    juce::CallOutBox& launchCallOut (std::unique_ptr<juce::Component> content, juce::Rectangle<int> area,
                                     juce::Component& opener)
    {
        auto& box = juce::CallOutBox::launchAsynchronously (std::move (content), area, nullptr);
        box.setLookAndFeel (&opener.getLookAndFeel());
        return box;
    }
}
