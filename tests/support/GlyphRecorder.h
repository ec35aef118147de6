#pragma once

// Text as the window draws it: a software renderer that notes every glyph it is asked to
// draw together with the font it is drawn in, so that tests can check what text reached the
// screen (whole or cut) and whether the typeface has each character, without reading pixels.

#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <vector>

namespace dvk::test
{
    class GlyphRecorder : public juce::LowLevelGraphicsSoftwareRenderer
    {
    public:
        struct Glyph
        {
            juce::Font font;
            juce::juce_wchar character;
        };

        explicit GlyphRecorder (const juce::Image& target) : juce::LowLevelGraphicsSoftwareRenderer (target) {}

        void drawGlyph (int glyphNumber, const juce::AffineTransform& transform) override
        {
            // The window's typefaces number their glyphs by character.
            glyphs.push_back ({ getFont(), (juce::juce_wchar) glyphNumber });
            juce::LowLevelGraphicsSoftwareRenderer::drawGlyph (glyphNumber, transform);
        }

        /** The characters drawn, in drawing order. */
        juce::String getText() const
        {
            juce::String text;
            for (auto& g : glyphs)
                text += juce::String::charToString (g.character);
            return text;
        }

        std::vector<Glyph> glyphs;
    };

    /** Paints a component (and its children) into an image through a recorder. */
    inline std::vector<GlyphRecorder::Glyph> recordGlyphs (juce::Component& c, juce::String* text = nullptr)
    {
        juce::Image image (juce::Image::ARGB, juce::jmax (1, c.getWidth()), juce::jmax (1, c.getHeight()), true,
                           juce::SoftwareImageType());
        GlyphRecorder recorder (image);
        {
            juce::Graphics g (recorder);
            c.paintEntireComponent (g, true);
        }
        if (text != nullptr)
            *text = recorder.getText();
        return recorder.glyphs;
    }

    /** The text of one paint call. */
    template <typename Paint>
    juce::String recordText (int width, int height, Paint&& paint)
    {
        juce::Image image (juce::Image::ARGB, juce::jmax (1, width), juce::jmax (1, height), true, juce::SoftwareImageType());
        GlyphRecorder recorder (image);
        {
            juce::Graphics g (recorder);
            paint (g);
        }
        return recorder.getText();
    }

    /** True when the typeface the font resolves to has its own outline for the character
        (a character it lacks is drawn as the typeface's empty box). */
    inline bool typefaceHasCharacter (const juce::Font& font, juce::juce_wchar c)
    {
        auto typeface = font.getTypefacePtr();
        if (typeface == nullptr)
            return false;

        juce::Path outline, missing;
        typeface->getOutlineForGlyph ((int) c, outline);
        typeface->getOutlineForGlyph (0x10fffd, missing);     // a private-use point no font maps
        return outline.toString() != missing.toString();
    }

    /** The text without blanks, for comparing what was meant with what was drawn. */
    inline juce::String withoutBlanks (const juce::String& text)
    {
        return text.removeCharacters (" \t\r\n");
    }

    /** Success when every character of the text (blanks aside) was drawn, in order. */
    inline ::testing::AssertionResult drewWhole (const juce::String& drawn, const juce::String& text)
    {
        if (withoutBlanks (drawn).containsIgnoreCase (withoutBlanks (text)))
            return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << "\"" << text << "\" is not drawn whole; drawn: \"" << drawn << "\"";
    }
}
