#pragma once

#include <juce_core/juce_core.h>

namespace dvk::state
{
    /** The deepest nesting of trees (and of arrays inside property values) accepted. */
    constexpr int maxTreeNesting = 32;

    /** True when the bytes begin with one complete value tree in the framework's binary
        stream form: every count and length fits in the bytes that follow it, every name is
        present and nothing nests deeper than maxTreeNesting. The framework's reader trusts
        the counts it finds (it reserves room for them and loops over them), so a damaged
        or hostile blob is checked here before it is read. Bytes after the tree are ignored. */
    bool isWellFormedTreeStream (const void* data, size_t numBytes);
}
