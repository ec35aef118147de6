#pragma once

/** Marks a hot function that the compiler builds twice, for processors with AVX2 and for any
    x86-64; the loader picks the build the machine can run. Only AVX2 itself is switched on,
    not FMA, so no multiply and add are fused, and both builds give the same results to the
    bit. Virtual functions cannot be built twice (mark a function they call), and builds with
    a sanitizer, or by other compilers, keep one plain build. */
#if defined(__x86_64__) && defined(__GNUC__) && ! defined(__clang__) && ! defined(__SANITIZE_THREAD__) && ! defined(__SANITIZE_ADDRESS__)
#define DVK_ALSO_FOR_AVX2 __attribute__ ((target_clones ("avx2", "default")))
#else
#define DVK_ALSO_FOR_AVX2
#endif
