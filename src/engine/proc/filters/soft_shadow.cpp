/*
 * Adds a blurred, offset drop shadow. Inside runOnKernelFormat, movedShape builds an 8-bit mask
 * from the source's alpha, or else from each pixel's darkness, shifted by the offset.
 * blurKernelFormat softens the mask (progress 0–70), and a parallel pass (70–100) blends the
 * shadow colour into every pixel. With alpha, that pass also builds a new alpha plane in alphaOut.
 * alphaOut is copied onto the result only after runOnKernelFormat has put the source's alpha
 * there, so it replaces that alpha.
 */
#include "engine/proc/filters/soft_shadow.h"

#include "engine/pixels/convert.h"
#include "engine/proc/filters/blur.h"
#include "engine/proc/filters/filter_support.h"
#include "engine/proc/parallel_chunks.h"
#include "engine/proc/params/op_registry.h"

#include <cmath>
#include <cstring>

#ifndef KTR
#define KTR(text) text
#endif

namespace kestrova {

const std::array<ParamField<SoftShadowParams>, 5> kSoftShadowFields = {{
    {"radius", KTR("Radius:"), &SoftShadowParams::radius, 0, 100, 1, nullptr, true},
    {"offsetX", KTR("Offset X:"), &SoftShadowParams::offsetX, -1000, 1000, 0, nullptr, true},
    {"offsetY", KTR("Offset Y:"), &SoftShadowParams::offsetY, -1000, 1000, 0, nullptr, true},
    {"colour", KTR("Colour:"), &SoftShadowParams::colour},
    {"opacity", KTR("Opacity:"), &SoftShadowParams::opacity, 0, 100},
}};

namespace {

// The shape (0..255) of every pixel, moved by the offset (nothing moves in from outside).
Bitmap movedShape(const Bitmap& work, const Bitmap& source, int dx, int dy) {
    const int W = work.width(), H = work.height(), C = filters::channelsOf(work.format());
    const bool wide = filters::isWide(work.format());
    // Rows and columns whose source lies outside the picture stay 0, so no shadow enters from
    // beyond the edges.
    Bitmap shape(W, H, PixelFormat::Gray8); // zeroed
    for (int y = 0; y < H; ++y) {
        const int sy = y - dy;
        if (sy < 0 || sy >= H)
            continue;
        std::uint8_t* o = shape.row(y);
        // Alpha is read from source rather than work, because a converted work copy has had its
        // alpha removed; both have the same size.
        const std::uint8_t* a = source.hasAlpha() ? source.alphaView().row(sy) : nullptr;
        const std::uint8_t* s8 = work.constRow(sy);
        const auto* s16 = reinterpret_cast<const std::uint16_t*>(s8);
        // x covers only the destinations whose source column x − dx lies inside. dx 8 on width 100
        // gives x 8..99 reading sx 0..91; dx −8 gives x 0..91 reading sx 8..99.
        for (int x = std::max(0, dx); x < std::min(W, W + dx); ++x) {
            const int sx = x - dx;
            if (a) {
                o[x] = a[sx];
            } else {
                int l;
                if (C == 1)
                    l = s8[sx];
                else if (wide)
                    l = grayOf(s16[sx * 3] >> 8, s16[sx * 3 + 1] >> 8, s16[sx * 3 + 2] >> 8);
                else
                    l = grayOf(s8[sx * C], s8[sx * C + 1], s8[sx * C + 2]);
                // Darkness: black gives 255 and white gives 0.
                o[x] = std::uint8_t(255 - l);
            }
        }
    }
    return shape;
}

} // namespace

Bitmap softShadow(const Bitmap& source, const SoftShadowParams& p, const OperationHooks& hooks) {
    if (source.isNull())
        return {};
    Bitmap alphaOut;
    Bitmap out = filters::runOnKernelFormat(source, [&](const Bitmap& work) {
        Bitmap shape = movedShape(work, source, p.offsetX, p.offsetY);
        // A radius below 0.1 skips the blur, leaving a hard-edged shadow.
        if (p.radius >= 0.1) {
            shape = filters::blurKernelFormat(shape, p.radius, nullptr, filters::phaseHooks(hooks, 0, 70));
            if (shape.isNull())
                return Bitmap();
        }
        const int W = work.width(), C = filters::channelsOf(work.format());
        const bool wide = filters::isWide(work.format());
        const float maxv = wide ? 65535.0f : 255.0f;
        const float opacity = std::clamp(p.opacity, 0, 100) / 100.0f;
        // The shadow colour is scaled to the sample range. The fourth entry serves Rgb32's padding
        // sample, which restoreRgb32Padding resets afterwards.
        float sc[4] = {float(p.colour.redF()) * maxv, float(p.colour.greenF()) * maxv, float(p.colour.blueF()) * maxv,
                       maxv};
        if (C == 1)
            sc[0] = float(qGray(p.colour.rgb())) / 255.0f * maxv;
        Bitmap result = filters::sameShape(work);
        const bool alpha = source.hasAlpha();
        if (alpha) {
            // Allocated only when the source has alpha; its non-null state later tells softShadow
            // to copy it into the result.
            alphaOut = Bitmap(W, work.height(), PixelFormat::Gray8, Bitmap::Uninitialized{});
        }
        const bool ok = parallelChunks(work.height(), filters::phaseHooks(hooks, 70, 100), [&](int y0, int y1) {
            for (int y = y0; y < y1; ++y) {
                const std::uint8_t* srow = shape.constRow(y);
                const std::uint8_t* arow = alpha ? source.alphaView().row(y) : nullptr;
                std::uint8_t* aout = alpha ? alphaOut.row(y) : nullptr;
                const std::uint8_t* in8 = work.constRow(y);
                std::uint8_t* out8 = result.row(y);
                for (int x = 0; x < W; ++x) {
                    const float s = srow[x] / 255.0f * opacity;
                    float keep, shadow; // weights of the pixel's colour and of the shadow colour
                    if (alpha) {
                        const float a = arow[x] / 255.0f;
                        // Shadow beneath the pixel: a 0.5 and s 0.6 give A = 0.5 + 0.6·0.5 = 0.8,
                        // keep 0.5/0.8 = 0.625 and shadow 0.3/0.8 = 0.375.
                        const float A = a + s * (1 - a);
                        aout[x] = std::uint8_t(std::lround(A * 255));
                        // A is 0 only when a and s are both 0; the pixel is then kept as it is,
                        // with no shadow.
                        keep = A > 0 ? a / A : 1;
                        shadow = A > 0 ? s * (1 - a) / A : 0;
                    } else {
                        // Shape strength from the unmoved picture: the figure itself stays.
                        int l;
                        if (C == 1)
                            l = in8[x];
                        else if (wide) {
                            const auto* p16 = reinterpret_cast<const std::uint16_t*>(in8) + x * 3;
                            l = grayOf(p16[0] >> 8, p16[1] >> 8, p16[2] >> 8);
                        } else
                            l = grayOf(in8[x * C], in8[x * C + 1], in8[x * C + 2]);
                        // k is the darkness of the unmoved pixel: black (k 1) is kept whole. White
                        // (k 0) gets keep 1 − s and shadow s, so s 0.6 with a black shadow gives
                        // 255·0.4 = 102 after rounding.
                        const float k = (255 - l) / 255.0f;
                        keep = k + (1 - k) * (1 - s);
                        shadow = (1 - k) * s;
                    }
                    for (int c = 0; c < C; ++c) {
                        if (wide) {
                            const auto* i16 = reinterpret_cast<const std::uint16_t*>(in8);
                            auto* o16 = reinterpret_cast<std::uint16_t*>(out8);
                            o16[x * C + c] =
                                std::uint16_t(std::clamp(std::floor(i16[x * C + c] * keep + sc[c] * shadow + 0.5f), 0.0f, maxv));
                        } else {
                            out8[x * C + c] =
                                std::uint8_t(std::clamp(std::floor(in8[x * C + c] * keep + sc[c] * shadow + 0.5f), 0.0f, maxv));
                        }
                    }
                }
            }
        });
        if (!ok)
            return Bitmap();
        filters::restoreRgb32Padding(result);
        return result;
    });
    // Cancelled during the blur or the blend: null is passed on and alphaOut is not used.
    if (out.isNull())
        return {};
    // By now copyAlpha inside runOnKernelFormat has given out the source's alpha; this overwrites
    // it with the composited alpha.
    if (!alphaOut.isNull()) {
        PlaneView d = out.alphaView();
        for (int y = 0; y < out.height(); ++y)
            std::memcpy(d.row(y), alphaOut.constRow(y), std::size_t(out.width()));
    }
    return out;
}

void registerSoftShadowOperation() {
    registerOperation(makeOperationInfo<SoftShadowParams>(
        "softShadow", KTR("Soft Shadow"), 1, std::span<const ParamField<SoftShadowParams>>(kSoftShadowFields),
        [](const Bitmap& b, const SoftShadowParams& p, const OperationHooks& h) { return softShadow(b, p, h); }));
}

} // namespace kestrova
