#include "processor/generation/TakeFiles.h"
#include "processor/takes/TakeStore.h"
#include "platform/FileOps.h"
#include "platform/Paths.h"

#include <cmath>

namespace dvk::takes
{
namespace
{
    /** Reads a decimal number; false for text that reads as a value that is not finite. */
    bool readNumber (const juce::String& text, double& value)
    {
        value = text.trim().getDoubleValue();
        return std::isfinite (value);
    }
}

void writeTakeFiles (const Take& take)
{
    auto folder = getTakeFolder (take.id);
    if (folder == juce::File() || ! dvk::platform::createPrivateFolder (folder))
        return;

    dvk::platform::tightenPrivateFolders (folder);

    auto master = getTakeAudioFile (take.id, -1);
    if (! master.existsAsFile() && take.fullMix != nullptr)
        writeFlac (master, *take.fullMix, take.sampleRate);

    if (take.includeStems && take.stems != nullptr)
    {
        for (int i = 0; i < (int) take.stems->size(); ++i)
        {
            const auto& audio = (*take.stems)[(size_t) i];
            if (audio.getNumSamples() > 0)
                writeFlac (getTakeAudioFile (take.id, i), audio, take.sampleRate);
        }
    }

    if (auto xml = take.tree.createXml())
        dvk::platform::writeTextReplacing (getTakeXmlFile (take.id), xml->toString());

    pruneTakes (take.id);
}

//==============================================================================
juce::String encodeEffectSwitches (const StemState& stem)
{
    juce::String text;
    for (int id = 0; id < fx::numEffects; ++id)
        text << (stem.isEffectOn (id) ? "1" : "0");
    return text;
}

juce::String encodeEffectAmounts (const StemState& stem)
{
    juce::String text;
    for (int id = 0; id < fx::numEffects; ++id)
        text << juce::String ((double) stem.getEffectAmount (id), 3) << ",";
    return text;
}

juce::String encodeEqBands (const StemState& stem)
{
    juce::String text;
    for (auto& band : stem.eqBands)
        text << juce::String ((double) band.frequency.load(), 1) << ":" << juce::String ((double) band.gainDb.load(), 2) << ",";
    return text;
}

void applyEffectSwitches (StemState& stem, const juce::String& text)
{
    for (int id = 0; id < fx::numEffects && id < text.length(); ++id)
        stem.effectFlag (id).store (text[id] == '1');
}

void applyEffectAmounts (StemState& stem, const juce::String& text)
{
    if (text.isEmpty())
        return;

    juce::StringArray items;
    items.addTokens (text, ",", {});

    for (int id = 0; id < fx::numEffects && id < items.size(); ++id)
    {
        double value = 0.0;
        if (items[id].isNotEmpty() && readNumber (items[id], value))
            stem.setEffectAmount (id, (float) juce::jlimit (0.0, 1.0, value));
    }
}

void applyEqBands (StemState& stem, const juce::String& text)
{
    if (text.isEmpty())
        return;

    juce::StringArray items;
    items.addTokens (text, ",", {});

    for (int band = 0; band < StemState::numEqBands && band < items.size(); ++band)
    {
        juce::StringArray parts;
        parts.addTokens (items[band], ":", {});
        if (parts.size() != 2)
            continue;

        double frequency = 0.0, gain = 0.0;
        if (! readNumber (parts[0], frequency) || ! readNumber (parts[1], gain))
            continue;

        stem.eqBands[(size_t) band].frequency.store ((float) juce::jlimit (20.0, 20000.0, frequency));
        stem.eqBands[(size_t) band].gainDb.store ((float) juce::jlimit (-15.0, 15.0, gain));
    }
}
}
