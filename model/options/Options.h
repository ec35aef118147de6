#pragma once

#include <juce_core/juce_core.h>

/*  The fixed vocabulary of a song blueprint. A blueprint stores every choice as an index
    into one of these lists, so the order of every list is part of the saved formats and
    must never change. Each call builds its list afresh; they are safe from any thread. */
namespace dvk::options
{
    juce::StringArray getKeyNames();                  // 12, sharps only, index = DravikSpec::root
    juce::StringArray getScaleNames();                // 9,  index = DravikSpec::scale

    /** The scales by index, in the order of getScaleNames. */
    struct Scale
    {
        static constexpr int naturalMinor = 0, phrygian = 1, dorian = 2, mixolydian = 3, major = 4, harmonicMinor = 5,
                             melodicMinor = 6, pentatonic = 7, custom = 8;
    };
    juce::StringArray getBuiltInGenres();             // 26

    /** The built-in genres followed by every custom groove that is not already in the
        list (exact, case-sensitive comparison). Reads the custom groove store. */
    juce::StringArray getAllGenres();

    juce::StringArray getMelodyIdeaNames();           // 16
    juce::StringArray getHarmonyStyleNames();         // 8
    juce::StringArray getMoodNames();                 // 13
    juce::StringArray getInstrumentFamilyNames();     // 11

    /** The instrument families by index, in the order of getInstrumentFamilyNames. */
    struct InstrumentFamily
    {
        static constexpr int piano = 0, guitar = 1, bass = 2, strings = 3, pads = 4, choir = 5, synthLead = 6, bell = 7,
                             brass = 8, flute = 9, organ = 10;
    };


    /** The sound names of one instrument family; "Default" alone for any other index. */
    juce::StringArray getInstrumentSoundNames (int family);

    juce::StringArray getArrangementSectionNames();   // 5
}

namespace dvk
{
    /** The six stems, by stem index 0..5: Drums, Bass, Piano, Guitar, Melodic, Vocals. */
    juce::StringArray getStemNames();

    /** The stem indices, in the order of getStemNames. */
    struct StemIndex
    {
        static constexpr int drums = 0, bass = 1, piano = 2, guitar = 3, melodic = 4, vocals = 5;
    };
}
