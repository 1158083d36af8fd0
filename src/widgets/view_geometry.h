#pragma once
// Zoom and scroll arithmetic of the variant view, kept apart from the widget so it is tested
// directly. Zoom is a factor (1 = 100 %); the scroll position is the canvas point shown at the
// viewport's top-left corner, in canvas pixels.
#include <QPointF>
#include <QRectF>
#include <QSize>
#include <QSizeF>

namespace kestrova {

struct ViewGeometry {
    QSize canvas;        // canvas size in pixels
    QSize viewport;      // viewport size in device pixels
    double zoom = 1.0;   // view pixels per canvas pixel
    QPointF scroll;      // canvas point at the viewport's top-left (ignored along an axis that fits)

    static constexpr double kMinZoom = 0.01;  // 1 %
    static constexpr double kMaxZoom = 64.0;  // 6400 %

    // Where the canvas starts in the viewport: centred along an axis where it is smaller than the
    // viewport, otherwise at −scroll × zoom.
    QPointF canvasOrigin() const;
    QPointF viewToCanvas(const QPointF& view) const;
    QPointF canvasToView(const QPointF& canvasPoint) const;
    // The part of the canvas that is visible (clipped to the canvas).
    QRectF visibleCanvasRect() const;
    // Keeps the scroll position inside the range the zoom allows.
    void clampScroll();
    // Scroll range in canvas pixels along each axis (0 when the canvas fits).
    QSizeF scrollRange() const;

    // Changes the zoom keeping the canvas point under `anchor` (viewport coordinates) in place.
    void zoomAround(double newZoom, const QPointF& anchor);
    // The zoom at which the whole canvas fits the viewport, never above 100 %.
    double fitZoom() const;
};

// The next zoom step up or down (a geometric ladder of 25 % steps, snapping through 100 %).
double nextZoomStep(double zoom, bool zoomIn);

} // namespace kestrova
