#pragma once

#include <atomic>
#include <cstddef>

// This test program replaces the global operator new and delete to count allocations.
namespace dvk::test
{
    /** Heap blocks allocated and not yet freed, by every thread. */
    long long liveAllocations() noexcept;

    /** Counts the allocations the calling thread makes while it exists. */
    class ScopedAllocationCount
    {
    public:
        ScopedAllocationCount() noexcept;
        ~ScopedAllocationCount() noexcept;
        long long count() const noexcept;

    private:
        long long startCount;
    };
}
