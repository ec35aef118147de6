#pragma once

#include <juce_core/juce_core.h>

namespace dvk::server::compose
{
    /** A small deterministic generator (xorshift), the same on every machine. */
    struct Random
    {
        explicit Random (juce::uint32 seed) : state (seed * 2654435761u + 0x6d2b79f5u) { if (state == 0) state = 1; next(); }
        juce::uint32 next()       { state ^= state << 13; state ^= state >> 17; state ^= state << 5; return state; }
        int below (int n)         { return n <= 1 ? 0 : (int) (next() % (juce::uint32) n); }
        bool chance (float p)     { return (float) (next() & 0xffff) / 65536.0f < p; }
        float uniform()           { return (float) (next() & 0xffffff) / 16777216.0f; }
        juce::uint32 state;
    };

    /** Two seeds into one. */
    inline juce::uint32 mixSeeds (juce::uint32 a, juce::uint32 b)   { return a * 0x9e3779b1u ^ (b + 0x7f4a7c15u + (a << 6) + (a >> 2)); }

    /** True when the text holds one of the words separated by "|" (ignoring case). */
    inline bool hasWord (const juce::String& text, const char* words)
    {
        juce::StringArray list;
        list.addTokens (words, "|", {});
        for (auto& w : list)
            if (text.containsIgnoreCase (w))
                return true;
        return false;
    }

}
