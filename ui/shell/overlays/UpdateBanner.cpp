/*
 * Paints a strip with text on the left and two buttons on the right and passes their clicks to the
 * owner's callbacks when these are set; the message is read at paint time, so a new text needs a
 * repaint.
 */
#include "ui/shell/overlays/UpdateBanner.h"

#include "ui/shell/theme/Theme.h"

namespace dvk
{
UpdateBanner::UpdateBanner()
{
    dismissButton.setButtonText (juce::String (juce::CharPointer_UTF8 ("\xe2\x9c\x95")));
    dismissButton.setTooltip ("Dismiss - don't remind me about this version");

    updateButton.onClick = [this] { updateClicked(); };
    dismissButton.onClick = [this] { dismissClicked(); };

    addAndMakeVisible (updateButton);
    addAndMakeVisible (dismissButton);
}

UpdateBanner::~UpdateBanner() = default;

void UpdateBanner::updateClicked()
{
    if (onUpdate)
        onUpdate();
}

void UpdateBanner::dismissClicked()
{
    if (onDismiss)
        onDismiss();
}

juce::Rectangle<int> UpdateBanner::getMessageArea() const
{
    // 16 px margin on the left; the right-hand 150 px and a 16 px gap stay for the buttons.
    return { 16, 0, juce::jmax (0, getWidth() - 182), getHeight() };
}

void UpdateBanner::resized()
{
    // The dismiss button takes its width first, so on a narrow banner the update button shrinks
    // before it. At 600 px wide, dismiss spans 560 to 590 and update 458 to 552.
    juce::Rectangle<int> area (10, 7, juce::jmax (0, getWidth() - 20), juce::jmax (0, getHeight() - 14));
    dismissButton.setBounds (area.removeFromRight (juce::jmin (30, area.getWidth())));
    area.removeFromRight (8);
    updateButton.setBounds (area.removeFromRight (juce::jmin (94, area.getWidth())));
}

void UpdateBanner::paint (juce::Graphics& g)
{
    const auto w = (float) getWidth(), h = (float) getHeight();

    g.setColour (theme::palette::surface);
    g.fillRoundedRectangle (0.0f, 0.0f, w, h, 10.0f);

    g.setColour (theme::palette::accentLight);
    // Inset by half the 1.2 px stroke, so the whole outline falls inside the bounds.
    g.drawRoundedRectangle (0.6f, 0.6f, juce::jmax (0.0f, w - 1.2f), juce::jmax (0.0f, h - 1.2f), 10.0f, 1.2f);

    g.setColour (theme::palette::text);
    g.setFont (theme::displayFont (13.0f, juce::Font::bold));
    g.drawText (message, getMessageArea(), juce::Justification::centredLeft, true);
}
} // namespace dvk
