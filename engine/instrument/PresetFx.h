#pragma once

#include "engine/instrument/InstrumentFx.h"
#include "engine/instrument/InstrumentLibrary.h"

#include <vector>

namespace dvk::instruments
{
    /** One category's effect setting for "Preset FX". */
    struct PresetFxRow
    {
        juce::String category;
        int room;
        float size, reverbMix, predelay;
        int sync;
        float feedback, delayMix, delayTone;
        bool pingPong;
    };

    /** The thirteen category rows (Keys .. World, then Bass). */
    const std::vector<PresetFxRow>& presetFxTable();

    /** The row of a category (compared ignoring case); the first row when none matches. */
    const PresetFxRow& findPresetFxRow (const juce::String& category);

    /** 32-bit FNV-1a over the Unicode code points of a preset key. */
    juce::uint32 presetKeyHash (const juce::String& presetKey) noexcept;

    /** The complete effect-chain setting a preset brings: analog off at its defaults, delay and
        reverb on, room, sync and ping-pong from the category row, and size, reverb mix,
        pre-delay, feedback, delay mix and tone varied slightly by the hash of the key, so one
        preset always gets the same setting. Pure; call it on the message thread and hand the
        result to InstrumentFx::setSettings. */
    InstrumentFx::Settings makePresetFxSettings (const juce::String& category, const juce::String& presetKey);
    InstrumentFx::Settings makePresetFxSettings (const InstrumentLibrary::Preset& preset);
}
