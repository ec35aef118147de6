/*
 * Checks how a preset's effect settings are derived: a table row chosen by category gives the base
 * values, and a hash of the preset's key varies them. The same key must therefore give the same
 * settings each time. The tests go from the hash through one worked preset and the row lookup to
 * the limits that the varied values must keep.
 */
#include "engine/instrument/PresetFx.h"
#include "support/PresetExpectations.h"

#include <gtest/gtest.h>

namespace fx = dvk::instruments;

TEST (PresetFx, KeyHashIsFnv1aOverCodePoints)
{
    // An empty key takes no steps, so the result is the FNV-1a 32-bit starting value.
    EXPECT_EQ (fx::presetKeyHash ({}), 0x811C9DC5u);
    EXPECT_EQ (fx::presetKeyHash ("Pads/Warm Air"), 0xC0F0CE9Du);
    EXPECT_EQ (fx::presetKeyHash (juce::String::fromUTF8 ("Pads/Caf\xc3\xa9")), 0x29E1039Du);   // one step for the é
}

TEST (PresetFx, WorkedExampleWarmAir)
{
    dvk::InstrumentLibrary::Preset preset;
    preset.category = "Pads";
    preset.name = "Warm Air";
    const auto s = fx::makePresetFxSettings (preset);

    dvk::test::expectWarmAirPresetFx (s, 1.0e-4f, 1.0e-2f);

    // Category and name joined by a slash form the key, so this overload must match the preset one
    // exactly.
    const auto again = fx::makePresetFxSettings ("Pads", "Pads/Warm Air");
    EXPECT_EQ (again.size, s.size);
    EXPECT_EQ (again.predelay, s.predelay);
}

TEST (PresetFx, CategoryRowsAreFoundIgnoringCaseWithTheFirstAsFallback)
{
    EXPECT_EQ (fx::presetFxTable().size(), 13u);
    EXPECT_EQ (fx::findPresetFxRow ("pads").category, "Pads");
    // Bass has a row here, although the library scan does not list a Bass folder.
    EXPECT_EQ (fx::findPresetFxRow ("BASS").sync, 0);
    // An unknown or empty category gets the first row, Keys, rather than an error.
    EXPECT_EQ (fx::findPresetFxRow ("Drums").category, "Keys");
    EXPECT_EQ (fx::findPresetFxRow ({}).category, "Keys");

    const auto strings = fx::makePresetFxSettings ("Strings", "Strings/Long Bows");
    EXPECT_EQ (strings.room, 2);
    EXPECT_EQ (strings.sync, 4);
    EXPECT_FALSE (strings.pingPong);
}

TEST (PresetFx, VariationsStayWithinTheirBounds)
{
    for (auto& row : fx::presetFxTable())
    {
        for (int i = 0; i < 200; ++i)
        {
            // Changing the number changes the hash while the row stays the same, giving 200
            // variations per category.
            const auto key = row.category + "/Preset " + juce::String (i);
            const auto s = fx::makePresetFxSettings (row.category, key);
            ASSERT_GE (s.size, 0.05f);
            ASSERT_LE (s.size, 1.0f);
            ASSERT_GE (s.reverbMix, 0.02f);
            ASSERT_LE (s.reverbMix, 0.45f);
            ASSERT_GE (s.predelay, 0.0f);
            ASSERT_LE (s.predelay, 60.0f);
            ASSERT_GE (s.feedback, 0.05f);
            ASSERT_LE (s.feedback, 0.55f);
            ASSERT_GE (s.delayMix, 0.02f);
            ASSERT_LE (s.delayMix, 0.32f);
            // Only seven bits are left above the shift of the tone: it is always scaled down.
            const float toneFactor = s.delayTone / row.delayTone;
            // Results at 0.05 or 0.95 and beyond are skipped, because a value held at a limit no
            // longer shows its factor. Between them, a row tone of 0.5 would have to give 0.41 to
            // about 0.433.
            if (s.delayTone > 0.05f && s.delayTone < 0.95f)
            {
                // The small slack allows for float rounding in the division above.
                ASSERT_GE (toneFactor, 0.82f - 1.0e-5f) << key;
                ASSERT_LE (toneFactor, 0.8664f) << key;
            }
        }
    }
}
