/*
 * Paints the surfaces and captions that the window's components share: shadows, cards, sunken
 * panels, section headings, small labels, the logo outline and two backdrops. Cards and panels are
 * layered from back to front out of the shape helpers, and the public variants mostly differ in
 * the colours and strengths they pass on. The backdrops are costlier gradients, so each is
 * rendered into an image once per size and then copied by later paints. Their caches are static
 * and have no lock, so the backdrop functions have to be called from one thread, normally JUCE's
 * message thread.
 */
#include "ui/shell/theme/ThemeDrawing.h"

#include "ui/shell/theme/Theme.h"
#include "ui/shell/theme/ThemeShapes.h"

#include <algorithm>
#include <array>
#include <atomic>

namespace dvk::theme
{
namespace
{
    // drawCard compares this with the whole ARGB value of its base colour, so it has to match
    // palette::panel for cards in that colour to get the panel gradient.
    constexpr juce::uint32 panelArgb = 0xff11171b;

    void topHighlight (juce::Graphics& g, juce::Rectangle<float> r, float corner, juce::Colour colour)
    {
        // Starts and ends 0.6 of the radius in from the sides, 6 pixels for a corner of 10, so the
        // line stays clear of the rounded corners.
        shapes::hLine (g, r.getX() + 0.6f * corner, r.getRight() - 0.6f * corner, r.getY() + 0.75f, colour);
    }

    void innerOutline (juce::Graphics& g, juce::Rectangle<float> r, float corner, juce::Colour colour)
    {
        // Half a pixel inwards on each side keeps a one-pixel stroke centred on this edge within
        // r. The limits at 0 stop a rectangle less than a pixel wide or high from turning
        // negative.
        const juce::Rectangle<float> inset (r.getX() + 0.5f, r.getY() + 0.5f,
                                            juce::jmax (0.0f, r.getWidth() - 1.0f),
                                            juce::jmax (0.0f, r.getHeight() - 1.0f));
        shapes::outline (g, inset, corner, colour);
    }

    void drawCard (juce::Graphics& g, juce::Rectangle<float> r, float corner, juce::Colour base,
                   float shadowStrength, juce::Colour panelTop, float brighten, juce::Colour highlight)
    {
        // The order matters: the shadow lies partly under the card, so the fill must cover it, and
        // the highlight and outline must come after the fill to stay visible.
        drawSoftShadow (g, r, corner, shadowStrength);

        // The panel colour gets a hand-picked gradient and ignores brighten; any other base has
        // its gradient computed and ignores panelTop.
        const bool isPanel = base.getARGB() == panelArgb;
        const auto top = isPanel ? panelTop : base.brighter (brighten);
        const auto bottom = isPanel ? juce::Colour (0xff0d1216) : base.darker (0.1f);

        shapes::fillVertical (g, r, corner, top, bottom);
        topHighlight (g, r, corner, highlight);
        innerOutline (g, r, corner, juce::Colour (0xff232e35));
    }

    void drawHeading (juce::Graphics& g, const juce::String& text, juce::Rectangle<int> area,
                      juce::Colour barColour, int barHeight, juce::Colour textColour, juce::Colour ruleColour)
    {
        const int y = area.getY();
        const int h = area.getHeight();

        // area is a copy that is used up from the left: 3 pixels of bar, a gap of 9, then the
        // caption. What remains is the room for the rule.
        const auto bar = area.removeFromLeft (3);
        g.setColour (barColour);
        g.fillRoundedRectangle (bar.withSizeKeepingCentre (3, juce::jmax (0, barHeight)).toFloat(), 1.5f);

        area.removeFromLeft (9);

        const auto caption = text.toUpperCase();
        const auto font = monoFont (9.5f, juce::Font::bold).withExtraKerningFactor (captionKerning);
        // The cast drops the fraction, and the 3 extra pixels make up for it so the last letter is
        // not cut: a width of 40.7 becomes 43.
        const int textWidth = (int) font.getStringWidthFloat (caption) + 3;
        const auto textBox = area.removeFromLeft (juce::jmin (textWidth, area.getWidth()));

        g.setColour (textColour);
        g.setFont (font);
        g.drawText (caption, textBox, juce::Justification::centredLeft, false);

        // The rule starts 10 pixels after the caption and runs to the right edge. With 128 pixels
        // left it is 118 long; with 16 or fewer it is left out, as it would be a mere stub.
        if (area.getWidth() > 16)
        {
            g.setColour (ruleColour);
            g.fillRect (juce::Rectangle<int> (textBox.getRight() + 10, y + h / 2, area.getWidth() - 10, 1));
        }
    }

