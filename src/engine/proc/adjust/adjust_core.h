#pragma once
// The machinery the colour adjustments share: bringing any pixel format into one the kernels
// read, per-channel lookup tables applied band by band on all cores, per-pixel colour functions
// run on normalised float rows, histograms, and the HSL colour model.
//
// Kernels read Gray8, Rgb24, Rgb32 and Rgb48 directly (16-bit samples at 16 bits); Palette8,
// Cmyk32 and Bw1 pictures are adjusted as Rgb24 and converted back to their format (exact for
// Palette8 pictures whose adjusted colours still number 256 or fewer). Every result keeps the
// source's alpha plane unchanged.
#include "engine/pixels/bitmap.h"
#include "engine/proc/operation_hooks.h"
#include "engine/proc/parallel_chunks.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <functional>
#include <vector>

namespace kestrova::adjust {

// Rows handed to one worker at a time.
constexpr int kBandRows = 16;

// True for the formats the kernels read directly.
bool isNativeFormat(PixelFormat format);

// Runs `op` on `source` in a native format: Palette8, Cmyk32 and Bw1 go through Rgb24 and the
// result is converted back. A null source or a null (cancelled) result gives a null Bitmap.
Bitmap onNativeFormat(const Bitmap& source, const std::function<Bitmap(const Bitmap&)>& op);

// A Bitmap of the same size and format as `source` with its samples unset (the kernels write
// every byte, Rgb32's padding included) and a copy of its alpha plane.
Bitmap makeOutput(const Bitmap& source);

// Per-channel lookup tables (R, G, B) for 8-bit (256 entries) or 16-bit (65536 entries) samples.
struct ChannelLuts {
    bool wide = false;
    std::array<std::vector<std::uint8_t>, 3> lut8;
    std::array<std::vector<std::uint16_t>, 3> lut16;
};

// Tables from a tone function f(channel, v) → v' on normalised values (0..1, clamped after),
// sized for `wide` (16-bit) or 8-bit samples.
ChannelLuts makeLuts(bool wide, const std::function<double(int channel, double v)>& f);

// Applies per-channel tables to a native bitmap (the tables' depth must match it). A Gray8
// picture takes the grey of the three mapped channels, grayOf(R(v), G(v), B(v)), so that it
// turns out as an RGB picture with the same adjustment would look in grey.
Bitmap applyLuts(const Bitmap& native, const ChannelLuts& luts, const OperationHooks& hooks);

// Row kernels, each dispatched to the processor's best instruction set level.
// d[i] = lut[s[i]] for n bytes.
void lookupBytes(const std::uint8_t* s, std::uint8_t* d, std::size_t n, const std::uint8_t* lut);
// Luma grayOf(R, G, B) of w pixels of 3 or 4 interleaved 8-bit channels.
void lumaRow8(const std::uint8_t* s, int channels, std::uint8_t* luma, int w);
// Every channel of pixel x plus up[x] minus down[x], clipped to 0..255 (one of the two is zero);
// the padding byte of 4-channel pixels set to 255.
void addDeltaRow8(const std::uint8_t* s, int channels, const std::uint8_t* up, const std::uint8_t* down,
                  std::uint8_t* d, int w);

// Histograms of a native bitmap, in 256 bins (8-bit) or 65536 bins (Rgb48). A Gray8 picture
// gives the same histogram for all three channels.
struct Histograms {
    int bins = 256;
    std::int64_t total = 0;                           // pixels
    std::array<std::vector<std::int64_t>, 3> channel; // empty unless asked for
    std::vector<std::int64_t> luma;                   // of grayOf(R, G, B); empty unless asked for
};
Histograms histograms(const Bitmap& native, bool wantChannels, bool wantLuma);

// ---- colour model -----------------------------------------------------------------------------

// Rec. 601 luma weights, as grayOf uses.
constexpr float kLumaR = 0.299f, kLumaG = 0.587f, kLumaB = 0.114f;

// Four floats at a time with GCC's vector extensions: the selects below are element-wise, so the
// colour model has no branches (the auto-vectoriser leaves loops with floating-point selects
// alone). Four lanes are native on every x86-64.
namespace simd {
using vf = float __attribute__((vector_size(16)));
using vi = int __attribute__((vector_size(16)));
using vfUnaligned = float __attribute__((vector_size(16), aligned(4)));
constexpr int kLanes = 4;

[[gnu::always_inline]] inline vf load(const float* p) {
    return *reinterpret_cast<const vfUnaligned*>(p);
}
[[gnu::always_inline]] inline void store(float* p, vf v) {
    *reinterpret_cast<vfUnaligned*>(p) = v;
}
[[gnu::always_inline]] inline vf splat(float x) {
    return vf{} + x;
}
[[gnu::always_inline]] inline vf vmax(vf a, vf b) {
    return a > b ? a : b;
}
[[gnu::always_inline]] inline vf vmin(vf a, vf b) {
    return a < b ? a : b;
}
[[gnu::always_inline]] inline vf vabs(vf a) {
    return a < splat(0) ? -a : a;
}
[[gnu::always_inline]] inline vf vfloor(vf a) {
    const vf t = __builtin_convertvector(__builtin_convertvector(a, vi), vf); // toward zero
    return t > a ? t - splat(1) : t;
}

// RGB (0..1) to hue (turns, 0..1), saturation and lightness of the HSL model.
[[gnu::always_inline]] inline void rgbToHsl(vf r, vf g, vf b, vf& h, vf& s, vf& l) {
    const vf mx = vmax(r, vmax(g, b));
    const vf mn = vmin(r, vmin(g, b));
    const vf d = mx - mn;
    l = splat(0.5f) * (mx + mn);
    const vf den = splat(1) - vabs(splat(2) * l - splat(1));
    s = vmin(splat(1), d / vmax(den, splat(1e-7f)));
    const vf inv = splat(1) / vmax(d, splat(1e-20f)); // a grey's zero numerators keep hue 0
    const vf hr = (g - b) * inv, hg = (b - r) * inv + splat(2), hb = (r - g) * inv + splat(4);
    const vf hh = (mx == r ? hr : (mx == g ? hg : hb)) * splat(1.0f / 6); // −1/6 .. 1
    h = hh < splat(0) ? hh + splat(1) : hh;
}

// One channel of HSL → RGB (n: 0 red, 8 green, 4 blue) for a hue in 0..1 (turns).
[[gnu::always_inline]] inline vf hslChannel(float n, vf h, vf s, vf l) {
    vf k = splat(n) + h * splat(12);
    k = k >= splat(12) ? k - splat(12) : k;
    const vf a = s * vmin(l, splat(1) - l);
    return l - a * vmax(splat(-1), vmin(vmin(k - splat(3), splat(9) - k), splat(1)));
}

// HSL → RGB for a hue in 0..1 (turns; wrap other hues first).
[[gnu::always_inline]] inline void hslToRgb(vf h, vf s, vf l, vf& r, vf& g, vf& b) {
    r = hslChannel(0, h, s, l);
    g = hslChannel(8, h, s, l);
    b = hslChannel(4, h, s, l);
}
} // namespace simd

// ---- per-pixel colour functions -----------------------------------------------------------------

// Runs kernel(r, g, b, n) over every row of a native bitmap: the rows arrive as three planar float
// arrays of normalised samples (0..1), which the kernel changes in place; results are clamped and
// rounded back. The arrays are padded to a multiple of simd::kLanes (the kernel may work on whole
// vectors past n). The kernel runs on several threads at once. A Gray8 picture is mapped through a
// table made by the kernel from the 256 greys (grey of its RGB result).
template <class Kernel> Bitmap mapColours(const Bitmap& native, Kernel kernel, const OperationHooks& hooks);

// ---- implementation ---------------------------------------------------------------------------

namespace detail {

void grayTableFromKernel(const std::function<void(float*, float*, float*, int)>& kernel, std::uint8_t* table);
Bitmap applyGrayTable(const Bitmap& native, const std::uint8_t* table, const OperationHooks& hooks);

// Rows of interleaved samples (8-bit with 3 or 4 channels, or 16-bit with 3) to three planar
// rows of normalised floats and back (clamped, rounded; a fourth channel written as 255). Vector
// kernels chosen for the processor.
void unpackRow(const std::uint8_t* s, PixelFormat format, int w, float* r, float* g, float* b);
void packRow(const float* r, const float* g, const float* b, PixelFormat format, int w, std::uint8_t* d);

} // namespace detail

template <class Kernel> Bitmap mapColours(const Bitmap& native, Kernel kernel, const OperationHooks& hooks) {
    if (native.isNull())
        return {};
    if (native.format() == PixelFormat::Gray8) {
        std::uint8_t table[256];
        detail::grayTableFromKernel(kernel, table);
        return detail::applyGrayTable(native, table, hooks);
    }
    Bitmap out = makeOutput(native);
    if (out.isNull())
        return {};
    const int w = native.width(), h = native.height();
    const PixelFormat f = native.format();
    const ConstImageView src = native.view();
    const ImageView dst = out.view();
    const bool ok = parallelChunks((h + kBandRows - 1) / kBandRows, hooks, [&](int b0, int b1) {
        const int padded = (w + simd::kLanes - 1) / simd::kLanes * simd::kLanes;
        std::vector<float> buf(std::size_t(3) * padded);
        float* r = buf.data();
        float* g = r + padded;
        float* b = g + padded;
        for (int y = b0 * kBandRows; y < std::min(h, b1 * kBandRows); ++y) {
            detail::unpackRow(src.row(y), f, w, r, g, b);
            kernel(r, g, b, w);
            detail::packRow(r, g, b, f, w, dst.row(y));
        }
    });
    return ok ? out : Bitmap();
}

} // namespace kestrova::adjust
