/*
 * Counts the heap allocations, frees and mutex locks made by each thread, so a test can check that
 * a stretch of code makes none. It replaces the global new and delete operators and puts its own
 * pthread_mutex_lock in front of the system's. Counting goes on all the time; a guard notes the
 * totals when it is built and reports the difference since then.
 */
#include "AudioThreadGuard.h"

#include <atomic>
#include <cstdlib>
#include <new>

#include <dlfcn.h>
#include <pthread.h>

namespace
{
    thread_local long long threadAllocations = 0;
    thread_local long long threadFrees = 0;
    thread_local long long threadLocks = 0;
    // A count, not a flag, so guards can be nested on one thread.
    thread_local int armedGuards = 0;

    // Set ZOLVA_TRAP_AUDIO_THREAD=1 to stop in a debugger at the offending call.
    void trapIfArmed()
    {
        // The environment is read once, at the first counted call, so setting the variable later
        // has no effect.
        static const bool trap = std::getenv ("ZOLVA_TRAP_AUDIO_THREAD") != nullptr;
        if (trap && armedGuards > 0)
            __builtin_trap();
    }

    void* allocate (std::size_t size)
    {
        ++threadAllocations;
        trapIfArmed();
        // malloc may return null for zero bytes, but operator new must return a valid pointer, so
        // one byte is requested.
        if (auto* p = std::malloc (size == 0 ? 1 : size))
            return p;
        throw std::bad_alloc();
    }

    void release (void* p) noexcept
    {
        // Deleting null frees nothing and is not counted.
        if (p == nullptr)
            return;
        ++threadFrees;
        trapIfArmed();
        std::free (p);
    }

    using MutexLockFunction = int (*) (pthread_mutex_t*);

    MutexLockFunction realMutexLock()
    {
        // RTLD_NEXT finds the next definition after this one; an ordinary call would come straight
        // back to the replacement below and recurse.
        static const auto real = reinterpret_cast<MutexLockFunction> (dlsym (RTLD_NEXT, "pthread_mutex_lock"));
        return real;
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

extern "C" int pthread_mutex_lock (pthread_mutex_t* mutex)
{
    ++threadLocks;
    trapIfArmed();
    return realMutexLock() (mutex);
}

namespace dvk::test
{
    // The totals are per thread, so a guard must be built, read and destroyed on the thread it
    // measures.
    AudioThreadGuard::AudioThreadGuard() noexcept
        : startAllocations (threadAllocations), startFrees (threadFrees), startLocks (threadLocks)
    {
        ++armedGuards;
    }

    AudioThreadGuard::~AudioThreadGuard() noexcept
    {
        --armedGuards;
    }

    long long AudioThreadGuard::allocations() const noexcept  { return threadAllocations - startAllocations; }
    long long AudioThreadGuard::frees() const noexcept        { return threadFrees - startFrees; }
    long long AudioThreadGuard::locks() const noexcept        { return threadLocks - startLocks; }
}
