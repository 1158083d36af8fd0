/*
 * Cuts the canvas into square tiles whose side in canvas pixels depends on zoom. It gives a tile's
 * rectangle clipped to the canvas, and lists the tiles covering an area, nearest to its centre
 * first. tileSpan feeds both other functions, so they agree on one grid.
 */
#include "widgets/view_tiles.h"

#include <algorithm>
#include <cmath>

namespace kestrova::viewtiles {

// Example: zoom 2 gives a 128-pixel span and zoom 0.3 gives 854. The 1e-9 keeps an exact quotient
// such as 256 / 0.5 = 512 from rounding up to 513.
int tileSpan(double zoom) {
    // This also catches zero, negative and NaN zoom.
    if (!(zoom > 0))
        return kTileSize;
    // Huge spans (zoomed far out) cover the canvas with one tile; the cap keeps the arithmetic in int.
    return int(std::clamp(std::ceil(kTileSize / zoom - 1e-9), 1.0, 1e8));
}

QRect tileCanvasRect(double zoom, QPoint tile, QSize canvas) {
    // Uses 64-bit values so that a tile index times a span of up to 1e8 cannot overflow int.
    const std::int64_t span = tileSpan(zoom);
    const std::int64_t x = tile.x() * span, y = tile.y() * span;
    if (tile.x() < 0 || tile.y() < 0 || x >= canvas.width() || y >= canvas.height())
        return {};
    return QRect(int(x), int(y), int(std::min<std::int64_t>(span, canvas.width() - x)),
                 int(std::min<std::int64_t>(span, canvas.height() - y)));
}

std::vector<QPoint> tilesCovering(const QRectF& canvasArea, double zoom, QSize canvas) {
    const QRectF area = canvasArea.intersected(QRectF(0, 0, canvas.width(), canvas.height()));
    if (area.isEmpty())
        return {};
    const double span = tileSpan(zoom);
    // The ceil minus 1 keeps an area that ends exactly on a tile edge from adding an empty column.
    // For example, x from 0 to 256 with span 256 gives c0 = c1 = 0.
    const int c0 = int(std::floor(area.left() / span)), c1 = int(std::ceil(area.right() / span)) - 1;
    const int r0 = int(std::floor(area.top() / span)), r1 = int(std::ceil(area.bottom() / span)) - 1;
    std::vector<QPoint> tiles;
    tiles.reserve(std::size_t(c1 - c0 + 1) * std::size_t(r1 - r0 + 1));
    for (int r = r0; r <= r1; ++r)
        for (int c = c0; c <= c1; ++c)
            tiles.emplace_back(c, r);
    const QPointF centre = area.center() / span;
    // A stable sort keeps equally distant tiles in row-major order.
    std::stable_sort(tiles.begin(), tiles.end(), [&](QPoint a, QPoint b) {
        const double da = std::hypot(a.x() + 0.5 - centre.x(), a.y() + 0.5 - centre.y());
        const double db = std::hypot(b.x() + 0.5 - centre.x(), b.y() + 0.5 - centre.y());
        return da < db;
    });
    return tiles;
}

} // namespace kestrova::viewtiles
