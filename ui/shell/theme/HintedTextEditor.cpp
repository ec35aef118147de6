#include "ui/shell/theme/HintedTextEditor.h"

namespace dvk
{
void HintedTextEditor::setHint (const juce::String& text, juce::Colour colour)
{
    hint = text;
    hintColour = colour;
    repaint();
}

juce::Rectangle<int> HintedTextEditor::getHintArea() const
{
    return getLocalBounds().withTrimmedLeft (getLeftIndent()).withTrimmedTop (getTopIndent())
                           .withTrimmedRight (getLeftIndent());
}

void HintedTextEditor::paintOverChildren (juce::Graphics& g)
{
    juce::TextEditor::paintOverChildren (g);
    paintHint (g);
}

void HintedTextEditor::paintHint (juce::Graphics& g)
{
    if (hint.isEmpty() || ! isEmpty() || hasKeyboardFocus (false))
        return;

    const auto area = getHintArea();
    const auto font = getFont();
    const int lines = juce::jmax (1, (int) ((float) area.getHeight() / font.getHeight()));
    g.setColour (hintColour);
    g.setFont (font);
    g.drawFittedText (hint, area, juce::Justification::topLeft, lines, 1.0f);
}
} // namespace dvk
