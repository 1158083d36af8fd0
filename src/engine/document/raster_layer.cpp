/*
 * Implements the pixel layer. It holds one Bitmap and draws it stretched over whatever box the
 * painter gives. It can also turn any other layer into pixels. An image layer is simply cloned.
 * Any other layer passes its identity and properties to a new RasterLayer, is painted into a
 * transparent premultiplied QImage of its rounded-up size, and is then converted to a Bitmap with
 * an alpha plane, and to the requested format unless that is Rgb24.
 */
#include "engine/document/raster_layer.h"

#include "engine/pixels/convert.h"

#include <QPainter>

#include <cmath>

namespace kestrova {

RasterLayer::RasterLayer() : Layer(LayerKind::Image) {}

RasterLayer::RasterLayer(Bitmap bitmap, double x, double y) : Layer(LayerKind::Image), m_bitmap(std::move(bitmap)) {
    properties().setRect(QRectF(x, y, m_bitmap.width(), m_bitmap.height()));
}

std::unique_ptr<RasterLayer> RasterLayer::rasterize(const Layer& layer, PixelFormat format) {
    if (layer.kind() == LayerKind::Image)
        return std::unique_ptr<RasterLayer>(static_cast<RasterLayer*>(layer.clone().release()));
    auto out = std::make_unique<RasterLayer>();
    out->takeIdentityOf(layer);
    out->properties() = layer.properties();
    // The 1e-6 slack keeps a width such as 100.0000001 at 100 pixels rather than 101, and the max
    // keeps a zero or fractional size at least one pixel, e.g. width 0.3 gives 1.
    const int w = std::max(1, int(std::ceil(layer.properties().width - 1e-6)));
    const int h = std::max(1, int(std::ceil(layer.properties().height - 1e-6)));
    // A size the Bitmap limits refuse still returns the layer with its identity and properties but
    // a null bitmap, which paint then skips.
    if (!Bitmap::sizeIsAllowed(w, h))
        return out;
    QImage image(w, h, QImage::Format_ARGB32_Premultiplied);
    if (image.isNull())
        return out;
    image.fill(Qt::transparent);
    {
        // The painter lives in its own scope so it has finished with the image before the image is
        // converted.
        QPainter painter(&image);
        layer.paint(painter, QRectF(0, 0, layer.properties().width, layer.properties().height));
    }
    Bitmap bitmap = Bitmap::fromQImage(image.convertToFormat(QImage::Format_ARGB32));
    bitmap.ensureAlpha();
    out->setBitmap(format == PixelFormat::Rgb24 ? std::move(bitmap) : convertPixelFormat(bitmap, format));
    return out;
}

std::unique_ptr<Layer> RasterLayer::clone() const { return std::unique_ptr<Layer>(new RasterLayer(*this)); }

void RasterLayer::paint(QPainter& painter, const QRectF& box) const {
    if (m_bitmap.isNull())
        return;
    painter.save();
    painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
    painter.drawImage(box, m_bitmap.toQImage());
    painter.restore();
}

bool RasterLayer::sameContent(const Layer& other) const {
    // The static_cast below rests on this kind check, just as rasterize casts image layers.
    if (other.kind() != LayerKind::Image || other.properties() != properties())
        return false;
    return static_cast<const RasterLayer&>(other).m_bitmap == m_bitmap;
}

} // namespace kestrova
