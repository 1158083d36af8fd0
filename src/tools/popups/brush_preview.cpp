#include "tools/popups/brush_preview.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace kestrova {

namespace {

// Signed distance from (x, y) to a box of half sizes (hx, hy) with corner radius r: negative
// inside, in pixels.
double roundedBoxDistance(double x, double y, double hx, double hy, double r) {
    const double qx = std::abs(x) - (hx - r);
    const double qy = std::abs(y) - (hy - r);
    const double outside = std::hypot(std::max(qx, 0.0), std::max(qy, 0.0));
    const double inside = std::min(std::max(qx, qy), 0.0);
    return outside + inside - r;
}

// Signed distance to an ellipse, approximated by scaling the radial distance by the nearer
// half axis (exact for circles, close enough for a preview of an ellipse).
double ellipseDistance(double x, double y, double hx, double hy) {
    if (hx <= 0 || hy <= 0)
        return 1;
    const double r = std::hypot(x / hx, y / hy);
    return (r - 1) * std::min(hx, hy);
}

} // namespace

double brushTipCoverage(const BrushTip& tip, double dx, double dy) {
    const double hx = std::max(1, tip.width) / 2.0;
    const double hy = std::max(1, tip.height) / 2.0;
    // Rotate the sample point back by the tip's angle (y grows downwards on screen).
    const double a = tip.angle * std::numbers::pi / 180.0;
    const double x = dx * std::cos(a) - dy * std::sin(a);
    const double y = dx * std::sin(a) + dy * std::cos(a);
    double d = 0;
    switch (tip.shape) {
    case BrushTipShape::Circle:
        d = ellipseDistance(x, y, hx, hy);
        break;
    case BrushTipShape::Rectangle:
        d = roundedBoxDistance(x, y, hx, hy, 0);
        break;
    case BrushTipShape::RoundRect:
        d = roundedBoxDistance(x, y, hx, hy, std::min(hx, hy) / 2);
        break;
    }
    if (d >= 0)
        return 0;
    const double feather = std::max(0, tip.feather);
    if (feather <= 0)
        return 1;
    return std::clamp(-d / feather, 0.0, 1.0);
}

QImage drawBrushPreview(QSize canvas, const BrushTip& tip) {
    QImage image(canvas.expandedTo(QSize(1, 1)), QImage::Format_RGB32);
    image.fill(Qt::white);
    BrushTip t = tip;
    t.width = std::max(1, t.width);
    t.height = std::max(1, t.height);
    // A tip that would not fit (also when turned) is shown scaled down.
    const double extent = std::hypot(double(t.width), double(t.height));
    const double room = std::min(image.width(), image.height()) - 2.0;
    const double scale = extent > room ? room / extent : 1.0;
    t.width = std::max(1, int(std::lround(t.width * scale)));
    t.height = std::max(1, int(std::lround(t.height * scale)));
    t.feather = int(std::lround(t.feather * scale));
    const double cx = image.width() / 2.0;
    const double cy = image.height() / 2.0;
    for (int y = 0; y < image.height(); ++y) {
        auto* row = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            const double c = brushTipCoverage(t, x + 0.5 - cx, y + 0.5 - cy);
            const int v = int(std::lround(255 * (1 - c)));
            row[x] = qRgb(v, v, v);
        }
    }
    return image;
}

} // namespace kestrova
