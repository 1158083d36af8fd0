#pragma once
// A polyline layer: points joined by straight segments or curves, open or closed, optionally
// filled. With the path flag it is a path: a construction line drawn dashed.
#include "engine/document/layer.h"
#include "engine/document/vector_style.h"

#include <QPointF>
#include <QVector>

class QPainterPath;

namespace kestrova {

struct PolylinePoint {
    QPointF pos;        // fraction of the layer box (0..1)
    bool curve = false; // the segments through this point bend smoothly
    bool operator==(const PolylinePoint&) const = default;
};

struct PolylineStyle {
    QVector<PolylinePoint> points;
    bool closed = false;
    FillStyle fill;
    BorderStyle border;
    bool isPath = false;
    bool operator==(const PolylineStyle&) const = default;
};

class PolylineLayer : public Layer {
public:
    PolylineLayer();

    PolylineStyle& style() { return m_style; }
    const PolylineStyle& style() const { return m_style; }

    // The outline stretched over box (fill only for closed polylines).
    QPainterPath path(const QRectF& box) const;

    // Points given on the canvas (as a tool draws them): the layer's box becomes their bounding
    // box (unrotated, unflipped) and the points are stored relative to it.
    void setCanvasPoints(const QVector<QPointF>& points, const QVector<bool>& curves = {});
    // The points where they show on the canvas, rotation and flip applied.
    QVector<QPointF> canvasPoints() const;

    std::unique_ptr<Layer> clone() const override;
    void paint(QPainter& painter, const QRectF& box) const override;
    bool sameContent(const Layer& other) const override;
    bool isPath() const override { return m_style.isPath; }

private:
    PolylineStyle m_style;
};

} // namespace kestrova
