#pragma once

namespace dvk
{
    /** Asks the cache for the line that holds `address`, ahead of its use. Written as an opaque
        instruction: a prefetch changes no memory, so the compiler drops a loop (or a function)
        that does nothing but prefetch, and with it the request. Elsewhere than on x86 it does
        nothing. */
    inline void requestCacheLine (const void* address) noexcept
    {
#if defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__))
        asm volatile("prefetcht0 %0"
                     :
                     : "m"(*static_cast<const char*> (address)));
#else
        (void) address;
#endif
    }
}
