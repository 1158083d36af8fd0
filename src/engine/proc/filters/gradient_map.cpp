/*
 * Recolours each pixel by its luminance through a colour gradient. gradientMap runs inside
 * runOnKernelFormat and builds a lookup table with one RGB triple per luminance level: 256 levels
 * for 8-bit samples, 65536 for Rgb48. parallelChunks then splits the rows among mapRows calls.
 * Each call computes a pixel's level with integer Rec. 601 weights and copies that level's triple
 * into the output.
 */
#include "engine/proc/filters/gradient_map.h"

#include "engine/proc/filters/filter_support.h"
#include "engine/proc/parallel_chunks.h"
#include "engine/proc/params/op_registry.h"

#include <cmath>
#include <vector>

#ifndef KTR
#define KTR(text) text
#endif

namespace kestrova {

const std::array<ParamField<GradientMapParams>, 4> kGradientMapFields = {{
    {"shadow", KTR("Shadows:"), &GradientMapParams::shadow},
    {"midtone", KTR("Midtones:"), &GradientMapParams::midtone},
    {"highlight", KTR("Highlights:"), &GradientMapParams::highlight},
    {"useMidtone", KTR("Use midtones"), &GradientMapParams::useMidtone},
}};

namespace {

// The gradient's colour at t (0..1) as r, g, b in 0..1.
void colourAt(const GradientMapParams& p, double t, double rgb[3]) {
    // mix interpolates per channel on the 0..255 scale and then divides by 255; halfway between 0
    // and 255 gives 127.5/255 = 0.5.
    auto mix = [&](const QColor& a, const QColor& b, double u) {
        rgb[0] = (a.red() + (b.red() - a.red()) * u) / 255.0;
        rgb[1] = (a.green() + (b.green() - a.green()) * u) / 255.0;
        rgb[2] = (a.blue() + (b.blue() - a.blue()) * u) / 255.0;
    };
    // With a midtone, each half of t spans a whole segment: t 0.25 gives u 0.5 between shadow and
    // midtone, and t 0.75 gives u 0.5 between midtone and highlight.
    if (!p.useMidtone)
        mix(p.shadow, p.highlight, t);
    else if (t < 0.5)
        mix(p.shadow, p.midtone, 2 * t);
    else
        mix(p.midtone, p.highlight, 2 * t - 1);
}

// lut[level · 3 + c]: the output samples for a luminance level (256 levels for 8-bit pictures,
// 65536 for 16-bit).
template <class T> std::vector<T> buildLut(const GradientMapParams& p, bool grey) {
    // The sample size picks the level count: 1-byte samples get 256 levels, 2-byte samples 65536.
    const int levels = sizeof(T) == 1 ? 256 : 65536;
    const double max = levels - 1;
    std::vector<T> lut(std::size_t(levels) * 3);
    for (int l = 0; l < levels; ++l) {
        double rgb[3];
        colourAt(p, l / max, rgb);
        if (grey) {
            // Grey pictures store the colour's luma in all three slots; mapRows then writes only
            // the first slot for their single channel.
            const double g = 0.299 * rgb[0] + 0.587 * rgb[1] + 0.114 * rgb[2];
            rgb[0] = rgb[1] = rgb[2] = g;
        }
        for (int c = 0; c < 3; ++c)
            lut[std::size_t(l) * 3 + c] = T(std::lround(rgb[c] * max));
    }
    return lut;
}

template <class T> void mapRows(const Bitmap& src, Bitmap& dst, const std::vector<T>& lut, int y0, int y1) {
    const int C = filters::channelsOf(src.format()), W = src.width();
    for (int y = y0; y < y1; ++y) {
        const T* s = reinterpret_cast<const T*>(src.constRow(y));
        T* o = reinterpret_cast<T*>(dst.row(y));
        for (int x = 0; x < W; ++x) {
            int l;
            if (C == 1)
                l = s[x];
            else if constexpr (sizeof(T) == 1)
                l = (19595 * s[x * C] + 38470 * s[x * C + 1] + 7471 * s[x * C + 2] + 32768) >> 16;
            else
                l = int((19595LL * s[x * C] + 38470LL * s[x * C + 1] + 7471LL * s[x * C + 2] + 32768) >> 16);
            const T* c = lut.data() + std::size_t(l) * 3;
            // Rgb32's fourth sample is not written here and stays unset from sameShape until
            // restoreRgb32Padding sets it.
            for (int k = 0; k < std::min(C, 3); ++k)
                o[x * C + k] = c[k];
        }
    }
}

} // namespace

Bitmap gradientMap(const Bitmap& source, const GradientMapParams& p, const OperationHooks& hooks) {
    return filters::runOnKernelFormat(source, [&](const Bitmap& work) {
        const bool grey = work.format() == PixelFormat::Gray8;
        Bitmap out = filters::sameShape(work);
        bool done;
        if (filters::isWide(work.format())) {
            const std::vector<std::uint16_t> lut = buildLut<std::uint16_t>(p, grey);
            // A false return from parallelChunks yields a null Bitmap, which runOnKernelFormat
            // passes on.
            done = parallelChunks(work.height(), hooks, [&](int a, int b) { mapRows(work, out, lut, a, b); });
        } else {
            const std::vector<std::uint8_t> lut = buildLut<std::uint8_t>(p, grey);
            done = parallelChunks(work.height(), hooks, [&](int a, int b) { mapRows(work, out, lut, a, b); });
        }
        if (!done)
            return Bitmap();
        filters::restoreRgb32Padding(out);
        return out;
    });
}

void registerGradientMapOperation() {
    registerOperation(makeOperationInfo<GradientMapParams>(
        "gradientMap", KTR("Gradient Map"), 1, std::span<const ParamField<GradientMapParams>>(kGradientMapFields),
        [](const Bitmap& b, const GradientMapParams& p, const OperationHooks& h) { return gradientMap(b, p, h); }));
}

} // namespace kestrova
