#include "engine/paint/brush_tip.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <numbers>

namespace kestrova {

namespace {

std::atomic<std::size_t> g_peakBytes{0};

// Signed distance (pixels, negative inside) of tip-frame point (u, v) from an axis-aligned
// ellipse, rectangle or round rectangle of half sides hw × hh. Exact for circles and rectangles;
// for ellipses and corner ellipses the radial approximation, exact on the axes.
double ellipseDistance(double u, double v, double rx, double ry) {
    if (rx <= 0 || ry <= 0)
        return std::max(std::abs(u) - rx, std::abs(v) - ry);
    if (rx == ry)
        return std::sqrt(u * u + v * v) - rx;
    const double a = u / rx;
    const double b = v / ry;
    return (std::sqrt(a * a + b * b) - 1.0) * std::min(rx, ry);
}

double boxDistance(double u, double v, double hw, double hh) {
    const double qx = std::abs(u) - hw;
    const double qy = std::abs(v) - hh;
    const double ox = std::max(qx, 0.0);
    const double oy = std::max(qy, 0.0);
    return std::sqrt(ox * ox + oy * oy) + std::min(std::max(qx, qy), 0.0);
}

double roundBoxDistance(double u, double v, double hw, double hh, double rx, double ry) {
    const double qx = std::abs(u) - (hw - rx);
    const double qy = std::abs(v) - (hh - ry);
    if (qx > 0 && qy > 0)
        return ellipseDistance(qx, qy, rx, ry);
    return std::max(qx - rx, qy - ry);
}

double pictureValue(const QImage& mask, double u, double v, double w, double h) {
    // Bilinear sample of the mask stretched over the tip's w × h rectangle.
    const double fx = (u / w + 0.5) * mask.width() - 0.5;
    const double fy = (v / h + 0.5) * mask.height() - 0.5;
    const int x0 = int(std::floor(fx));
    const int y0 = int(std::floor(fy));
    const double ax = fx - x0;
    const double ay = fy - y0;
    auto at = [&](int x, int y) {
        x = std::clamp(x, 0, mask.width() - 1);
        y = std::clamp(y, 0, mask.height() - 1);
        return double(mask.constScanLine(y)[x]);
    };
    const double top = at(x0, y0) * (1 - ax) + at(x0 + 1, y0) * ax;
    const double bottom = at(x0, y0 + 1) * (1 - ax) + at(x0 + 1, y0 + 1) * ax;
    return (top * (1 - ay) + bottom * ay) / 255.0;
}

// round(c × 255) for c in [0, 1], halves away from zero (as std::lround), without the call.
inline std::uint8_t coverageByte(double c) {
    const double s = c * 255.0;
    const int r = int(s);
    return std::uint8_t(r + (s - r >= 0.5));
}

} // namespace

QRect tipBounds(const TipGeometry& tip, QPointF centre) {
    const double a = tip.angle * std::numbers::pi / 180.0;
    const double c = std::abs(std::cos(a));
    const double s = std::abs(std::sin(a));
    const double hw = tip.width / 2;
    const double hh = tip.height / 2;
    const double ex = hw * c + hh * s + 1;
    const double ey = hw * s + hh * c + 1;
    const double left = std::floor(centre.x() - ex);
    const double top = std::floor(centre.y() - ey);
    const double right = std::ceil(centre.x() + ex);
    const double bottom = std::ceil(centre.y() + ey);
    // Clamp into int range: a tip of any size gives a valid rectangle that callers clip.
    static constexpr double lim = 1 << 30;
    auto cl = [](double v) { return int(std::clamp(v, -lim, lim)); };
    return QRect(QPoint(cl(left), cl(top)), QPoint(cl(right) - 1, cl(bottom) - 1));
}

void renderTip(const TipGeometry& tip, QPointF centre, const QRect& area, std::vector<std::uint8_t>& out) {
    const std::size_t bytes = area.isEmpty() ? 0 : std::size_t(area.width()) * std::size_t(area.height());
    out.resize(bytes);
    std::size_t peak = g_peakBytes.load(std::memory_order_relaxed);
    while (bytes > peak && !g_peakBytes.compare_exchange_weak(peak, bytes)) {
    }
    if (bytes == 0)
        return;
    // Screen y points down, so a counter-clockwise angle rotates by −angle in these coordinates.
    const double a = -tip.angle * std::numbers::pi / 180.0;
    const double ca = std::cos(a);
    const double sa = std::sin(a);
    const double hw = tip.width / 2;
    const double hh = tip.height / 2;
    const double rx = std::trunc(tip.width / 5) / 2;
    const double ry = std::trunc(tip.height / 5) / 2;
    const double ramp = 1.0 + std::max(0.0, tip.feather);
    const bool picture = tip.shape == BrushShape::Picture;
    if (picture && (!tip.picture || tip.picture->isNull())) {
        std::fill(out.begin(), out.end(), 0);
        return;
    }
    // Discs around the centre outside of which every coverage is 0 (rOut) and inside of which it
    // is 255 (rIn), from bounds on each shape's distance function; only the band between them is
    // computed per pixel. The margins keep the shortcut on the safe side of rounding.
    const double m = std::min(hw, hh);
    const double mx = std::max(hw, hh);
    double rOut = std::hypot(hw, hh) + 0.5;
    if (tip.shape == BrushShape::Circle)
        rOut = hw == hh ? hw + 0.5 : (m > 0 ? mx * (1 + 0.5 / m) : mx) + 0.5;
    else if (tip.shape == BrushShape::RoundRectangle) {
        const double mr = std::min(rx, ry);
        const double Mr = std::max(rx, ry);
        rOut = std::hypot(hw, hh) + (mr > 0 ? Mr * (1 + 0.5 / mr) : Mr + 0.5) + 0.5;
    }
    rOut += 1e-6;
    const double rIn = picture ? -1.0 : m + 0.5 - ramp - 1e-6;
    const int w = area.width();
    for (int row = 0; row < area.height(); ++row) {
        const double py = area.top() + row + 0.5 - centre.y();
        std::uint8_t* o = out.data() + std::size_t(row) * w;
        // Columns [c0, c1) may be covered, [i0, i1) are fully covered.
        auto span = [&](double r, int& a, int& b) {
            const double q = r * r - py * py;
            if (r < 0 || q < 0) {
                a = b = 0;
                return;
            }
            const double s = std::sqrt(q);
            const double lo = std::ceil(centre.x() - s - 0.5) - area.left();
            const double hi = std::floor(centre.x() + s - 0.5) - area.left() + 1;
            a = int(std::clamp(lo, 0.0, double(w)));
            b = int(std::clamp(hi, double(a), double(w)));
        };
        int c0, c1, i0, i1;
        span(rOut, c0, c1);
        span(rIn, i0, i1);
        if (i0 >= i1)
            i0 = i1 = c1;
        std::fill(o, o + c0, 0);
        std::fill(o + c1, o + w, 0);
        std::fill(o + i0, o + i1, 255);
        // The partly covered columns: [c0, i0) and [i1, c1) (all of [c0, c1) when the fully
        // covered ones do not start inside it).
        const int j0 = i0 >= c0 && i0 < c1 ? i0 : c1;
        const int j1 = i0 >= c0 && i0 < c1 ? i1 : c1;
        const auto band = [&](auto distance) {
            for (const auto [from, to] : {std::pair(c0, j0), std::pair(j1, c1)})
                for (int col = from; col < to; ++col) {
                    const double px = area.left() + col + 0.5 - centre.x();
                    // Into the tip's frame (rotation by −a).
                    const double u = px * ca + py * sa;
                    const double v = -px * sa + py * ca;
                    double c = std::clamp((0.5 - distance(u, v)) / ramp, 0.0, 1.0);
                    if (picture && c > 0)
                        c *= pictureValue(*tip.picture, u, v, tip.width, tip.height);
                    o[col] = coverageByte(c);
                }
        };
        switch (tip.shape) {
        case BrushShape::Circle:
            if (hw == hh && hw > 0)
                band([&](double u, double v) { return std::sqrt(u * u + v * v) - hw; });
            else
                band([&](double u, double v) { return ellipseDistance(u, v, hw, hh); });
            break;
        case BrushShape::Rectangle:
        case BrushShape::Picture:
            band([&](double u, double v) { return boxDistance(u, v, hw, hh); });
            break;
        case BrushShape::RoundRectangle:
            band([&](double u, double v) { return roundBoxDistance(u, v, hw, hh, rx, ry); });
            break;
        }
    }
}

std::size_t tipPeakBufferBytes() {
    return g_peakBytes.load();
}
void resetTipPeakBufferBytes() {
    g_peakBytes.store(0);
}

QImage tipPictureMask(const QImage& picture) {
    return picture.isNull() ? QImage() : picture.convertToFormat(QImage::Format_Grayscale8);
}

} // namespace kestrova
