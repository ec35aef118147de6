#pragma once

#include "ui/shell/theme/HintedTextEditor.h"

namespace dvk
{
/** The large multi-line field of the prompt mode: its own rounded panel and focus ring, the
    typed text painted in a vertical mint-to-green gradient, and its hint wrapped inside 18 px
    insets. */
class PromptEditor : public HintedTextEditor
{
public:
    PromptEditor();
    ~PromptEditor() override;

    void paint (juce::Graphics&) override;
    void paintOverChildren (juce::Graphics&) override;

    juce::Rectangle<int> getHintArea() const override;

    /** The lower end of the text gradient for a font height, laid-out text height and editor height. */
    static float getGradientEnd (float fontHeight, float textHeight, float editorHeight);

private:
    bool snapshotGuard = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PromptEditor)
};
} // namespace dvk
