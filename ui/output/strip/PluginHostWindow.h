#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace dvk
{
    /** A floating window of a stem strip (hosted-instrument editor, EQ editor, piano roll):
        native title bar, only a close button, always on top. It is on the desktop from
        construction but stays hidden until its opener shows it. The close button only
        calls onClose; the owner then destroys the window. */
    class PluginHostWindow : public juce::DocumentWindow
    {
    public:
        explicit PluginHostWindow (const juce::String& title);
        ~PluginHostWindow() override;

        void closeButtonPressed() override;

        std::function<void()> onClose;

    private:
        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PluginHostWindow)
    };
}
