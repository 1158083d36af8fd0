#include "engine/document/ops/layer_ops.h"

#include "engine/document/commands/layer_properties_command.h"
#include "engine/document/commands/layer_stack_command.h"
#include "engine/document/document.h"
#include "engine/document/layer_pixel_format.h"
#include "engine/document/polyline_layer.h"
#include "engine/document/raster_layer.h"
#include "engine/document/shape_layer.h"
#include "engine/document/shape_library.h"
#include "engine/document/text_layer.h"
#include "engine/pixels/convert.h"
#include "engine/proc/canvas_resize.h"
#include "engine/proc/crop.h"
#include "engine/proc/resample.h"
#include "engine/proc/rotate.h"

#include <QImage>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <utility>

namespace kestrova::layerops {

namespace {

RasterLayer* asRaster(Layer& layer) {
    return layer.kind() == LayerKind::Image ? static_cast<RasterLayer*>(&layer) : nullptr;
}

bool hasSize(const Layer& layer) {
    const LayerProperties& p = layer.properties();
    if (!(p.width >= 0.5 && p.height >= 0.5))
        return false;
    if (layer.kind() == LayerKind::Image)
        return !static_cast<const RasterLayer&>(layer).bitmap().isNull();
    return true;
}

// A layer an operation may change: it has a size and pixels, and is unlocked unless it is the
// background (which is locked against moving, not against editing).
bool editable(const LayerStack& layers, int index) {
    const Layer& layer = layers.at(index);
    return hasSize(layer) && (index == 0 || !layer.properties().locked);
}

std::vector<int> editableSelected(const Document& document, bool withBackground = true) {
    std::vector<int> out;
    for (int i : document.layers().selectedIndexes())
        if ((withBackground || i > 0) && editable(document.layers(), i))
            out.push_back(i);
    return out;
}

void pushStack(Document& document, const QString& caption) {
    document.undoStore().push(std::make_unique<LayerStackCommand>(caption, document));
}

void pushProperties(Document& document, const std::vector<int>& indexes, const QString& caption) {
    std::vector<LayerId> ids;
    for (int i : indexes)
        ids.push_back(document.layers().at(i).id());
    document.undoStore().push(std::make_unique<LayerPropertiesCommand>(caption, document, ids));
}

QSize roundedBox(const LayerProperties& p) {
    return {std::max(1, int(std::lround(p.width))), std::max(1, int(std::lround(p.height)))};
}

// Moves the box so that the layer-local rectangle `part` (in box units) keeps its place on the
// canvas when it becomes the whole box: same rotation and flip, same centre on the canvas.
void shrinkBoxTo(LayerProperties& p, const QRectF& part) {
    const QPointF centre = p.layerToCanvas().map(part.center());
    p.width = part.width();
    p.height = part.height();
    p.posX = centre.x() - p.width / 2;
    p.posY = centre.y() - p.height / 2;
}

// The box of a layer on the canvas with rotation applied.
QRectF canvasBounds(const Layer& layer) {
    const LayerProperties& p = layer.properties();
    return p.layerToCanvas().mapRect(QRectF(0, 0, p.width, p.height));
}

// Mirrors the pixels of an image layer in the direction its Flip property says and clears it.
void flipPropertyIntoPixels(RasterLayer& layer) {
    LayerProperties& p = layer.properties();
    if (p.flip == FlipDir::None)
        return;
    layer.setBitmap(flip(layer.bitmap(), {p.flip == FlipDir::Horizontal ? FlipDirection::Horizontal
                                                                           : FlipDirection::Vertical}));
    p.flip = FlipDir::None;
}

// Image layer pixels stretched to the size of the layer's box.
void fitPixelsToBox(RasterLayer& layer) {
    const QSize box = roundedBox(layer.properties());
    if (layer.bitmap().size() != box) {
        Bitmap scaled = resample(layer.bitmap(), {box});
        if (!scaled.isNull())
            layer.setBitmap(std::move(scaled));
    }
}

} // namespace

// ---- transforms ------------------------------------------------------------------------------

void fixRotationIntoPixels(Layer& layer) {
    LayerProperties& p = layer.properties();
    RasterLayer* raster = asRaster(layer);
    const double angle = std::fmod(p.rotation, 360.0);
    if (!raster || angle == 0) {
        if (raster)
            p.rotation = 0;
        return;
    }
    // The flip is applied inside the box before the turn; mirror first so the order holds.
    fitPixelsToBox(*raster);
    flipPropertyIntoPixels(*raster);
    RotateParams params;
    params.angle = angle;
    params.interpolation = std::fmod(angle, 90.0) == 0 ? RotateInterpolation::None : RotateInterpolation::Bicubic;
    params.background = Qt::transparent;
    Bitmap turned = rotate(raster->bitmap(), params);
    if (turned.isNull())
        return;
    const QPointF centre(p.posX + p.width / 2, p.posY + p.height / 2);
    p.width = turned.width();
    p.height = turned.height();
    p.posX = centre.x() - p.width / 2;
    p.posY = centre.y() - p.height / 2;
    p.rotation = 0;
    raster->setBitmap(std::move(turned));
}

bool flipSelected(Document& document, FlipDirection direction, const QString& caption) {
    const std::vector<int> targets = editableSelected(document);
    if (targets.empty())
        return false;
    pushStack(document, caption);
    for (int i : targets) {
        Layer& layer = document.layers().at(i);
        if (RasterLayer* raster = asRaster(layer)) {
            fixRotationIntoPixels(*raster);
            raster->setBitmap(flip(raster->bitmap(), {direction}));
            continue;
        }
        FlipDir& f = layer.properties().flip;
        if (direction == FlipDirection::Horizontal)
            f = f == FlipDir::Horizontal ? FlipDir::None : FlipDir::Horizontal;
        else
            f = f == FlipDir::Vertical ? FlipDir::None : FlipDir::Vertical;
    }
    document.setModified(true);
    return true;
}

bool rotateSelected90(Document& document, bool right, const QString& caption) {
    const std::vector<int> targets = editableSelected(document);
    if (targets.empty())
        return false;
    const double delta = right ? -90 : 90;
    if (targets.front() == 0 && !document.background())
        return false;
    pushStack(document, caption);
    for (int i : targets) {
        Layer& layer = document.layers().at(i);
        LayerProperties& p = layer.properties();
        if (i > 0) {
            p.rotation = std::fmod(p.rotation + delta, 360.0);
            continue;
        }
        RasterLayer* background = asRaster(layer);
        RotateParams params;
        params.angle = delta;
        params.interpolation = RotateInterpolation::None;
        background->setBitmap(rotate(background->bitmap(), params));
        p.posX = 0;
        p.posY = 0;
        p.width = background->bitmap().width();
        p.height = background->bitmap().height();
    }
    document.setModified(true);
    return true;
}

bool cropTransparentBorders(Document& document, const QString& caption) {
    struct Cut {
        int index;
        QRect keep;
    };
    std::vector<Cut> cuts;
    for (int i : editableSelected(document)) {
        const auto* raster = asRaster(document.layers().at(i));
        if (!raster || !raster->bitmap().hasAlpha())
            continue;
        const ConstPlaneView alpha = raster->bitmap().alphaView();
        int left = alpha.width, right = -1, top = alpha.height, bottom = -1;
        for (int y = 0; y < alpha.height; ++y) {
            const std::uint8_t* row = alpha.row(y);
            for (int x = 0; x < alpha.width; ++x)
                if (row[x]) {
                    left = std::min(left, x);
                    right = std::max(right, x);
                    top = std::min(top, y);
                    bottom = std::max(bottom, y);
                }
        }
        const QRect keep(QPoint(left, top), QPoint(right, bottom));
        if (right >= 0 && keep != QRect(0, 0, alpha.width, alpha.height))
            cuts.push_back({i, keep});
    }
    if (cuts.empty())
        return false;
    pushStack(document, caption);
    for (const Cut& c : cuts) {
        auto* raster = asRaster(document.layers().at(c.index));
        LayerProperties& p = raster->properties();
        const double sx = p.width / raster->bitmap().width();
        const double sy = p.height / raster->bitmap().height();
        shrinkBoxTo(p, QRectF(c.keep.x() * sx, c.keep.y() * sy, c.keep.width() * sx, c.keep.height() * sy));
        raster->setBitmap(crop(raster->bitmap(), {c.keep}));
        if (c.index == 0) { // the background stays at the canvas origin
            p.posX = 0;
            p.posY = 0;
        }
    }
    document.setModified(true);
    return true;
}

std::optional<int> parseRoundingValue(const QString& text) {
    bool ok = false;
    const int v = text.trimmed().toInt(&ok);
    if (!ok || v < 0 || v > 100)
        return std::nullopt;
    return v;
}

bool roundCorners(Document& document, int value, const QString& caption) {
    if (value <= 0 || value > 100)
        return false;
    std::vector<int> targets;
    for (int i : editableSelected(document))
        if (document.layers().at(i).kind() == LayerKind::Image)
            targets.push_back(i);
    if (targets.empty())
        return false;
    pushStack(document, caption);
    for (int i : targets) {
        Bitmap& bitmap = asRaster(document.layers().at(i))->bitmap();
        const int w = bitmap.width(), h = bitmap.height();
        const double cw = std::lround(value * double(w) / 200.0);
        const double ch = std::lround(value * double(h) / 200.0);
        QImage coverage(w, h, QImage::Format_Grayscale8);
        coverage.fill(0);
        {
            QPainter painter(&coverage);
            painter.setRenderHint(QPainter::Antialiasing);
            painter.setPen(Qt::NoPen);
            painter.setBrush(Qt::white);
            painter.drawRoundedRect(QRectF(0, 0, w, h), cw, ch, Qt::AbsoluteSize);
        }
        bitmap.ensureAlpha(255);
        PlaneView alpha = bitmap.alphaView();
        for (int y = 0; y < h; ++y) {
            std::uint8_t* a = alpha.row(y);
            const uchar* c = coverage.constScanLine(y);
            for (int x = 0; x < w; ++x)
                a[x] = std::uint8_t((a[x] * c[x] + 127) / 255);
        }
    }
    document.setModified(true);
    return true;
}

// ---- masks -----------------------------------------------------------------------------------

void setLayerAsMask(Document& document, int index, bool alignSize, const QString& maskName) {
    if (index < 1 || index >= document.layers().count())
        return;
    Layer& layer = document.layers().at(index);
    LayerProperties& p = layer.properties();
    p.isMask = true;
    if (layer.kind() == LayerKind::Shape || layer.kind() == LayerKind::Text)
        p.maskInverted = true;
    p.visible = false;
    if (alignSize) {
        const LayerProperties& below = document.layers().at(index - 1).properties();
        p.posX = below.posX;
        p.posY = below.posY;
        p.width = below.width;
        p.height = below.height;
    }
    p.name = maskName + " ";
}

namespace {

std::unique_ptr<Layer> makeMask(MaskKind kind, const LayerProperties& under, const MaskTexts& texts,
                                const Bitmap& image) {
    switch (kind) {
    case MaskKind::Empty: {
        const QSize size = roundedBox(under);
        Bitmap grey(size.width(), size.height(), PixelFormat::Gray8);
        grey.fill(Qt::white);
        return std::make_unique<RasterLayer>(std::move(grey));
    }
    case MaskKind::Gradient:
    case MaskKind::Shape: {
        auto shape = std::make_unique<ShapeLayer>();
        ShapeStyle& s = shape->style();
        s.fill.opacity = 1;
        s.border.width = 0;
        if (kind == MaskKind::Gradient) {
            s.shape = shapes::kRectangle;
            s.fill.colour1 = Qt::black;
            s.fill.colour2 = Qt::white;
            s.fill.gradient = GradientDirection::Vertical;
            s.border.colour = Qt::black;
        } else {
            s.shape = std::max(0, shapeIndexByName("Heart"));
            s.fill.colour1 = Qt::black;
            s.fill.colour2 = Qt::black;
            s.fill.gradient = GradientDirection::None;
            s.border.colour = Qt::white;
        }
        return shape;
    }
    case MaskKind::Text: {
        auto text = std::make_unique<TextLayer>();
        TextStyle& s = text->style();
        s.text = texts.maskText;
        s.fontName = texts.fontFamily;
        s.bold = texts.bold;
        s.fontSize = 144;
        s.fontColour = Qt::black;
        s.alignment = TextAlignment::Center;
        s.verticalAlignment = TextVerticalAlignment::Center;
        return text;
    }
    case MaskKind::Image:
        return std::make_unique<RasterLayer>(image);
    }
    return nullptr;
}

} // namespace

bool addMasks(Document& document, MaskKind kind, const MaskTexts& texts, const QString& caption,
              const Bitmap& image) {
    if (kind == MaskKind::Image && image.isNull())
        return false;
    std::vector<LayerId> targets;
    for (int i : editableSelected(document))
        if (!document.layers().at(i).properties().isMask)
            targets.push_back(document.layers().at(i).id());
    if (targets.empty())
        return false;
    pushStack(document, caption);
    LayerStack& layers = document.layers();
    // From the top down, so the indexes of the layers still to do never move.
    for (auto it = targets.rbegin(); it != targets.rend(); ++it) {
        const int index = layers.indexOf(*it);
        Layer& under = layers.at(index);
        std::unique_ptr<Layer> mask = makeMask(kind, under.properties(), texts, image);
        // An empty mask is white and shows everything; the black shape and text masks are
        // inverted by setLayerAsMask so that their drawing shows the layer.
        layers.insert(index + 1, std::move(mask));
        setLayerAsMask(document, index + 1, true, texts.maskName);
        const int group = layers.nextGroupIndex();
        layers.at(index).properties().groupIndex = group;
        layers.at(index + 1).properties().groupIndex = group;
    }
    document.setModified(true);
    return true;
}

bool setSelectedAsMasks(Document& document, const QString& maskName, const QString& caption) {
    std::vector<int> targets;
    for (int i : editableSelected(document, false)) {
        const Layer& layer = document.layers().at(i);
        if (!layer.properties().isMask && !layer.isPath())
            targets.push_back(i);
    }
    if (targets.empty())
        return false;
    pushProperties(document, targets, caption);
    for (int i : targets)
        setLayerAsMask(document, i, false, maskName);
    document.setModified(true);
    return true;
}

bool unsetThisMask(Document& document, const QString& maskName, const QString& caption) {
    LayerStack& layers = document.layers();
    const int index = layers.currentIndex();
    if (index < 1 || !layers.at(index).properties().isMask)
        return false;
    pushStack(document, caption);
    LayerProperties& p = layers.at(index).properties();
    p.isMask = false;
    p.visible = true;
    if (p.name.trimmed() == maskName.trimmed())
        p.name.clear();
    const int group = layers.nextGroupIndex();
    p.groupIndex = group;
    layers.at(index - 1).properties().groupIndex = group;
    layers.deselectAll();
    layers.setSelected(index, true);
    document.setModified(true);
    return true;
}

// ---- whole stack -----------------------------------------------------------------------------

bool mergeAllLayers(Document& document, const QString& caption) {
    LayerStack& layers = document.layers();
    const RasterLayer* oldBackground = document.background();
    if (layers.count() < 2 || !oldBackground || oldBackground->bitmap().isNull())
        return false;
    pushStack(document, caption);
    const PixelFormat format = oldBackground->bitmap().format();
    const bool hadAlpha = oldBackground->bitmap().hasAlpha();
    const QSize canvas = document.canvasSize();
    for (int i = 0; i < layers.count(); ++i)
        if (layers.at(i).isPath())
            layers.at(i).properties().visible = false;
    if (layers.count() > 1 && layers.at(1).properties().isMask) {
        // A mask on the background: the background becomes an ordinary layer over a transparent
        // one, so the merge keeps the mask's effect as transparency.
        Bitmap clear(canvas.width(), canvas.height(), format);
        clear.ensureAlpha(0);
        auto base = std::make_unique<RasterLayer>(std::move(clear));
        base->properties().locked = true;
        base->properties().visibleBox = false;
        layers.insert(0, std::move(base));
        layers.at(1).properties().locked = false;
    }
    Bitmap merged = document.mergeAll(true);
    if (merged.isNull()) {
        document.undoStore().undo();
        return false;
    }
    if (merged.format() != format)
        merged = convertPixelFormat(merged, format);
    if (!hadAlpha && merged.hasAlpha()) {
        const ConstPlaneView a = std::as_const(merged).alphaView();
        bool opaque = true;
        for (int y = 0; y < a.height && opaque; ++y)
            opaque = std::all_of(a.row(y), a.row(y) + a.width, [](std::uint8_t v) { return v == 255; });
        if (opaque)
            merged.removeAlpha();
    }
    // Paths are construction lines: they stay, hidden, above the merged picture.
    std::vector<std::unique_ptr<Layer>> paths;
    for (int i = layers.count() - 1; i >= 0; --i)
        if (layers.at(i).isPath())
            paths.insert(paths.begin(), layers.take(i));
    const QString name = layers.at(0).properties().name;
    layers.clear();
    auto background = std::make_unique<RasterLayer>(std::move(merged));
    background->properties().locked = true;
    background->properties().name = name;
    layers.append(std::move(background));
    for (auto& path : paths)
        layers.append(std::move(path));
    layers.deselectAll();
    layers.setCurrentIndex(0);
    document.setModified(true);
    return true;
}

bool mergeSelectedLayers(Document& document, const QString& caption) {
    LayerStack& layers = document.layers();
    std::vector<int> selected;
    for (int i : layers.selectedIndexes())
        if (hasSize(layers.at(i)) && !layers.at(i).isPath())
            selected.push_back(i);
    if (selected.size() < 2 || !document.background())
        return false;
    const bool withBackground = selected.front() == 0;
    QRect area(QPoint(0, 0), document.canvasSize());
    if (!withBackground) {
        QRectF bounds;
        for (int i : selected)
            bounds = bounds.isNull() ? canvasBounds(layers.at(i)) : bounds.united(canvasBounds(layers.at(i)));
        area = QRect(QPoint(int(std::floor(bounds.left() + 1e-6)), int(std::floor(bounds.top() + 1e-6))),
                     QPoint(int(std::ceil(bounds.right() - 1e-6)) - 1, int(std::ceil(bounds.bottom() - 1e-6)) - 1));
    }
    if (area.isEmpty() || !Bitmap::sizeIsAllowed(area.width(), area.height()))
        return false;
    const PixelFormat format = workingPixelFormat(document);
    // The selected layers alone, over a transparent canvas of the merged area.
    Document scratch;
    if (withBackground) {
        scratch.layers().append(layers.at(0).clone());
    } else {
        Bitmap clear(area.width(), area.height(), format);
        clear.ensureAlpha(0);
        scratch.layers().append(std::make_unique<RasterLayer>(std::move(clear)));
    }
    for (int i : selected) {
        if (i == 0)
            continue;
        std::unique_ptr<Layer> copy = layers.at(i).clone();
        copy->properties().posX -= area.left();
        copy->properties().posY -= area.top();
        scratch.layers().append(std::move(copy));
    }
    Bitmap merged = scratch.mergeAll(true);
    if (merged.isNull())
        return false;
    if (merged.format() != format)
        merged = convertPixelFormat(merged, format);
    pushStack(document, caption);
    const int lowest = selected.front();
    auto result = std::make_unique<RasterLayer>(std::move(merged), area.left(), area.top());
    LayerProperties& p = result->properties();
    const LayerProperties& old = layers.at(lowest).properties();
    p.name = old.name;
    p.locked = withBackground;
    p.visibleBox = old.visibleBox;
    std::vector<LayerId> gone;
    for (int i : selected)
        gone.push_back(layers.at(i).id());
    const LayerId resultId = result->id();
    layers.insert(lowest, std::move(result));
    for (LayerId id : gone)
        layers.take(layers.indexOf(id));
    layers.deselectAll();
    layers.setSelected(layers.indexOf(resultId), true);
    layers.setCurrentIndex(layers.indexOf(resultId));
    document.setModified(true);
    return true;
}

QRect layersBounds(const Document& document, bool selectedOnly) {
    const LayerStack& layers = document.layers();
    QRectF bounds;
    if (!selectedOnly)
        bounds = QRectF(QPointF(0, 0), QSizeF(document.canvasSize()));
    for (int i = 0; i < layers.count(); ++i) {
        if (selectedOnly && !layers.isSelected(i))
            continue;
        if (!hasSize(layers.at(i)))
            continue;
        bounds = bounds.isNull() ? canvasBounds(layers.at(i)) : bounds.united(canvasBounds(layers.at(i)));
    }
    if (bounds.isEmpty())
        return {};
    const int left = int(std::floor(bounds.left() + 1e-6));
    const int top = int(std::floor(bounds.top() + 1e-6));
    const int right = int(std::ceil(bounds.right() - 1e-6));
    const int bottom = int(std::ceil(bounds.bottom() - 1e-6));
    return QRect(QPoint(left, top), QPoint(right - 1, bottom - 1));
}

bool cropCanvasToLayers(Document& document, bool selectedOnly, const QString& caption) {
    RasterLayer* background = document.background();
    if (!background || background->bitmap().isNull())
        return false;
    const QRect target = layersBounds(document, selectedOnly);
    const QSize canvas = document.canvasSize();
    if (target.isEmpty() || target == QRect(QPoint(0, 0), canvas))
        return false;
    CanvasResizeParams params;
    params.left = target.left();
    params.top = target.top();
    params.right = canvas.width() - (target.right() + 1);
    params.bottom = canvas.height() - (target.bottom() + 1);
    params.fill = Qt::white;
    Bitmap resized = resizeCanvas(background->bitmap(), params);
    if (resized.isNull())
        return false;
    pushStack(document, caption);
    background = document.background();
    background->setBitmap(std::move(resized));
    LayerProperties& bp = background->properties();
    bp.posX = 0;
    bp.posY = 0;
    bp.width = target.width();
    bp.height = target.height();
    LayerStack& layers = document.layers();
    for (int i = 1; i < layers.count(); ++i) {
        LayerProperties& p = layers.at(i).properties();
        p.posX -= target.left();
        p.posY -= target.top();
    }
    document.setModified(true);
    return true;
}

bool convertSelectedToImage(Document& document, const QString& caption) {
    std::vector<int> targets;
    for (int i : editableSelected(document))
        if (document.layers().at(i).kind() != LayerKind::Image)
            targets.push_back(i);
    if (targets.empty())
        return false;
    pushStack(document, caption);
    const PixelFormat format = workingPixelFormat(document);
    for (int i : targets)
        document.layers().replace(i, RasterLayer::rasterize(document.layers().at(i), format));
    document.setModified(true);
    return true;
}

namespace {

// Signed area of a polygon (shoelace), for picking the outer outline.
double polygonArea(const QPolygonF& polygon) {
    double twice = 0;
    for (int i = 0; i < polygon.size(); ++i) {
        const QPointF& a = polygon[i];
        const QPointF& b = polygon[(i + 1) % polygon.size()];
        twice += a.x() * b.y() - b.x() * a.y();
    }
    return std::abs(twice) / 2;
}

std::unique_ptr<PolylineLayer> shapeAsPolyline(const ShapeLayer& shape) {
    // Curves are flattened at a fine scale (the flattening tolerance is in path units), then
    // brought back to fractions of the box.
    constexpr double kScale = 1000;
    const QList<QPolygonF> outlines =
        shapePath(shape.style().shape, QRectF(0, 0, kScale, kScale)).toSubpathPolygons();
    if (outlines.isEmpty())
        return nullptr;
    const QPolygonF* outer = &outlines.front();
    for (const QPolygonF& o : outlines)
        if (polygonArea(o) > polygonArea(*outer))
            outer = &o;
    auto polyline = std::make_unique<PolylineLayer>();
    polyline->properties() = shape.properties();
    PolylineStyle& style = polyline->style();
    QPolygonF points = *outer;
    if (points.size() > 1 && points.front() == points.back())
        points.removeLast();
    for (const QPointF& p : points)
        style.points.push_back({p / kScale, false});
    style.closed = true;
    style.fill = shape.style().fill;
    style.border = shape.style().border;
    return polyline;
}

} // namespace

bool convertSelectedToPolyline(Document& document, const PolylineLook& pathLook, const QString& caption) {
    std::vector<int> targets;
    for (int i : editableSelected(document, false)) {
        const Layer& layer = document.layers().at(i);
        if (layer.kind() == LayerKind::Shape || layer.isPath())
            targets.push_back(i);
    }
    if (targets.empty())
        return false;
    pushStack(document, caption);
    LayerStack& layers = document.layers();
    for (int i : targets) {
        if (layers.at(i).kind() == LayerKind::Shape) {
            if (auto polyline = shapeAsPolyline(static_cast<const ShapeLayer&>(layers.at(i))))
                layers.replace(i, std::move(polyline));
            continue;
        }
        auto& path = static_cast<PolylineLayer&>(layers.at(i));
        PolylineStyle& style = path.style();
        style.isPath = false;
        style.border.colour = pathLook.borderColour;
        style.border.width = pathLook.borderWidth;
        style.border.style = LinePenStyle::Solid;
        style.fill.opacity = pathLook.filled ? 1 : 0;
        style.fill.colour1 = pathLook.colour1;
        style.fill.colour2 = pathLook.colour2;
        style.fill.gradient = pathLook.gradient;
        style.closed = pathLook.closed;
        path.properties().operation = BlendOp::Normal;
        path.properties().name.clear();
    }
    document.setModified(true);
    return true;
}

bool hasNonImageLayers(const Document& document, bool onlySelected) {
    const LayerStack& layers = document.layers();
    for (int i = 0; i < layers.count(); ++i)
        if ((!onlySelected || layers.isSelected(i)) && layers.at(i).kind() != LayerKind::Image)
            return true;
    return false;
}

bool rasterizeLayers(Document& document, bool onlySelected, const QString& caption) {
    LayerStack& layers = document.layers();
    if (layers.isEmpty())
        return false;
    pushStack(document, caption);
    const PixelFormat format = workingPixelFormat(document);
    if (!onlySelected)
        for (int i = 0; i < layers.count(); ++i)
            if (RasterLayer* raster = asRaster(layers.at(i)); raster && hasSize(*raster)) {
                fitPixelsToBox(*raster);
                fixRotationIntoPixels(*raster);
            }
    for (int i = 0; i < layers.count(); ++i) {
        if (onlySelected && !layers.isSelected(i))
            continue;
        if (!hasSize(layers.at(i)))
            continue;
        if (layers.at(i).kind() != LayerKind::Image)
            layers.replace(i, RasterLayer::rasterize(layers.at(i), format));
        flipPropertyIntoPixels(*asRaster(layers.at(i)));
    }
    document.setModified(true);
    return true;
}

// ---- arrangement, selection, position --------------------------------------------------------

bool arrangeSelected(Document& document, Arrange how, const QString& caption) {
    LayerStack& layers = document.layers();
    std::vector<LayerId> ids;
    for (int i : editableSelected(document, false))
        ids.push_back(layers.at(i).id());
    if (ids.empty())
        return false;
    // The order the layers would have afterwards, computed on identities.
    std::vector<LayerId> order;
    for (int i = 1; i < layers.count(); ++i)
        order.push_back(layers.at(i).id());
    auto chosen = [&ids](LayerId id) { return std::find(ids.begin(), ids.end(), id) != ids.end(); };
    std::vector<LayerId> after = order;
    switch (how) {
    case Arrange::BringToFront:
        std::stable_partition(after.begin(), after.end(), [&](LayerId id) { return !chosen(id); });
        break;
    case Arrange::SendToBack:
        std::stable_partition(after.begin(), after.end(), chosen);
        break;
    case Arrange::BringForward:
        for (int k = int(after.size()) - 2; k >= 0; --k)
            if (chosen(after[size_t(k)]) && !chosen(after[size_t(k) + 1]))
                std::swap(after[size_t(k)], after[size_t(k) + 1]);
        break;
    case Arrange::SendBackward:
        for (size_t k = 1; k < after.size(); ++k)
            if (chosen(after[k]) && !chosen(after[k - 1]))
                std::swap(after[k], after[k - 1]);
        break;
    }
    if (after == order)
        return false;
    pushStack(document, caption);
    for (size_t k = 0; k < after.size(); ++k)
        layers.move(layers.indexOf(after[k]), int(k) + 1);
    document.setModified(true);
    return true;
}

bool duplicateCurrentInto(const Document& source, Document& target, const QString& caption) {
    const int index = source.layers().currentIndex();
    if (index < 0 || !hasSize(source.layers().at(index)) || target.layers().isEmpty())
        return false;
    pushStack(target, caption);
    std::unique_ptr<Layer> copy = source.layers().at(index).duplicate();
    if (RasterLayer* raster = asRaster(*copy)) {
        const PixelFormat format = workingPixelFormat(target);
        if (raster->bitmap().format() != format) {
            const bool alpha = raster->bitmap().hasAlpha();
            raster->setBitmap(convertPixelFormat(raster->bitmap(), format));
            if (alpha)
                raster->bitmap().ensureAlpha(255);
        }
    }
    copy->properties().locked = false;
    LayerStack& layers = target.layers();
    layers.append(std::move(copy));
    layers.deselectAll();
    layers.setSelected(layers.count() - 1, true);
    layers.setCurrentIndex(layers.count() - 1);
    target.setModified(true);
    return true;
}

std::vector<int> selectedAboveBackground(const Document& document) {
    std::vector<int> out;
    for (int i : document.layers().selectedIndexes())
        if (i > 0)
            out.push_back(i);
    return out;
}

std::optional<QPoint> commonPosition(const Document& document) {
    const std::vector<int> selected = selectedAboveBackground(document);
    if (selected.empty())
        return std::nullopt;
    const LayerProperties& first = document.layers().at(selected.front()).properties();
    const QPoint pos(int(std::lround(first.posX)), int(std::lround(first.posY)));
    for (int i : selected) {
        const LayerProperties& p = document.layers().at(i).properties();
        if (int(std::lround(p.posX)) != pos.x() || int(std::lround(p.posY)) != pos.y())
            return std::nullopt;
    }
    return pos;
}

bool isPositionText(const QString& text) {
    const QString t = text.trimmed();
    if (t.isEmpty())
        return false;
    return std::all_of(t.begin(), t.end(),
                       [](QChar c) { return (c >= '0' && c <= '9') || c == '-' || c == '+'; });
}

std::optional<int> positionValue(const QString& text) {
    if (!isPositionText(text))
        return std::nullopt;
    bool ok = false;
    const int v = text.trimmed().toInt(&ok);
    if (!ok)
        return std::nullopt;
    return v;
}

bool changePosition(Document& document, int x, int y, const QString& caption) {
    std::vector<int> targets;
    for (int i : editableSelected(document, false)) {
        const LayerProperties& p = document.layers().at(i).properties();
        if (p.posX != x || p.posY != y)
            targets.push_back(i);
    }
    if (targets.empty())
        return false;
    pushProperties(document, targets, caption);
    for (int i : targets) {
        LayerProperties& p = document.layers().at(i).properties();
        p.posX = x;
        p.posY = y;
    }
    document.setModified(true);
    return true;
}

} // namespace kestrova::layerops
