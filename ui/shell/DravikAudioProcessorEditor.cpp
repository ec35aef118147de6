#include "ui/shell/DravikAudioProcessorEditor.h"
#include "processor/DravikAudioProcessor.h"

DravikAudioProcessorEditor::DravikAudioProcessorEditor (DravikAudioProcessor& p)
    : juce::AudioProcessorEditor (p), audioProcessor (p)
{
    audioProcessor.restoreSession();
    audioProcessor.checkForUpdate();
    audioProcessor.pushSpecHistory();

    setResizable (true, true);
    setResizeLimits (minWidth, minHeight, maxWidth, maxHeight);
    setSize (defaultWidth, defaultHeight);

    shownStatus = audioProcessor.getStatusText();
    startTimer (33);
}

DravikAudioProcessorEditor::~DravikAudioProcessorEditor()
{
    stopTimer();
}

void DravikAudioProcessorEditor::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (0xff0e0f13));

    auto area = getLocalBounds().reduced (24);
    g.setColour (juce::Colour (0xfff2f2f5));
    g.setFont (juce::Font (28.0f, juce::Font::bold));
    g.drawText ("ZOLVA", area.removeFromTop (48), juce::Justification::centredLeft);

    g.setColour (juce::Colour (0xff9aa0ad));
    g.setFont (juce::Font (15.0f));
    g.drawText (shownStatus, area.removeFromTop (28), juce::Justification::centredLeft);
}

void DravikAudioProcessorEditor::resized() {}

void DravikAudioProcessorEditor::timerCallback()
{
    auto status = audioProcessor.getStatusText();
    if (status != shownStatus)
    {
        shownStatus = status;
        repaint();
    }
}

// The processor's editor lives with the editor, so nothing below the user interface
// includes a user-interface header.
juce::AudioProcessorEditor* DravikAudioProcessor::createEditor()
{
    return new DravikAudioProcessorEditor (*this);
}
