#pragma once

// What the files of the Build page's form share: its colours, the plus sign of its add
// buttons, the drum file types it takes, and small layout and text helpers.

#include "ui/shell/theme/Theme.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <algorithm>
#include <vector>

namespace dvk::buildform
{
    inline const juce::Colour transparent { 0x00000000 };
    inline const juce::Colour& dimText = theme::palette::dimText;
    inline const juce::Colour& mutedText = theme::palette::mutedText;
    inline const juce::Colour& mainText = theme::palette::text;
    inline const juce::Colour& accent = theme::palette::accent;
    inline const juce::Colour& accentBright = theme::palette::accentBright;
    inline const juce::Colour& cardColour = theme::palette::panel;
    inline const juce::Colour& surface = theme::palette::surface;

    /** "＋", the full-width plus sign of the add buttons. */
    inline juce::String fullwidthPlus()    { return juce::String::charToString ((juce::juce_wchar) 0xff0b); }

    inline const char* const drumExtensions = "wav;aif;aiff;flac;mp3;ogg";

    /** setBounds that never hands a child a negative size. */
    inline void place (juce::Component& c, int x, int y, int w, int h)
    {
        c.setBounds (x, y, juce::jmax (0, w), juce::jmax (0, h));
    }

    inline bool listContains (const std::vector<int>& list, int value)
    {
        return std::find (list.begin(), list.end(), value) != list.end();
    }

    /** Takes min (remaining, amount) from the top of r. */
    inline juce::Rectangle<int> takeTop (juce::Rectangle<int>& r, int amount)
    {
        return r.removeFromTop (juce::jmin (r.getHeight(), juce::jmax (0, amount)));
    }

    inline juce::String countText (int n, const char* singular, const char* plural)
    {
        return juce::String (n) + (n == 1 ? singular : plural);
    }
}
