#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace dvk
{
/** A text editor whose empty-text hint wraps. The framework draws its own hint on one line,
    cut with an ellipsis however tall the editor is; this one paints the hint itself while the
    editor is empty and not focused, word-wrapped inside the hint area, with an ellipsis on
    the last line that fits. */
class HintedTextEditor : public juce::TextEditor
{
public:
    HintedTextEditor() = default;
    ~HintedTextEditor() override = default;

    void setHint (const juce::String& text, juce::Colour colour);
    const juce::String& getHint() const noexcept { return hint; }

    /** Where the hint is laid out: inside the editor's text indents unless a subclass says
        otherwise. */
    virtual juce::Rectangle<int> getHintArea() const;

    void paintOverChildren (juce::Graphics&) override;

    /** The hint's glyphs: word-wrapped to the area's width from its top, and when the lines
        run past its bottom, the words that fit followed by an ellipsis. */
    static juce::GlyphArrangement layoutHint (const juce::String& text, const juce::Font& font,
                                              juce::Rectangle<float> area);

protected:
    /** Paints the hint when it should show (used by subclasses that paint over children
        themselves). */
    void paintHint (juce::Graphics&);

private:
    juce::String hint;
    juce::Colour hintColour;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (HintedTextEditor)
};
} // namespace dvk
