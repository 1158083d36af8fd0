/*
 * Implements the zoom and scroll arithmetic. canvasOrigin places the canvas in the viewport, and
 * the point conversions, the visible rectangle and zoomAround all derive from it, while
 * clampScroll keeps scroll inside scrollRange.
 */
#include "widgets/view_geometry.h"

#include <algorithm>
#include <cmath>

namespace kestrova {

QPointF ViewGeometry::canvasOrigin() const {
    const double w = canvas.width() * zoom, h = canvas.height() * zoom;
    // A canvas that fits is centred and its scroll ignored: canvas 100 wide at zoom 2 in a
    // 300-wide viewport starts at (300 - 200) / 2 = 50; flooring keeps both conversions on whole
    // device pixels.
    const double x = w <= viewport.width() ? (viewport.width() - w) / 2.0 : -scroll.x() * zoom;
    const double y = h <= viewport.height() ? (viewport.height() - h) / 2.0 : -scroll.y() * zoom;
    return {std::floor(x), std::floor(y)};
}

QPointF ViewGeometry::viewToCanvas(const QPointF& view) const {
    const QPointF o = canvasOrigin();
    return {(view.x() - o.x()) / zoom, (view.y() - o.y()) / zoom};
}

QPointF ViewGeometry::canvasToView(const QPointF& canvasPoint) const {
    const QPointF o = canvasOrigin();
    return {o.x() + canvasPoint.x() * zoom, o.y() + canvasPoint.y() * zoom};
}

QRectF ViewGeometry::visibleCanvasRect() const {
    const QRectF all(viewToCanvas({0, 0}), viewToCanvas(QPointF(viewport.width(), viewport.height())));
    return all.intersected(QRectF(0, 0, canvas.width(), canvas.height()));
}

QSizeF ViewGeometry::scrollRange() const {
    // Canvas 1000 wide, viewport 400 at zoom 2: 1000 - 400 / 2 = 800 canvas pixels of scroll.
    return {std::max(0.0, canvas.width() - viewport.width() / zoom),
            std::max(0.0, canvas.height() - viewport.height() / zoom)};
}

void ViewGeometry::clampScroll() {
    const QSizeF r = scrollRange();
    scroll.setX(std::clamp(scroll.x(), 0.0, r.width()));
    scroll.setY(std::clamp(scroll.y(), 0.0, r.height()));
}

void ViewGeometry::zoomAround(double newZoom, const QPointF& anchor) {
    newZoom = std::clamp(newZoom, kMinZoom, kMaxZoom);
    const QPointF fixed = viewToCanvas(anchor);
    zoom = newZoom;
    // Puts the anchored canvas point back under the anchor; clamping may then shift it near the
    // canvas edges.
    scroll = QPointF(fixed.x() - anchor.x() / zoom, fixed.y() - anchor.y() / zoom);
    clampScroll();
}

double ViewGeometry::fitZoom() const {
    if (canvas.isEmpty() || viewport.isEmpty())
        return 1.0;
    const double z = std::min(double(viewport.width()) / canvas.width(), double(viewport.height()) / canvas.height());
    return std::clamp(std::min(z, 1.0), kMinZoom, kMaxZoom);
}

double nextZoomStep(double zoom, bool zoomIn) {
    // Steps of 2^(1/3) (about 26 %) anchored at 100 %, so 100 % is always reachable.
    const double k = std::log2(zoom) * 3.0;
    // The epsilon makes a zoom already on a step move to the next one: at zoom 1, k = 0, so
    // zooming in gives 2^(1/3) ≈ 1.26 and zooming out gives 2^(-1/3) ≈ 0.79.
    const double step = zoomIn ? std::floor(k + 1e-6) + 1 : std::ceil(k - 1e-6) - 1;
    return std::clamp(std::exp2(step / 3.0), ViewGeometry::kMinZoom, ViewGeometry::kMaxZoom);
}

} // namespace kestrova
