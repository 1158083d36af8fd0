/*
 * Turns a file into a Document for one variant. loadVariant either reads a project record through
 * readVariantRecord or decodes an image file with loadImage and passes the result to
 * documentFromDecoded. Every path returns a document object, an empty one on failure, and ok and
 * error report what happened.
 */
#include "project/document_loader.h"

#include "engine/document/document.h"
#include "engine/document/raster_layer.h"
#include "engine/io/codec_registry.h"
#include "engine/io/kstv/project_stream.h"

#include <QFileInfo>

namespace kestrova {

namespace {

void copyMetadata(const ImageMetadata& from, DocumentMetadata& to) {
    to.exif = from.exif;
    to.iptc = from.iptc;
    to.xmp = from.xmp;
    to.iccProfile = from.icc;
}

} // namespace

std::unique_ptr<Document> documentFromDecoded(DecodedImage image) {
    // A file that states no resolution keeps 0 ("unknown"), so saving never invents one.
    const double dpi = image.dpiX > 0 ? image.dpiX : 0;
    std::unique_ptr<Document> doc;
    if (image.layers.empty()) {
        doc = Document::fromBitmap(std::move(image.bitmap), dpi);
    } else {
        // Layered files: the composite sets the canvas, the layers replace it.
        const QSize canvas = image.bitmap.isNull() ? image.originalSize : image.bitmap.size();
        // The layers are appended over a transparent Rgb24 body of the canvas size, each at its
        // stored position.
        doc = Document::createBlank(canvas.width(), canvas.height(), PixelFormat::Rgb24, BlankBody::Transparent,
                                    Qt::white, dpi);
        if (!doc)
            return std::make_unique<Document>();
        for (ImageLayer& l : image.layers) {
            auto layer = std::make_unique<RasterLayer>(std::move(l.bitmap), l.position.x(), l.position.y());
            layer->properties().name = l.name;
            layer->properties().visible = l.visible;
            // Opacity arrives as 0..255 and is stored as 0..1; for example, 128 becomes about
            // 0.502.
            layer->properties().opacity = l.opacity / 255.0;
            doc->layers().append(std::move(layer));
        }
        doc->layers().setCurrentIndex(0);
    }
    if (!doc)
        return std::make_unique<Document>();
    // Example: dpiX 300 with dpiY 0 gives 300 for both; dpiX 0 with dpiY 300 gives 0 for both,
    // which keeps the resolution unknown.
    doc->settings().dpiY = image.dpiY > 0 && dpi > 0 ? image.dpiY : dpi;
    doc->settings().resolutionUnit = image.resolutionUnit;
    copyMetadata(image.metadata, doc->metadata());
    return doc;
}

bool isProjectFileName(const QString& path) {
    return QFileInfo(path).suffix().compare("kstv", Qt::CaseInsensitive) == 0;
}

VariantLoad loadVariant(const QString& path, int pageIndex, const RawSettings& raw) {
    VariantLoad result;
    if (isProjectFileName(path)) {
        result.document = std::make_unique<Document>();
        result.ok = readVariantRecord(path, *result.document, false, &result.error);
        if (!result.ok)
            result.document = std::make_unique<Document>();
        return result;
    }
    // Image files leave the offset at 0, which the caller's loop over project records reads as
    // meaning there are no more variants.
    setProjectStreamOffset(0);
    LoadOptions options;
    options.page = pageIndex;
    options.raw = raw;
    IoResult<DecodedImage> loaded = loadImage(path, options);
    if (!loaded) {
        result.document = std::make_unique<Document>();
        result.error = loaded.error();
        return result;
    }
    result.warning = loaded->damage;
    result.document = documentFromDecoded(std::move(*loaded));
    // A decoded file that yields no layers counts as failed, although its damage warning is kept.
    result.ok = !result.document->layers().isEmpty();
    return result;
}

} // namespace kestrova
