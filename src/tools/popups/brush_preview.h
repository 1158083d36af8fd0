#pragma once
// A picture of a brush tip for the size and angle pop-ups: the tip's outline filled dark on
// white, its feathered rim fading to the background. Drawn with no engine: the painting tools
// draw their real tips themselves.
#include <QImage>
#include <QSize>

namespace kestrova {

enum class BrushTipShape { Circle, Rectangle, RoundRect };

struct BrushTip {
    BrushTipShape shape = BrushTipShape::Circle;
    int width = 1; // pixels of the image
    int height = 1;
    int feather = 0; // width of the fading rim, pixels
    int angle = 0;   // degrees, counter-clockwise
};

// The tip centred on a white picture of `canvas` size; a tip larger than the picture is scaled
// down (keeping its proportions) to fit. Coverage 1 is black, 0 white.
QImage drawBrushPreview(QSize canvas, const BrushTip& tip);

// Coverage (0..1) of the tip at the offset (dx, dy) from its centre, in tip pixels.
double brushTipCoverage(const BrushTip& tip, double dx, double dy);

} // namespace kestrova
