#pragma once
// PaintStroke: what every pointer-driven pixel edit of an image layer offers (brush, eraser,
// clone, retouch, heal), so the view and the undo step treat them alike. A stroke writes into the
// layer's Bitmap while it runs; the pixels it is about to change are kept beforehand (TileBackup),
// and when it ends they become one undo step holding only the changed rectangle.
#include "engine/pixels/bitmap.h"

#include <QPointF>
#include <QRect>

namespace kestrova {

// One pointer sample, in layer pixel coordinates. With a mouse, pressure is 1 and tilt 0; a pen
// gives pressure 0..1 and its tilt (degrees from upright, as tablets report it).
struct StrokePoint {
    QPointF pos;
    double pressure = 1.0;
    double tiltX = 0;
    double tiltY = 0;
};

class PaintStroke {
public:
    virtual ~PaintStroke() = default;

    // False when the stroke cannot paint this layer (format, parameters); it then ignores points.
    virtual bool isValid() const = 0;
    // Adds a pointer sample: the first starts the stroke, the next ones continue it.
    virtual void addPoint(const StrokePoint& point) = 0;
    // Ends the stroke (the pointer was released). Strokes that work on release (heal) do it here.
    virtual void finish() {}
    // Layer pixels changed since the previous call (for the view to repaint).
    virtual QRect takeDirtyRect() = 0;
    // Every layer pixel the stroke changed so far (bounding rectangle).
    virtual QRect changedRect() const = 0;
    // The pixels of changedRect() as they were before the stroke (null when nothing changed).
    virtual Bitmap beforePixels() const = 0;
};

} // namespace kestrova
