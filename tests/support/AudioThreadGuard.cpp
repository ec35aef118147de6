/*
 * Replaces the program's heap entry points and pthread_mutex_lock with versions that raise a
 * counter of the calling thread and then hand the work to the C library or the next definition.
 * The counters only ever grow, so a guard stores their values when it is built and reports the
 * difference since then. While a guard is alive on a thread, an environment variable can turn a
 * counted call into a trap. Blocks from operator new are also tallied across threads, apart from
 * the per-thread counts.
 */
#include "support/AudioThreadGuard.h"

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <new>

#include <dlfcn.h>
#include <pthread.h>

// The C library's own entry points, which the replacements below hand on to.
extern "C"
{
    void* __libc_malloc (size_t);
    void* __libc_calloc (size_t, size_t);
    void* __libc_realloc (void*, size_t);
    void* __libc_memalign (size_t, size_t);
    void* __libc_valloc (size_t);
    void __libc_free (void*);
}

namespace
{
    // Initial-exec: reading them never allocates, so the heap functions may use them.
    __attribute__ ((tls_model ("initial-exec"))) thread_local long long threadAllocations = 0;
    __attribute__ ((tls_model ("initial-exec"))) thread_local long long threadFrees = 0;
    __attribute__ ((tls_model ("initial-exec"))) thread_local long long threadLocks = 0;
    // A depth rather than a flag, so that when an inner guard ends the outer one stays armed.
    __attribute__ ((tls_model ("initial-exec"))) thread_local int armedGuards = 0;

    // Shared and atomic because a block may be deleted on another thread than the one that made
    // it.
    std::atomic<long long> liveBlocks { 0 };

    // Set ZOLVA_TRAP_AUDIO_THREAD=1 to stop in a debugger at an allocation or free under a
    // guard, =locks to stop at a blocking lock as well.
    void trapIfArmed (bool lock = false)
    {
        // Tested first, so calls outside a guard skip the environment lookup.
        if (armedGuards <= 0)
            return;

        const char* trap = std::getenv ("ZOLVA_TRAP_AUDIO_THREAD");
        if (trap != nullptr && (! lock || std::strcmp (trap, "locks") == 0))
            __builtin_trap();
    }

    void countAllocation() noexcept
    {
        ++threadAllocations;
        trapIfArmed();
    }

    void countFree (void* p) noexcept
    {
        // Freeing null gives nothing back, so it neither counts nor traps.
        if (p == nullptr)
            return;
        ++threadFrees;
        trapIfArmed();
    }

    // Goes to __libc_malloc directly, as the replaced malloc would count the same request twice.
    // Size 0 asks for one byte, because operator new must return a non-null pointer. The live
    // count goes up first and is taken back on failure.
    void* allocate (std::size_t size)
    {
        countAllocation();
        liveBlocks.fetch_add (1, std::memory_order_relaxed);
       #if defined (__SANITIZE_THREAD__)
        if (auto* p = std::malloc (size == 0 ? 1 : size))
       #else
        if (auto* p = __libc_malloc (size == 0 ? 1 : size))
       #endif
            return p;
        liveBlocks.fetch_sub (1, std::memory_order_relaxed);
        throw std::bad_alloc();
    }

    void release (void* p) noexcept
    {
        if (p == nullptr)
            return;
        countFree (p);
        liveBlocks.fetch_sub (1, std::memory_order_relaxed);
       #if defined (__SANITIZE_THREAD__)
        std::free (p);
       #else
        __libc_free (p);
       #endif
    }

    using MutexLockFunction = int (*) (pthread_mutex_t*);

    MutexLockFunction realMutexLock()
    {
        // Looked up once, then kept. RTLD_NEXT finds the definition after this one; calling
        // pthread_mutex_lock by name would come straight back here.
        static const auto real = reinterpret_cast<MutexLockFunction> (dlsym (RTLD_NEXT, "pthread_mutex_lock"));
        return real;
    }
}

void* operator new (std::size_t size)                                   { return allocate (size); }
void* operator new[] (std::size_t size)                                 { return allocate (size); }
// The throwing path does the counting; its bad_alloc becomes the null that nothrow callers expect.
void* operator new (std::size_t size, const std::nothrow_t&) noexcept   { try { return allocate (size); } catch (...) { return nullptr; } }
void* operator new[] (std::size_t size, const std::nothrow_t&) noexcept { try { return allocate (size); } catch (...) { return nullptr; } }
void operator delete (void* p) noexcept                                 { release (p); }
void operator delete[] (void* p) noexcept                               { release (p); }
void operator delete (void* p, std::size_t) noexcept                    { release (p); }
void operator delete[] (void* p, std::size_t) noexcept                  { release (p); }

#if ! defined (__SANITIZE_THREAD__)
extern "C"
{
    // Counts for the thread but leaves liveBlocks alone, which follows operator new only.
    void* malloc (size_t size)
    {
        countAllocation();
        return __libc_malloc (size);
    }

    void free (void* p)
    {
        countFree (p);
        __libc_free (p);
    }

    void* calloc (size_t count, size_t size)
    {
        countAllocation();
        return __libc_calloc (count, size);
    }

    void* realloc (void* p, size_t size)
    {
        // One allocation whatever the arguments; a block moved or released inside is not added to
        // the frees.
        countAllocation();
        return __libc_realloc (p, size);
    }

    void* memalign (size_t alignment, size_t size)
    {
        countAllocation();
        return __libc_memalign (alignment, size);
    }

    void* aligned_alloc (size_t alignment, size_t size)
    {
        countAllocation();
        return __libc_memalign (alignment, size);
    }

    void* valloc (size_t size)
    {
        countAllocation();
        return __libc_valloc (size);
    }

    int posix_memalign (void** result, size_t alignment, size_t size)
    {
        countAllocation();

        // A power of two shares no bit with the number below it: 16 & 15 is 0, but 24 & 23 is 16
        // and is refused. The refused call has already been counted.
        if (alignment < sizeof (void*) || (alignment & (alignment - 1)) != 0)
            return EINVAL;

        void* p = __libc_memalign (alignment, size);
        if (p == nullptr)
            return ENOMEM;

        *result = p;
        return 0;
    }
}
#endif

extern "C" int pthread_mutex_lock (pthread_mutex_t* mutex)
{
    ++threadLocks;
    trapIfArmed (true);
    return realMutexLock() (mutex);
}

namespace dvk::test
{
    AudioThreadGuard::AudioThreadGuard() noexcept
        : startAllocations (threadAllocations), startFrees (threadFrees), startLocks (threadLocks)
    {
        ++armedGuards;
    }

    AudioThreadGuard::~AudioThreadGuard() noexcept
    {
        --armedGuards;
    }

    // With 10 allocations at construction and 13 now, this gives 3. Ask on the thread that built
    // the guard, since the counter read is the caller's own.
    long long AudioThreadGuard::allocations() const noexcept  { return threadAllocations - startAllocations; }
    long long AudioThreadGuard::frees() const noexcept        { return threadFrees - startFrees; }
    long long AudioThreadGuard::locks() const noexcept        { return threadLocks - startLocks; }

    long long liveAllocations() noexcept { return liveBlocks.load(); }
}
