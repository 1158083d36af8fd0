/*
 * Paints the selected path layers onto the image layer beneath them, one undoable Stroke per path,
 * after mapping each canvas point into that layer's pixel grid.
 */
#include "engine/paint/path_brush.h"

#include "engine/document/commands/stroke_command.h"
#include "engine/document/document.h"
#include "engine/document/polyline_layer.h"
#include "engine/document/raster_layer.h"
#include "engine/paint/stroke.h"
#include "engine/util/rounding.h"

#include <cmath>
#include <vector>

namespace kestrova {

LayerId brushAlongPaths(Document& document, const BrushParams& params, const Selection* selection,
                        const QString& caption) {
    LayerStack& layers = document.layers();
    std::vector<const PolylineLayer*> paths;
    int target = -1;
    // Paths are gathered top-down. An image layer met while no selected path has been seen yet is
    // passed over, so only an image layer below at least one path is chosen.
    for (int i = layers.count() - 1; i >= 0; --i) {
        const Layer& layer = layers.at(i);
        if (layer.kind() == LayerKind::Polyline && layer.isPath() && layers.isSelected(i))
            paths.push_back(static_cast<const PolylineLayer*>(&layer));
        else if (layer.kind() == LayerKind::Image && !paths.empty()) {
            target = i;
            break;
        }
    }
    if (target < 0)
        return 0;
    layers.deselectAll();
    layers.setSelected(target, true);
    layers.setCurrentIndex(target);

    auto& raster = static_cast<RasterLayer&>(layers.at(target));
    Bitmap& bitmap = raster.bitmap();
    const LayerProperties& box = raster.properties();
    // Ratio between the bitmap and the layer's box on the canvas. For example, a 200-wide box
    // showing a 400-px bitmap gives fx = 2.
    const double fx = box.width < 1 ? 1.0 : bitmap.width() / box.width;
    const double fy = box.height < 1 ? 1.0 : bitmap.height() / box.height;
    const QPoint offset(int(roundHalfToEven(box.posX)), int(roundHalfToEven(box.posY)));
    for (const PolylineLayer* path : paths) {
        QVector<QPointF> points = path->canvasPoints();
        if (points.isEmpty())
            continue;
        if (path->style().closed)
            points.push_back(points.front());
        // A separate Stroke per path, so each path becomes its own undo step.
        Stroke stroke(bitmap, params, selection, offset);
        for (const QPointF& p : points) {
            const double x = double(roundHalfToEven((p.x() - box.posX) * fx));
            const double y = double(roundHalfToEven((p.y() - box.posY) * fy));
            // The +0.5 centres the dab on the pixel. Example: canvas x 10.3, posX 4, fx 2 gives
            // 12.6, which rounds to 13, so the dab is at 13.5.
            stroke.addPoint({QPointF(x + 0.5, y + 0.5)});
        }
        stroke.finish();
        StrokeCommand::push(document, raster.id(), stroke, caption);
    }
    return raster.id();
}

} // namespace kestrova
