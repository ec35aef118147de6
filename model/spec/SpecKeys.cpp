/*
 * Builds the numbered property names of the specification's tree and hands them out by index. The
 * accessors do no range check, so callers must stay within the array sizes of DravikSpec, which
 * also set how many names exist.
 */
#include "model/spec/SpecKeys.h"
#include "model/spec/DravikSpec.h"

namespace dvk::specKeys
{
namespace
{
    template <size_t N>
    std::array<juce::Identifier, N> numbered (const char* prefix)
    {
        std::array<juce::Identifier, N> names;
        for (size_t i = 0; i < N; ++i)
            names[i] = juce::Identifier (juce::String (prefix) + juce::String ((int) i));
        return names;
    }
}

const juce::Identifier& drum (int category)
{
    // Built on the first call and kept until the program ends, so the returned reference stays
    // valid.
    static const auto names = numbered<DravikSpec::numDrumCategories> ("drum");
    return names[(size_t) category];
}

const juce::Identifier& instOn (int family)
{
    static const auto names = numbered<DravikSpec::numInstrumentFamilies> ("instOn");
    return names[(size_t) family];
}

const juce::Identifier& instSel (int family)
{
    static const auto names = numbered<DravikSpec::numInstrumentFamilies> ("instSel");
    return names[(size_t) family];
}
}
