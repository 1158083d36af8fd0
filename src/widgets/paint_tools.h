#pragma once
// The painting tools a variant view carries: the brush tool (brush, pencil and eraser paint
// through it), the clone tool and the retouch tool (retouch and heal). The tool cards write
// their settings here; the view's painting interactions read them when a stroke starts. The
// settings stay between tool selections, as each selection applies the cards again.
#include "engine/paint/brush_params.h"
#include "engine/paint/retouch.h"

#include <QPointF>

#include <optional>

namespace kestrova {

struct CloneToolSettings {
    BrushShape shape = BrushShape::Circle; // Circle or Rectangle
    double width = 40;
    double height = 40;
    double feather = 0;
};

// Where cloning stands: a source picked (the first click), then cloning with a fixed offset
// from the pointer to the source, kept across strokes until Esc or "Finish" ends it.
struct CloneState {
    std::optional<QPointF> source; // canvas point picked as the source
    std::optional<QPointF> offset; // source − pointer, fixed by the first stroke
    bool active() const { return source.has_value(); }
};

// The latest pen sample of a tablet (the view takes pressure and tilt from it for the mouse
// events the pen produces).
struct PenSample {
    double pressure = 1.0;
    double tiltX = 0;
    double tiltY = 0;
    qint64 msecs = -1; // when it arrived (monotonic), -1 for none
};

struct PaintTools {
    BrushParams brush;
    // The size of the pencil's square tip when the brush tool paints as a pencil (0: use the
    // brush's width and height).
    int brushSize = 0;
    // History caption of the brush tool's strokes (English; "Brush", "Pencil" or "Erase").
    const char* brushCaption = "Brush";
    CloneToolSettings clone;
    CloneState cloning;
    RetouchParams retouch; // the retouch tool (the heal tool is its Inpaint mode)
    double chromaKeyTolerance = 0.1; // the background eraser's tolerance, 0..1
};

} // namespace kestrova
