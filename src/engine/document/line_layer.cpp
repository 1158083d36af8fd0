/*
 * Stores a line as the layer's box plus end points given as fractions of that box, and draws it
 * into whatever box the caller gives. The line is drawn as a straight segment or a quadratic curve
 * stroked with flat caps. End shapes are then drawn at both ends, pointing along the tangent.
 * setCanvasEnds derives the box and the fractions from two canvas points. The card-value functions
 * convert the tool card's curve setting to and from the stored curve.
 */
#include "engine/document/line_layer.h"

#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace kestrova {

LineLayer::LineLayer() : Layer(LayerKind::Line) {}

void LineLayer::setCanvasEnds(const QPointF& start, const QPointF& end) {
    QRectF box = QRectF(start, end).normalized();
    // Thin boxes are widened symmetrically to one pixel: ends (10, 5) and (30, 5) give a box from
    // y 4.5 to 5.5, relative y 0.5, and no division by a zero height.
    if (box.width() < 1)
        box.adjust(-(1 - box.width()) / 2, 0, (1 - box.width()) / 2, 0);
    if (box.height() < 1)
        box.adjust(0, -(1 - box.height()) / 2, 0, (1 - box.height()) / 2);
    LayerProperties& p = properties();
    p.setRect(box);
    // The ends are given directly in canvas coordinates, so any earlier rotation or flip would
    // misplace them.
    p.rotation = 0;
    p.flip = FlipDir::None;
    auto rel = [&](const QPointF& q) {
        return QPointF((q.x() - box.x()) / box.width(), (q.y() - box.y()) / box.height());
    };
    m_style.start = rel(start);
    m_style.end = rel(end);
}

std::unique_ptr<Layer> LineLayer::clone() const { return std::unique_ptr<Layer>(new LineLayer(*this)); }

namespace {

// Turns a fraction of the box into a point: fraction (0.5, 1) in box (10, 20, 100, 40) gives (60,
// 60).
QPointF at(const QRectF& box, const QPointF& f) {
    return {box.x() + f.x() * box.width(), box.y() + f.y() * box.height()};
}

// Draws an end shape at `tip`, pointing along `direction` (unit vector towards the tip).
void drawEnd(QPainter& painter, LineEndShape shape, const QPointF& tip, const QPointF& dir, double size,
             const QPen& pen, const QColor& fill) {
    if (shape == LineEndShape::None || size <= 0)
        return;
    // n is dir turned a quarter turn, the sideways axis for the shapes' width.
    const QPointF n(-dir.y(), dir.x());
    const QPointF back = tip - dir * size;
    QPainterPath path;
    switch (shape) {
    case LineEndShape::Arrow:
        path.moveTo(tip);
        path.lineTo(back + n * size * 0.5);
        path.lineTo(back - n * size * 0.5);
        path.closeSubpath();
        break;
    case LineEndShape::Arrow2:
        path.moveTo(tip);
        path.lineTo(back + n * size * 0.5);
        // The notch sits 0.6 of the size back from the tip, giving a barbed arrowhead.
        path.lineTo(tip - dir * size * 0.6);
        path.lineTo(back - n * size * 0.5);
        path.closeSubpath();
        break;
    case LineEndShape::ReverseArrow:
        // The shape is reversed: the point sits behind the tip and the wide base lies across the
        // tip itself.
        path.moveTo(back);
        path.lineTo(tip + n * size * 0.5);
        path.lineTo(tip - n * size * 0.5);
        path.closeSubpath();
        break;
    case LineEndShape::Circle:
        path.addEllipse(tip, size / 2, size / 2);
        break;
    case LineEndShape::Dot:
        path.addEllipse(tip, size / 4, size / 4);
        break;
    case LineEndShape::Diamond:
        path.moveTo(tip + dir * size * 0.5);
        path.lineTo(tip + n * size * 0.5);
        path.lineTo(tip - dir * size * 0.5);
        path.lineTo(tip - n * size * 0.5);
        path.closeSubpath();
        break;
    case LineEndShape::Bar: {
        // A bar is a stroke only, so it returns before the fill below.
        QPen bar = pen;
        bar.setStyle(Qt::SolidLine);
        painter.setPen(bar);
        painter.drawLine(tip + n * size * 0.5, tip - n * size * 0.5);
        return;
    }
    case LineEndShape::None: return;
    }
    // The outline is forced solid so a dashed line style does not break up the shapes.
    QPen outline = pen;
    outline.setStyle(Qt::SolidLine);
    painter.setPen(outline);
    painter.setBrush(fill);
    painter.drawPath(path);
}

} // namespace

void LineLayer::paint(QPainter& painter, const QRectF& box) const {
    const LayerProperties& p = properties();
    // Pen and shape sizes are in layer pixels and scale with the target box: a layer 200 wide
    // drawn into 100 pixels gives 0.5, so a width 5 pen strokes 2.5 pixels; a zero-width layer
    // uses 1.
    const double scale = p.width > 0 ? box.width() / p.width : 1.0;
    const QPointF a = at(box, m_style.start), b = at(box, m_style.end);
    const QPointF d = b - a;
    const double len = std::hypot(d.x(), d.y());
    // Coincident ends draw nothing; this also keeps the division by len below from dividing by
    // zero.
    if (len <= 0)
        return;
    QPen pen(m_style.colour, std::max(0.0, m_style.width) * scale);
    pen.setCapStyle(Qt::FlatCap);
    applyPenStyle(pen, m_style.penStyle);

    QPainterPath path(a);
    // For a straight line the control stays at the midpoint, so b − control still points along the
    // line for the end shapes.
    QPointF control = (a + b) / 2;
    if (m_style.curve != 0) {
        // The control point leaves the middle of the line sideways by a quarter of its length
        // times the curve, so 1.0 is a moderate arc and 0.1 almost straight.
        const QPointF n(-d.y() / len, d.x() / len);
        // With len 100 and curve 1 the control moves 25 pixels to the side; curve −1 moves it 25
        // the other way.
        control += n * (len / 4) * m_style.curve;
        path.quadTo(control, b);
    } else {
        path.lineTo(b);
    }
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.strokePath(path, pen);
    // End shapes follow the tangent of the line at each end.
    auto unit = [](QPointF v) {
        const double l = std::hypot(v.x(), v.y());
        // A zero vector falls back to (1, 0) so the end shapes still get a direction.
        return l > 0 ? v / l : QPointF(1, 0);
    };
    const double size = m_style.shapeSize * scale;
    // A quadratic curve leaves its end point along end − control, so the shapes follow the bend.
    drawEnd(painter, m_style.endShape, b, unit(b - control), size, pen, m_style.shapeFillColour);
    drawEnd(painter, m_style.startShape, a, unit(a - control), size, pen, m_style.shapeFillColour);
    painter.restore();
}

bool LineLayer::sameContent(const Layer& other) const {
    return other.kind() == LayerKind::Line && other.properties() == properties() &&
           static_cast<const LineLayer&>(other).m_style == m_style;
}

// v = 50 gives a curve of 2 and v = −200 gives −0.5; 0 means straight.
double lineCurveFromCardValue(int v) { return v == 0 ? 0.0 : 100.0 / v; }

int lineCurveToCardValue(double c) {
    if (c == 0)
        return 0;
    // c = 2 gives 50; c = 0.3 gives 333.33, rounded to 333.
    return int(std::nearbyint(100.0 / c)); // default rounding mode: halves to even
}

} // namespace kestrova
