#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace dvk
{
/** The strip near the bottom of the window that announces a newer version: a one-line
    message, an "Update" button and a dismiss button. The owner fills the message, shows
    the banner and decides what the two callbacks do. Message thread only. */
class UpdateBanner : public juce::Component
{
public:
    UpdateBanner();
    ~UpdateBanner() override;

    /** Called by the Update button. */
    std::function<void()> onUpdate;

    /** Called by the dismiss button. */
    std::function<void()> onDismiss;

    /** The announcement, e.g. "ZOLVA 1.0.0 is available  -  New drums". */
    juce::String message;

    juce::TextButton updateButton { "Update" };
    juce::TextButton dismissButton;

    /** The box the message is drawn in, left of the buttons; empty on a narrow banner. */
    juce::Rectangle<int> getMessageArea() const;

    void resized() override;
    void paint (juce::Graphics&) override;

private:
    void updateClicked();
    void dismissClicked();

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (UpdateBanner)
};
} // namespace dvk
