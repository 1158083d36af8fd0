// Rotation by inverse mapping: each output pixel centre is mapped back into the source and
// interpolated there (nearest, bilinear or Catmull-Rom bicubic, with 1/256-pixel weight tables
// in fixed point). Bands of output rows run on all cores, each in narrow tiles so that the source
// it reads stays in cache. Pixels whose taps lie fully inside the source take a fast path
// without bounds checks (8-bit bicubic in SSE4.1, AVX2 or AVX-512 where the processor has it);
// the border of the turned picture blends with the background.
#include "engine/proc/rotate.h"

#include "engine/proc/cpu_features.h"
#include "engine/proc/format_convert.h"
#include "engine/proc/parallel_chunks.h"

#include <opencv2/core.hpp>

#include <array>
#include <cmath>
#include <cstring>
#include <type_traits>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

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
            cubic[i][2] =
                std::int16_t(cubic[i][2] + ((1 << kWeightBits) - sum) - ((1 << kWeightBits) - sum) / 2);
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

// Bicubic weights laid out for the vector kernels: per x fraction the tap pairs (0, 1) and
// (2, 3) packed two int16 to an int32, four times over; per y fraction each row's weight four
// times over (one 128-bit lane per source row).
struct VectorTables {
    alignas(64) std::int32_t wx[kFracSteps][2][4];
    alignas(64) std::int32_t wy[kFracSteps][4][4];
    VectorTables() {
        const WeightTables& t = tables();
        auto pack = [](std::int16_t lo, std::int16_t hi) {
            return std::int32_t(std::uint32_t(std::uint16_t(lo)) | (std::uint32_t(std::uint16_t(hi)) << 16));
        };
        for (int f = 0; f < kFracSteps; ++f)
            for (int k = 0; k < 4; ++k) {
                wx[f][0][k] = pack(t.cubic[f][0], t.cubic[f][1]);
                wx[f][1][k] = pack(t.cubic[f][2], t.cubic[f][3]);
                for (int j = 0; j < 4; ++j)
                    wy[f][j][k] = t.cubic[f][j];
            }
    }
};

const VectorTables& vectorTables() {
    static const VectorTables t;
    return t;
}

// Everything a row kernel needs, whatever its sample type.
struct RotatorSetup {
    ConstImageView src;
    ConstPlaneView srcAlpha;
    ImageView dst;
    PlaneView dstAlpha;
    Mapping m;
    double bg[4];
    int bgAlpha;
};

using RowsFn = void (*)(const RotatorSetup&, int y0, int y1);

constexpr int kTileWidth = 128; // output pixels per tile row
constexpr int kBandRows = 32;   // output rows per work item

namespace base {
#define KESTROVA_ROTATE_LEVEL 0
#include "engine/proc/rotate_kernel.inc"
#undef KESTROVA_ROTATE_LEVEL
} // namespace base

#if KESTROVA_HAVE_CPU_DISPATCH
#pragma GCC push_options
#pragma GCC target("ssse3,sse4.1")
namespace sse41 {
#define KESTROVA_ROTATE_LEVEL 1
#include "engine/proc/rotate_kernel.inc"
#undef KESTROVA_ROTATE_LEVEL
} // namespace sse41
#pragma GCC pop_options

#pragma GCC push_options
#pragma GCC target("avx2")
namespace avx2 {
#define KESTROVA_ROTATE_LEVEL 2
#include "engine/proc/rotate_kernel.inc"
#undef KESTROVA_ROTATE_LEVEL
} // namespace avx2
#pragma GCC pop_options

#pragma GCC push_options
#pragma GCC target("avx2,avx512f,avx512bw,avx512vl,avx512dq")
namespace avx512 {
#define KESTROVA_ROTATE_LEVEL 3
#include "engine/proc/rotate_kernel.inc"
#undef KESTROVA_ROTATE_LEVEL
} // namespace avx512
#pragma GCC pop_options
#endif

