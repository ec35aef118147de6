#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** The shared painting of the window's pages: shadows, panels, cards, headings, backdrops.
    Each routine only sets colour, fill and font on the context it is given. */
namespace dvk::theme
{
    /** Three-layer black shadow under a rounded rectangle; strength scales every layer's alpha. */
    void drawSoftShadow (juce::Graphics&, juce::Rectangle<float> area, float corner, float strength);

    /** Inset dark panel (dark at the top, lighter at the bottom). */
    void drawPanel (juce::Graphics&, juce::Rectangle<float> area, float corner);

    /** Card with a light shadow. */
    void drawRaisedCard (juce::Graphics&, juce::Rectangle<float> area, float corner, juce::Colour base);

    /** Card with a strong shadow, for panels floating over a page. */
    void drawOverlayCard (juce::Graphics&, juce::Rectangle<float> area, float corner, juce::Colour base);

    /** Accent bar, upper-cased caption and a rule across the rest of the area. */
    void drawSectionHeading (juce::Graphics&, const juce::String& text, juce::Rectangle<int> area);

    /** Upper-cased caption in the mono label style. */
    void drawCapsLabel (juce::Graphics&, const juce::String& text, juce::Rectangle<int> area,
                        juce::Colour colour);

    /** Page background, rendered once per size into a cached image (the four sizes drawn
        most recently are kept). */
    void drawBackdrop (juce::Graphics&, juce::Rectangle<int> area);

    /** Header or rail strip, rendered once per size into its own cached image (the four
        sizes drawn most recently are kept). */
    void drawHeaderBackdrop (juce::Graphics&, juce::Rectangle<int> area);

    /** How many backdrop images (page and header) have been rendered so far in this
        process; a paint that finds its size cached renders none. */
    int getBackdropRenderCount() noexcept;

    /** Paints the header strip itself into the given area. */
    void renderHeaderBackdrop (juce::Graphics&, juce::Rectangle<int> area);

    /** One context and one area that a sequence of radial glows is laid over. */
    struct GlowTarget
    {
        juce::Graphics& g;
        juce::Rectangle<int> area;
    };

    /** Fills the whole target area with a radial gradient from colour at centre to the same
        colour, fully transparent, at radius. */
    void fillRadialGlow (const GlowTarget& target, juce::Point<float> centre, float radius,
                         juce::Colour colour);

    /** The logo as open strokes in a size x size square; callers stroke it themselves. */
    juce::Path makeLogoGlyph (float size);

    /** Chord DNA card in caller colours. */
    void drawDnaPanel (juce::Graphics&, juce::Rectangle<float> area, float corner,
                       juce::Colour top, juce::Colour bottom, juce::Colour outline);

    /** Chord DNA inset well. */
    void drawDnaCard (juce::Graphics&, juce::Rectangle<float> area, float corner);

    /** Section heading in Chord DNA colours with the caller's accent. */
    void drawDnaSectionHeading (juce::Graphics&, const juce::String& text, juce::Rectangle<int> area,
                                juce::Colour accent);
}
