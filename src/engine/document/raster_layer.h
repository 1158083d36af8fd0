#pragma once
// An image layer: a layer of pixels (named RasterLayer because ImageLayer is a layer of a decoded
// file). Its Bitmap is implicitly shared: cloning the layer for an undo snapshot copies no pixels.
#include "engine/document/layer.h"
#include "engine/pixels/bitmap.h"

namespace kestrova {

class RasterLayer : public Layer {
public:
    RasterLayer();
    // A layer showing `bitmap` at (x, y) in its own pixel size.
    explicit RasterLayer(Bitmap bitmap, double x = 0, double y = 0);

    const Bitmap& bitmap() const { return m_bitmap; }
    Bitmap& bitmap() { return m_bitmap; }
    void setBitmap(Bitmap bitmap) { m_bitmap = std::move(bitmap); }

    // The layer drawn into pixels of `format` (with an alpha plane) at its own size: same
    // identity, placement and properties. An image layer is returned as a clone.
    static std::unique_ptr<RasterLayer> rasterize(const Layer& layer, PixelFormat format = PixelFormat::Rgb24);

    std::unique_ptr<Layer> clone() const override;
    void paint(QPainter& painter, const QRectF& box) const override;
    bool sameContent(const Layer& other) const override;

private:
    Bitmap m_bitmap;
};

} // namespace kestrova
