/*
 * Replaces the global operator new and delete forms below with malloc and free plus two tallies.
 * Every new goes through allocate and every delete through release, so the program-wide live count
 * rises and falls in step, while a second, per-thread tally only grows. A scope's count is the
 * growth of that tally since the scope began, so it must be read on the thread that opened it.
 */
#include "AllocationCounter.h"

#include <cstdlib>
#include <new>

namespace
{
    std::atomic<long long> live { 0 };
    thread_local long long threadAllocations = 0;

    void* allocate (std::size_t size)
    {
        ++threadAllocations;
        live.fetch_add (1, std::memory_order_relaxed);
        // malloc may answer a request for zero bytes with null, which would look like exhausted
        // memory here; one byte keeps the pointer non-null.
        if (auto* p = std::malloc (size == 0 ? 1 : size))
            return p;
        throw std::bad_alloc();
    }

    void release (void* p) noexcept
    {
        // Deleting null is legal and was never counted, so it must not lower the live count.
        if (p == nullptr)
            return;
        live.fetch_sub (1, std::memory_order_relaxed);
        std::free (p);
    }
}

void* operator new (std::size_t size)                                   { return allocate (size); }
void* operator new[] (std::size_t size)                                 { return allocate (size); }
void* operator new (std::size_t size, const std::nothrow_t&) noexcept   { try { return allocate (size); } catch (...) { return nullptr; } }
void* operator new[] (std::size_t size, const std::nothrow_t&) noexcept { try { return allocate (size); } catch (...) { return nullptr; } }
void operator delete (void* p) noexcept                                 { release (p); }
void operator delete[] (void* p) noexcept                               { release (p); }
void operator delete (void* p, std::size_t) noexcept                    { release (p); }
void operator delete[] (void* p, std::size_t) noexcept                  { release (p); }

namespace dvk::test
{
    long long liveAllocations() noexcept { return live.load(); }

    ScopedAllocationCount::ScopedAllocationCount() noexcept : startCount (threadAllocations) {}
    ScopedAllocationCount::~ScopedAllocationCount() noexcept = default;
    long long ScopedAllocationCount::count() const noexcept { return threadAllocations - startCount; }
}
