/*
 * Lights the picture as a height field built from its own luminance. The luminance of the whole
 * picture is computed first into one float vector. Then shadeRows works on parallel row chunks,
 * reading that vector with clamped coordinates and scaling every channel of each pixel by one
 * lighting factor. A cancelled parallel pass returns a null bitmap.
 */
#include "engine/proc/filters/bump_map.h"

#include "engine/proc/filters/filter_support.h"
#include "engine/proc/parallel_chunks.h"
#include "engine/proc/params/op_registry.h"

#include <cmath>
#include <numbers>
#include <vector>

#ifndef KTR
#define KTR(text) text
#endif

namespace kestrova {

const std::array<ParamField<BumpMapParams>, 3> kBumpMapFields = {{
    {"azimuth", KTR("Azimuth:"), &BumpMapParams::azimuth, 0, 360},
    {"elevation", KTR("Elevation:"), &BumpMapParams::elevation, 1, 90},
    {"depth", KTR("Depth:"), &BumpMapParams::depth, 1, 100},
}};

namespace {

// Luminance (0..1) of every pixel.
template <class T> std::vector<float> luminance(const Bitmap& b) {
    // One-channel pictures use the sample itself. Otherwise the first three samples of each pixel
    // are weighted 0.299, 0.587 and 0.114. The scale maps the result to 0..1.
    const int C = filters::channelsOf(b.format()), W = b.width(), H = b.height();
    const float scale = 1.0f / (sizeof(T) == 1 ? 255.0f : 65535.0f);
    std::vector<float> l(std::size_t(W) * H);
    for (int y = 0; y < H; ++y) {
        const T* p = reinterpret_cast<const T*>(b.constRow(y));
        float* o = l.data() + std::size_t(y) * W;
        for (int x = 0; x < W; ++x)
            o[x] = C == 1 ? p[x] * scale
                          : (0.299f * p[x * C] + 0.587f * p[x * C + 1] + 0.114f * p[x * C + 2]) * scale;
    }
    return l;
}

template <class T>
void shadeRows(const Bitmap& src, Bitmap& dst, const std::vector<float>& lum, const BumpMapParams& p, int y0, int y1) {
    const int C = filters::channelsOf(src.format()), W = src.width(), H = src.height();
    constexpr float kMax = sizeof(T) == 1 ? 255.0f : 65535.0f;
    // Elevation is clamped to 1..90° so that vz = sin e stays above zero, which keeps the division
    // by vz finite.
    const double az = p.azimuth * std::numbers::pi / 180, el = std::clamp(p.elevation, 1, 90) * std::numbers::pi / 180;
    const float vx = float(std::cos(el) * std::cos(az)), vy = float(-std::cos(el) * std::sin(az));
    const float vz = float(std::sin(el)), depth = float(p.depth);
    // Clamping both coordinates repeats the edge pixels, so the Sobel sums never read outside the
    // picture.
    auto L = [&](int x, int y) { return lum[std::size_t(std::clamp(y, 0, H - 1)) * W + std::clamp(x, 0, W - 1)]; };
    for (int y = y0; y < y1; ++y) {
        const T* s = reinterpret_cast<const T*>(src.constRow(y));
        T* o = reinterpret_cast<T*>(dst.row(y));
        for (int x = 0; x < W; ++x) {
            const float gx = ((L(x + 1, y - 1) + 2 * L(x + 1, y) + L(x + 1, y + 1)) -
                              (L(x - 1, y - 1) + 2 * L(x - 1, y) + L(x - 1, y + 1))) / 8;
            const float gy = ((L(x - 1, y + 1) + 2 * L(x, y + 1) + L(x + 1, y + 1)) -
                              (L(x - 1, y - 1) + 2 * L(x, y - 1) + L(x + 1, y - 1))) / 8;
            const float nx = -depth * gx, ny = -depth * gy;
            const float dot = nx * vx + ny * vy + vz;
            // On a flat area gx = gy = 0, so dot = vz and |N| = 1. That gives f = vz / vz = 1, and
            // the colour is unchanged. Slopes facing the light give f above 1; slopes facing away
            // give less, down to 0.
            const float f = std::max(0.0f, dot) / (std::sqrt(nx * nx + ny * ny + 1) * vz);
            for (int c = 0; c < C; ++c)
                o[x * C + c] = T(std::clamp(std::floor(s[x * C + c] * f + 0.5f), 0.0f, kMax));
        }
    }
}

} // namespace

Bitmap bumpMap(const Bitmap& source, const BumpMapParams& p, const OperationHooks& hooks) {
    return filters::runOnKernelFormat(source, [&](const Bitmap& work) {
        const bool wide = filters::isWide(work.format());
        // Luminance is built before the parallel pass because each row's gradient reads the rows
        // above and below it, which may belong to other chunks.
        const std::vector<float> lum = wide ? luminance<std::uint16_t>(work) : luminance<std::uint8_t>(work);
        Bitmap out = filters::sameShape(work);
        if (!parallelChunks(work.height(), hooks, [&](int a, int b) {
                if (wide)
                    shadeRows<std::uint16_t>(work, out, lum, p, a, b);
                else
                    shadeRows<std::uint8_t>(work, out, lum, p, a, b);
            }))
            return Bitmap();
        filters::restoreRgb32Padding(out);
        return out;
    });
}

void registerBumpMapOperation() {
    registerOperation(makeOperationInfo<BumpMapParams>(
        "bumpMap", KTR("Bump Map"), 1, std::span<const ParamField<BumpMapParams>>(kBumpMapFields),
        [](const Bitmap& b, const BumpMapParams& p, const OperationHooks& h) { return bumpMap(b, p, h); }));
}

} // namespace kestrova
