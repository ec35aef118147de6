/*
 * Builds a floating window that stays open when its close button is pressed, unless the onClose
 * callback closes it.
 */
#include "ui/output/strip/PluginHostWindow.h"

namespace dvk
{
PluginHostWindow::PluginHostWindow (const juce::String& title)
    : juce::DocumentWindow (title, juce::Colours::black, juce::DocumentWindow::closeButton, true)
{
    setUsingNativeTitleBar (true);
    setAlwaysOnTop (true);
}

PluginHostWindow::~PluginHostWindow() = default;

void PluginHostWindow::closeButtonPressed()
{
    if (onClose)
        onClose();
}
}
