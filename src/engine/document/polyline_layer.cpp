/*
 * A polyline layer stores its points as fractions of the layer box, each with a curve flag. path()
 * maps them into a given box: straight segments join plain points, and cubic segments are used
 * where either end is curved. setCanvasPoints goes the other way, fitting the layer rect to the
 * points' bounding box and clearing rotation and flip. canvasPoints maps the fractions back
 * through the layer transform. paint fills and strokes that same path, scaling the border width by
 * the box's width relative to the layer's.
 */
#include "engine/document/polyline_layer.h"

#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>

namespace kestrova {

PolylineLayer::PolylineLayer() : Layer(LayerKind::Polyline) {}

std::unique_ptr<Layer> PolylineLayer::clone() const { return std::unique_ptr<Layer>(new PolylineLayer(*this)); }

QPainterPath PolylineLayer::path(const QRectF& box) const {
    QPainterPath p;
    const auto& pts = m_style.points;
    const int n = int(pts.size());
    if (n == 0)
        return p;
    // The index wraps both ways, so at(-1) and at(n) work on closed outlines. With n = 4, at(-1)
    // is point 3.
    auto at = [&](int i) {
        const QPointF& f = pts[(i % n + n) % n].pos;
        return QPointF(box.x() + f.x() * box.width(), box.y() + f.y() * box.height());
    };
    p.moveTo(at(0));
    // An open polyline has n-1 segments. A single point yields only a moveTo.
    const int segments = m_style.closed ? n : n - 1;
    for (int i = 0; i < segments; ++i) {
        const QPointF a = at(i), b = at(i + 1);
        const bool bendA = pts[i].curve, bendB = pts[(i + 1) % n].curve;
        if (!bendA && !bendB) {
            p.lineTo(b);
            continue;
        }
        // Catmull-Rom tangents at curved points give a smooth pass through them.
        const bool hasPrev = m_style.closed || i > 0;
        const bool hasNext = m_style.closed || i + 2 < n;
        // At an open end the missing neighbour is the end point itself. The control point is then
        // offset by a sixth of the chord instead of the neighbour span.
        const QPointF prev = hasPrev ? at(i - 1) : a;
        const QPointF next = hasNext ? at(i + 2) : b;
        const QPointF c1 = bendA ? a + (b - prev) / 6 : a;
        const QPointF c2 = bendB ? b - (next - a) / 6 : b;
        p.cubicTo(c1, c2, b);
    }
    if (m_style.closed)
        p.closeSubpath();
    return p;
}

void PolylineLayer::setCanvasPoints(const QVector<QPointF>& points, const QVector<bool>& curves) {
    m_style.points.clear();
    if (points.isEmpty())
        return;
    QRectF box = QPolygonF(points).boundingRect();
    LayerProperties& p = properties();
    p.setRect(box);
    p.rotation = 0;
    p.flip = FlipDir::None;
    for (qsizetype i = 0; i < points.size(); ++i) {
        const QPointF& q = points[i];
        // On an axis with no extent, every point sits at 0.5. Points beyond the end of curves are
        // treated as corners.
        const QPointF f(box.width() > 0 ? (q.x() - box.x()) / box.width() : 0.5,
                        box.height() > 0 ? (q.y() - box.y()) / box.height() : 0.5);
        m_style.points.push_back({f, i < curves.size() && curves[i]});
    }
}

QVector<QPointF> PolylineLayer::canvasPoints() const {
    const LayerProperties& p = properties();
    const QTransform t = p.layerToCanvas();
    QVector<QPointF> out;
    out.reserve(m_style.points.size());
    for (const PolylinePoint& q : m_style.points)
        out.push_back(t.map(QPointF(q.pos.x() * p.width, q.pos.y() * p.height)));
    return out;
}

void PolylineLayer::paint(QPainter& painter, const QRectF& box) const {
    if (m_style.points.isEmpty())
        return;
    const LayerProperties& lp = properties();
    // The border width is in layer units. The scale is 1 when the layer has no width.
    const double scale = lp.width > 0 ? box.width() / lp.width : 1.0;
    const QPainterPath outline = path(box);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, true);
    if (m_style.closed && m_style.fill.opacity > 0) {
        const double o = std::min(1.0, m_style.fill.opacity);
        // The fill opacity is capped at 1 and multiplied in, then divided back out. The o > 0 test
        // above guarantees the division is valid.
        painter.setOpacity(painter.opacity() * o);
        painter.fillPath(outline, fillBrush(m_style.fill.gradient, m_style.fill.colour1, m_style.fill.colour2, box));
        painter.setOpacity(painter.opacity() / o);
    }
    if (m_style.border.width > 0) {
        QPen pen(m_style.border.colour, m_style.border.width * scale);
        pen.setJoinStyle(Qt::RoundJoin);
        pen.setCapStyle(Qt::RoundCap);
        applyPenStyle(pen, m_style.border.style);
        painter.strokePath(outline, pen);
    }
    painter.restore();
}

bool PolylineLayer::sameContent(const Layer& other) const {
    return other.kind() == LayerKind::Polyline && other.properties() == properties() &&
           static_cast<const PolylineLayer&>(other).m_style == m_style;
}

} // namespace kestrova
