#include "engine/proc/filters/filter_kernels.h"

#include "engine/proc/cpu_features.h"

#include <algorithm>
#include <type_traits>
#include <utility>
#include <cstring>
#include <vector>

// The kernels rely on the compiler vectorizing their loops over samples, which the release
// builds' -O2 does only for loops of fixed length without overlap checks.
#pragma GCC optimize("O3")

namespace kestrova::filters {

namespace base {
#define KESTROVA_FILTER_VECTOR 16
#include "engine/proc/filters/filter_kernels.inc"
#undef KESTROVA_FILTER_VECTOR
} // namespace base

#if KESTROVA_HAVE_CPU_DISPATCH
#pragma GCC push_options
#pragma GCC target("avx2,fma")
namespace avx2 {
#define KESTROVA_FILTER_VECTOR 32
#include "engine/proc/filters/filter_kernels.inc"
#undef KESTROVA_FILTER_VECTOR
} // namespace avx2
#pragma GCC pop_options

#pragma GCC push_options
#pragma GCC target("avx2,fma,avx512f,avx512bw,avx512vl,avx512dq")
namespace avx512 {
#define KESTROVA_FILTER_VECTOR 64
#include "engine/proc/filters/filter_kernels.inc"
#undef KESTROVA_FILTER_VECTOR
} // namespace avx512
#pragma GCC pop_options
#endif

const FilterKernels& filterKernels() {
#if KESTROVA_HAVE_CPU_DISPATCH
    switch (cpuLevel()) {
    case CpuLevel::Avx512:
        return avx512::kKernels;
    case CpuLevel::Avx2:
        return avx2::kKernels;
    default:
        break;
    }
#endif
    return base::kKernels;
}

} // namespace kestrova::filters
