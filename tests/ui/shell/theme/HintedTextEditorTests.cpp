/*
 * Lays out one long hint in areas of different sizes and checks how it wraps and where it is cut.
 * layoutHint returns placed glyphs rather than lines, so linesOf first rebuilds the lines from the
 * glyph positions. The test then compares the rebuilt text with the hint and each line's right
 * edge with the area.
 */
#include <gtest/gtest.h>

#include "ui/shell/theme/HintedTextEditor.h"
#include "ui/shell/theme/Theme.h"

#include <map>

namespace
{
    // Words are separated by single spaces, so joining the wrapped lines with one space must give
    // back exactly this text.
    const juce::String hint ("Describe the track you want. The feel, the instruments, the reference, the tempo. "
                             "Anything you would say to another producer.");

    /** The text of each line of an arrangement, top to bottom, and each line's right edge. */
    struct Lines
    {
        // Both vectors use the same index, one entry per line.
        std::vector<juce::String> texts;
        std::vector<float> rights;
        float bottom = 0.0f;
    };

    Lines linesOf (juce::GlyphArrangement glyphs)
    {
        // Glyphs with the same rounded baseline form a line, so 29.9 and 30.2 fall together. The
        // map is sorted by baseline, which yields the lines from top to bottom.
        std::map<int, std::pair<juce::String, float>> byBaseline;
        for (int i = 0; i < glyphs.getNumGlyphs(); ++i)
        {
            const auto& glyph = glyphs.getGlyph (i);
            auto& line = byBaseline[juce::roundToInt (glyph.getBaselineY())];
            line.first += juce::String::charToString (glyph.getCharacter());
            // A space at a wrap may hang past the edge without being seen, so only visible glyphs
            // count.
            if (! glyph.isWhitespace())
                line.second = juce::jmax (line.second, glyph.getRight());
        }

        Lines lines;
        for (auto& [baseline, line] : byBaseline)
        {
            lines.texts.push_back (line.first.trim());
            lines.rights.push_back (line.second);
        }
        // A count of -1 takes in all glyphs; for an empty arrangement bottom stays 0.
        if (glyphs.getNumGlyphs() > 0)
            lines.bottom = glyphs.getBoundingBox (0, -1, false).getBottom();
        return lines;
    }
}

TEST (HintedTextEditor, TheHintFillsEachLineToTheWidthAndEndsInAnEllipsisWhereItRunsOut)
{
    const auto font = dvk::theme::displayFont (20.0f);
    const float lineHeight = font.getHeight();

    struct Case
    {
        const char* name;
        float width, height;
        bool whole;
    };

    const Case cases[] {
        { "one wide line",      3000.0f, lineHeight * 2.0f, true },
        { "several lines",       520.0f, lineHeight * 8.0f, true },
        { "two lines' room",     520.0f, lineHeight * 2.2f, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // The area does not start at the origin, so a layout that ignored its position would fail:
        // at width 520 the right edge is 538.
        const juce::Rectangle<float> area (18.0f, 10.0f, c.width, c.height);
        const auto lines = linesOf (dvk::HintedTextEditor::layoutHint (hint, font, area));
        ASSERT_FALSE (lines.texts.empty());

        juce::String joined;
        for (const auto& t : lines.texts)
            joined += (joined.isEmpty() ? "" : " ") + t;

        EXPECT_LE (lines.bottom, area.getBottom() + 0.5f);
        for (auto right : lines.rights)
            EXPECT_LE (right, area.getRight() + 0.5f);

        if (c.whole)
        {
            EXPECT_EQ (joined, hint);
        }
        else
        {
            EXPECT_TRUE (joined.endsWith (juce::String::charToString (0x2026))) << joined;
            // Without the ellipsis, the rest must be an unchanged beginning of the hint.
            EXPECT_TRUE (hint.startsWith (joined.dropLastCharacters (1))) << joined;
        }

        // A line ends only where its next word would not fit beside it.
        for (size_t i = 0; i + 1 < lines.texts.size(); ++i)
        {
            const auto nextWord = lines.texts[i + 1].upToFirstOccurrenceOf (" ", false, false);
            // With the edge at 538, a line ending at 500 fails if a space and the next word need
            // only 30 more.
            EXPECT_GT (lines.rights[i] + font.getStringWidthFloat (" " + nextWord), area.getRight()) << lines.texts[i];
        }
    }
}
