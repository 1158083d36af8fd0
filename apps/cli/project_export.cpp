#include "project_export.h"

#include "engine/document/document.h"
#include "engine/document/raster_layer.h"

#include <QPainter>

#include <cmath>

namespace kestrova::cli {

namespace {
Bitmap layerPixels(const Layer& layer) {
    const LayerProperties& p = layer.properties();
    if (layer.kind() == LayerKind::Image) {
        const Bitmap& b = static_cast<const RasterLayer&>(layer).bitmap();
        if (QSizeF(b.size()) == QSizeF(p.width, p.height) && p.rotation == 0 && p.flip == FlipDir::None)
            return b;
    }
    // Vector, text and transformed image layers: drawn into their box.
    const QSize size(std::max(1, int(std::lround(p.width))), std::max(1, int(std::lround(p.height))));
    if (!Bitmap::sizeIsAllowed(size.width(), size.height()))
        return {};
    QImage image(size, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    layer.paint(painter, QRectF(QPointF(0, 0), QSizeF(size)));
    painter.end();
    return Bitmap::fromQImage(image);
}
} // namespace

DecodedImage exportImage(const Document& variant, bool keepLayers) {
    DecodedImage out;
    const bool transparent = keepLayers || (variant.background() && variant.background()->bitmap().hasAlpha());
    out.bitmap = variant.mergeAll(transparent);
    out.dpiX = variant.settings().dpiX;
    out.dpiY = variant.settings().dpiY;
    out.metadata.exif = variant.metadata().exif;
    out.metadata.iptc = variant.metadata().iptc;
    out.metadata.xmp = variant.metadata().xmp;
    out.metadata.icc = variant.metadata().iccProfile;
    if (!keepLayers)
        return out;
    const LayerStack& layers = variant.layers();
    for (int i = 0; i < layers.count(); ++i) {
        const Layer& l = layers.at(i);
        if (l.isPath())
            continue; // construction lines are never written
        ImageLayer layer;
        layer.bitmap = layerPixels(l);
        if (layer.bitmap.isNull())
            continue;
        layer.position = QPoint(int(std::lround(l.properties().posX)), int(std::lround(l.properties().posY)));
        layer.name = l.properties().name;
        layer.visible = l.properties().visible;
        layer.opacity = int(std::lround(std::clamp(l.properties().opacity, 0.0, 1.0) * 255));
        out.layers.push_back(std::move(layer));
    }
    return out;
}

} // namespace kestrova::cli
