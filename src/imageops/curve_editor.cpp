/*
 * Edits a list of control points kept in level space (0..255 on both axes) and sorted by x. Points
 * are mapped to and from a square plot inside the widget. Painting samples MonotoneCurve at all
 * 256 x values, so the drawn line is the operation's curve, not straight segments between points.
 * Mouse handlers add, drag and remove points, and emit pointsChanged with the text form after each
 * edit; setPointsText does not emit.
 */
#include "imageops/curve_editor.h"

#include "engine/proc/adjust/color_curve.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace kestrova {

CurveEditor::CurveEditor(QWidget* parent) : QWidget(parent) {
    setMinimumSize(200, 200);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    setMouseTracking(true);
}

void CurveEditor::setPointsText(const QString& text) {
    // Parsing goes through the operation's own curve class. Fewer than two points falls back to
    // the identity diagonal.
    m_points = MonotoneCurve::fromText(text).points();
    if (m_points.size() < 2)
        m_points = {{0, 0}, {255, 255}};
    update();
}

QString CurveEditor::pointsText() const {
    QStringList parts;
    for (const auto& p : m_points)
        parts << QStringLiteral("%1,%2").arg(int(std::lround(p[0]))).arg(int(std::lround(p[1])));
    return parts.join(QLatin1Char(' '));
}

void CurveEditor::setCurveColour(const QColor& colour) {
    m_colour = colour;
    update();
}

QRectF CurveEditor::plot() const {
    // The square's side is the smaller widget side less 12, placed 6 pixels from the top-left. For
    // example, a 280x300 widget gives a 268-pixel square at (6,6).
    const double side = std::min(width(), height()) - 12.0;
    return {6, 6, side, side};
}

QPointF CurveEditor::toScreen(const std::array<double, 2>& p) const {
    const QRectF r = plot();
    // Y is flipped, so level 0 sits at the bottom of the plot.
    return {r.left() + p[0] / 255.0 * r.width(), r.bottom() - p[1] / 255.0 * r.height()};
}

std::array<double, 2> CurveEditor::toLevels(const QPointF& s) const {
    const QRectF r = plot();
    // Clamped, so a click in the margin maps to the nearest edge level.
    return {std::clamp((s.x() - r.left()) / r.width() * 255.0, 0.0, 255.0),
            std::clamp((r.bottom() - s.y()) / r.height() * 255.0, 0.0, 255.0)};
}

int CurveEditor::pointAt(const QPointF& s) const {
    // The first point within 7 pixels wins when several overlap.
    for (int i = 0; i < int(m_points.size()); ++i)
        if (QLineF(toScreen(m_points[size_t(i)]), s).length() <= 7)
            return i;
    return -1;
}

void CurveEditor::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF r = plot();
    p.fillRect(r, QColor(28, 28, 28));
    p.setPen(QPen(QColor(80, 80, 80), 1));
    for (int i = 1; i < 4; ++i) {
        p.drawLine(QPointF(r.left() + r.width() * i / 4, r.top()), QPointF(r.left() + r.width() * i / 4, r.bottom()));
        p.drawLine(QPointF(r.left(), r.top() + r.height() * i / 4), QPointF(r.right(), r.top() + r.height() * i / 4));
    }
    p.drawLine(r.bottomLeft(), r.topRight());
    // The curve exactly as the operation computes it.
    const MonotoneCurve curve(m_points);
    QPainterPath path;
    for (int x = 0; x <= 255; ++x) {
        const QPointF at = toScreen({double(x), curve(x)});
        if (x == 0)
            path.moveTo(at);
        else
            path.lineTo(at);
    }
    p.setPen(QPen(m_colour, 2));
    p.drawPath(path);
    p.setBrush(m_colour);
    p.setPen(QPen(Qt::black, 1));
    for (const auto& point : m_points)
        p.drawEllipse(toScreen(point), 4.5, 4.5);
}

void CurveEditor::mousePressEvent(QMouseEvent* event) {
    const int hit = pointAt(event->position());
    // A right-click on empty space gives hit -1, which removePoint ignores.
    if (event->button() == Qt::RightButton) {
        removePoint(hit);
        return;
    }
    if (event->button() != Qt::LeftButton)
        return;
    if (hit >= 0) {
        m_dragging = hit;
        return;
    }
    // A new point where the user clicked, kept in x order.
    const auto levels = toLevels(event->position());
    // lower_bound keeps the list sorted by x; a click at an existing x inserts before that point.
    auto it = std::lower_bound(m_points.begin(), m_points.end(), levels,
                               [](const auto& a, const auto& b) { return a[0] < b[0]; });
    // The new point becomes the dragged one, so the same press can drag it straight away.
    m_dragging = int(it - m_points.begin());
    m_points.insert(it, levels);
    update();
    emit pointsChanged(pointsText());
}

void CurveEditor::mouseMoveEvent(QMouseEvent* event) {
    if (m_dragging < 0 || !(event->buttons() & Qt::LeftButton))
        return;
    auto levels = toLevels(event->position());
    // A point stays between its neighbours.
    const size_t i = size_t(m_dragging);
    // X stays at least one level away from each neighbour, while y is free. max(lo, hi) keeps
    // clamp's range valid when neighbours are under 2 apart: with 100 and 101 the range becomes
    // [101, 101].
    const double lo = i > 0 ? m_points[i - 1][0] + 1 : 0;
    const double hi = i + 1 < m_points.size() ? m_points[i + 1][0] - 1 : 255;
    levels[0] = std::clamp(levels[0], lo, std::max(lo, hi));
    m_points[i] = levels;
    update();
    emit pointsChanged(pointsText());
}

void CurveEditor::mouseReleaseEvent(QMouseEvent*) {
    m_dragging = -1;
}

void CurveEditor::mouseDoubleClickEvent(QMouseEvent* event) {
    removePoint(pointAt(event->position()));
}

void CurveEditor::removePoint(int index) {
    // Two points always remain, and any drag is cancelled because indexes shift after the erase.
    if (index < 0 || m_points.size() <= 2)
        return;
    m_points.erase(m_points.begin() + index);
    m_dragging = -1;
    update();
    emit pointsChanged(pointsText());
}

} // namespace kestrova
