#pragma once
// A line (arrow) layer: a straight or curved line between two points, with end shapes.
#include "engine/document/layer.h"
#include "engine/document/vector_style.h"

#include <QPointF>

namespace kestrova {

struct LineStyle {
    // End points as fractions of the layer box (0..1), so resizing the layer moves them.
    QPointF start = {0, 0};
    QPointF end = {1, 1};
    QColor colour = QColor(255, 0, 0);
    double width = 5;
    LinePenStyle penStyle = LinePenStyle::Solid;
    LineEndShape startShape = LineEndShape::None;
    LineEndShape endShape = LineEndShape::None;
    // Bend of the line: 0 straight; larger magnitudes bend more, the sign picks the side.
    double curve = 0;
    double shapeSize = 20; // size of the end shapes in pixels
    QColor shapeFillColour = QColor(255, 0, 0);
    bool operator==(const LineStyle&) const = default;
};

class LineLayer : public Layer {
public:
    LineLayer();

    LineStyle& style() { return m_style; }
    const LineStyle& style() const { return m_style; }

    // A line between two canvas points: the layer's box becomes their bounding box (at least one
    // pixel each way) and the ends are stored relative to it.
    void setCanvasEnds(const QPointF& start, const QPointF& end);

    std::unique_ptr<Layer> clone() const override;
    void paint(QPainter& painter, const QRectF& box) const override;
    bool sameContent(const Layer& other) const override;

private:
    LineStyle m_style;
};

// The tool card's curve value v (−1000..1000) and the layer's curve c: c = 100 / v, 0 for 0.
double lineCurveFromCardValue(int v);
// The inverse, rounded to the nearest integer (halves to even); 0 for a straight line.
int lineCurveToCardValue(double c);

} // namespace kestrova
