#pragma once

// A test program that uses this guard has the global operator new and delete, the C heap
// functions (malloc, free, calloc, realloc, memalign, posix_memalign, aligned_alloc, valloc)
// and pthread_mutex_lock replaced, so that what the calling thread does while a guard is
// alive can be counted. Libraries the program loads are counted too: their calls land here.
// Under ThreadSanitizer, which brings its own heap, only operator new and delete are counted.
namespace dvk::test
{
    /** Counts heap allocations, frees and blocking mutex locks made by the calling thread
        during its lifetime. Try-locks and spin locks are not counted. */
    class AudioThreadGuard
    {
    public:
        AudioThreadGuard() noexcept;
        ~AudioThreadGuard() noexcept;

        long long allocations() const noexcept;
        long long frees() const noexcept;
        long long locks() const noexcept;

    private:
        long long startAllocations, startFrees, startLocks;
    };

    /** Blocks from operator new not yet given back, by every thread. */
    long long liveAllocations() noexcept;
}
