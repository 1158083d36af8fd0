#pragma once
// Brush tip coverage: the 0..255 mask of one dab, computed analytically per pixel over only the
// part of the tip a caller asks for. A tip of any size (a 100000-px brush included) therefore
// costs only the clipped area, never the whole tip.
#include "engine/paint/brush_params.h"

#include <QPointF>
#include <QRect>

#include <cstddef>
#include <cstdint>
#include <vector>

namespace kestrova {

// The geometry of one dab.
struct TipGeometry {
    BrushShape shape = BrushShape::Circle;
    double width = 1;
    double height = 1;
    double feather = 0;
    double angle = 0;                // degrees, counter-clockwise on screen
    const QImage* picture = nullptr; // Grayscale8 mask for BrushShape::Picture (null paints nothing)
};

// Pixels a dab centred at `centre` may touch (pixel (x, y) has its centre at x + 0.5, y + 0.5).
QRect tipBounds(const TipGeometry& tip, QPointF centre);

// Writes the coverage of every pixel of `area` into `out` (row stride area.width()), resizing
// `out` to exactly the area. Coverage = clamp((0.5 − d) / (1 + feather)) × 255, d being the signed
// distance of the pixel centre from the outline (negative inside): a 1-px antialiased edge when
// feather is 0, a linear ramp over feather + 1 px otherwise (monotonic towards the centre).
void renderTip(const TipGeometry& tip, QPointF centre, const QRect& area, std::vector<std::uint8_t>& out);

// Largest coverage buffer renderTip has sized since the last reset, in bytes (for tests that
// check a huge tip is never allocated whole).
std::size_t tipPeakBufferBytes();
void resetTipPeakBufferBytes();

// A picture converted to Grayscale8 for TipGeometry::picture.
QImage tipPictureMask(const QImage& picture);

} // namespace kestrova
