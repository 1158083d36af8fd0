#include "engine/document/vector_style.h"

#include <QBrush>
#include <QConicalGradient>
#include <QLinearGradient>
#include <QRadialGradient>
#include <QRectF>

#include <array>
#include <cmath>

namespace kestrova {

namespace {
constexpr std::array<const char*, kGradientDirectionCount> kGradientNames = {
    "None",          "Vertical",       "Horizontal",    "Forward Diagonal", "Backward Diagonal", "Radial",
    "Radial Out",    "Vertical Band",  "Horizontal Band", "Towards Top",    "Towards Left",      "Towards Center",
    "Towards Top-Left", "Towards Top-Right", "Towards Bottom-Left", "Towards Right", "Towards Bottom-Right"};
constexpr std::array<const char*, kLinePenStyleCount> kPenNames = {"Solid",        "Dash",        "Dot",
                                                                   "Dash Dot",     "Dash Dot Dot", "Narrow Dash",
                                                                   "Wide Dash"};
constexpr std::array<const char*, kLineEndShapeCount> kEndNames = {"None",   "Arrow",         "Circle", "Diamond",
                                                                   "Arrow 2", "Reverse Arrow", "Bar",    "Dot"};

QBrush linear(const QPointF& from, const QPointF& to, const QColor& c1, const QColor& c2) {
    QLinearGradient g(from, to);
    g.setColorAt(0, c1);
    g.setColorAt(1, c2);
    return QBrush(g);
}

QBrush band(const QPointF& from, const QPointF& to, const QColor& c1, const QColor& c2) {
    QLinearGradient g(from, to);
    g.setColorAt(0, c1);
    g.setColorAt(0.5, c2);
    g.setColorAt(1, c1);
    return QBrush(g);
}
} // namespace

std::span<const char* const> gradientDirectionNames() { return kGradientNames; }
std::span<const char* const> linePenStyleNames() { return kPenNames; }
std::span<const char* const> lineEndShapeNames() { return kEndNames; }

GradientDirection gradientFromIndex(int index) {
    return index >= 0 && index < kGradientDirectionCount ? GradientDirection(index) : GradientDirection::None;
}
LinePenStyle penStyleFromIndex(int index) {
    return index >= 0 && index < kLinePenStyleCount ? LinePenStyle(index) : LinePenStyle::Solid;
}
LineEndShape endShapeFromIndex(int index) {
    return index >= 0 && index < kLineEndShapeCount ? LineEndShape(index) : LineEndShape::None;
}

QBrush fillBrush(GradientDirection direction, const QColor& c1, const QColor& c2, const QRectF& r) {
    switch (direction) {
    case GradientDirection::None: return QBrush(c1);
    case GradientDirection::Vertical: return linear(r.topLeft(), r.bottomLeft(), c1, c2);
    case GradientDirection::Horizontal: return linear(r.topLeft(), r.topRight(), c1, c2);
    case GradientDirection::ForwardDiagonal: return linear(r.topLeft(), r.bottomRight(), c1, c2);
    case GradientDirection::BackwardDiagonal: return linear(r.topRight(), r.bottomLeft(), c1, c2);
    case GradientDirection::Radial:
    case GradientDirection::RadialOut: {
        const double radius = 0.5 * std::hypot(r.width(), r.height());
        QRadialGradient g(r.center(), radius > 0 ? radius : 1);
        const bool out = direction == GradientDirection::RadialOut;
        g.setColorAt(0, out ? c2 : c1);
        g.setColorAt(1, out ? c1 : c2);
        return QBrush(g);
    }
    case GradientDirection::VerticalBand: return band(r.topLeft(), r.topRight(), c1, c2);
    case GradientDirection::HorizontalBand: return band(r.topLeft(), r.bottomLeft(), c1, c2);
    case GradientDirection::TowardsTop: return linear(r.bottomLeft(), r.topLeft(), c1, c2);
    case GradientDirection::TowardsLeft: return linear(r.topRight(), r.topLeft(), c1, c2);
    case GradientDirection::TowardsCenter: {
        QConicalGradient g(r.center(), 90);
        g.setColorAt(0, c1);
        g.setColorAt(0.5, c2);
        g.setColorAt(1, c1);
        return QBrush(g);
    }
    case GradientDirection::TowardsTopLeft: return linear(r.bottomRight(), r.topLeft(), c1, c2);
    case GradientDirection::TowardsTopRight: return linear(r.bottomLeft(), r.topRight(), c1, c2);
    case GradientDirection::TowardsBottomLeft: return linear(r.topRight(), r.bottomLeft(), c1, c2);
    case GradientDirection::TowardsRight: return linear(r.topLeft(), r.topRight(), c1, c2);
    case GradientDirection::TowardsBottomRight: return linear(r.topLeft(), r.bottomRight(), c1, c2);
    }
    return QBrush(c1);
}

void applyPenStyle(QPen& pen, LinePenStyle style) {
    switch (style) {
    case LinePenStyle::Solid: pen.setStyle(Qt::SolidLine); break;
    case LinePenStyle::Dash: pen.setStyle(Qt::DashLine); break;
    case LinePenStyle::Dot: pen.setStyle(Qt::DotLine); break;
    case LinePenStyle::DashDot: pen.setStyle(Qt::DashDotLine); break;
    case LinePenStyle::DashDotDot: pen.setStyle(Qt::DashDotDotLine); break;
    case LinePenStyle::NarrowDash: pen.setDashPattern({2, 2}); break;
    case LinePenStyle::WideDash: pen.setDashPattern({6, 3}); break;
    }
}

} // namespace kestrova
