/*
 * Finds a variant's working pixel format from its background and converts single image layers
 * above it to that format.
 */
#include "engine/document/layer_pixel_format.h"

#include "engine/document/document.h"
#include "engine/document/raster_layer.h"
#include "engine/pixels/convert.h"

namespace kestrova {

PixelFormat workingPixelFormat(const Document& document) {
    const RasterLayer* background = document.background();
    // A missing, non-image or null background falls back to Rgb24.
    return background && !background->bitmap().isNull() ? background->bitmap().format() : PixelFormat::Rgb24;
}

bool correctPixelFormatOfLayer(Document& document, int index) {
    // Index 0 is refused because the background defines the format.
    if (index <= 0 || index >= document.layers().count())
        return false;
    Layer& layer = document.layers().at(index);
    if (layer.kind() != LayerKind::Image)
        return false;
    Bitmap& bitmap = static_cast<RasterLayer&>(layer).bitmap();
    const PixelFormat target = workingPixelFormat(document);
    if (bitmap.isNull() || bitmap.format() == target)
        return false;
    // The layer's bitmap is replaced in place by the converted one.
    bitmap = convertPixelFormat(bitmap, target);
    return true;
}

} // namespace kestrova
