#pragma once

namespace dvk::fx
{
    /** One second-order section in transposed direct form II, with its two states: the
        normalised terms b0 b1 b2 a1 a2 (a0 = 1), as the framework's filter designs give
        them. Sample is float or double; the arithmetic is done in that type. */
    template <typename Sample>
    struct Biquad
    {
        Sample b0 = 1, b1 = 0, b2 = 0, a1 = 0, a2 = 0;
        Sample s1 = 0, s2 = 0;

        Sample process (Sample in) noexcept
        {
            const Sample out = b0 * in + s1;
            s1 = b1 * in - a1 * out + s2;
            s2 = b2 * in - a2 * out;
            return out;
        }
    };
}
