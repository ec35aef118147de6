#pragma once

#include <juce_core/juce_core.h>

/*  The user's own drum samples on the Build page: routing a file to a drum category by the
    words in its name, importing a folder, writing the set back to custom_drums.txt, and the
    count of embedded one-shots per category. Message thread only. */
namespace dvk::drums
{
    /** The drum category 0..8 for a file name the caller has already lower-cased (no folder,
        no extension). Names that match no rule are Percussion (6). */
    int partForFileName (const juce::String& lowerCaseName);

    /** The display name of a sample file: the file name up to its last dot. */
    juce::String getSampleDisplayName (const juce::File& file);

    /** Audio files a folder import accepts, as a file-search pattern. */
    const char* getSampleFilePatterns();

    /** True when a file has one of the accepted audio extensions (case ignored). */
    bool isSampleFile (const juce::File& file);

    /** Adds one audio file to the category its name routes it to, unless that category
        already holds the same path. Returns true when it was added (nothing is saved). */
    bool addSampleFile (const juce::File& file);

    /** Adds every audio file below a folder (recursively) and saves when any was added.
        Returns how many were added; 0 when the path is not an existing folder. */
    int importSampleFiles (const juce::File& folder);

    /** How many audio files lie below a folder (recursively), known or not. */
    int countSampleFiles (const juce::File& folder);

    /** Writes the whole set of custom drums to custom_drums.txt; false when it failed. */
    bool saveCustomDrums();

    /** The path of custom drum `index` of a category, or an empty string when there is none. */
    juce::String getCustomDrumPath (int category, int index);

    /** How many embedded one-shots belong to a category (by their file-name prefix). */
    int countBuiltInSamples (int category);
}
