#pragma once
// The 19 resampling filters of the Image Size dialog, by index, and how each one resamples.
#include <span>

namespace kestrova {

enum class ResampleFilter : int {
    None = 0,
    Triangle,
    Hermite,
    Bell,
    BSpline,
    Lanczos3,
    Mitchell,
    NearestNeighbor,
    Linear,
    FastLinear,
    Bilinear,
    Bicubic,
    ProjectBW,
    ProjectWB,
    WicNearestNeighbor,
    WicBilinear,
    WicBicubic,
    WicFant,
    WicCubicHQ,
};
inline constexpr int kResampleFilterCount = 19;

// How a filter computes an output pixel.
enum class ResampleMethod {
    Point,   // the nearest input pixel
    Kernel,  // a weighted sum under the filter's kernel
    Darkest, // the darkest input pixel the output pixel covers (black wins: "Project B+W")
    Lightest // the lightest covered input pixel (white wins: "Project W+B")
};

struct ResampleFilterInfo {
    ResampleFilter filter;
    const char* name;                 // the dialog's text (not translated)
    ResampleMethod method;
    double (*kernel)(double x);       // Kernel: weight at distance x (input pixels at scale 1)
    double support;                   // Kernel: the kernel is 0 beyond ±support
    // Kernel: when shrinking, stretch the kernel by the shrink factor so that every input pixel
    // contributes (area-correct, no aliasing). False gives plain interpolation, as the fast
    // and the WIC bilinear and bicubic filters do.
    bool widenWhenShrinking;
};

std::span<const ResampleFilterInfo> resampleFilters();
// Info for a dialog index; nullptr outside 0..18 (the dialog shows "ERROR" for those).
const ResampleFilterInfo* resampleFilterInfo(int index);

} // namespace kestrova
