#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** Text with the window's three drawn symbols.

    The typefaces a Linux desktop offers (DejaVu Sans in the plainest case) have no glyph for
    the full-width plus "＋" (U+FF0B), the circled "ⓘ" (U+24D8) or the arrow onto a bar "⤓"
    (U+2913), and JUCE draws a missing glyph as an empty box. The strings keep these characters;
    this routine paints them as paths at the text's size and in the current colour, and draws
    every other run of the text with the current font. */
namespace dvk::theme
{
    /** True for a character this routine paints as a path. */
    bool isDrawnSymbol (juce::juce_wchar c);

    /** True when the text holds one of the drawn symbols. */
    bool containsDrawnSymbol (const juce::String& text);

    /** The symbol's outline for a font of the given height, with the baseline at y = 0 and the
        advance starting at x = 0; empty for any other character. */
    juce::Path symbolPath (juce::juce_wchar c, float fontHeight);

    /** How far the symbol advances the pen at the given font height. */
    float symbolAdvance (juce::juce_wchar c, float fontHeight);

    /** Width of the text as drawSymbolText lays it out in the given font. */
    float symbolTextWidth (const juce::String& text, const juce::Font& font);

    /** One line of text in the context's current font and colour, placed inside area as
        drawText does. Text without drawn symbols goes straight to drawText (with an ellipsis
        when it is too wide, if asked). */
    void drawSymbolText (juce::Graphics&, const juce::String& text, juce::Rectangle<int> area,
                         juce::Justification justification, bool useEllipsesIfTooBig = false);
}
