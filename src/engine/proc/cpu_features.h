#pragma once
// Run-time choice between kernels built for several x86-64 instruction set levels from one
// binary. A kernel for a level is compiled with a target attribute (KESTROVA_SSE41_TARGET,
// KESTROVA_AVX2_TARGET, KESTROVA_AVX512_TARGET) and called only when cpuLevel() reaches that
// level. cpuLevel() is read from cpuid once; the KESTROVA_CPU environment variable (baseline,
// sse4.1, avx2, avx512) or forceCpuLevel() caps it, so that every path can be run and compared
// on one machine.
#include <atomic>
#include <cstdlib>
#include <cstring>

#if defined(__GNUC__) && defined(__x86_64__)
#define KESTROVA_HAVE_CPU_DISPATCH 1
#define KESTROVA_HAVE_AVX2_DISPATCH 1
#define KESTROVA_SSE41_TARGET __attribute__((target("ssse3,sse4.1")))
#define KESTROVA_AVX2_TARGET __attribute__((target("avx2")))
#define KESTROVA_AVX512_TARGET __attribute__((target("avx2,avx512f,avx512bw,avx512vl,avx512dq")))
#else
#define KESTROVA_HAVE_CPU_DISPATCH 0
#define KESTROVA_HAVE_AVX2_DISPATCH 0
#define KESTROVA_SSE41_TARGET
#define KESTROVA_AVX2_TARGET
#define KESTROVA_AVX512_TARGET
#endif

namespace kestrova {

enum class CpuLevel : int {
    Baseline = 0, // x86-64 (SSE2), or any other processor
    Sse41 = 1,    // SSSE3 and SSE4.1
    Avx2 = 2,     // AVX2
    Avx512 = 3,   // AVX-512 F, BW, VL and DQ
};

inline const char* cpuLevelName(CpuLevel level) {
    switch (level) {
    case CpuLevel::Baseline:
        return "baseline";
    case CpuLevel::Sse41:
        return "sse4.1";
    case CpuLevel::Avx2:
        return "avx2";
    case CpuLevel::Avx512:
        return "avx512";
    }
    return "baseline";
}

// The highest level the processor (and its operating system) supports.
inline CpuLevel detectedCpuLevel() {
#if KESTROVA_HAVE_CPU_DISPATCH
    static const CpuLevel level = [] {
        __builtin_cpu_init();
        if (__builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
            __builtin_cpu_supports("avx512vl") && __builtin_cpu_supports("avx512dq") &&
            __builtin_cpu_supports("avx2"))
            return CpuLevel::Avx512;
        if (__builtin_cpu_supports("avx2"))
            return CpuLevel::Avx2;
        if (__builtin_cpu_supports("sse4.1") && __builtin_cpu_supports("ssse3"))
            return CpuLevel::Sse41;
        return CpuLevel::Baseline;
    }();
    return level;
#else
    return CpuLevel::Baseline;
#endif
}

namespace detail {
// −1: no cap; otherwise the highest CpuLevel value kernels may use.
inline std::atomic<int> cpuLevelCap{[] {
    const char* env = std::getenv("KESTROVA_CPU");
    if (!env || !*env)
        return -1;
    for (int l = 0; l <= int(CpuLevel::Avx512); ++l)
        if (std::strcmp(env, cpuLevelName(CpuLevel(l))) == 0)
            return l;
    return -1;
}()};
} // namespace detail

// The level kernels run at: the detected one, capped by KESTROVA_CPU or forceCpuLevel().
inline CpuLevel cpuLevel() {
    const int detected = int(detectedCpuLevel());
    const int cap = detail::cpuLevelCap.load(std::memory_order_relaxed);
    return CpuLevel(cap < 0 ? detected : (cap < detected ? cap : detected));
}

// Caps the level (a level above the detected one has no effect); a negative value lifts the cap.
// For tests and benchmarks: set it while no operation runs.
inline void forceCpuLevel(int level) {
    detail::cpuLevelCap.store(level, std::memory_order_relaxed);
}
inline void forceCpuLevel(CpuLevel level) {
    forceCpuLevel(int(level));
}

inline bool cpuHasAvx2() {
    return cpuLevel() >= CpuLevel::Avx2;
}

} // namespace kestrova
