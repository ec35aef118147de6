#pragma once

#include <juce_core/juce_core.h>

#include <cmath>
#include <type_traits>

namespace dvk::server::compose
{
    /** Sine and tangent for the synth's oscillators and filters, for one value or for the
        lanes of a vector (the same operations in each lane as for one value), in two forms
        with one interface: the C library's (LibraryTrig), and power series that the compiler
        can inline and run side by side in the lanes of a vector (SeriesTrig). The series are
        within 3e-7 of the exact sine and within 1e-6 of the exact tangent relatively, far
        below what a 24-bit sample holds. */
    struct LibraryTrig
    {
        /** sin (2 pi phase). */
        template <typename Value>
        __attribute__ ((always_inline)) static Value sinTurns (Value phase)
        {
            constexpr float twoPi = juce::MathConstants<float>::twoPi;
            if constexpr (std::is_same_v<Value, float>)
                return std::sin (twoPi * phase);
            else
            {
                Value out {};
                for (int k = 0; k < (int) (sizeof (Value) / sizeof (float)); ++k)
                    out[k] = std::sin (twoPi * phase[k]);
                return out;
            }
        }

        /** tan x. */
        template <typename Value>
        __attribute__ ((always_inline)) static Value tan (Value x)
        {
            if constexpr (std::is_same_v<Value, float>)
                return std::tan (x);
            else
            {
                Value out {};
                for (int k = 0; k < (int) (sizeof (Value) / sizeof (float)); ++k)
                    out[k] = std::tan (x[k]);
                return out;
            }
        }
    };

    struct SeriesTrig
    {
        /** sin (2 pi phase) for a phase in 0..1: folded into the quarter turn around 0, where
            the sine's series to the 11th power is within 6e-8 of it. */
        template <typename Value>
        __attribute__ ((always_inline)) static Value sinTurns (Value phase)
        {
            const Value centred = phase > 0.5f ? phase - 1.0f : phase;
            const Value folded = centred > 0.25f ? 0.5f - centred : (centred < -0.25f ? -0.5f - centred : centred);
            return sine (folded * juce::MathConstants<float>::twoPi);
        }

        /** tan x for x in 0..0.45 pi (a filter's cutoff up to 0.45 of the rate): the quotient of
            the sine's and the cosine's series, to the 11th and 12th power. */
        template <typename Value>
        __attribute__ ((always_inline)) static Value tan (Value x)
        {
            return sine (x) / cosine (x);
        }

        /** The sine's series for |x| up to pi / 2. */
        template <typename Value>
        __attribute__ ((always_inline)) static Value sine (Value x)
        {
            const Value x2 = x * x;
            return x * (1.0f + x2 * (-1.0f / 6.0f + x2 * (1.0f / 120.0f + x2 * (-1.0f / 5040.0f + x2 * (1.0f / 362880.0f + x2 * (-1.0f / 39916800.0f))))));
        }

        /** The cosine's series for |x| up to 0.45 pi. */
        template <typename Value>
        __attribute__ ((always_inline)) static Value cosine (Value x)
        {
            const Value x2 = x * x;
            return 1.0f + x2 * (-0.5f + x2 * (1.0f / 24.0f + x2 * (-1.0f / 720.0f + x2 * (1.0f / 40320.0f + x2 * (-1.0f / 3628800.0f + x2 * (1.0f / 479001600.0f))))));
        }
    };
}
