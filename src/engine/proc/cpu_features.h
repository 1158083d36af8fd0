#pragma once
// Run-time choice between baseline x86-64 kernels and AVX2 builds of the same source.
//   KESTROVA_AVX2_TARGET marks a function compiled for AVX2 (empty elsewhere);
//   cpuHasAvx2() tells whether such a function may run here.
#if defined(__GNUC__) && defined(__x86_64__)
#define KESTROVA_HAVE_AVX2_DISPATCH 1
#define KESTROVA_AVX2_TARGET __attribute__((target("avx2")))
#else
#define KESTROVA_HAVE_AVX2_DISPATCH 0
#define KESTROVA_AVX2_TARGET
#endif

namespace kestrova {

inline bool cpuHasAvx2() {
#if KESTROVA_HAVE_AVX2_DISPATCH
    static const bool yes = __builtin_cpu_supports("avx2");
    return yes;
#else
    return false;
#endif
}

} // namespace kestrova
