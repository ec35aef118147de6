/*
 * Measures and draws one line of text in which three symbols are painted as shapes instead of font
 * glyphs. splitRuns cuts the line into plain text and single symbols, and both symbolTextWidth and
 * drawSymbolText step by runWidth, so measured and drawn widths agree. isDrawnSymbol,
 * symbolAdvance and symbolPath must know the same symbols: one missing from the last two would
 * take no width and paint nothing.
 */
#include "ui/shell/theme/SymbolText.h"

namespace dvk::theme
{
    namespace
    {
        constexpr juce::juce_wchar fullwidthPlus = 0xff0b;
        constexpr juce::juce_wchar circledI = 0x24d8;
        constexpr juce::juce_wchar arrowOntoBar = 0x2913;

        /** The text cut into runs: plain text, or one drawn symbol each. */
        struct Run
        {
            juce::String text;
            // Zero marks a plain run; in a symbol run, text stays empty.
            juce::juce_wchar symbol = 0;
        };

        // Walks the text once, collecting plain characters until a symbol ends them. "AB", two
        // symbols and "C" give four runs, with no empty run between the symbols; an empty text
        // gives none.
        juce::Array<Run> splitRuns (const juce::String& text)
        {
            juce::Array<Run> runs;
            juce::String pending;

            for (auto p = text.getCharPointer(); ! p.isEmpty(); ++p)
            {
                const auto c = *p;
                if (isDrawnSymbol (c))
                {
                    if (pending.isNotEmpty())
                        runs.add ({ pending, 0 });
                    pending.clear();
                    runs.add ({ {}, c });
                }
                else
                {
                    pending += juce::String::charToString (c);
                }
            }

            if (pending.isNotEmpty())
                runs.add ({ pending, 0 });
            return runs;
        }

        float runWidth (const Run& run, const juce::Font& font)
        {
            return run.symbol != 0 ? symbolAdvance (run.symbol, font.getHeight())
                                   : font.getStringWidthFloat (run.text);
        }
    }

    bool isDrawnSymbol (juce::juce_wchar c)
    {
        return c == fullwidthPlus || c == circledI || c == arrowOntoBar;
    }

    bool containsDrawnSymbol (const juce::String& text)
    {
        for (auto p = text.getCharPointer(); ! p.isEmpty(); ++p)
            if (isDrawnSymbol (*p))
                return true;
        return false;
    }

    float symbolAdvance (juce::juce_wchar c, float h)
    {
        switch (c)
        {
            case fullwidthPlus: return h * 1.0f;
            case circledI:      return h * 1.0f;
            case arrowOntoBar:  return h * 0.72f;
            default:            return 0.0f;
        }
    }

    juce::Path symbolPath (juce::juce_wchar c, float h)
    {
        juce::Path p;
        // Coordinates start at the left end of the baseline, with negative y above it. The stroke
        // is 1.8 at a height of 20 but never under 1, so a height of 10 gives 1 rather than 0.9.
        const float stroke = juce::jmax (1.0f, h * 0.09f);

        if (c == fullwidthPlus)
        {
            // A plus centred on the middle of the lower-case letters, as wide as a capital.
            const float cx = h * 0.5f, cy = -h * 0.36f, arm = h * 0.33f;
            p.addRectangle (cx - arm, cy - stroke * 0.5f, arm * 2.0f, stroke);
            p.addRectangle (cx - stroke * 0.5f, cy - arm, stroke, arm * 2.0f);
        }
        else if (c == circledI)
        {
            // A ring around a small "i", standing on the baseline.
            const float cx = h * 0.5f, cy = -h * 0.4f, r = h * 0.4f;
            const float ring = juce::jmax (1.0f, h * 0.07f);
            p.addEllipse (cx - r, cy - r, r * 2.0f, r * 2.0f);
            p.addEllipse (cx - r + ring, cy - r + ring, (r - ring) * 2.0f, (r - ring) * 2.0f);
            // With even-odd filling the inner ellipse cuts the hole of the ring, while the dot and
            // stem, a third layer, are filled again. Dot and stem must not overlap, or the shared
            // part would be empty.
            p.setUsingNonZeroWinding (false);
            const float dot = stroke * 1.15f;
            p.addEllipse (cx - dot * 0.5f, cy - r * 0.58f, dot, dot);
            p.addRectangle (cx - stroke * 0.5f, cy - r * 0.22f, stroke, r * 0.78f);
        }
        else if (c == arrowOntoBar)
        {
            // A downward arrow that lands on a bar at the baseline.
            const float cx = h * 0.36f, top = -h * 0.74f, barY = -stroke;
            const float tip = barY - stroke * 0.9f, head = h * 0.26f;
            // The shaft runs halfway into the head, so no seam shows between them; the path's
            // default non-zero winding keeps the overlap solid.
            p.addRectangle (cx - stroke * 0.5f, top, stroke, tip - head * 0.5f - top);
            p.addTriangle (cx - head, tip - head, cx + head, tip - head, cx, tip);
            p.addRectangle (cx - h * 0.3f, barY, h * 0.6f, stroke);
        }

        return p;
    }

    float symbolTextWidth (const juce::String& text, const juce::Font& font)
    {
        float width = 0.0f;
        for (auto& run : splitRuns (text))
            width += runWidth (run, font);
        return width;
    }

    void drawSymbolText (juce::Graphics& g, const juce::String& text, juce::Rectangle<int> area,
                         juce::Justification justification, bool useEllipsesIfTooBig)
    {
        if (! containsDrawnSymbol (text))
        {
            // Here the framework can shorten the text with an ellipsis; a line with symbols does
            // not use that flag and is cut by the clip region below.
            g.drawText (text, area, justification, useEllipsesIfTooBig);
            return;
        }

        const auto font = g.getCurrentFont();
        const auto runs = splitRuns (text);
        const float total = symbolTextWidth (text, font);

        // Place the whole line as drawText places a single line: horizontally by the
        // justification, vertically by the font's ascent and descent.
        const auto line = justification.appliedToRectangle (
            juce::Rectangle<float> (total, font.getHeight()), area.toFloat());
        float x = line.getX();
        const float baseline = line.getY() + font.getAscent();

        juce::Graphics::ScopedSaveState saved (g);
        g.reduceClipRegion (area);

        for (auto& run : runs)
        {
            if (run.symbol != 0)
                g.fillPath (symbolPath (run.symbol, font.getHeight()),
                            juce::AffineTransform::translation (x, baseline));
            else
                g.drawSingleLineText (run.text, juce::roundToInt (x), juce::roundToInt (baseline));
            // x keeps its fraction although plain text is drawn at whole pixels, so rounding does
            // not build up from run to run.
            x += runWidth (run, font);
        }
    }
}
