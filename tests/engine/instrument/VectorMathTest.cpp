#include "engine/instrument/VectorMath.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <utility>
#include <cmath>
#include <vector>

using dvk::VectorMath;

namespace
{
    /** The largest difference from the exact function over the inputs. */
    double worstError (void (*run) (const float*, float*, int), double (*exact) (double), const std::vector<float>& in)
    {
        std::vector<float> out (in.size());
        run (in.data(), out.data(), (int) in.size());
        double worst = 0.0;
        for (size_t i = 0; i < in.size(); ++i)
            worst = std::max (worst, std::abs ((double) out[i] - exact ((double) in[i])));
        return worst;
    }

    std::vector<float> evenlySpaced (float from, float to, int count)
    {
        std::vector<float> values;
        for (int i = 0; i < count; ++i)
            values.push_back (from + (to - from) * (float) i / (float) (count - 1));
        return values;
    }

    double exactTanh (double x) { return std::tanh (x); }
    double exactSine (double x) { return std::sin (x); }
}

TEST (VectorMath, StaysWithinAFewPartsInTenMillionOfTheExactFunction)
{
    struct Case
    {
        const char* name;
        void (*run) (const float*, float*, int);
        double (*exact) (double);
        float from, to;
        double bound;
    };

    const Case cases[] = {
        { "tanh near 0", VectorMath::tanhRun, exactTanh, -1.0f, 1.0f, 1.5e-7 },
        { "tanh", VectorMath::tanhRun, exactTanh, -30.0f, 30.0f, 1.5e-7 },
        { "sine", VectorMath::sineRun, exactSine, 0.0f, 6.2831855f, 2.0e-7 },
    };

    for (const auto& c : cases)
        EXPECT_LT (worstError (c.run, c.exact, evenlySpaced (c.from, c.to, 200001)), c.bound) << c.name;

    // Small values keep their size, the far ends their limits.
    for (const float tiny : { 1.0e-30f, -3.0e-9f, 2.0e-5f })
    {
        EXPECT_NEAR (VectorMath::tanh (tiny), tiny, 1.0e-6f * std::abs (tiny));
        EXPECT_NEAR (VectorMath::sine (std::abs (tiny)), std::abs (tiny), 1.0e-6f * std::abs (tiny));
    }
    EXPECT_EQ (VectorMath::tanh (0.0f), 0.0f);
    EXPECT_EQ (VectorMath::tanh (1.0e6f), 1.0f);
    EXPECT_EQ (VectorMath::tanh (-std::numeric_limits<float>::infinity()), -1.0f);
    EXPECT_EQ (VectorMath::sine (0.0f), 0.0f);
}

TEST (VectorMath, AValueGivesTheSameResultWhereverItFallsInARun)
{
    // A long run goes through the widest vectors the processor has, a single value through
    // the narrowest: both must give the same bits, on both sides of zero for tanh.
    const std::pair<void (*) (const float*, float*, int), std::vector<float>> cases[] = {
        { VectorMath::tanhRun, evenlySpaced (-12.0f, 12.0f, 1003) },
        { VectorMath::sineRun, evenlySpaced (0.0f, 6.28f, 103) },
    };

    for (const auto& [run, in] : cases)
    {
        std::vector<float> whole (in.size()), oneByOne (in.size());
        run (in.data(), whole.data(), (int) in.size());
        for (size_t i = 0; i < in.size(); ++i)
            run (&in[i], &oneByOne[i], 1);
        EXPECT_EQ (whole, oneByOne);

        // In place, as the effects use it.
        auto inPlace = in;
        run (inPlace.data(), inPlace.data(), (int) inPlace.size());
        EXPECT_EQ (inPlace, whole);
    }
}
