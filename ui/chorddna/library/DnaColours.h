#pragma once

#include <juce_graphics/juce_graphics.h>

/** Small colour arithmetic shared by the Chord DNA widgets. */
namespace dvk::dna::shading
{
    /** Each channel moved towards white: 255 - (255 - channel) / (1 + amount). */
    inline juce::Colour lightenTowardsWhite (juce::Colour c, float amount)
    {
        auto channel = [amount] (juce::uint8 v)
        {
            return (juce::uint8) juce::jlimit (0, 255, juce::roundToInt (255.0f - (255.0f - (float) v) / (1.0f + amount)));
        };
        return juce::Colour (channel (c.getRed()), channel (c.getGreen()), channel (c.getBlue()), c.getAlpha());
    }

    /** Each channel moved towards white keeping `keep` of its distance: 255 - (255 - channel) * keep. */
    inline juce::Colour keepDistanceToWhite (juce::Colour c, float keep)
    {
        auto channel = [keep] (juce::uint8 v)
        {
            return (juce::uint8) juce::jlimit (0, 255, juce::roundToInt (255.0f - (255.0f - (float) v) * keep));
        };
        return juce::Colour (channel (c.getRed()), channel (c.getGreen()), channel (c.getBlue()), c.getAlpha());
    }

    /** Each channel scaled by factor. */
    inline juce::Colour scaleChannels (juce::Colour c, float factor)
    {
        auto channel = [factor] (juce::uint8 v)
        {
            return (juce::uint8) juce::jlimit (0, 255, juce::roundToInt ((float) v * factor));
        };
        return juce::Colour (channel (c.getRed()), channel (c.getGreen()), channel (c.getBlue()), c.getAlpha());
    }
}
