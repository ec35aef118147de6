/*
 * Names the drum categories and their built-in sounds, and turns a category and a sound index into
 * a display name. getSoundName looks in the fixed lists first and makes up a numbered name past
 * their end, so an embedded sample without a name of its own can still be shown.
 */
#include "model/options/Drums.h"

#include "EmbeddedDrumKit.h"

namespace dvk::drums
{
juce::StringArray getCategoryNames()
{
    return { "Kick", "Snare", "Hi Hat", "Open Hat", "808", "Clap", "Percussion", "Crash", "Rim" };
}

juce::StringArray getBuiltInSoundNames (int category)
{
    // The position in a list is the sound index that a DravikSpec stores, so names must not be
    // reordered. The length counts as well: it feeds DravikSpec::getBuiltInDrumCount, which
    // decides where the custom drums begin.
    switch (category)
    {
        case Category::kick: return { "Kick #24", "Kick #08", "Punchy Kick", "Sub Kick", "Vintage Kick" };
        case Category::snare: return { "Snare #18", "Snare #05", "Rimshot", "Layered Snare", "Vinyl Snare" };
        case Category::hiHat: return { "Trap Hat 07", "Tight Hat", "Rolling Hat", "Vinyl Hat", "Open-Feel Hat" };
        case Category::openHat: return { "Open Hat 4", "Open Hat 1", "Washy Open Hat", "Short Open Hat" };
        case Category::eightOhEight: return { "808 Clean", "808 Distorted", "808 Glide", "808 Sub", "808 Punch" };
        case Category::clap: return { "Modern Clap", "Vintage Clap", "Layered Clap", "Tight Clap" };
        case Category::percussion: return { "West Coast Percussion", "Conga Set", "Shaker Groove", "Rim Perc", "Tabla" };
        case Category::crash: return { "Crash 3", "Crash 1", "Reverse Crash", "Dark Crash" };
        case Category::rim: return { "Rim 1", "Rim 2", "Cross Stick", "Rim Click" };
        default: return { "Default" };
    }
}

// getEmbeddedSampleCount checks the index against numCategories alone and then reads
// embedded::counts, so both sizes must agree.
static_assert (embedded::numCategories == numCategories, "the embedded kit has a table row per category");

int getEmbeddedSampleCount (int category)
{
    return category >= 0 && category < numCategories ? embedded::counts[category] : 0;
}

juce::String getSoundName (int category, int soundIndex)
{
    auto named = getBuiltInSoundNames (category);

    // The list is asked first even for an unknown category, whose list is just "Default": there
    // index 0 gives "Default" and index 3 gives "4". Rim has four names, so its index 4 becomes
    // "Rim 5".
    if (soundIndex >= 0 && soundIndex < named.size())
        return named[soundIndex];

    // 64-bit, so the last index of the int range is named without overflow.
    auto number = juce::String ((juce::int64) soundIndex + 1);

    if (category >= 0 && category < numCategories)
        return getCategoryNames()[category] + " " + number;

    return number;
}
}
