/*
 * Holds the list texts of the gradient, pen and line end tables and turns stored list positions
 * back into enum values. It also turns a gradient direction into either a Qt brush or, for
 * pixel-by-pixel painting, a mix factor from 0 to 1. fillBrush and gradientMix use the same
 * rectangle corners, centre and stops for each direction, so the two agree on where each colour
 * lands. mixColours blends two colours by that factor, and applyPenStyle maps the line pen styles
 * onto Qt pen styles or custom dash patterns.
 */
#include "engine/document/vector_style.h"

#include <QBrush>
#include <QConicalGradient>
#include <QLinearGradient>
#include <QRadialGradient>
#include <QRectF>

#include <algorithm>
#include <array>
#include <cmath>

namespace kestrova {

namespace {
// List texts, translated where they are shown.
#define KTR(text) text
// A direction's numeric value indexes this array, so its order follows GradientDirection; KTR
// leaves each text unchanged.
constexpr std::array<const char*, kGradientDirectionCount> kGradientNames = {
    KTR("None"),          KTR("Vertical"),          KTR("Horizontal"),    KTR("Forward Diagonal"),
    KTR("Backward Diagonal"), KTR("Radial"),        KTR("Radial Out"),    KTR("Vertical Band"),
    KTR("Horizontal Band"), KTR("Towards Top"),     KTR("Towards Left"),  KTR("Towards Center"),
    KTR("Towards Top-Left"), KTR("Towards Top-Right"), KTR("Towards Bottom-Left"), KTR("Towards Right"),
    KTR("Towards Bottom-Right")};
// One text for each LinePenStyle, in enum order.
constexpr std::array<const char*, kLinePenStyleCount> kPenNames = {"Solid",        "Dash",        "Dot",
                                                                   "Dash Dot",     "Dash Dot Dot", "Narrow Dash",
                                                                   "Wide Dash"};
// One text for each LineEndShape, in enum order.
constexpr std::array<const char*, kLineEndShapeCount> kEndNames = {"None",   "Arrow",         "Circle", "Diamond",
                                                                   "Arrow 2", "Reverse Arrow", "Bar",    "Dot"};

QBrush linear(const QPointF& from, const QPointF& to, const QColor& c1, const QColor& c2) {
    QLinearGradient g(from, to);
    g.setColorAt(0, c1);
    g.setColorAt(1, c2);
    return QBrush(g);
}

// Colour 1 sits at both ends and colour 2 in the middle: VerticalBand passes the left and right
// edges, so colour 2 runs down the vertical middle line.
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

// Converts a stored list position back to a direction; anything outside 0..16, such as -1 or 17,
// becomes None.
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
        // The radius is half the diagonal, so colour 2 is reached exactly at the corners: a
        // 300×400 rectangle gives a radius of 250. A rectangle with no size gets radius 1.
        const double radius = 0.5 * std::hypot(r.width(), r.height());
        QRadialGradient g(r.center(), radius > 0 ? radius : 1);
        const bool out = direction == GradientDirection::RadialOut;
        // RadialOut only swaps which colour sits at the centre.
        g.setColorAt(0, out ? c2 : c1);
        g.setColorAt(1, out ? c1 : c2);
        return QBrush(g);
    }
    // The line runs across from left to right, so the band stands vertically.
    case GradientDirection::VerticalBand: return band(r.topLeft(), r.topRight(), c1, c2);
    case GradientDirection::HorizontalBand: return band(r.topLeft(), r.bottomLeft(), c1, c2);
    case GradientDirection::TowardsTop: return linear(r.bottomLeft(), r.topLeft(), c1, c2);
    case GradientDirection::TowardsLeft: return linear(r.topRight(), r.topLeft(), c1, c2);
    case GradientDirection::TowardsCenter: {
        // The sweep starts at 90° (straight up), with colour 1 at both ends and colour 2 halfway
        // round, pointing straight down.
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
    // Reached only for a value outside the enum's named cases.
    return QBrush(c1);
}

double gradientMix(GradientDirection direction, const QRectF& r, const QPointF& p) {
    // Position along the line from `a` to `b` (projection, clamped), as QLinearGradient pads.
    auto along = [&p](QPointF a, QPointF b) {
        // Projects p onto a→b and clamps: for a=(0,0), b=(0,100) and p=(40,25), the result is
        // 25·100/10000 = 0.25. A line of zero length gives 0.
        const QPointF d = b - a;
        const double len2 = d.x() * d.x() + d.y() * d.y();
        if (len2 <= 0)
            return 0.0;
        const QPointF q = p - a;
        return std::clamp((q.x() * d.x() + q.y() * d.y()) / len2, 0.0, 1.0);
    };
    // Maps 0→0, 0.5→1 and 1→0, matching the c1-c2-c1 stops of band().
    auto bandOf = [](double t) { return 1.0 - std::abs(2.0 * t - 1.0); };
    switch (direction) {
    case GradientDirection::None: return 0;
    case GradientDirection::Vertical: return along(r.topLeft(), r.bottomLeft());
    case GradientDirection::Horizontal: return along(r.topLeft(), r.topRight());
    case GradientDirection::ForwardDiagonal: return along(r.topLeft(), r.bottomRight());
    case GradientDirection::BackwardDiagonal: return along(r.topRight(), r.bottomLeft());
    case GradientDirection::Radial:
    case GradientDirection::RadialOut: {
        // Uses the same half-diagonal radius as fillBrush, with a tiny floor to avoid dividing by
        // zero; points beyond the radius stay at 1.
        const double radius = std::max(1e-9, 0.5 * std::hypot(r.width(), r.height()));
        const QPointF d = p - r.center();
        const double t = std::min(1.0, std::hypot(d.x(), d.y()) / radius);
        // RadialOut counts from the edge, so 0 still means colour 1.
        return direction == GradientDirection::Radial ? t : 1 - t;
    }
    case GradientDirection::VerticalBand: return bandOf(along(r.topLeft(), r.topRight()));
    case GradientDirection::HorizontalBand: return bandOf(along(r.topLeft(), r.bottomLeft()));
    case GradientDirection::TowardsTop: return along(r.bottomLeft(), r.topLeft());
    case GradientDirection::TowardsLeft: return along(r.topRight(), r.topLeft());
    case GradientDirection::TowardsCenter: {
        // Conical from 90° (straight up), counter-clockwise, colour 2 half way round.
        const QPointF d = p - r.center();
        // Negating y turns screen coordinates into the usual counter-clockwise angle, and
        // subtracting 90 makes straight up 0. A point straight below the centre gives -90 - 90 =
        // -180, which the next line turns into 180, half the sweep, where bandOf returns 1.
        double deg = std::atan2(-d.y(), d.x()) * 180.0 / 3.14159265358979323846 - 90.0;
        // Adding 720 makes the value positive before fmod, which keeps the sign of its first
        // argument: -180 becomes 180.
        deg = std::fmod(deg + 720.0, 360.0);
        return bandOf(deg / 360.0);
    }
    case GradientDirection::TowardsTopLeft: return along(r.bottomRight(), r.topLeft());
    case GradientDirection::TowardsTopRight: return along(r.bottomLeft(), r.topRight());
    case GradientDirection::TowardsBottomLeft: return along(r.topRight(), r.bottomLeft());
    case GradientDirection::TowardsRight: return along(r.topLeft(), r.topRight());
    case GradientDirection::TowardsBottomRight: return along(r.topLeft(), r.bottomRight());
    }
    // Reached only for a value outside the enum's named cases.
    return 0;
}

QRgb mixColours(QRgb c1, QRgb c2, double t) {
    // Alpha is not mixed, since qRgb gives an opaque result; at t = 0.5 the channels 0 and 255
    // give 127.5, which lround turns into 128.
    t = std::clamp(t, 0.0, 1.0);
    auto m = [t](int a, int b) { return int(std::lround(a + (b - a) * t)); };
    return qRgb(m(qRed(c1), qRed(c2)), m(qGreen(c1), qGreen(c2)), m(qBlue(c1), qBlue(c2)));
}

void applyPenStyle(QPen& pen, LinePenStyle style) {
    switch (style) {
    case LinePenStyle::Solid: pen.setStyle(Qt::SolidLine); break;
    case LinePenStyle::Dash: pen.setStyle(Qt::DashLine); break;
    case LinePenStyle::Dot: pen.setStyle(Qt::DotLine); break;
    case LinePenStyle::DashDot: pen.setStyle(Qt::DashDotLine); break;
    case LinePenStyle::DashDotDot: pen.setStyle(Qt::DashDotDotLine); break;
    // Custom dash patterns are in units of the pen width, so a pen 5 wide with NarrowDash draws
    // dashes and gaps 10 pixels long.
    case LinePenStyle::NarrowDash: pen.setDashPattern({2, 2}); break;
    case LinePenStyle::WideDash: pen.setDashPattern({6, 3}); break;
    }
}

} // namespace kestrova
