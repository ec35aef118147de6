#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace dvk
{
/** The large multi-line field of the prompt mode: its own rounded panel and focus ring, and
    the typed text painted in a vertical mint-to-green gradient. */
class PromptEditor : public juce::TextEditor
{
public:
    PromptEditor();
    ~PromptEditor() override;

    void paint (juce::Graphics&) override;
    void paintOverChildren (juce::Graphics&) override;

    /** The hint shown while the editor is empty and not focused. The editor paints it itself,
        word-wrapped inside 18 px insets, with an ellipsis on the last line that fits (the
        framework's own hint is a single line). */
    void setHint (const juce::String& text, juce::Colour colour);
    const juce::String& getHint() const noexcept { return hint; }

    /** Where the hint is laid out. */
    juce::Rectangle<int> getHintArea() const;

    /** The lower end of the text gradient for a font height, laid-out text height and editor height. */
    static float getGradientEnd (float fontHeight, float textHeight, float editorHeight);

private:
    bool snapshotGuard = false;
    juce::String hint;
    juce::Colour hintColour;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PromptEditor)
};
} // namespace dvk
