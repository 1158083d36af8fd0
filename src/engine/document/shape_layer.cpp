/*
 * Paints a library shape into the given box. The outline is built for a box inset by half the pen,
 * so the stroke stays inside; the shape is filled with the even-odd rule and then stroked. The
 * border width is in layer units and is scaled by box width over layer width. For example, a
 * 2-unit border on a 100-wide layer drawn in a 200-wide box is 4 pixels wide, with an inset of 2.
 */
#include "engine/document/shape_layer.h"

#include "engine/document/shape_library.h"

#include <QPainter>

#include <algorithm>

namespace kestrova {

ShapeLayer::ShapeLayer() : Layer(LayerKind::Shape) {}

std::unique_ptr<Layer> ShapeLayer::clone() const { return std::unique_ptr<Layer>(new ShapeLayer(*this)); }

void ShapeLayer::paint(QPainter& painter, const QRectF& box) const {
    const LayerProperties& p = properties();
    const double scale = p.width > 0 ? box.width() / p.width : 1.0;
    const double pen = std::max(0.0, m_style.border.width) * scale;
    // The inset is capped at half the box, so a thick pen on a tiny box cannot turn the inner
    // rectangle inside out.
    const double inset = std::min({pen / 2, box.width() / 2, box.height() / 2});
    const QRectF inner = box.adjusted(inset, inset, -inset, -inset);
    QPainterPath path = shapePath(m_style.shape, inner);
    path.setFillRule(Qt::OddEvenFill);

    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, true);
    if (m_style.fill.opacity > 0) {
        // Fill opacity above 1 is capped, and it multiplies any opacity the painter already has.
        painter.setOpacity(painter.opacity() * std::min(1.0, m_style.fill.opacity));
        painter.fillPath(path, fillBrush(m_style.fill.gradient, m_style.fill.colour1, m_style.fill.colour2, inner));
        // Dividing the opacity back lets the stroke use the painter's own opacity without a second
        // save and restore.
        painter.setOpacity(painter.opacity() / std::min(1.0, m_style.fill.opacity));
    }
    if (pen > 0) {
        QPen qpen(m_style.border.colour, pen);
        qpen.setJoinStyle(Qt::MiterJoin);
        applyPenStyle(qpen, m_style.border.style);
        painter.strokePath(path, qpen);
    }
    painter.restore();
}

bool ShapeLayer::sameContent(const Layer& other) const {
    return other.kind() == LayerKind::Shape && other.properties() == properties() &&
           static_cast<const ShapeLayer&>(other).m_style == m_style;
}

} // namespace kestrova
