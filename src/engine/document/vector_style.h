#pragma once
// Drawing styles shared by the vector layers: fill gradients, pen styles and line end shapes,
// each one table in list order (the tool cards list them in this order and the settings store
// their positions).
#include <QColor>
#include <QPen>

#include <cstdint>
#include <span>

class QBrush;
class QRectF;

namespace kestrova {

// The 17 fill gradient directions; the first means a plain fill with colour 1.
enum class GradientDirection : std::uint8_t {
    None,
    Vertical,          // colour 1 at the top, colour 2 at the bottom
    Horizontal,        // colour 1 at the left, colour 2 at the right
    ForwardDiagonal,   // top-left to bottom-right
    BackwardDiagonal,  // top-right to bottom-left
    Radial,            // colour 1 in the centre, colour 2 at the edge
    RadialOut,         // colour 2 in the centre, colour 1 at the edge
    VerticalBand,      // colour 2 along the vertical middle line
    HorizontalBand,    // colour 2 along the horizontal middle line
    TowardsTop,        // colour 1 at the bottom, colour 2 at the top
    TowardsLeft,
    TowardsCenter,     // conical sweep around the centre
    TowardsTopLeft,
    TowardsTopRight,
    TowardsBottomLeft,
    TowardsRight,
    TowardsBottomRight,
};
inline constexpr int kGradientDirectionCount = 17;
std::span<const char* const> gradientDirectionNames();
GradientDirection gradientFromIndex(int index); // out of range → None

// A brush for `rect` filling with colour1, or a gradient from colour1 to colour2.
QBrush fillBrush(GradientDirection direction, const QColor& colour1, const QColor& colour2, const QRectF& rect);
// How far towards colour2 the point `p` of `rect` lies (0..1) in the gradient fillBrush paints:
// for painting code that computes a gradient pixel by pixel.
double gradientMix(GradientDirection direction, const QRectF& rect, const QPointF& p);
// colour1 mixed towards colour2 by `t` (0..1), channel by channel, rounded.
QRgb mixColours(QRgb colour1, QRgb colour2, double t);

// The 7 pen styles of lines, shape borders and polylines.
enum class LinePenStyle : std::uint8_t { Solid, Dash, Dot, DashDot, DashDotDot, NarrowDash, WideDash };
inline constexpr int kLinePenStyleCount = 7;
std::span<const char* const> linePenStyleNames();
LinePenStyle penStyleFromIndex(int index); // out of range → Solid
// Applies the style to a pen of the given width (dash patterns scale with the width).
void applyPenStyle(QPen& pen, LinePenStyle style);

// The 8 shapes that can end a line.
enum class LineEndShape : std::uint8_t { None, Arrow, Circle, Diamond, Arrow2, ReverseArrow, Bar, Dot };
inline constexpr int kLineEndShapeCount = 8;
std::span<const char* const> lineEndShapeNames();
LineEndShape endShapeFromIndex(int index); // out of range → None

// Fill and outline of shapes and polylines.
struct FillStyle {
    QColor colour1 = QColor(255, 0, 0);
    QColor colour2 = QColor(0, 128, 0);
    GradientDirection gradient = GradientDirection::None;
    double opacity = 0; // 0 = not filled, 1 = filled
    bool operator==(const FillStyle&) const = default;
};

struct BorderStyle {
    QColor colour = QColor(255, 0, 0);
    double width = 5; // pixels at 100 %; 0 = no border
    LinePenStyle style = LinePenStyle::Solid;
    bool operator==(const BorderStyle&) const = default;
};

} // namespace kestrova