    /** Every backdrop rendered into a cache image since the process started. */
    std::atomic<int> backdropRenders { 0 };

    /** The rendered images of one backdrop function, one per size, the most recently
        drawn first. Callers of different sizes share a function, so a single image would
        be rendered anew on every paint that alternates between them. The images start as
        1 x 1 images so that their pixel storage is set up before the cache and therefore
        outlives it at exit. */
    struct BackdropCache
    {
        // If a function is painted in turn at more than four sizes, each paint evicts an image
        // that is needed again soon, and the cache stops helping.
        static constexpr int numEntries = 4;

        struct Entry
        {
            juce::Image image { juce::Image::ARGB, 1, 1, true, juce::NativeImageType() };
            // Tells a placeholder from a real image. An empty area is requested as 1 x 1, the size
            // of the placeholders, and without this flag it would match a blank one.
            bool rendered = false;
        };

        std::array<Entry, numEntries> entries;

        template <typename Render>
        void draw (juce::Graphics& g, juce::Rectangle<int> area, Render&& render)
        {
            // An image needs at least one pixel each way, so an empty area is treated as 1 x 1.
            const int w = juce::jmax (1, area.getWidth());
            const int h = juce::jmax (1, area.getHeight());

            // Only the size identifies an entry. The render callback must therefore depend on
            // nothing but the rectangle it is given; a colour that changed between calls would not
            // show until the entry was evicted.
            auto found = std::find_if (entries.begin(), entries.end(), [w, h] (const Entry& e)
            {
                return e.rendered && e.image.getWidth() == w && e.image.getHeight() == h;
            });

            if (found == entries.end())
            {
                // The least recently drawn entry (the last) makes room.
                found = std::prev (entries.end());
                // The image is rendered with its origin at 0, 0, so the same entry serves an area
                // of this size at any position.
                found->image = juce::Image (juce::Image::ARGB, w, h, true, juce::NativeImageType());
                juce::Graphics ig (found->image);
                render (ig, juce::Rectangle<int> (0, 0, w, h));
                found->rendered = true;
                ++backdropRenders;
            }

            // Moves the drawn entry to the front and shifts those before it back by one: A, B, C,
            // D with C found becomes C, A, B, D. After this, found no longer points at the drawn
            // entry, which is why front() is used below.
            std::rotate (entries.begin(), found, std::next (found));

            if (! g.isClipEmpty())
                g.drawImageAt (entries.front().image, area.getX(), area.getY());
        }
    };
}

//==============================================================================
void drawSoftShadow (juce::Graphics& g, juce::Rectangle<float> r, float corner, float strength)
{
    struct Layer { float offset, spread, alpha; };
    // Three stacked layers, from tight and dark to wide and faint, imitate a blur. The last is
    // shifted by 10 and grown by 3, so the shadow reaches 13 pixels below r and 3 to each side; a
    // component that clips closer than that cuts it off.
    static constexpr Layer layers[] = { { 1.0f, 0.0f, 0.22f }, { 4.0f, 1.0f, 0.16f }, { 10.0f, 3.0f, 0.10f } };

    for (auto& layer : layers)
    {
        // The limit protects the cast to eight bits below. A strength of 6 would make the first
        // layer 1.32, or 337 out of 255, which would wrap round to a much fainter 81.
        const float a = juce::jlimit (0.0f, 1.0f, strength * layer.alpha);
        g.setColour (juce::Colours::black.withAlpha ((juce::uint8) juce::roundToInt (255.0f * a)));
        g.fillRoundedRectangle ({ r.getX() - layer.spread,
                                  r.getY() + layer.offset - layer.spread,
                                  juce::jmax (0.0f, r.getWidth() + 2.0f * layer.spread),
                                  juce::jmax (0.0f, r.getHeight() + 2.0f * layer.spread) },
                                corner + layer.spread);
    }
}

void drawPanel (juce::Graphics& g, juce::Rectangle<float> r, float corner)
{
    // Darker at the top with the light line at the bottom, the reverse of drawCard, which makes
    // the surface look sunken.
    shapes::fillVertical (g, r, corner, juce::Colour (0xff070b0e), juce::Colour (0xff10161a));
    shapes::hLine (g, r.getX() + 0.6f * corner, r.getRight() - 0.6f * corner, r.getBottom() - 1.0f,
                   juce::Colour (0x0dffffff));
    innerOutline (g, r, corner, juce::Colour (0xff182127));
}

void drawRaisedCard (juce::Graphics& g, juce::Rectangle<float> r, float corner, juce::Colour base)
{
    // The shadow here is less than half as strong as in drawOverlayCard, so overlays seem to float
    // higher.
    drawCard (g, r, corner, base, 0.8f, juce::Colour (0xff151b20), 0.06f, juce::Colour (0x0effffff));
}

void drawOverlayCard (juce::Graphics& g, juce::Rectangle<float> r, float corner, juce::Colour base)
{
    drawCard (g, r, corner, base, 1.8f, juce::Colour (0xff182026), 0.08f, juce::Colour (0x12ffffff));
}

void drawSectionHeading (juce::Graphics& g, const juce::String& text, juce::Rectangle<int> area)
{
    drawHeading (g, text, area, juce::Colour (0xff12b981), area.getHeight() - 3,
                 juce::Colour (0xff8fa29a), juce::Colour (0xff182127));
}

void drawDnaSectionHeading (juce::Graphics& g, const juce::String& text, juce::Rectangle<int> area,
                            juce::Colour accent)
{
    // Unlike drawSectionHeading, this keeps the bar at least 8 pixels high, even in a lower area:
    // a height of 6 gives 8 here and 3 there.
    drawHeading (g, text, area, accent, juce::jmax (8, area.getHeight() - 3),
                 juce::Colour (0xff98a39f), juce::Colour (0xff181d1f));
}

void drawCapsLabel (juce::Graphics& g, const juce::String& text, juce::Rectangle<int> area, juce::Colour colour)
{
    g.setColour (colour);
    g.setFont (monoFont (8.5f, juce::Font::bold).withExtraKerningFactor (captionKerning));
    g.drawText (text.toUpperCase(), area, juce::Justification::centredLeft, false);
}

//==============================================================================
void fillRadialGlow (const GlowTarget& target, juce::Point<float> centre, float radius, juce::Colour colour)
{
    // The outer colour is the same hue with zero alpha, so the glow fades without changing tint.
    // The second point only sets the radius. Past it the gradient stays transparent, so filling
    // the whole area is harmless.
    target.g.setGradientFill (juce::ColourGradient (colour, centre.x, centre.y,
                                                    colour.withAlpha ((juce::uint8) 0),
                                                    centre.x, centre.y + radius, true));
    target.g.fillRect (target.area);
}

void drawBackdrop (juce::Graphics& g, juce::Rectangle<int> area)
{
    // Each backdrop function has a cache of its own; in a shared one, two backdrops of equal size
    // would be taken for each other.
    static BackdropCache cache;

    cache.draw (g, area, [] (juce::Graphics& ig, juce::Rectangle<int> r)
    {
        const float w = (float) r.getWidth();
        const float h = (float) r.getHeight();

        juce::ColourGradient base (juce::Colour (0xff0a0e11), w * 0.5f, 0.0f,
                                   juce::Colour (0xff04070a), w * 0.5f, h, false);
        base.addColour (0.42, juce::Colour (0xff070c10));
        ig.setGradientFill (base);
        ig.fillRect (r);

        const GlowTarget glow { ig, r };
        // The radii follow the width alone, so the glows remain circles in any window shape. The
        // third is centred above the top edge: at 1000 x 600 its centre is at y = -150 with radius
        // 800, so only its lower part is seen.
        fillRadialGlow (glow, { 0.06f * w, 0.04f * h }, 0.72f * w, juce::Colour (0x2112b981));
        fillRadialGlow (glow, { 0.9f * w, 0.94f * h }, 0.55f * w, juce::Colour (0x170c6f72));
        fillRadialGlow (glow, { 0.5f * w, -0.25f * h }, 0.8f * w, juce::Colour (0x121a3f5c));
    });
}

void renderHeaderBackdrop (juce::Graphics& g, juce::Rectangle<int> r)
{
    // Paints straight into the given context at r's own position, without the cache;
    // drawHeaderBackdrop calls it to fill a cached image.
    shapes::setVerticalGradient (g, juce::Colour (0xff10161a), juce::Colour (0xff070b0e), r.toFloat());
    g.fillRect (r);

    const float cy = (float) r.getCentreY();
    // An accent tint of about 10 percent at the left edge that fades out at 45 percent of the
    // width, x = 450 for a header 1000 wide starting at 0.
    g.setGradientFill (juce::ColourGradient (juce::Colour (0x1a12b981), (float) r.getX(), cy,
                                             juce::Colour (0x0012b981), (float) r.getX() + 0.45f * (float) r.getWidth(), cy,
                                             false));
    g.fillRect (r);

    g.setColour (juce::Colour (0x0bffffff));
    g.fillRect (r.getX(), r.getY(), r.getWidth(), 1);

    g.setColour (juce::Colour (0x8c000000));
    g.fillRect (r.getX(), r.getBottom() - 1, r.getWidth(), 1);
}

void drawHeaderBackdrop (juce::Graphics& g, juce::Rectangle<int> area)
{
    static BackdropCache cache;
    cache.draw (g, area, [] (juce::Graphics& ig, juce::Rectangle<int> r) { renderHeaderBackdrop (ig, r); });
}

int getBackdropRenderCount() noexcept
{
    // One total for both backdrop functions. It grows only when a size is not in the cache, so
    // repeating a paint at the same size leaves it unchanged.
    return backdropRenders.load();
}

//==============================================================================
juce::Path makeLogoGlyph (float s)
{
    // Two open lines meant to be stroked: a flag and stem, then a base. For s = 100 the stem runs
    // from (52, 3) down to (52, 100), and the base from 26 to 78 is centred under it. The base
    // lies on y = s, so half the stroke thickness falls below the square.
    juce::Path p;
    p.startNewSubPath (0.26f * s, 0.28f * s);
    p.lineTo (0.52f * s, 0.03f * s);
    p.lineTo (0.52f * s, s);
    p.startNewSubPath (0.26f * s, s);
    p.lineTo (0.78f * s, s);
    return p;
}

void drawDnaPanel (juce::Graphics& g, juce::Rectangle<float> r, float corner,
                   juce::Colour top, juce::Colour bottom, juce::Colour outlineColour)
{
    // Built like drawCard but without a shadow, so nothing is painted outside r.
    shapes::fillVertical (g, r, corner, top, bottom);
    topHighlight (g, r, corner, juce::Colour (0x0effffff));
    innerOutline (g, r, corner, outlineColour);
}

void drawDnaCard (juce::Graphics& g, juce::Rectangle<float> r, float corner)
{
    shapes::fillVertical (g, r, corner, juce::Colour (0xff030404), juce::Colour (0xff0b0e0f));
    innerOutline (g, r, corner, juce::Colour (0xff181d1f));
}
} // namespace dvk::theme
