/*
 * Paints a wrapped hint over an empty, unfocused editor. paintOverChildren lets the framework
 * paint first, then paintHint checks the state, takes the area from the virtual getHintArea and
 * draws the glyphs that layoutHint returns. layoutHint uses no member, so it can lay out a text
 * without an editor.
 */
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

    const auto area = getHintArea().toFloat();
    const auto font = getFont();
    g.setColour (hintColour);
    layoutHint (hint, font, area).draw (g);
}

juce::GlyphArrangement HintedTextEditor::layoutHint (const juce::String& text, const juce::Font& font,
                                                     juce::Rectangle<float> area)
{
    const auto wrap = [&font, area] (const juce::String& t)
    {
        juce::GlyphArrangement glyphs;
        glyphs.addJustifiedText (font, t, area.getX(), area.getY() + font.getAscent(), area.getWidth(),
                                 juce::Justification::left);
        return glyphs;
    };

    const auto fits = [area] (const juce::GlyphArrangement& glyphs)
    {
        // The count check lets an empty layout pass; -1 takes in all the glyphs, false leaves
        // white space out, and the half pixel absorbs rounding.
        return glyphs.getNumGlyphs() == 0 || glyphs.getBoundingBox (0, -1, false).getBottom() <= area.getBottom() + 0.5f;
    };

    // Lines filled to the width; when they run past the bottom, the words that fit on the
    // last line that does, then an ellipsis.
    auto glyphs = wrap (text);
    if (fits (glyphs))
        return glyphs;

    auto words = juce::StringArray::fromTokens (text, " ", {});
    while (words.size() > 1)
    {
        words.remove (words.size() - 1);
        // Each pass drops one word and wraps again: "Describe the mood, then press" becomes
        // "Describe the mood, then..." and next "Describe the mood...", its comma trimmed before
        // the ellipsis.
        glyphs = wrap (words.joinIntoString (" ").trimCharactersAtEnd (".,;:") + juce::String::charToString (0x2026));
        if (fits (glyphs))
            return glyphs;
    }

    // Not even a line fits: the one line, cut.
    glyphs.clear();
    glyphs.addCurtailedLineOfText (font, text, area.getX(), area.getY() + font.getAscent(), area.getWidth(), true);
    return glyphs;
}
} // namespace dvk
