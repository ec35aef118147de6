/*
 * Paints a small status chip from two public values, condensed and fill, which the owner sets
 * before asking for a repaint. One state colour drives both the dot and the meter, so they always
 * match.
 */
#include "ui/build/DetailChip.h"

#include "ui/shell/theme/Theme.h"
#include "ui/shell/theme/ThemeDrawing.h"

namespace dvk
{
DetailChip::DetailChip() = default;

// Both states are opaque greens: the lighter one marks condensed, the darker one full detail.
juce::Colour DetailChip::getStateColour() const
{
    return juce::Colour (condensed ? 0xff6ef2b4 : 0xff12b981);
}

void DetailChip::paint (juce::Graphics& g)
{
    const int w = getWidth(), h = getHeight();
    const auto state = getStateColour();

    theme::drawPanel (g, getLocalBounds().toFloat(), 7.0f);

    // The dot's slot d shrinks from 6 to 0 as the width falls from 26 to 20, and the text start
    // moves left with it. At width 100, d is 6, the text starts at 24 and gets 66 pixels.
    const int d = juce::jmin (6, juce::jmax (w - 20, 0));
    g.setColour (state);
    g.fillEllipse ((float) (10 + (d - 6) / 2), (float) ((h - 6) / 2), 6.0f, 6.0f);

    const int textX = 10 + d + juce::jmin (8, juce::jmax (w - 10 - (10 + d), 0));
    g.setColour (juce::Colour (0xff8fa29a));
    g.setFont (theme::monoLabelFont (9.0f));
    g.drawText (condensed ? "DETAIL CONDENSED" : "FULL DETAIL",
                juce::Rectangle<int> (textX, 0, juce::jmax (w - 10 - textX, 0), h),
                juce::Justification::centredLeft, false);

    const int trackHeight = juce::jmin (h, 2);
    const int trackWidth = juce::jmax (w - 12, 0);
    const float trackY = (float) (h - trackHeight);
    g.setColour (juce::Colour (0xff182127));
    g.fillRect (6.0f, trackY, (float) trackWidth, (float) trackHeight);

    // With width 112 the track is 100 wide, so a fill of 0.5 draws 50 pixels; zero or negative
    // fills draw nothing.
    const float fillWidth = juce::jmax ((float) trackWidth * fill, 0.0f);
    if (fillWidth > 0.0f)
    {
        g.setColour (state.withAlpha ((juce::uint8) 0xd9));
        g.fillRect (6.0f, trackY, fillWidth, (float) trackHeight);
    }
}
} // namespace dvk
