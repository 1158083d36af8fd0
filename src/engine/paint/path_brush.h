#pragma once
// Brush along paths: paints one brush stroke along each selected path onto the image layer
// below them.
#include "engine/document/layer.h"
#include "engine/paint/brush_params.h"

#include <QString>

namespace kestrova {

class Document;
class Selection;

// Walks the layers from the top down collecting every selected path layer (a polyline marked as
// a path); the first image layer met after at least one path becomes the only selected layer and
// the current one, and gets one Stroke per path, in the order collected, each its own undo step
// (StrokeCommand, `caption`). Path points are taken on the canvas and mapped into the layer's
// pixels: (x − layer left) × bitmap width / layer width (factor 1 for a layer narrower than 1),
// likewise vertically, rounded half to even, the dab centred on that pixel. A closed path's
// stroke ends on its first point again. `selection` (may be null) restricts the painting as for
// Stroke. Returns the painted layer's id, 0 when there are no selected paths or no image layer
// below them (nothing is painted then and the current layer stays as it was).
LayerId brushAlongPaths(Document& document, const BrushParams& params, const Selection* selection,
                        const QString& caption);

} // namespace kestrova
