#pragma once

#include <juce_core/juce_core.h>

namespace dvk::dna
{
    /** The deepest nesting of arrays and objects that parseJsonText accepts. */
    constexpr int maxJsonNesting = 64;

    /** Parses JSON text (an object or an array at the top) like juce::JSON::parse, but
        refuses text whose arrays and objects nest deeper than maxJsonNesting before the
        framework's recursive parser sees it, so hostile files cannot exhaust the stack.
        On failure `result` is void and the Result carries the reason. */
    juce::Result parseJsonText (const juce::String& text, juce::var& result);
}
