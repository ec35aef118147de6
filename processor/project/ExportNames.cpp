#include "processor/DravikAudioProcessor.h"
#include "model/options/Options.h"

juce::String DravikAudioProcessor::getScaleAbbreviation (int scale)
{
    static const juce::StringArray abbreviations { "m", "phr", "dor", "mix", "maj", "mHarm", "mMel", "pent", "" };

    // Any index past the list counts as the last one, Custom; so does a negative one.
    if (scale < 0 || scale >= abbreviations.size())
        return {};
    return abbreviations[scale];
}

juce::String DravikAudioProcessor::makeExportFileName (const juce::String& suffix) const
{
    const auto made = getTakeTempoAndKey();
    auto name = "ZOLVA-" + suffix + "-" + juce::String (made.bpm) + "bpm";

    // The key tag names a scale, so a Custom scale leaves the key out as well.
    const auto abbreviation = getScaleAbbreviation (made.scale);
    if (made.root >= 0 && made.root < 12 && abbreviation.isNotEmpty())
    {
        // "#" is not legal in a file name: spelt "s", so C# Major is "Csmaj", not "Cmaj".
        auto key = dvk::options::getKeyNames()[made.root].replace ("#", "s");
        name << "-" << key << abbreviation;
    }

    return juce::File::createLegalFileName (name);
}
