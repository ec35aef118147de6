#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

class DravikAudioProcessor;

/** The plug-in window. The host creates one with the processor each time it opens the
    window and deletes it when the window closes; the processor lives on without it. */
class DravikAudioProcessorEditor : public juce::AudioProcessorEditor,
                                   private juce::Timer
{
public:
    explicit DravikAudioProcessorEditor (DravikAudioProcessor& processor);
    ~DravikAudioProcessorEditor() override;

    void paint (juce::Graphics&) override;
    void resized() override;

    static constexpr int defaultWidth = 1280, defaultHeight = 800;
    static constexpr int minWidth = 1240, minHeight = 700, maxWidth = 2600, maxHeight = 1600;

private:
    void timerCallback() override;

    DravikAudioProcessor& audioProcessor;
    juce::String shownStatus;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DravikAudioProcessorEditor)
};
