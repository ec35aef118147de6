#include "support/AudioThreadGuard.h"

#include <juce_core/juce_core.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <malloc.h>
#include <mutex>

namespace
{
    // Called through volatile pointers, so the compiler cannot pair and drop them.
    void* (*volatile cMalloc) (size_t) = std::malloc;
    void* (*volatile cCalloc) (size_t, size_t) = std::calloc;
    void* (*volatile cRealloc) (void*, size_t) = std::realloc;
    void* (*volatile cAlignedAlloc) (size_t, size_t) = std::aligned_alloc;
    void* (*volatile cMemalign) (size_t, size_t) = ::memalign;
    int (*volatile cPosixMemalign) (void**, size_t, size_t) = ::posix_memalign;
    void (*volatile cFree) (void*) = std::free;
}

// What a library does on the audio thread with the C heap counts as much as operator new.
TEST (AudioThreadGuard, CountsTheCHeapOperatorNewAndBlockingLocks)
{
    struct Case { const char* name; long long allocations, frees; void (*run)(); };
    const Case cases[] {
        { "malloc",         1, 1, [] { cFree (cMalloc (64)); } },
        { "calloc",         1, 1, [] { cFree (cCalloc (8, 8)); } },
        { "realloc",        2, 1, [] { cFree (cRealloc (cMalloc (16), 4096)); } },
        { "aligned_alloc",  1, 1, [] { cFree (cAlignedAlloc (64, 256)); } },
        { "memalign",       1, 1, [] { cFree (cMemalign (64, 256)); } },
        { "posix_memalign", 1, 1, [] { void* p = nullptr; if (cPosixMemalign (&p, 64, 256) == 0) cFree (p); } },
        { "new",            1, 1, [] { delete new volatile int (3); } },
        { "free of null",   0, 0, [] { cFree (nullptr); } },
    };

    for (const auto& c : cases)
    {
        dvk::test::AudioThreadGuard guard;
        c.run();
        EXPECT_EQ (guard.allocations(), c.allocations) << c.name;
        EXPECT_EQ (guard.frees(), c.frees) << c.name;
    }

    std::mutex mutex;
    dvk::test::AudioThreadGuard guard;
    {
        const std::lock_guard<std::mutex> lock (mutex);
    }
    EXPECT_EQ (guard.locks(), 1);
    EXPECT_EQ (guard.allocations(), 0);
}

// The framework's own heap use and locks land in the same counts; try-locks are allowed.
TEST (AudioThreadGuard, SeesTheFrameworksAllocationsFreesAndMutexLocks)
{
    juce::CriticalSection mutex;
    std::mutex standardMutex;
    dvk::test::AudioThreadGuard guard;
    {
        const juce::String text (123456);      // one heap block, freed at the brace
        EXPECT_EQ (text.length(), 6);
    }
    {
        const juce::ScopedLock lock (mutex);
        const std::lock_guard<std::mutex> standardLock (standardMutex);
        const juce::ScopedTryLock tryLock (mutex);
    }
    EXPECT_EQ (guard.allocations(), 1);
    EXPECT_EQ (guard.frees(), 1);
    EXPECT_EQ (guard.locks(), 2);
}
