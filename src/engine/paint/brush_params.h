#pragma once
// The settings of a painting brush, as data. A stroke (stroke.h) reads them once when it starts.
#include "engine/compose/blend_op.h"
#include "engine/document/vector_style.h"
#include "engine/util/rounding.h"

#include <QColor>
#include <QImage>

#include <cstdint>

namespace kestrova {

enum class BrushShape : std::uint8_t {
    Circle,         // an ellipse filling width × height
    Rectangle,      // width × height
    RoundRectangle, // corner ellipse of trunc(width / 5) × trunc(height / 5)
    Picture,        // BrushParams::picture (grey: white paints) stretched to width × height
};

enum class BrushFill : std::uint8_t {
    Solid,    // colour
    Gradient, // colour → colour2 over the tip's (rotated) box, in the direction `gradient`
    Spray,    // colour on random pixels of the tip, sprayDensity of them per dab
    Textured, // BrushParams::texture stretched to width × height, shaped by the tip
    // Standard eraser: lowers the layer's alpha by coverage × eraserOpacity × selection (the
    // alpha becomes alpha × (1 − that)); a layer without an alpha plane gets eraserColour
    // painted instead, in its own format. opacity, operation and colour are not used.
    Eraser,
    // Background eraser: erases as Eraser, but only pixels whose colour (before the stroke) lies
    // within `tolerance` of the colour under the tip's centre at each dab; the tip is never
    // feathered.
    SmartEraser,
};

struct BrushParams {
    BrushShape shape = BrushShape::Circle;
    double width = 20;  // pixels, at pressure 1
    double height = 20; // pixels, at pressure 1
    double feather = 0; // pixels of soft edge inside the outline (0 = hard, antialiased edge)
    double angle = 0;   // degrees, counter-clockwise on screen
    int opacity = 100;  // per cent, 0..100; see opacityByte()
    BlendOp operation = BlendOp::Normal; // one of the first kBrushBlendOpCount operations
    BrushFill fill = BrushFill::Solid;
    QColor colour = Qt::black;
    QColor colour2 = Qt::white;
    GradientDirection gradient = GradientDirection::Horizontal; // the Gradient fill over the tip's box
    double sprayDensity = 1.5;       // 0..5: per dab, sprayDensity × 2 % of the tip's pixels are sprayed
    double spacing = 25;             // distance between dabs, per cent of the larger tip side (≥ 1 px)
    QImage picture;                  // the Picture shape's mask (any size, grey levels)
    QImage texture;                  // the Textured fill's picture (any size)
    double eraserOpacity = 1.0;      // 0..1, Eraser and SmartEraser
    QColor eraserColour = Qt::white; // what erasing paints on a layer without alpha
    double tolerance = 0.1;          // SmartEraser: 0..1 of the largest RGB distance (255·√3)
};

// Opacity per cent → the 0..255 coverage factor: round-half-to-even(opacity × 255 / 100), so 50 →
// 128 and 30 → 76. Values outside 0..100 are clamped first.
inline int opacityByte(int percent) {
    const int p = percent < 0 ? 0 : percent > 100 ? 100 : percent;
    return int(roundHalfToEven(p * 255.0 / 100.0));
}

} // namespace kestrova
