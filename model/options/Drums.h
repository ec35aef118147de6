#pragma once

#include <juce_core/juce_core.h>

/*  The drum vocabulary: nine categories and their named built-in sounds. Safe from any
    thread; each call builds its list afresh. The user's own drums are in CustomDrums.h. */
namespace dvk::drums
{
    constexpr int numCategories = 9;

    /** Kick, Snare, Hi Hat, Open Hat, 808, Clap, Percussion, Crash, Rim. */
    juce::StringArray getCategoryNames();

    /** The categories by index, in the order of getCategoryNames. */
    struct Category
    {
        static constexpr int kick = 0, snare = 1, hiHat = 2, openHat = 3, eightOhEight = 4, clap = 5, percussion = 6,
                             crash = 7, rim = 8;
    };

    /** The named built-in sounds of a category (4 or 5); "Default" alone for any other index. */
    juce::StringArray getBuiltInSoundNames (int category);

    /** How many one-shots the program carries for a category (fixed when it is built):
        the built-in sounds a drum index below it names. 0 outside 0..8. */
    int getEmbeddedSampleCount (int category);

    /** The display name of built-in sound index i of a category: the named sound when there
        is one, else the category name, a blank and i + 1 ("Kick 6"), and for a category
        outside 0..8 just the number i + 1. */
    juce::String getSoundName (int category, int soundIndex);
}