bool runRotation(const Bitmap& src, Bitmap& dst, const Mapping& m, const RotateParams& p, bool alpha,
                 const OperationHooks& hooks) {
    RotatorSetup s{};
    s.src = src.view();
    s.srcAlpha = src.alphaView();
    s.dst = dst.view();
    s.dstAlpha = alpha ? dst.alphaView() : PlaneView{};
    s.m = m;
    const bool wide = src.format() == PixelFormat::Rgb48;
    const int channels = src.format() == PixelFormat::Gray8 || src.format() == PixelFormat::Palette8 ? 1
                         : src.format() == PixelFormat::Rgb24 || wide                                ? 3
                                                                                                     : 4;
    const QColor& bgColour = p.background;
    const double scale = wide ? 257.0 : 1.0;
    if (channels == 1) {
        s.bg[0] = qGray(bgColour.rgb()) * scale;
    } else {
        const double rgb[3] = {double(bgColour.red()), double(bgColour.green()), double(bgColour.blue())};
        for (int c = 0; c < channels; ++c)
            s.bg[c] = c < 3 ? rgb[c] * scale : 255.0;
        if (src.format() == PixelFormat::Cmyk32) {
            const QColor k = bgColour.toCmyk();
            s.bg[0] = k.cyan();
            s.bg[1] = k.magenta();
            s.bg[2] = k.yellow();
            s.bg[3] = k.black();
        }
    }
    s.bgAlpha = bgColour.alpha();
    const int taps = p.interpolation == RotateInterpolation::None
                         ? 1
                         : (p.interpolation == RotateInterpolation::Bilinear ? 2 : 4);
    RowsFn fn = base::rowsFn(wide, channels, taps, alpha);
#if KESTROVA_HAVE_CPU_DISPATCH
    switch (cpuLevel()) {
    case CpuLevel::Avx512:
        fn = avx512::rowsFn(wide, channels, taps, alpha);
        break;
    case CpuLevel::Avx2:
        fn = avx2::rowsFn(wide, channels, taps, alpha);
        break;
    case CpuLevel::Sse41:
        fn = sse41::rowsFn(wide, channels, taps, alpha);
        break;
    case CpuLevel::Baseline:
        break;
    }
#endif
    if (taps == 4)
        vectorTables(); // built once, before the workers start
    const int rowCount = dst.height();
    return parallelChunks((rowCount + kBandRows - 1) / kBandRows, hooks, [&](int a, int b) {
        for (int i = a; i < b; ++i)
            fn(s, i * kBandRows, std::min(rowCount, (i + 1) * kBandRows));
    });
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
    const int code = quarters == 1 ? cv::ROTATE_90_COUNTERCLOCKWISE
                                   : (quarters == 2 ? cv::ROTATE_180 : cv::ROTATE_90_CLOCKWISE);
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
    // Every sample and alpha value is written below: no clearing pass over the new picture.
    Bitmap dst(size.width(), size.height(), src.format(), Bitmap::Uninitialized{});
    if (dst.isNull())
        return {};
    if (src.format() == PixelFormat::Palette8)
        dst.setPalette(src.palette());
    const bool alpha = src.hasAlpha() || params.background.alpha() < 255;
    if (alpha)
        dst.ensureAlpha(Bitmap::Uninitialized{});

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

    switch (src.format()) {
    case PixelFormat::Gray8:
    case PixelFormat::Palette8:
    case PixelFormat::Rgb24:
    case PixelFormat::Rgb32:
    case PixelFormat::Cmyk32:
    case PixelFormat::Rgb48:
        break;
    default:
        return {};
    }
    if (!runRotation(src, dst, m, params, alpha, hooks))
        return {};
    if (source.format() == PixelFormat::Bw1 && !interpolate) {
        Bitmap bw(dst.width(), dst.height(), PixelFormat::Bw1);
        for (int y = 0; y < dst.height(); ++y)
            for (int x = 0; x < dst.width(); ++x)
                if (dst.constRow(y)[x] >= 128)
                    bw.row(y)[x >> 3] |= u8(0x80 >> (x & 7));
        if (dst.hasAlpha()) {
            bw.ensureAlpha();
            std::memcpy(bw.alphaView().data, std::as_const(dst).alphaView().data,
                        std::size_t(dst.width()) * dst.height());
        }
        return bw;
    }
    return dst;
}

} // namespace kestrova
