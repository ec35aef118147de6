/*
 * Paints a near-opaque dark ground, a soft shadow, the card and its heading, all sized from the
 * component's current bounds.
 */
#include "ui/chorddna/library/LearnBackdrop.h"

#include "ui/shell/theme/ThemeDrawing.h"

namespace dvk
{
void LearnBackdrop::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (0xf0040506));

    const auto bounds = getLocalBounds().toFloat();

    // Layers growing by 7.5, 5 and 2.5 pixels overlap, so the translucent black builds up towards
    // the card.
    for (int i = 3; i >= 1; --i)
    {
        const float grow = 2.5f * (float) i;
        g.setColour (juce::Colours::black.withAlpha ((juce::uint8) 0x29));
        g.fillRoundedRectangle (bounds.expanded (grow), 20.0f + grow);
    }

    theme::drawDnaPanel (g, bounds, 20.0f, juce::Colour (0xff1b2123), juce::Colour (0xff111516),
                         juce::Colour (0xff273033));

    theme::drawDnaSectionHeading (g, "learn this progression",
                                  { 24, 16, juce::jmax (0, getWidth() - 100), 20 },
                                  juce::Colour (0xff0eac79));
}
} // namespace dvk
