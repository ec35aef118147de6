#pragma once

// The engine test program replaces the global operator new and delete, and wraps
// pthread_mutex_lock, to count what the calling thread does while a guard is alive.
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
}
