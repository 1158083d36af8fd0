/*
 * Turns one variant into the picture written to an image file, then writes it. exportVariantImage
 * works on a duplicate of the variant. It hides path layers, may put a transparent layer under a
 * mask that rests on the background, and merges the layers with or without alpha as the format
 * allows. It also copies resolution and metadata, collects per-layer pictures for formats that
 * keep layers, and last resizes the composite and those layers by the same factors.
 * writeVariantImage takes the format from the target's suffix, turns any failure into a message
 * naming the file, and passes the picture and parameters to saveImage.
 */
#include "project/export/export_image.h"

#include "app/translation/translator.h"
#include "engine/document/document.h"
#include "engine/document/raster_layer.h"
#include "engine/io/codec_registry.h"
#include "engine/io/kstv/project_stream.h"
#include "engine/proc/resample.h"
#include "engine/io/export/export_naming.h"

#include <QFileInfo>

#include <cmath>

namespace kestrova {

namespace {

// Fills the "%s" of a translated text in order.
QString fillIn(QString text, const QStringList& values) {
    // from moves past each inserted value, so a value that itself contains "%s" is never filled
    // again. For example, "Size: %s x %s" with 800 and 600 gives "Size: 800 x 600". Surplus values
    // are ignored, and a placeholder with no value stays as it is.
    qsizetype from = 0;
    for (const QString& v : values) {
        const qsizetype at = text.indexOf(QStringLiteral("%s"), from);
        if (at < 0)
            break;
        text.replace(at, 2, v);
        from = at + v.size();
    }
    return text;
}

// The reason given when a picture of this size cannot be made.
QString sizeReason(QSize size) {
    return fillIn(TranslateString("Size: %s x %s"), {QString::number(size.width()), QString::number(size.height())});
}

// A fully transparent image layer taking the place of the background, so that a mask resting on
// the former background makes it transparent where the mask hides it.
void insertTransparentBackground(Document& doc) {
    // The layer at index 0 is taken as the background. Its size and format come from its bitmap
    // when it is an image layer with a non-null bitmap; otherwise from its rounded width and
    // height, kept at 1 or more.
    const Layer& old = doc.layers().at(0);
    const LayerProperties& p = old.properties();
    PixelFormat format = PixelFormat::Rgb24;
    QSize size(std::max(1, int(std::lround(p.width))), std::max(1, int(std::lround(p.height))));
    if (old.kind() == LayerKind::Image) {
        const Bitmap& b = static_cast<const RasterLayer&>(old).bitmap();
        if (!b.isNull()) {
            format = b.format();
            size = b.size();
        }
    }
    // Palette and 1-bit formats are replaced by Rgb24 before alpha is added.
    if (format == PixelFormat::Palette8 || format == PixelFormat::Bw1)
        format = PixelFormat::Rgb24;
    Bitmap clear(size.width(), size.height(), format);
    // If the bitmap could not be made, the document is left unchanged and the mask keeps resting
    // on the old background.
    if (clear.isNull())
        return;
    clear.ensureAlpha(0);
    auto layer = std::make_unique<RasterLayer>(clear, p.posX, p.posY);
    layer->properties().width = p.width;
    layer->properties().height = p.height;
    // Inserting at 0 moves the old background to index 1, and that layer is then unlocked.
    doc.layers().insert(0, std::move(layer));
    doc.layers().at(1).properties().locked = false;
}

// The pixels of one layer in canvas coordinates, cropped to the canvas; null when nothing of it
// lies on the canvas.
ImageLayer canvasLayer(const Layer& layer, QSize canvas) {
    // Every failure returns a default ImageLayer, and callers test its bitmap for null.
    ImageLayer out;
    const LayerProperties& p = layer.properties();
    Bitmap pixels;
    if (layer.kind() == LayerKind::Image) {
        const Bitmap& b = static_cast<const RasterLayer&>(layer).bitmap();
        // The bitmap is used as it is only when it already matches the layer's width and height
        // with no rotation or flip. Any other layer is rasterized to get its drawn pixels.
        if (QSizeF(b.size()) == QSizeF(p.width, p.height) && p.rotation == 0 && p.flip == FlipDir::None)
            pixels = b;
    }
    if (pixels.isNull()) {
        std::unique_ptr<RasterLayer> drawn = RasterLayer::rasterize(layer);
        if (!drawn)
            return out;
        pixels = drawn->bitmap();
    }
    if (pixels.isNull())
        return out;
    const QPoint pos(int(std::lround(p.posX)), int(std::lround(p.posY)));
    // For example, a 100 x 100 layer at (-20, 50) on a 200 x 120 canvas keeps an 80 x 70 area at
    // (0, 50), cropped from (20, 0) of the layer's own pixels.
    const QRect onCanvas = QRect(pos, pixels.size()).intersected(QRect(QPoint(0, 0), canvas));
    if (onCanvas.isEmpty())
        return out;
    if (onCanvas.size() != pixels.size()) {
        const QImage cropped = pixels.toQImage().copy(onCanvas.translated(-pos));
        pixels = Bitmap::fromQImage(cropped);
    }
    out.bitmap = pixels;
    out.position = onCanvas.topLeft();
    out.name = p.name;
    out.visible = p.visible;
    // Opacity is clamped to 0 to 1 and scaled to 0 to 255; 0.5 gives 128.
    out.opacity = int(std::lround(std::clamp(p.opacity, 0.0, 1.0) * 255));
    return out;
}

} // namespace

IoResult<DecodedImage> exportVariantImage(const Document& variant, const QString& extension,
                                          const ExportResize& resize) {
    // A working copy: layers are shared with the variant until something is changed.
    std::unique_ptr<Document> doc = variant.duplicate();
    LayerStack& layers = doc->layers();
    // An empty stack fails before any merge is tried.
    if (layers.isEmpty())
        return IoResult<DecodedImage>::failure(TranslateString("No Layers"));
    // Hiding path layers keeps them out of the merged picture.
    for (int i = 0; i < layers.count(); ++i)
        if (layers.at(i).isPath())
            layers.at(i).properties().visible = false;
    // Only a mask at index 1, directly above the background, adds the transparent layer.
    if (layers.count() > 1 && layers.at(1).properties().isMask)
        insertTransparentBackground(*doc);

    const bool keepLayers = formatKeepsLayers(extension);
    const RasterLayer* background = doc->background();
    // A missing background counts as transparent. Layered formats always get alpha; other formats
    // get it only when the background is transparent and the format keeps alpha.
    const bool transparentBackground = !background || background->bitmap().hasAlpha();
    const bool withAlpha = keepLayers || (transparentBackground && formatKeepsAlpha(extension));

    DecodedImage out;
    out.bitmap = doc->mergeAll(withAlpha);
    // A merge that gives nothing is reported as a size problem, using the canvas size.
    if (out.bitmap.isNull())
        return IoResult<DecodedImage>::failure(sizeReason(doc->canvasSize()));
    out.dpiX = variant.settings().dpiX;
    out.dpiY = variant.settings().dpiY;
    out.metadata.exif = variant.metadata().exif;
    out.metadata.iptc = variant.metadata().iptc;
    out.metadata.xmp = variant.metadata().xmp;
    out.metadata.icc = variant.metadata().iccProfile;

    if (keepLayers) {
        const QSize canvas = doc->canvasSize();
        for (int i = 0; i < layers.count(); ++i) {
            const Layer& l = layers.at(i);
            // Construction paths are never written; masks act through the composite only.
            if (l.isPath() || l.properties().isMask)
                continue;
            ImageLayer layer = canvasLayer(l, canvas);
            if (!layer.bitmap.isNull())
                out.layers.push_back(std::move(layer));
        }
    }

    // The project stream offset is left at 0 for whatever reads or writes a project next.
    setProjectStreamOffset(0);

    // Resizing is skipped when No Change is set, and also when the computed size equals the
    // current one.
    if (resize.noChange)
        return out;
    const QSize current = out.bitmap.size();
    // exportSize turns the dialog's width, height and percent flag into a pixel size.
    const QSize target = exportSize(current, resize.width, resize.height, resize.percent);
    if (target == current)
        return out;
    // Sizes below 1 pixel, or sizes Bitmap does not allow, are refused before resampling.
    if (target.width() < 1 || target.height() < 1 || !Bitmap::sizeIsAllowed(target.width(), target.height()))
        return IoResult<DecodedImage>::failure(sizeReason(target));
    ResampleParams params;
    params.size = target;
    params.filter = ResampleFilter::WicCubicHQ;
    out.bitmap = resample(out.bitmap, params);
    if (out.bitmap.isNull())
        return IoResult<DecodedImage>::failure(sizeReason(target));
    // Layers follow the composite: scaled and moved by the same factors.
    const double sx = double(target.width()) / current.width();
    const double sy = double(target.height()) / current.height();
    for (ImageLayer& l : out.layers) {
        const QPoint end(int(std::lround((l.position.x() + l.bitmap.width()) * sx)),
                         int(std::lround((l.position.y() + l.bitmap.height()) * sy)));
        const QPoint start(int(std::lround(l.position.x() * sx)), int(std::lround(l.position.y() * sy)));
        ResampleParams lp;
        // Each side is kept at 1 or more, so a small layer survives a strong reduction.
        lp.size = QSize(std::max(1, end.x() - start.x()), std::max(1, end.y() - start.y()));
        lp.filter = ResampleFilter::WicCubicHQ;
        Bitmap scaled = resample(l.bitmap, lp);
        if (scaled.isNull())
            return IoResult<DecodedImage>::failure(sizeReason(target));
        l.bitmap = std::move(scaled);
        l.position = start;
    }
    return out;
}

IoStatus writeVariantImage(const QString& target, const Document& variant, const ExportResize& resize,
                           FormatParams params) {
    // The suffix is lower-cased and given a leading dot; for example "Out/A.PNG" gives ".png".
    const QString extension = u'.' + QFileInfo(target).suffix().toLower();
    IoResult<DecodedImage> image = exportVariantImage(variant, extension, resize);
    if (!image)
        return IoStatus::failure(
            fillIn(TranslateString("Cannot create file \"%s\". %s"), {target, image.error()}));
    // Both resolutions in params are replaced by the variant's own, so the dpi the caller passes
    // is not used.
    params.dpiX = variant.settings().dpiX;
    params.dpiY = variant.settings().dpiY;
    return saveImage(target, *image, params);
}

} // namespace kestrova
