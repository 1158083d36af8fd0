/*
 * Turns one layer into rows of straight-alpha RGBA in output pixel space for the compositor. A
 * LayerSource is prepared once: from a ready RgbaBuffer, from a painted layer drawn by QPainter
 * into a buffer, or from a bitmap passed through toDirect8Bit together with the inverse of its
 * layer-to-output transform. bounds() holds the output pixels it can cover. sampleRow then fills n
 * pixels of one output row: buffers are copied, integer-translated bitmaps take a row copy, and
 * other bitmaps are sampled nearest or bilinear by stepping the inverse transform along the row.
 * render gathers rows into a buffer for the layer effects.
 */
#include "engine/compose/layer_source.h"

#include "engine/proc/cpu_features.h"
#include "engine/proc/format_convert.h"

#include <QPainter>

#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>

// Hot pixel loops: GCC's -O2 cost model vectorizes almost nothing; these kernels are written
// for the vectorizer.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC optimize("O3")
#endif

namespace kestrova::compose {

namespace {

using u8 = std::uint8_t;

// The smallest integer rect containing r: floor of left and top, ceil of right and bottom, minus 1
// because QRect's right and bottom are inclusive. Example: x 0.5..3.2 gives left 0 and right 3,
// width 4.
QRect outerRect(const QRectF& r) {
    const int l = int(std::floor(r.left())), t = int(std::floor(r.top()));
    const int rr = int(std::ceil(r.right())), b = int(std::ceil(r.bottom()));
    return QRect(QPoint(l, t), QPoint(rr - 1, b - 1));
}

// Writes colour of one source pixel (bpp 1, 3 or 4) into out[0..2].
template <int Bpp> inline void readColour(const u8* p, u8* out) {
    if constexpr (Bpp == 1) {
        out[0] = out[1] = out[2] = p[0];
    } else {
        out[0] = p[0];
        out[1] = p[1];
        out[2] = p[2];
    }
}

template <int Bpp>
__attribute__((always_inline)) inline void copyRowBody(const u8* __restrict src, const u8* __restrict alpha, int n,
                                                       u8* __restrict out) {
    // The alpha test is hoisted out of the loops, so each loop body stays free of branches.
    if (alpha) {
        for (int i = 0; i < n; ++i) {
            for (int c = 0; c < 3; ++c)
                out[4 * i + c] = src[i * Bpp + (Bpp == 1 ? 0 : c)];
            out[4 * i + 3] = alpha[i];
        }
    } else {
        for (int i = 0; i < n; ++i) {
            for (int c = 0; c < 3; ++c)
                out[4 * i + c] = src[i * Bpp + (Bpp == 1 ? 0 : c)];
            out[4 * i + 3] = 255;
        }
    }
}
#if KESTROVA_HAVE_AVX2_DISPATCH
// The same body compiled for AVX2; copyRow picks it at run time when cpuHasAvx2() is true.
template <int Bpp> KESTROVA_AVX2_TARGET void copyRowAvx2(const u8* src, const u8* alpha, int n, u8* out) {
    copyRowBody<Bpp>(src, alpha, n, out);
}
#endif
// One row of layer pixels (Bpp bytes each, plus optional alpha) to RGBA.
template <int Bpp> void copyRow(const u8* src, const u8* alpha, int n, u8* out) {
#if KESTROVA_HAVE_AVX2_DISPATCH
    if (cpuHasAvx2())
        return copyRowAvx2<Bpp>(src, alpha, n, out);
#endif
    copyRowBody<Bpp>(src, alpha, n, out);
}

// Base pointers and strides for the colour and optional alpha planes, plus the pixel size used to
// reject taps outside the image.
struct SampleContext {
    const u8* data;
    std::ptrdiff_t stride;
    const u8* alpha;
    std::ptrdiff_t alphaStride;
    int width, height;
};

template <int Bpp>
void nearestRow(const SampleContext& c, double u, double v, double du, double dv, int n, u8* out) {
    for (int i = 0; i < n; ++i, out += 4, u += du, v += dv) {
        // The source pixel containing (u, v); points outside the image give transparent black.
        const int ix = int(std::floor(u)), iy = int(std::floor(v));
        if (ix < 0 || iy < 0 || ix >= c.width || iy >= c.height) {
            std::memset(out, 0, 4);
            continue;
        }
        readColour<Bpp>(c.data + iy * c.stride + ix * Bpp, out);
        out[3] = c.alpha ? c.alpha[iy * c.alphaStride + ix] : 255;
    }
}

// Bilinear with the layer's edge fading to transparent; colours weighted by alpha, so that
// transparent pixels never bleed their (meaningless) colour into the edge.
template <int Bpp>
void bilinearRow(const SampleContext& c, double u, double v, double du, double dv, int n, u8* out) {
    // Positions step in 16.16 fixed point (64-bit: canvases reach 65535 pixels); over a row the
    // rounding of the step stays far below a hundredth of a pixel.
    constexpr double kOne = 65536.0;
    // The −0.5 moves to a grid whose integers are pixel centres, so x0 is the left tap. Example: u
    // = 3.5 gives 3.0, so x0 = 3 with weight 0 on its neighbour, exactly pixel 3.
    std::int64_t fu = std::llround((u - 0.5) * kOne), fv = std::llround((v - 0.5) * kOne);
    const std::int64_t dfu = std::llround(du * kOne), dfv = std::llround(dv * kOne);
    for (int i = 0; i < n; ++i, out += 4, fu += dfu, fv += dfv) {
        const std::int64_t x64 = fu >> 16, y64 = fv >> 16; // floor, also below zero
        // x0 or y0 may be −1, so the far tap is still inside and the edge fades out; any further
        // out is transparent.
        if (x64 < -1 || y64 < -1 || x64 >= c.width || y64 >= c.height) {
            std::memset(out, 0, 4);
            continue;
        }
        const int x0 = int(x64), y0 = int(y64);
        // The 16-bit fraction is rounded to 0..128, so the four weights sum to 128² = 16384, hence
        // the >> 14 below. Example: fraction 0x8000 gives (32768 + 256) >> 9 = 64.
        const int ax = int(((fu & 0xFFFF) + 256) >> 9), ay = int(((fv & 0xFFFF) + 256) >> 9); // 0..128
        const int w[4] = {(128 - ax) * (128 - ay), ax * (128 - ay), (128 - ax) * ay, ax * ay};
        // The fast path needs all four taps inside the image and fully opaque; then no alpha
        // weighting is needed.
        const bool inside = x0 >= 0 && y0 >= 0 && x0 + 1 < c.width && y0 + 1 < c.height;
        bool opaque = inside && !c.alpha;
        if (inside && c.alpha) {
            const u8* a0 = c.alpha + y0 * c.alphaStride + x0;
            const u8* a1 = a0 + c.alphaStride;
            opaque = (a0[0] & a0[1] & a1[0] & a1[1]) == 255;
        }
        if (opaque) {
            const u8* p0 = c.data + y0 * c.stride + x0 * Bpp;
            const u8* p1 = p0 + c.stride;
            for (int ch = 0; ch < 3; ++ch) {
                const int o = Bpp == 1 ? 0 : ch;
                out[ch] = u8((p0[o] * w[0] + p0[Bpp + o] * w[1] + p1[o] * w[2] + p1[Bpp + o] * w[3] + 8192) >> 14);
            }
            out[3] = 255;
            continue;
        }
        // Each tap counts with weight × alpha; taps outside, with zero weight or transparent are
        // skipped. Shifting wa right by 4 before the colour product keeps the sums within int: at
        // most 16384 × 255 / 16 × 255, about 66.6 million.
        int sumA = 0, sum[3] = {0, 0, 0};
        for (int t = 0; t < 4; ++t) {
            const int x = x0 + (t & 1), y = y0 + (t >> 1);
            if (x < 0 || y < 0 || x >= c.width || y >= c.height || w[t] == 0)
                continue;
            const int a = c.alpha ? c.alpha[y * c.alphaStride + x] : 255;
            if (a == 0)
                continue;
            const int wa = w[t] * a;
            u8 col[3];
            readColour<Bpp>(c.data + y * c.stride + x * Bpp, col);
            sumA += wa;
            sum[0] += (wa >> 4) * col[0];
            sum[1] += (wa >> 4) * col[1];
            sum[2] += (wa >> 4) * col[2];
        }
        if (sumA == 0) {
            std::memset(out, 0, 4);
            continue;
        }
        // (sum + sa / 2) / sa, rounded down, through one reciprocal instead of three integer
        // divisions; the quotient is at most 256, so 1e-9 absorbs the reciprocal's rounding
        // without ever reaching the next integer.
        const int sa = std::max(1, sumA >> 4);
        const double r = 1.0 / sa;
        for (int ch = 0; ch < 3; ++ch)
            out[ch] = u8(std::min(255, int((sum[ch] + sa / 2) * r + 1e-9)));
        // Alpha is sumA / 16384, rounded. Example: two taps of weight 8192, one opaque and one
        // transparent, give alpha 128, and the colour is exactly the opaque tap's colour.
        out[3] = u8((sumA + 8192) >> 14);
    }
}

} // namespace

// Subtract the origin, then scale. Example: origin (100, 50) at scale 2 maps canvas (110, 60) to
// output (20, 20).
QTransform canvasToOutput(const OutputMapping& m) {
    return QTransform::fromTranslate(-m.origin.x(), -m.origin.y()) * QTransform::fromScale(m.scale, m.scale);
}

QTransform layerToOutput(const CompositeLayer& layer, QSizeF pixelSize, const OutputMapping& m) {
    const QRectF r = layer.rect;
    // Canvas units per layer pixel; a zero-size pixel grid falls back to 1.
    const double sx = pixelSize.width() > 0 ? r.width() / pixelSize.width() : 1;
    const double sy = pixelSize.height() > 0 ? r.height() / pixelSize.height() : 1;
    QTransform t;
    // Pixel grid -> unrotated rect on the canvas, mirrored inside the rect when flipped.
    t = QTransform(layer.flipHorizontal ? -sx : sx, 0, 0, layer.flipVertical ? -sy : sy,
                   layer.flipHorizontal ? r.right() : r.left(), layer.flipVertical ? r.bottom() : r.top());
    if (layer.rotation != 0) {
        const QPointF c = r.center();
        QTransform rot;
        rot.translate(c.x(), c.y());
        rot.rotate(-layer.rotation); // counter-clockwise on screen for positive angles
        rot.translate(-c.x(), -c.y());
        // Rotation about the rect's centre is applied after the grid is placed on the canvas, then
        // the whole is mapped to output.
        t = t * rot;
    }
    return t * canvasToOutput(m);
}

// A ready buffer: bounds are its rect, and sampleRow copies from it.
LayerSource::LayerSource(RgbaBuffer buffer) : m_bounds(buffer.rect), m_isBuffer(true), m_buffer(std::move(buffer)) {}

LayerSource::LayerSource(const CompositeLayer& layer, const OutputMapping& m, QRect needed, bool smooth)
    : m_smooth(smooth) {
    // For an empty or negative rect no pixels are prepared.
    if (layer.rect.width() <= 0 || layer.rect.height() <= 0)
        return;
    if (layer.paint)
        preparePainted(layer, m, needed);
    else if (!layer.pixels.isNull())
        prepareBitmap(layer, m, needed);
}

// layer.paint draws in canvas coordinates into layer.rect. The transform mirrors about the rect's
// centre, rotates about it, then maps to output, in that order.
void LayerSource::preparePainted(const CompositeLayer& layer, const OutputMapping& m, QRect needed) {
    m_isBuffer = true;
    QTransform t;
    if (layer.flipHorizontal || layer.flipVertical) {
        const QPointF c = layer.rect.center();
        t.translate(c.x(), c.y());
        t.scale(layer.flipHorizontal ? -1 : 1, layer.flipVertical ? -1 : 1);
        t.translate(-c.x(), -c.y());
    }
    if (layer.rotation != 0) {
        const QPointF c = layer.rect.center();
        QTransform rot;
        rot.translate(c.x(), c.y());
        rot.rotate(-layer.rotation);
        rot.translate(-c.x(), -c.y());
        t = t * rot;
    }
    t = t * canvasToOutput(m);
    // Strokes and text may reach a little past the rect: allow a margin of 1/8 of the size.
    const QRectF grown = layer.rect.adjusted(-layer.rect.width() / 8 - 2, -layer.rect.height() / 8 - 2,
                                             layer.rect.width() / 8 + 2, layer.rect.height() / 8 + 2);
    // Clipped to `needed`, so only requested output pixels are painted.
    const QRect region = outerRect(t.mapRect(grown)).intersected(needed);
    if (region.isEmpty())
        return;
    QImage img(region.size(), QImage::Format_ARGB32_Premultiplied);
    if (img.isNull())
        return;
    img.fill(Qt::transparent);
    {
        QPainter p(&img);
        p.setRenderHint(QPainter::Antialiasing, true);
        p.setRenderHint(QPainter::SmoothPixmapTransform, true);
        p.setRenderHint(QPainter::TextAntialiasing, true);
        // Shifted so the region's top-left lands at image (0, 0).
        p.setTransform(t * QTransform::fromTranslate(-region.left(), -region.top()));
        layer.paint(p, layer.rect);
    }
    m_buffer = RgbaBuffer(region);
    for (int y = 0; y < region.height(); ++y) {
        const auto* s = reinterpret_cast<const QRgb*>(img.constScanLine(y));
        u8* d = m_buffer.row(region.top() + y);
        for (int x = 0; x < region.width(); ++x, d += 4) {
            // QPainter renders premultiplied; it is unpremultiplied here because the compositor
            // works in straight alpha.
            const QRgb px = qUnpremultiply(s[x]);
            d[0] = u8(qRed(px));
            d[1] = u8(qGreen(px));
            d[2] = u8(qBlue(px));
            d[3] = u8(qAlpha(px));
        }
    }
    // Bounds are set only once painting succeeded.
    m_bounds = region;
}

void LayerSource::prepareBitmap(const CompositeLayer& layer, const OutputMapping& m, QRect needed) {
    // A smaller copy supplied by the caller serves when it still has at least one pixel per
    // output pixel: zoomed-out views then read far fewer pixels.
    const Bitmap* chosen = &layer.pixels;
    if (!layer.preview.isNull() && layer.preview.width() < layer.pixels.width()) {
        const QTransform full = layerToOutput(layer, QSizeF(layer.pixels.width(), layer.pixels.height()), m);
        // The square root of the determinant is the linear scale. Example: a 4000-pixel-wide layer
        // shown 1000 output pixels wide gives k = 0.25; a 2000-wide preview has f = 0.5 ≥ k and is
        // used, while a 500-wide one has f = 0.125 < k and is not.
        const double k = std::sqrt(std::abs(full.determinant())); // output pixels per layer pixel
        const double f = double(layer.preview.width()) / layer.pixels.width();
        if (k <= f)
            chosen = &layer.preview;
    }
    m_pixels = toDirect8Bit(*chosen);
    if (m_pixels.isNull())
        return;
    m_width = m_pixels.width();
    m_height = m_pixels.height();
    QTransform t = layerToOutput(layer, QSizeF(m_width, m_height), m);
    // Grown by one pixel because bilinear sampling fades the edge past the mapped outline.
    m_bounds = outerRect(t.mapRect(QRectF(0, 0, m_width, m_height))).adjusted(-1, -1, 1, 1).intersected(needed);
    if (m_bounds.isEmpty())
        return;

    // Scaled down by more than half: reduce the touched part by area averaging first, so that
    // the sampling below does not alias.
    const double k = std::sqrt(std::abs(t.determinant()));
    // Only smooth sampling reduces. The source area under the bounds, padded by 2 and clipped, is
    // resized by k with a minimum of 1. Example: a 400 × 200 roi at k 0.25 becomes 100 × 50.
    if (m_smooth && k < 0.5) {
        bool invertible = false;
        const QTransform inv = t.inverted(&invertible);
        if (invertible) {
            const QRect roi = outerRect(inv.mapRect(QRectF(m_bounds))).adjusted(-2, -2, 2, 2).intersected(
                QRect(0, 0, m_width, m_height));
            const int rw = std::max(1, int(std::lround(roi.width() * k)));
            const int rh = std::max(1, int(std::lround(roi.height() * k)));
            if (!roi.isEmpty()) {
                Bitmap reduced(rw, rh, m_pixels.format());
                const cv::Mat src = std::as_const(m_pixels).asMat()(cv::Rect(roi.x(), roi.y(), roi.width(), roi.height()));
                cv::Mat dst = reduced.asMat();
                cv::resize(src, dst, dst.size(), 0, 0, cv::INTER_AREA);
                if (m_pixels.hasAlpha()) {
                    reduced.ensureAlpha();
                    const cv::Mat asrc = std::as_const(m_pixels).alphaAsMat()(cv::Rect(roi.x(), roi.y(), roi.width(), roi.height()));
                    cv::Mat adst = reduced.alphaAsMat();
                    cv::resize(asrc, adst, adst.size(), 0, 0, cv::INTER_AREA);
                }
                // reduced pixel (i, j) covers original roi.x + i * roi.w / rw ...
                const QTransform reducedToOriginal =
                    QTransform::fromScale(double(roi.width()) / rw, double(roi.height()) / rh) *
                    QTransform::fromTranslate(roi.x(), roi.y());
                // t now maps reduced pixels to output: reducedToOriginal applies first, then the
                // original transform.
                t = reducedToOriginal * t;
                m_pixels = reduced;
                m_width = rw;
                m_height = rh;
            }
        }
    }

    const Bitmap& pixels = m_pixels;
    m_data = pixels.view().data;
    m_stride = pixels.stride();
    // Bytes per pixel: 1 for Gray8, 4 for Rgb32, otherwise 3.
    m_bpp = m_pixels.format() == PixelFormat::Gray8 ? 1 : (m_pixels.format() == PixelFormat::Rgb32 ? 4 : 3);
    if (m_pixels.hasAlpha()) {
        const ConstPlaneView a = pixels.alphaView();
        m_alpha = a.data;
        m_alphaStride = a.stride;
    }
    // Integer translation without scaling, rotation or flip: rows are copied.
    const bool unit = std::abs(t.m11() - 1) < 1e-9 && std::abs(t.m22() - 1) < 1e-9 && std::abs(t.m12()) < 1e-9 &&
                      std::abs(t.m21()) < 1e-9;
    if (unit && std::abs(t.dx() - std::round(t.dx())) < 1e-6 && std::abs(t.dy() - std::round(t.dy())) < 1e-6) {
        m_copy = true;
        m_dx = int(std::lround(t.dx()));
        m_dy = int(std::lround(t.dy()));
        // Recomputed without the one-pixel pad, since copied rows have no fading edge.
        m_bounds = QRect(m_dx, m_dy, m_width, m_height).intersected(needed);
        return;
    }
    bool invertible = false;
    // A transform that can't be inverted leaves empty bounds, so the compositor adds no entry for
    // it.
    m_inverse = t.inverted(&invertible);
    if (!invertible)
        m_bounds = {};
}

void LayerSource::sampleRow(int y, int x, int n, u8* out) const {
    if (m_isBuffer) {
        const QRect& r = m_buffer.rect;
        // Rows outside the buffer are transparent; otherwise the overlap [a, b) is copied and both
        // flanks zeroed. Example: buffer x 10..19 and a request of x 5 with n 20 give 5 zeros, 10
        // copied and 5 zeros.
        if (y < r.top() || y > r.bottom() || x + n <= r.left() || x > r.right()) {
            std::memset(out, 0, std::size_t(n) * 4);
            return;
        }
        const int a = std::max(x, r.left()), b = std::min(x + n, r.right() + 1);
        if (a > x)
            std::memset(out, 0, std::size_t(a - x) * 4);
        std::memcpy(out + (a - x) * 4, m_buffer.row(y) + (a - r.left()) * 4, std::size_t(b - a) * 4);
        if (x + n > b)
            std::memset(out + (b - x) * 4, 0, std::size_t(x + n - b) * 4);
        return;
    }
    if (!m_data) {
        std::memset(out, 0, std::size_t(n) * 4);
        return;
    }
    if (m_copy) {
        // Same clipping as for buffers, in source coordinates shifted by m_dx and m_dy.
        const int sy = y - m_dy;
        if (sy < 0 || sy >= m_height) {
            std::memset(out, 0, std::size_t(n) * 4);
            return;
        }
        const int a = std::max(x, m_dx), b = std::min(x + n, m_dx + m_width);
        if (a >= b) {
            std::memset(out, 0, std::size_t(n) * 4);
            return;
        }
        if (a > x)
            std::memset(out, 0, std::size_t(a - x) * 4);
        const u8* src = m_data + sy * m_stride + (a - m_dx) * m_bpp;
        const u8* alpha = m_alpha ? m_alpha + sy * m_alphaStride + (a - m_dx) : nullptr;
        u8* o = out + (a - x) * 4;
        switch (m_bpp) {
        case 1: copyRow<1>(src, alpha, b - a, o); break;
        case 4: copyRow<4>(src, alpha, b - a, o); break;
        default: copyRow<3>(src, alpha, b - a, o); break;
        }
        if (x + n > b)
            std::memset(out + (b - x) * 4, 0, std::size_t(x + n - b) * 4);
        return;
    }
    const SampleContext c{m_data, m_stride, m_alpha, m_alphaStride, m_width, m_height};
    // Starts at the centre of the first output pixel. Moving one output pixel along x changes the
    // source point by (m11, m12), so du and dv step it along the row.
    const QPointF p = m_inverse.map(QPointF(x + 0.5, y + 0.5));
    const double du = m_inverse.m11(), dv = m_inverse.m12();
    if (m_smooth) {
        switch (m_bpp) {
        case 1: bilinearRow<1>(c, p.x(), p.y(), du, dv, n, out); break;
        case 4: bilinearRow<4>(c, p.x(), p.y(), du, dv, n, out); break;
        default: bilinearRow<3>(c, p.x(), p.y(), du, dv, n, out); break;
        }
    } else {
        switch (m_bpp) {
        case 1: nearestRow<1>(c, p.x(), p.y(), du, dv, n, out); break;
        case 4: nearestRow<4>(c, p.x(), p.y(), du, dv, n, out); break;
        default: nearestRow<3>(c, p.x(), p.y(), du, dv, n, out); break;
        }
    }
}

// Samples each row of `region` into a new buffer; an empty region returns an empty buffer.
RgbaBuffer LayerSource::render(QRect region) const {
    RgbaBuffer b(region);
    if (region.isEmpty())
        return b;
    for (int y = region.top(); y <= region.bottom(); ++y)
        sampleRow(y, region.left(), region.width(), b.row(y));
    return b;
}

} // namespace kestrova::compose
