#pragma once
// Helpers shared by the files of the layer operations (not part of their interface).
#include "engine/document/document.h"
#include "engine/document/raster_layer.h"

#include <QRectF>
#include <QSize>
#include <QString>

#include <vector>

namespace kestrova::layerops::detail {

inline RasterLayer* asRaster(Layer& layer) {
    return layer.kind() == LayerKind::Image ? static_cast<RasterLayer*>(&layer) : nullptr;
}
// The layer has a box of at least half a pixel each way and, for an image layer, pixels.
bool hasSize(const Layer& layer);
// A layer an operation may change: it has a size and pixels, and is unlocked unless it is the
// background (which is locked against moving, not against editing).
bool editable(const LayerStack& layers, int index);
// The selected layers an operation may change (ascending), optionally without the background.
std::vector<int> editableSelected(const Document& document, bool withBackground = true);
// Records the undo step before a change of the stack or of these layers' properties.
void pushStack(Document& document, const QString& caption);
void pushProperties(Document& document, const std::vector<int>& indexes, const QString& caption);
// The layer's box in whole pixels, at least 1 × 1.
QSize roundedBox(const LayerProperties& p);
// Moves the box so that the layer-local rectangle `part` (in box units) keeps its place on the
// canvas when it becomes the whole box: same rotation and flip, same centre on the canvas.
void shrinkBoxTo(LayerProperties& p, const QRectF& part);
// The box of a layer on the canvas with rotation applied.
QRectF canvasBounds(const Layer& layer);
// Mirrors the pixels of an image layer in the direction its Flip property says and clears it.
void flipPropertyIntoPixels(RasterLayer& layer);
// Image layer pixels stretched to the size of the layer's box.
void fitPixelsToBox(RasterLayer& layer);

} // namespace kestrova::layerops::detail
