/*
 * Writes a take as audio files plus one XML text, and turns clips and stem settings into short
 * strings and back. Peaks and notes are added to the tree while the audio is handled, so the XML
 * is written after it. Each encoder and its reader must agree on order and separators. The readers
 * skip or clamp bad items instead of failing, leaving the stem's present value where an item is
 * skipped.
 */
#include "processor/generation/TakeFiles.h"
#include "processor/generation/TakeXmlKeys.h"
#include "processor/takes/TakeStore.h"
#include "platform/FileOps.h"
#include "platform/Paths.h"
#include "platform/StateRead.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace dvk::takes
{
void writeTakeFiles (const Take& take)
{
    auto folder = getTakeFolder (take.id);
    if (folder == juce::File() || ! dvk::platform::createPrivateFolder (folder))
        return;

    dvk::platform::tightenPrivateFolders (folder);

    // A ValueTree is a shared handle, so a plain copy would let the properties set below change
    // the caller's take.
    auto tree = take.tree.createCopy();

    // The gain that brings audio beyond full scale down to it; its peak goes into take.xml.
    auto gainFor = [] (const SharedAudio& audio, juce::ValueTree node, const juce::Identifier& name)
    {
        const float peak = audio.getNumSamples() > 0 ? audio.getMagnitude (0, audio.getNumSamples()) : 0.0f;
        // The negated test also catches NaN, and an infinite peak is refused because its gain
        // would be 0. A peak of 1.25 gives a gain of 0.8, and the reader multiplies by 1.25 again.
        if (! (peak > 1.0f) || ! std::isfinite (peak))
            return 1.0f;
        if (node.isValid())
            node.setProperty (name, (double) peak, nullptr);
        return 1.0f / peak;
    };

    auto master = getTakeAudioFile (take.id, -1);
    // Worked out even when the master file exists: the tree is built anew for each save, so the
    // peak of the file already written must be noted again or it would be read back too quiet.
    const float mixGain = gainFor (take.fullMix, tree, xmlKeys::mixPeak);
    if (! master.existsAsFile() && take.fullMix.getNumSamples() > 0)
        writeFlac (master, take.fullMix, take.sampleRate, mixGain);

    for (int i = 0; i < (int) take.stems.size(); ++i)
    {
        auto node = tree.getChildWithProperty (xmlKeys::index, i);
        const auto& audio = take.stems[(size_t) i];
        const float gain = gainFor (audio, node, xmlKeys::peak);

        if (take.includeStems && audio.getNumSamples() > 0)
            writeFlac (getTakeAudioFile (take.id, i), audio, take.sampleRate, gain);

        if (node.isValid() && take.clips[(size_t) i].getNumEvents() > 0)
            node.setProperty (xmlKeys::notes, encodeClip (take.clips[(size_t) i]), nullptr);
    }

    if (auto xml = tree.createXml())
        dvk::platform::writeTextReplacing (getTakeXmlFile (take.id), xml->toString());

    pruneTakes (take.id);
}

juce::String encodeClip (const juce::MidiMessageSequence& clip)
{
    juce::String text;
    char time[40];

    for (int e = 0; e < clip.getNumEvents(); ++e)
    {
        const auto& m = clip.getEventPointer (e)->message;
        const int size = m.getRawDataSize();
        // Leaves only short messages, which fit the three bytes decodeClip reads.
        if (size < 1 || size > 3 || m.isMetaEvent() || m.isSysEx())
            continue;

        std::snprintf (time, sizeof (time), "%.17g", m.getTimeStamp());
        if (text.isNotEmpty())
            text << " ";
        // Group size 0 keeps the hex digits together, as a space would end the item.
        text << juce::String::toHexString (m.getRawData(), size, 0) << "@" << time;
    }

    return text;
}

juce::MidiMessageSequence decodeClip (const juce::String& text)
{
    juce::MidiMessageSequence clip;
    juce::StringArray items;
    items.addTokens (text, " ", {});

    for (auto& item : items)
    {
        const auto bytes = item.upToFirstOccurrenceOf ("@", false, false);
        const auto time = item.fromFirstOccurrenceOf ("@", false, false);
        const int size = bytes.length() / 2;
        // The length comparison refuses half bytes: "903c6" has 5 digits, size becomes 2, and 5 is
        // not 4.
        if (size < 1 || size > 3 || bytes.length() != size * 2 || ! bytes.containsOnly ("0123456789abcdefABCDEF")
            || time.isEmpty() || ! time.containsOnly ("0123456789.eE+-"))
            continue;

        const double seconds = std::strtod (time.toRawUTF8(), nullptr);
        // The character test lets "1e999" and "-1" through; the first overflows to infinity, and
        // both are dropped here.
        if (! std::isfinite (seconds) || seconds < 0.0)
            continue;

        juce::uint8 data[3] {};
        for (int b = 0; b < size; ++b)
            data[b] = (juce::uint8) bytes.substring (b * 2, b * 2 + 2).getHexValue32();

        // Only a complete channel message with a status byte first.
        if ((data[0] & 0x80) == 0 || data[0] >= 0xf0
            || juce::MidiMessage::getMessageLengthFromFirstByte (data[0]) != size)
            continue;

        // addEvent places each event by its time, so items out of order still give a sorted clip.
        clip.addEvent (juce::MidiMessage (data, size, seconds));
    }

    clip.updateMatchedPairs();
    return clip;
}

//==============================================================================
juce::String encodeEffectSwitches (const StemState& stem)
{
    juce::String text;
    // The position is the effect id, so reverb and EQ alone give "100000000001000". Reordering the
    // enum would change the meaning of saved takes.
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
    // Effects beyond the end of a shorter text keep the switch they have.
    for (int id = 0; id < fx::numEffects && id < text.length(); ++id)
        stem.effectFlag (id).store (text[id] == '1');
}

void applyEffectAmounts (StemState& stem, const juce::String& text)
{
    if (text.isEmpty())
        return;

    juce::StringArray items;
    items.addTokens (text, ",", {});

    // Empty items keep their place: in "0.4,,0.7" id 1 is left alone and 0.7 goes to id 2. The
    // comma at the end of the text yields one more empty item, which the bounds ignore.
    for (int id = 0; id < fx::numEffects && id < items.size(); ++id)
    {
        if (items[id].isNotEmpty())
            if (const auto value = state::readNumber (items[id]))
                stem.setEffectAmount (id, (float) juce::jlimit (0.0, 1.0, *value));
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

        const auto frequency = state::readNumber (parts[0]);
        const auto gain = state::readNumber (parts[1]);
        // A band is taken whole or not at all, so a bad gain also leaves the frequency as it was.
        // "90.0:20" is readable and stores 90 Hz with the gain clamped to 15 dB.
        if (! frequency || ! gain)
            continue;

        stem.eqBands[(size_t) band].frequency.store ((float) juce::jlimit (20.0, 20000.0, *frequency));
        stem.eqBands[(size_t) band].gainDb.store ((float) juce::jlimit (-15.0, 15.0, *gain));
    }
}
}
