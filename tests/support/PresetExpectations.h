#pragma once

#include "engine/instrument/InstrumentFx.h"

#include <gtest/gtest.h>

namespace dvk::test
{
    /** The effect chain the Preset FX sets for "Pads/Warm Air", the worked example: the
        Pads row as it stands, and the values its key's hash varies within tolerance of
        the example's (predelay, in milliseconds, within a tolerance of its own). */
    inline void expectWarmAirPresetFx (const InstrumentFx::Settings& s, float tolerance, float predelayTolerance)
    {
        EXPECT_FALSE (s.analogOn);
        EXPECT_FLOAT_EQ (s.analogAmount, 0.5f);
        EXPECT_FLOAT_EQ (s.wobble, 0.35f);
        EXPECT_FLOAT_EQ (s.drive, 0.3f);
        EXPECT_FLOAT_EQ (s.noise, 0.25f);
        EXPECT_FLOAT_EQ (s.hfLoss, 0.3f);
        EXPECT_TRUE (s.delayOn);
        EXPECT_TRUE (s.reverbOn);
        EXPECT_EQ (s.room, 2);
        EXPECT_EQ (s.sync, 6);
        EXPECT_TRUE (s.pingPong);
        EXPECT_NEAR (s.size, 0.6564f, tolerance);
        EXPECT_NEAR (s.reverbMix, 0.2776f, tolerance);
        EXPECT_NEAR (s.predelay, 21.06f, predelayTolerance);
        EXPECT_NEAR (s.feedback, 0.3258f, tolerance);
        EXPECT_NEAR (s.delayMix, 0.1828f, tolerance);
        EXPECT_NEAR (s.delayTone, 0.3247f, tolerance);
    }
}
