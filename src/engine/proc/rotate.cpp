// Rotation by inverse mapping: each output pixel centre is mapped back into the source and
// interpolated there (nearest, bilinear or Catmull-Rom bicubic, with 1/256-pixel weight tables
// in fixed point); rows run on all cores. Pixels whose taps lie fully inside the source take a
// fast path without bounds checks; the border of the turned picture blends with the background.
#include "engine/proc/rotate.h"

#include "engine/proc/format_convert.h"
#include "engine/proc/parallel_chunks.h"

#include <opencv2/core.hpp>

#include <array>
#include <cmath>
#include <cstring>
#include <type_traits>

// Hot pixel loops: GCC's -O2 cost model vectorizes almost nothing; these kernels are written
// for the vectorizer.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC optimize("O3")
#endif

namespace kestrova {

namespace {

using u8 = std::uint8_t;

constexpr int kFracSteps = 256;
constexpr int kWeightBits = 10;

struct WeightTables {
    std::array<std::array<std::int16_t, 4>, kFracSteps> cubic{};
    std::array<std::array<std::int16_t, 2>, kFracSteps> linear{};
    WeightTables() {
        for (int i = 0; i < kFracSteps; ++i) {
            const double t = (i + 0.5) / kFracSteps;
            // Catmull-Rom (Keys, a = −0.5) at distances 1 + t, t, 1 − t, 2 − t.
            auto k = [](double x) {
                x = std::abs(x);
                constexpr double a = -0.5;
                if (x < 1)
                    return ((a + 2) * x - (a + 3)) * x * x + 1;
                if (x < 2)
                    return ((a * x - 5 * a) * x + 8 * a) * x - 4 * a;
                return 0.0;
            };
            const double w[4] = {k(1 + t), k(t), k(1 - t), k(2 - t)};
            int sum = 0;
            for (int j = 0; j < 4; ++j) {
                cubic[i][j] = std::int16_t(std::lround(w[j] * (1 << kWeightBits)));
                sum += cubic[i][j];
            }
            cubic[i][1] = std::int16_t(cubic[i][1] + ((1 << kWeightBits) - sum) / 2);
            cubic[i][2] = std::int16_t(cubic[i][2] + ((1 << kWeightBits) - sum) - ((1 << kWeightBits) - sum) / 2);
            linear[i][1] = std::int16_t(std::lround(t * (1 << kWeightBits)));
            linear[i][0] = std::int16_t((1 << kWeightBits) - linear[i][1]);
        }
    }
};

const WeightTables& tables() {
    static const WeightTables t;
    return t;
}

typedef std::int32_t V4s32 __attribute__((vector_size(16)));
typedef std::uint32_t V4u32 __attribute__((vector_size(16)));

struct Mapping {
    double u0, v0; // source position of output pixel (0, 0)'s centre, in pixel-index units
    double dux, dvx, duy, dvy;
};

// T: sample type; C: channels; Taps: 1, 2 or 4; Alpha: the result has an alpha plane (colour is
// interpolated premultiplied by alpha so that the background never tints the edge).
template <typename T, int C, int Taps, bool Alpha> struct Rotator {
    ConstImageView src;
    ConstPlaneView srcAlpha; // may be null
    ImageView dst;
    PlaneView dstAlpha;      // null unless Alpha
    Mapping m;
    double bg[C];            // background colour in sample units
    int bgAlpha;

    using Acc = std::conditional_t<sizeof(T) == 1 && !Alpha, std::int32_t, std::int64_t>;
    static constexpr int kMax = sizeof(T) == 1 ? 255 : 65535;

    const T* pixel(int x, int y) const { return reinterpret_cast<const T*>(src.row(y)) + x * C; }
    int alphaAt(int x, int y) const { return srcAlpha.isNull() ? 255 : srcAlpha.row(y)[x]; }

    void writeBackground(T* d, u8* da) const {
        for (int c = 0; c < C; ++c)
            d[c] = T(bg[c]);
        if (da)
            *da = u8(bgAlpha);
    }

    // Up to four u8 samples as one vector of int32 lanes.
    // For C == 3 the fourth lane reads the next pixel's first byte (ignored); callers make sure
    // that byte exists.
    static V4s32 load4(const u8* p) {
        if constexpr (C == 1) {
            return V4s32{p[0], 0, 0, 0};
        } else {
            std::uint32_t word;
            std::memcpy(&word, p, sizeof word);
            const V4s32 all = {std::int32_t(word), std::int32_t(word), std::int32_t(word), std::int32_t(word)};
            const V4s32 shifts = {0, 8, 16, 24};
            return (V4s32)((V4u32)all >> (V4u32)shifts) & 0xFF;
        }
    }

    __attribute__((always_inline)) inline void row(int y) const {
        T* d = reinterpret_cast<T*>(dst.row(y));
        u8* da = Alpha ? dstAlpha.row(y) : nullptr;
        const int w = src.width, h = src.height;
        // Source position in fixed point, 32 fractional bits (exact enough over 65535 steps).
        constexpr double kOne = 4294967296.0;
        const double shift = Taps == 1 ? 0.5 : 0.0; // nearest: round instead of floor
        std::int64_t u = std::llround((m.u0 + y * m.duy + shift) * kOne);
        std::int64_t v = std::llround((m.v0 + y * m.dvy + shift) * kOne);
        const std::int64_t du = std::llround(m.dux * kOne), dv = std::llround(m.dvx * kOne);
        const auto& tb = tables();
        for (int x = 0; x < dst.width; ++x, u += du, v += dv, d += C) {
            u8* pa = da ? da + x : nullptr;
            const int iu = int(u >> 32), iv = int(v >> 32);
            if constexpr (Taps == 1) {
                if (iu < 0 || iv < 0 || iu >= w || iv >= h) {
                    writeBackground(d, pa);
                    continue;
                }
                std::memcpy(d, pixel(iu, iv), sizeof(T) * C);
                if (pa)
                    *pa = u8(alphaAt(iu, iv));
                continue;
            } else {
                const int fx = int((u >> 24) & 0xFF), fy = int((v >> 24) & 0xFF);
                const int x0 = iu - (Taps == 4 ? 1 : 0), y0 = iv - (Taps == 4 ? 1 : 0);
                if (x0 + Taps <= 0 || y0 + Taps <= 0 || x0 >= w || y0 >= h) {
                    writeBackground(d, pa);
                    continue;
                }
                const std::int16_t* wx = Taps == 4 ? tb.cubic[fx].data() : tb.linear[fx].data();
                const std::int16_t* wy = Taps == 4 ? tb.cubic[fy].data() : tb.linear[fy].data();
                // Inside: every tap in the picture (and, for the 4-byte loads of RGB, not the very
                // last pixel of the buffer).
                const bool inside = x0 >= 0 && y0 >= 0 && x0 + Taps <= w && y0 + Taps <= h &&
                                    (C != 3 || y0 + Taps < h || x0 + Taps < w);
                if constexpr (!Alpha) {
                    if (inside) {
                        constexpr int shift2 = 2 * kWeightBits;
                        if constexpr (sizeof(T) == 1) {
                            V4s32 acc = {0, 0, 0, 0};
                            for (int j = 0; j < Taps; ++j) {
                                const u8* p = reinterpret_cast<const u8*>(pixel(x0, y0 + j));
                                V4s32 r = load4(p) * int(wx[0]);
                                for (int i = 1; i < Taps; ++i)
                                    r += load4(p + i * C) * int(wx[i]);
                                acc += r * int(wy[j]);
                            }
                            acc = (acc + (1 << (shift2 - 1))) >> shift2;
                            for (int c = 0; c < C; ++c)
                                d[c] = T(acc[c] < 0 ? 0 : (acc[c] > 255 ? 255 : acc[c]));
                        } else {
                            Acc acc[C] = {};
                            for (int j = 0; j < Taps; ++j) {
                                const T* p = pixel(x0, y0 + j);
                                Acc racc[C] = {};
                                for (int i = 0; i < Taps; ++i)
                                    for (int c = 0; c < C; ++c)
                                        racc[c] += Acc(wx[i]) * p[i * C + c];
                                for (int c = 0; c < C; ++c)
                                    acc[c] += racc[c] * wy[j];
                            }
                            for (int c = 0; c < C; ++c) {
                                const Acc v2 = (acc[c] + (Acc(1) << (shift2 - 1))) >> shift2;
                                d[c] = T(v2 < 0 ? 0 : (v2 > kMax ? kMax : v2));
                            }
                        }
                        continue;
                    }
                }
                // General path: taps outside the source read the background; with Alpha the
                // colour is weighted by each tap's alpha.
                double acc[C] = {}, accA = 0;
                for (int j = 0; j < Taps; ++j) {
                    const int yy = y0 + j;
                    for (int i = 0; i < Taps; ++i) {
                        const int xx = x0 + i;
                        const double wt = double(wx[i]) * wy[j];
                        const bool in = xx >= 0 && yy >= 0 && xx < w && yy < h;
                        const double a = Alpha ? (in ? alphaAt(xx, yy) : bgAlpha) : 255.0;
                        const T* p = in ? pixel(xx, yy) : nullptr;
                        for (int c = 0; c < C; ++c)
                            acc[c] += wt * a * (in ? double(p[c]) : bg[c]);
                        accA += wt * a;
                    }
                }
                const double norm = double(1 << kWeightBits) * (1 << kWeightBits);
                for (int c = 0; c < C; ++c) {
                    const double v2 = accA > 1e-9 ? acc[c] / accA : bg[c];
                    d[c] = T(std::clamp(std::lround(v2), 0L, long(kMax)));
                }
                if (pa)
                    *pa = u8(std::clamp(std::lround(accA / norm), 0L, 255L));
            }
        }
    }
};

// The row loop compiled twice: for AVX2 (32-bit vector multiplies in one instruction) and for
// the baseline, chosen at run time.
#if defined(__GNUC__) && defined(__x86_64__)
template <typename T, int C, int Taps, bool Alpha>
__attribute__((target("avx2"))) void rowsAvx2(const Rotator<T, C, Taps, Alpha>& r, int y0, int y1) {
    for (int y = y0; y < y1; ++y)
        r.row(y);
}
bool hasAvx2() {
    static const bool yes = __builtin_cpu_supports("avx2");
    return yes;
}
#else
bool hasAvx2() { return false; }
#endif

template <typename T, int C, int Taps, bool Alpha> void rows(const Rotator<T, C, Taps, Alpha>& r, int y0, int y1) {
#if defined(__GNUC__) && defined(__x86_64__)
    if (hasAvx2()) {
        rowsAvx2(r, y0, y1);
        return;
    }
#endif
    for (int y = y0; y < y1; ++y)
        r.row(y);
}

template <typename T, int C, int Taps, bool Alpha>
bool runRotator(const Bitmap& src, Bitmap& dst, const Mapping& m, const QColor& bgColour, const OperationHooks& hooks) {
    Rotator<T, C, Taps, Alpha> r{};
    r.src = src.view();
    r.srcAlpha = src.alphaView();
    r.dst = dst.view();
    r.dstAlpha = Alpha ? dst.alphaView() : PlaneView{};
    r.m = m;
    const double scale = sizeof(T) == 1 ? 1.0 : 257.0;
    if constexpr (C == 1) {
        r.bg[0] = qGray(bgColour.rgb()) * scale;
    } else {
        const double rgb[3] = {double(bgColour.red()), double(bgColour.green()), double(bgColour.blue())};
        for (int c = 0; c < C; ++c)
            r.bg[c] = c < 3 ? rgb[c] * scale : 255.0;
        if (src.format() == PixelFormat::Cmyk32) {
            const QColor k = bgColour.toCmyk();
            r.bg[0] = k.cyan();
            r.bg[1] = k.magenta();
            r.bg[2] = k.yellow();
            if constexpr (C == 4)
                r.bg[3] = k.black();
        }
    }
    r.bgAlpha = bgColour.alpha();
    const int rowCount = dst.height();
    constexpr int kRowsPerItem = 16;
    return parallelChunks((rowCount + kRowsPerItem - 1) / kRowsPerItem, hooks, [&](int a, int b) {
        for (int i = a; i < b; ++i)
            rows(r, i * kRowsPerItem, std::min(rowCount, (i + 1) * kRowsPerItem));
    });
}

template <typename T, int C>
bool dispatchTaps(const Bitmap& src, Bitmap& dst, const Mapping& m, const RotateParams& p, bool alpha,
                  const OperationHooks& hooks) {
    switch (p.interpolation) {
    case RotateInterpolation::None:
        return alpha ? runRotator<T, C, 1, true>(src, dst, m, p.background, hooks)
                     : runRotator<T, C, 1, false>(src, dst, m, p.background, hooks);
    case RotateInterpolation::Bilinear:
        return alpha ? runRotator<T, C, 2, true>(src, dst, m, p.background, hooks)
                     : runRotator<T, C, 2, false>(src, dst, m, p.background, hooks);
    case RotateInterpolation::Bicubic:
        return alpha ? runRotator<T, C, 4, true>(src, dst, m, p.background, hooks)
                     : runRotator<T, C, 4, false>(src, dst, m, p.background, hooks);
    }
    return false;
}

// Exact quarter turns, with cv::rotate on the samples and the alpha plane.
Bitmap quarterTurn(const Bitmap& source, int quarters) {
    const Bitmap src = source.format() == PixelFormat::Bw1 ? toDirect8Bit(source) : source;
    const bool swap = quarters % 2 != 0;
    Bitmap out(swap ? src.height() : src.width(), swap ? src.width() : src.height(), src.format());
    if (out.isNull())
        return {};
    if (src.format() == PixelFormat::Palette8)
        out.setPalette(src.palette());
    const int code = quarters == 1 ? cv::ROTATE_90_COUNTERCLOCKWISE : (quarters == 2 ? cv::ROTATE_180 : cv::ROTATE_90_CLOCKWISE);
    cv::Mat d = out.asMat();
    cv::rotate(src.asMat(), d, code);
    if (src.hasAlpha()) {
        out.ensureAlpha();
        cv::Mat da = out.alphaAsMat();
        cv::rotate(src.alphaAsMat(), da, code);
    }
    if (source.format() == PixelFormat::Bw1) {
        Bitmap bw(out.width(), out.height(), PixelFormat::Bw1);
        for (int y = 0; y < out.height(); ++y)
            for (int x = 0; x < out.width(); ++x)
                if (out.constRow(y)[x] >= 128)
                    bw.row(y)[x >> 3] |= u8(0x80 >> (x & 7));
        if (out.hasAlpha()) {
            bw.ensureAlpha();
            std::memcpy(bw.alphaView().data, out.alphaView().data, std::size_t(out.width()) * out.height());
        }
        return bw;
    }
    return out;
}

} // namespace

QSize rotatedSize(QSize size, double angle) {
    const double rad = angle * M_PI / 180.0;
    const double c = std::abs(std::cos(rad)), s = std::abs(std::sin(rad));
    const double w = size.width() * c + size.height() * s;
    const double h = size.width() * s + size.height() * c;
    return QSize(std::max(1, int(std::ceil(w - 1e-6))), std::max(1, int(std::ceil(h - 1e-6))));
}

Bitmap rotate(const Bitmap& source, const RotateParams& params, const OperationHooks& hooks) {
    if (source.isNull() || !std::isfinite(params.angle) || hooks.isCancelled())
        return {};
    double a = std::fmod(params.angle, 360.0);
    if (a < 0)
        a += 360;
    const double quarter = a / 90.0;
    if (std::abs(quarter - std::round(quarter)) < 1e-9) {
        const int q = int(std::lround(quarter)) % 4;
        Bitmap out = q == 0 ? source : quarterTurn(source, q);
        hooks.report(100);
        return out;
    }

    const bool interpolate = params.interpolation != RotateInterpolation::None;
    Bitmap src = source;
    if (source.format() == PixelFormat::Bw1 || (interpolate && source.format() == PixelFormat::Palette8))
        src = toDirect8Bit(source);
    const QSize size = rotatedSize(src.size(), a);
    if (!Bitmap::sizeIsAllowed(size.width(), size.height()))
        return {};
    Bitmap dst(size.width(), size.height(), src.format());
    if (dst.isNull())
        return {};
    if (src.format() == PixelFormat::Palette8)
        dst.setPalette(src.palette());
    const bool alpha = src.hasAlpha() || params.background.alpha() < 255;
    if (alpha)
        dst.ensureAlpha();

    // Output pixel centre (x + ½, y + ½), relative to the output centre, turned back by the
    // angle, gives the source position; minus ½ gives pixel-index units.
    const double rad = a * M_PI / 180.0, c = std::cos(rad), s = std::sin(rad);
    const double ox = 0.5 - size.width() / 2.0, oy = 0.5 - size.height() / 2.0;
    Mapping m;
    m.u0 = src.width() / 2.0 + ox * c - oy * s - 0.5;
    m.v0 = src.height() / 2.0 + ox * s + oy * c - 0.5;
    m.dux = c;
    m.dvx = s;
    m.duy = -s;
    m.dvy = c;

    bool ok = false;
    switch (src.format()) {
    case PixelFormat::Gray8:
    case PixelFormat::Palette8: ok = dispatchTaps<u8, 1>(src, dst, m, params, alpha, hooks); break;
    case PixelFormat::Rgb24: ok = dispatchTaps<u8, 3>(src, dst, m, params, alpha, hooks); break;
    case PixelFormat::Rgb32:
    case PixelFormat::Cmyk32: ok = dispatchTaps<u8, 4>(src, dst, m, params, alpha, hooks); break;
    case PixelFormat::Rgb48: ok = dispatchTaps<std::uint16_t, 3>(src, dst, m, params, alpha, hooks); break;
    default: return {};
    }
    if (!ok)
        return {};
    if (source.format() == PixelFormat::Bw1 && !interpolate) {
        Bitmap bw(dst.width(), dst.height(), PixelFormat::Bw1);
        for (int y = 0; y < dst.height(); ++y)
            for (int x = 0; x < dst.width(); ++x)
                if (dst.constRow(y)[x] >= 128)
                    bw.row(y)[x >> 3] |= u8(0x80 >> (x & 7));
        if (dst.hasAlpha()) {
            bw.ensureAlpha();
            std::memcpy(bw.alphaView().data, std::as_const(dst).alphaView().data, std::size_t(dst.width()) * dst.height());
        }
        return bw;
    }
    return dst;
}

} // namespace kestrova
