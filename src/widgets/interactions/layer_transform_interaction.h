#pragma once
// The layer interaction of the variant view: click selects the layer under the pointer (Shift or
// Ctrl adds to or removes from the selection), dragging moves the selected unlocked layers,
// the grips of the current layer resize it (keeping the aspect ratio when the view or the layer
// asks, or with Shift), the round grip above the box rotates it, all snapped to the view's grid
// when snapping is on. Each drag is one undo step. What it may do follows the view's layer items
// (move, resize, rotate).
#include <QPointF>
#include <QRectF>

namespace kestrova {

void registerLayerTransformInteraction();

// Where on a layer box a point lies, for the grips and the cursor.
enum class BoxHit { None, Inside, Left, Right, Top, Bottom, TopLeft, TopRight, BottomLeft, BottomRight, Rotate };

// The rectangle after dragging `hit` of `box` by `delta` (canvas pixels, in the box's own
// unrotated frame), keeping `aspect` (width / height) when it is positive; width and height stay
// at least 1.
QRectF resizeBox(const QRectF& box, BoxHit hit, const QPointF& delta, double aspect);
// v rounded to the nearest multiple of `grid` (grid > 0).
double snapToGrid(double v, int grid);

} // namespace kestrova
