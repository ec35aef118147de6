/*
 * Turns a preset's category and key into a complete effect setting without keeping any state
 * between calls. The category picks a row of base values from a fixed table, and a hash of the key
 * then scales six of them. Nothing is random, so changing the hash, the shifts or the spreads
 * changes how existing presets sound.
 */
#include "engine/instrument/PresetFx.h"

namespace dvk::instruments
{
const std::vector<PresetFxRow>& presetFxTable()
{
    // Built once on the first call and never changed, so references to its rows stay valid. Keys
    // must stay first, as unknown categories fall back to the front row.
    static const std::vector<PresetFxRow> table {
        //  category     room  size   rvbMix predelay sync  fb     dlyMix tone   pingPong
        { "Keys",        0,    0.45f, 0.17f, 14.0f,   3,    0.24f, 0.11f, 0.55f, false },
        { "EP",          1,    0.50f, 0.21f, 18.0f,   4,    0.27f, 0.13f, 0.48f, true  },
        { "Pads",        2,    0.78f, 0.33f, 28.0f,   6,    0.33f, 0.16f, 0.38f, true  },
        { "Plucks",      3,    0.40f, 0.19f, 10.0f,   3,    0.35f, 0.20f, 0.66f, true  },
        { "Bells",       3,    0.62f, 0.27f, 16.0f,   2,    0.30f, 0.18f, 0.72f, true  },
        { "Leads",       0,    0.42f, 0.16f, 12.0f,   3,    0.31f, 0.16f, 0.60f, true  },
        { "Synth",       1,    0.55f, 0.22f, 18.0f,   2,    0.29f, 0.15f, 0.55f, true  },
        { "Strings",     2,    0.80f, 0.31f, 26.0f,   4,    0.20f, 0.08f, 0.40f, false },
        { "Brass",       1,    0.52f, 0.20f, 20.0f,   4,    0.18f, 0.08f, 0.45f, false },
        { "Woodwinds",   0,    0.46f, 0.18f, 15.0f,   4,    0.20f, 0.09f, 0.50f, false },
        { "Guitars",     3,    0.45f, 0.18f, 12.0f,   3,    0.32f, 0.18f, 0.62f, true  },
        { "World",       0,    0.50f, 0.20f, 14.0f,   2,    0.25f, 0.12f, 0.55f, true  },
        { "Bass",        0,    0.24f, 0.06f, 6.0f,    0,    0.12f, 0.05f, 0.30f, false },
    };
    return table;
}

const PresetFxRow& findPresetFxRow (const juce::String& category)
{
    const auto& table = presetFxTable();
    for (auto& row : table)
        if (row.category.equalsIgnoreCase (category))
            return row;
    return table.front();
}

juce::uint32 presetKeyHash (const juce::String& presetKey) noexcept
{
    juce::uint32 h = 0x811C9DC5u;
    for (auto p = presetKey.getCharPointer(); ! p.isEmpty(); ++p)
    {
        // Takes in a whole code point at once, so keys beyond ASCII hash differently from FNV-1a
        // over UTF-8 bytes. An empty key returns the start value.
        h ^= (juce::uint32) *p;
        h *= 16777619u;
    }
    return h;
}

InstrumentFx::Settings makePresetFxSettings (const juce::String& category, const juce::String& presetKey)
{
    const auto& row = findPresetFxRow (category);
    const auto h = presetKeyHash (presetKey);

    // Each call passes its own shift, so the values draw on different, partly overlapping bits of
    // one hash.
    auto vary = [h] (float value, int shift, float spread, float low, float high)
    {
        // The remainder, 0 to 999, maps to an offset from -spread to just under +spread. For a
        // Keys size of 0.45 with spread 0.16, remainder 750 gives +0.08, so 0.486.
        const float offset = ((float) ((h >> shift) % 1000u) / 1000.0f - 0.5f) * 2.0f * spread;
        return juce::jlimit (low, high, value * (1.0f + offset));
    };

    InstrumentFx::Settings s;
    s.analogOn = false;
    s.analogAmount = 0.5f;
    s.wobble = 0.35f;
    s.drive = 0.3f;
    s.noise = 0.25f;
    s.hfLoss = 0.3f;
    s.delayOn = true;
    s.reverbOn = true;
    s.room = row.room;
    s.sync = row.sync;
    s.pingPong = row.pingPong;

    s.size = vary (row.size, 0, 0.16f, 0.05f, 1.0f);
    s.reverbMix = vary (row.reverbMix, 10, 0.22f, 0.02f, 0.45f);
    s.predelay = vary (row.predelay, 20, 0.30f, 0.0f, 60.0f);
    s.feedback = vary (row.feedback, 5, 0.20f, 0.05f, 0.55f);
    s.delayMix = vary (row.delayMix, 15, 0.25f, 0.02f, 0.32f);
    s.delayTone = vary (row.delayTone, 25, 0.18f, 0.05f, 0.95f);
    return s;
}

InstrumentFx::Settings makePresetFxSettings (const InstrumentLibrary::Preset& preset)
{
    // The key includes the category, so equal names in two categories hash separately, and
    // renaming a preset changes its variation.
    return makePresetFxSettings (preset.category, preset.getFavouriteKey());
}
}
