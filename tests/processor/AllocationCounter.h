#pragma once

#include "support/AudioThreadGuard.h"

// This test program links the audio-thread guard, which replaces the heap functions.
namespace dvk::test
{
    /** Counts the allocations the calling thread makes while it exists, from operator new
        and from the C heap alike. */
    class ScopedAllocationCount
    {
    public:
        long long count() const noexcept { return guard.allocations(); }

    private:
        AudioThreadGuard guard;
    };
}
