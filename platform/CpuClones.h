#pragma once

/** Hot functions built for processors with AVX2 as well as for any x86-64, the right build
    picked at run time. Only AVX2 itself is switched on, not FMA, so no multiply and add are
    fused, and both builds give the same results to the bit. Builds with a sanitizer, by other
    compilers or for other processors keep one plain build.

    DVK_ALSO_FOR_AVX2 marks a function that the compiler builds twice; the loader picks the
    build the machine can run. Virtual functions cannot be built twice (mark a function they
    call).

    DVK_FOR_AVX2 marks a function written for AVX2 by hand (say, with wider vectors than a
    plain build would use) next to a plain one; call it only when cpuHasAvx2(). */
#if defined(__x86_64__) && defined(__GNUC__) && ! defined(__clang__) && ! defined(__SANITIZE_THREAD__) && ! defined(__SANITIZE_ADDRESS__)
#define DVK_AVX2_BUILDS 1
#define DVK_ALSO_FOR_AVX2 __attribute__ ((target_clones ("avx2", "default")))
#define DVK_FOR_AVX2 __attribute__ ((target ("avx2")))
#else
#define DVK_AVX2_BUILDS 0
#define DVK_ALSO_FOR_AVX2
#define DVK_FOR_AVX2
#endif

namespace dvk
{
    /** Whether functions marked DVK_FOR_AVX2 may run here (false where there are no such builds). */
    inline bool cpuHasAvx2() noexcept
    {
#if DVK_AVX2_BUILDS
        __builtin_cpu_init();
        return __builtin_cpu_supports ("avx2") != 0;
#else
        return false;
#endif
    }
}
