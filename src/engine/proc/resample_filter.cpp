/*
 * Defines the kernel weight functions and a constant table with one entry per ResampleFilter, in
 * enum order, so each entry's position equals its filter's value. The two exported functions hand
 * out the whole table or one entry by index.
 */
#include "engine/proc/resample_filter.h"

#include <array>
#include <cmath>

// Kernels as in the literature: the B-spline, Mitchell-Netravali and Catmull-Rom (Keys a = −0.5)
// cubics are the (B, C) family of Mitchell & Netravali, "Reconstruction Filters in Computer
// Graphics" (1988); Lanczos 3 is sinc(x)·sinc(x/3); Bell is the quadratic B-spline; Hermite is
// the cubic 2|x|³ − 3|x|² + 1.

namespace kestrova {

namespace {

// The interval is half-open, so a sample exactly at ±0.5 is weighted on one side only and two
// neighbouring pixels never both claim it.
double box(double x) { return (x > -0.5 && x <= 0.5) ? 1.0 : 0.0; }
double triangle(double x) {
    x = std::abs(x);
    return x < 1 ? 1 - x : 0;
}
double hermite(double x) {
    x = std::abs(x);
    // 2x³ − 3x² + 1 in Horner form: 1 at x = 0, falling smoothly to 0 at x = 1.
    return x < 1 ? (2 * x - 3) * x * x + 1 : 0;
}
double bell(double x) {
    x = std::abs(x);
    // Both pieces give 0.5 at x = 0.5, so the kernel is continuous there.
    if (x < 0.5)
        return 0.75 - x * x;
    if (x < 1.5)
        return 0.5 * (x - 1.5) * (x - 1.5);
    return 0;
}
// Mitchell-Netravali (B, C) cubic.
template <int B6, int C6> double cubicBC(double x) { // B and C in sixths
    // For example, <0, 3> gives B = 0 and C = 0.5. At x = 0 the value is (6 − 2B)/6, which is 1
    // for that filter and 2/3 for the B-spline <6, 0>.
    constexpr double B = B6 / 6.0, C = C6 / 6.0;
    x = std::abs(x);
    if (x < 1)
        return ((12 - 9 * B - 6 * C) * x * x * x + (-18 + 12 * B + 6 * C) * x * x + (6 - 2 * B)) / 6;
    if (x < 2)
        return ((-B - 6 * C) * x * x * x + (6 * B + 30 * C) * x * x + (-12 * B - 48 * C) * x + (8 * B + 24 * C)) / 6;
    return 0;
}
double sinc(double x) {
    // Near zero, sin(πx)/(πx) would divide by almost zero, so its limit of 1 is returned instead.
    if (std::abs(x) < 1e-9)
        return 1;
    x *= M_PI;
    return std::sin(x) / x;
}
// The kernel is zero from |x| = 3 on, matching the support of 3 in the table.
double lanczos3(double x) { return std::abs(x) < 3 ? sinc(x) * sinc(x / 3) : 0; }

using M = ResampleMethod;
using F = ResampleFilter;

// Entries must stay in enum order because resampleFilterInfo indexes this array directly. Several
// filters share a kernel and support and differ only in widenWhenShrinking.
const std::array<ResampleFilterInfo, kResampleFilterCount> kFilters = {{
    {F::None, "None", M::Point, nullptr, 0, false},
    {F::Triangle, "Triangle", M::Kernel, &triangle, 1, true},
    {F::Hermite, "Hermite", M::Kernel, &hermite, 1, true},
    {F::Bell, "Bell", M::Kernel, &bell, 1.5, true},
    {F::BSpline, "B-Spline", M::Kernel, &cubicBC<6, 0>, 2, true},
    {F::Lanczos3, "Lanczos 3", M::Kernel, &lanczos3, 3, true},
    {F::Mitchell, "Mitchell", M::Kernel, &cubicBC<2, 2>, 2, true},
    {F::NearestNeighbor, "Nearest Neighbor", M::Point, nullptr, 0, false},
    {F::Linear, "Linear", M::Kernel, &triangle, 1, true},
    {F::FastLinear, "Fast Linear", M::Kernel, &triangle, 1, false},
    {F::Bilinear, "Bilinear", M::Kernel, &triangle, 1, true},
    {F::Bicubic, "Bicubic", M::Kernel, &cubicBC<0, 3>, 2, true},
    {F::ProjectBW, "Project B+W", M::Darkest, nullptr, 0, true},
    {F::ProjectWB, "Project W+B", M::Lightest, nullptr, 0, true},
    {F::WicNearestNeighbor, "Nearest Neighbor (WIC)", M::Point, nullptr, 0, false},
    {F::WicBilinear, "Bilinear (WIC)", M::Kernel, &triangle, 1, false},
    {F::WicBicubic, "Bicubic (WIC)", M::Kernel, &cubicBC<0, 3>, 2, false},
    {F::WicFant, "Fant (WIC)", M::Kernel, &box, 0.5, true},
    {F::WicCubicHQ, "High Quality Bicubic (WIC)", M::Kernel, &cubicBC<0, 3>, 2, true},
}};

} // namespace

std::span<const ResampleFilterInfo> resampleFilters() { return kFilters; }

const ResampleFilterInfo* resampleFilterInfo(int index) {
    // An index outside 0..18 gives nullptr instead of reading past the array.
    return index >= 0 && index < kResampleFilterCount ? &kFilters[index] : nullptr;
}

} // namespace kestrova
