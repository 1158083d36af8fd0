#include "engine/io/export/export_variant.h"

#include "engine/document/document.h"
#include "engine/document/raster_layer.h"
#include "engine/io/codec_registry.h"
#include "engine/io/export/export_naming.h"
#include "engine/io/kstv/project_stream.h"
#include "engine/proc/resample.h"

#include <QFileInfo>

#include <algorithm>
#include <cmath>

// Marks the English texts of the reasons for the translation table; the window translates them.
#ifndef KTR
#define KTR(text) text
#endif

namespace kestrova {

namespace {

// Fills the "%s" of a text in order.
QString fillIn(QString text, const QStringList& values) {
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

ExportedImage failed(ExportProblem problem, QSize size = {}) {
    ExportedImage out;
    out.status.problem = problem;
    out.status.size = size;
    return out;
}

// A fully transparent image layer taking the place of the background, so that a mask resting on
// the former background makes it transparent where the mask hides it.
void insertTransparentBackground(Document& doc) {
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
    if (format == PixelFormat::Palette8 || format == PixelFormat::Bw1)
        format = PixelFormat::Rgb24;
    if (!Bitmap::sizeIsAllowed(size.width(), size.height()))
        return;
    Bitmap clear(size.width(), size.height(), format);
    if (clear.isNull())
        return;
    clear.ensureAlpha(0);
    auto layer = std::make_unique<RasterLayer>(clear, p.posX, p.posY);
    layer->properties().width = p.width;
    layer->properties().height = p.height;
    doc.layers().insert(0, std::move(layer));
    doc.layers().at(1).properties().locked = false;
}

// The pixels of one layer in canvas coordinates, cropped to the canvas; null when nothing of it
// lies on the canvas.
ImageLayer canvasLayer(const Layer& layer, QSize canvas) {
    ImageLayer out;
    const LayerProperties& p = layer.properties();
    Bitmap pixels;
    if (layer.kind() == LayerKind::Image) {
        const Bitmap& b = static_cast<const RasterLayer&>(layer).bitmap();
        if (QSizeF(b.size()) == QSizeF(p.width, p.height) && p.rotation == 0 && p.flip == FlipDir::None)
            pixels = b;
    }
    if (pixels.isNull()) {
        // Vector, text and transformed image layers: drawn into their box.
        std::unique_ptr<RasterLayer> drawn = RasterLayer::rasterize(layer);
        if (!drawn)
            return out;
        pixels = drawn->bitmap();
    }
    if (pixels.isNull())
        return out;
    const QPoint pos(int(std::lround(p.posX)), int(std::lround(p.posY)));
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
    out.opacity = int(std::lround(std::clamp(p.opacity, 0.0, 1.0) * 255));
    return out;
}

// Resamples the composite and the layers with it to `target`; false when a picture of that
// size cannot be made or the work was cancelled.
bool resizeTo(DecodedImage& image, QSize target, const OperationHooks& hooks) {
    const QSize current = image.bitmap.size();
    ResampleParams params;
    params.size = target;
    params.filter = ResampleFilter::WicCubicHQ;
    Bitmap resized = resample(image.bitmap, params, hooks);
    if (resized.isNull())
        return false;
    image.bitmap = std::move(resized);
    // Layers follow the composite: scaled and moved by the same factors, edges rounded alike so
    // that neighbouring layers keep meeting.
    const double sx = double(target.width()) / current.width();
    const double sy = double(target.height()) / current.height();
    for (ImageLayer& l : image.layers) {
        const QPoint start(int(std::lround(l.position.x() * sx)), int(std::lround(l.position.y() * sy)));
        const QPoint end(int(std::lround((l.position.x() + l.bitmap.width()) * sx)),
                         int(std::lround((l.position.y() + l.bitmap.height()) * sy)));
        ResampleParams lp;
        lp.size = QSize(std::max(1, end.x() - start.x()), std::max(1, end.y() - start.y()));
        lp.filter = ResampleFilter::WicCubicHQ;
        Bitmap scaled = resample(l.bitmap, lp, hooks);
        if (scaled.isNull())
            return false;
        l.bitmap = std::move(scaled);
        l.position = start;
    }
    return true;
}

} // namespace

ExportedImage flattenVariant(const Document& variant, const QString& extension, const ExportResize& resize,
                             const OperationHooks& hooks) {
    // A working copy: layers are shared with the variant until something is changed.
    std::unique_ptr<Document> doc = variant.duplicate();
    LayerStack& layers = doc->layers();
    if (layers.isEmpty())
        return failed(ExportProblem::NoLayers);
    for (int i = 0; i < layers.count(); ++i)
        if (layers.at(i).isPath())
            layers.at(i).properties().visible = false;
    if (layers.count() > 1 && layers.at(1).properties().isMask)
        insertTransparentBackground(*doc);

    const bool keepLayers = formatKeepsLayers(extension);
    const RasterLayer* background = doc->background();
    const bool transparentBackground = !background || background->bitmap().hasAlpha();
    const bool withAlpha = keepLayers || (transparentBackground && formatKeepsAlpha(extension));

    ExportedImage result;
    DecodedImage& out = result.image;
    out.bitmap = doc->mergeAll(withAlpha, hooks);
    if (out.bitmap.isNull())
        return failed(ExportProblem::BadSize, doc->canvasSize());
    out.dpiX = variant.settings().dpiX;
    out.dpiY = variant.settings().dpiY;
    out.resolutionUnit = variant.settings().resolutionUnit;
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

    if (resize.noChange)
        return result;
    const QSize current = out.bitmap.size();
    const QSize target = exportSize(current, resize.width, resize.height, resize.percent);
    if (target == current)
        return result;
    if (target.width() < 1 || target.height() < 1 || !Bitmap::sizeIsAllowed(target.width(), target.height()) ||
        !resizeTo(out, target, hooks))
        return failed(ExportProblem::BadSize, target);
    return result;
}

ExportStatus exportVariant(const QString& target, const Document& variant, const ExportResize& resize,
                           FormatParams params) {
    const QString extension = u'.' + QFileInfo(target).suffix().toLower();
    ExportedImage flat = flattenVariant(variant, extension, resize);
    // The project stream offset is left at 0 for whatever reads or writes a project next.
    setProjectStreamOffset(0);
    if (!flat.status.ok())
        return flat.status;
    params.dpiX = variant.settings().dpiX;
    params.dpiY = variant.settings().dpiY;
    const IoStatus written = saveImage(target, flat.image, params);
    ExportStatus status;
    if (!written) {
        status.problem = ExportProblem::WriteFailed;
        status.writerError = written.error();
    }
    status.warnings = written.warnings();
    return status;
}

QString exportProblemMessage(const ExportStatus& status, const QString& target,
                             const std::function<QString(const QString&)>& translate) {
    const auto tr = [&](const char* english) {
        const QString text = QString::fromUtf8(english);
        return translate ? translate(text) : text;
    };
    QString reason;
    switch (status.problem) {
    case ExportProblem::None:
        return {};
    case ExportProblem::WriteFailed:
        return status.writerError;
    case ExportProblem::NoLayers:
        reason = tr(KTR("No Layers"));
        break;
    case ExportProblem::BadSize:
        reason = fillIn(tr(KTR("Size: %s x %s")),
                        {QString::number(status.size.width()), QString::number(status.size.height())});
        break;
    }
    return fillIn(tr(KTR("Cannot create file \"%s\". %s")), {target, reason});
}

} // namespace kestrova
