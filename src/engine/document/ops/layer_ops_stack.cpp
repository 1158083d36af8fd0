// Layer operations on the whole stack: merging, the canvas, conversions.
#include "engine/document/ops/layer_ops.h"
#include "engine/document/ops/layer_ops_internal.h"

#include "engine/document/commands/layer_properties_command.h"
#include "engine/document/commands/layer_stack_command.h"
#include "engine/document/document.h"
#include "engine/document/layer_pixel_format.h"
#include "engine/document/polyline_layer.h"
#include "engine/document/raster_layer.h"
#include "engine/document/shape_layer.h"
#include "engine/document/shape_library.h"
#include "engine/pixels/convert.h"
#include "engine/proc/canvas_resize.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace kestrova::layerops {

using namespace detail;

// ---- whole stack -----------------------------------------------------------------------------

bool mergeAllLayers(Document& document, const QString& caption) {
    // Flattens the whole stack into one locked background raster. It needs at least two layers and
    // a background with pixels. If either is missing it returns before any undo step is recorded.
    LayerStack& layers = document.layers();
    const RasterLayer* oldBackground = document.background();
    if (layers.count() < 2 || !oldBackground || oldBackground->bitmap().isNull())
        return false;
    // The undo step is recorded before any change, so it also covers the path hiding and the
    // inserted base layer below. On a failed merge, undoing it puts them back.
    pushStack(document, caption);
    // The old background's format and alpha state are read now, while it still exists. The merged
    // picture is converted back to them.
    const PixelFormat format = oldBackground->bitmap().format();
    const bool hadAlpha = oldBackground->bitmap().hasAlpha();
    const QSize canvas = document.canvasSize();
    // Every path layer is hidden first. The flag stays on them when they are put back above the
    // merged picture.
    for (int i = 0; i < layers.count(); ++i)
        if (layers.at(i).isPath())
            layers.at(i).properties().visible = false;
    if (layers.count() > 1 && layers.at(1).properties().isMask) {
        // A mask on the background: the background becomes an ordinary layer over a transparent
        // one, so the merge keeps the mask's effect as transparency.
        Bitmap clear(canvas.width(), canvas.height(), format);
        // ensureAlpha(0) gives the new base a fully transparent alpha channel for the masked
        // background to merge onto.
        clear.ensureAlpha(0);
        auto base = std::make_unique<RasterLayer>(std::move(clear));
        // The new base takes the background role, so it is locked and its grips are hidden. The
        // old background, now at index 1, is unlocked.
        base->properties().locked = true;
        base->properties().visibleBox = false;
        layers.insert(0, std::move(base));
        layers.at(1).properties().locked = false;
    }
    // If mergeAll yields nothing, the step pushed above is undone at once. This restores
    // visibility and removes the inserted base.
    Bitmap merged = document.mergeAll(true);
    if (merged.isNull()) {
        document.undoStore().undo();
        return false;
    }
    // The result is converted back to the old background's pixel format, so the new background
    // matches the old one.
    if (merged.format() != format)
        merged = convertPixelFormat(merged, format);
    // Alpha is dropped only when the old background had none and every merged alpha value is 255.
    // A single value of 254 keeps the channel. The scan stops at the first row with a non-opaque
    // pixel.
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
    // The walk runs from the top down, so take(i) never shifts an index still to be visited.
    // Inserting at the front keeps the paths in their bottom-to-top order.
    for (int i = layers.count() - 1; i >= 0; --i)
        if (layers.at(i).isPath())
            paths.insert(paths.begin(), layers.take(i));
    // The name comes from whatever sits at index 0 once the paths are out. In the mask case that
    // is the inserted transparent base.
    const QString name = layers.at(0).properties().name;
    layers.clear();
    auto background = std::make_unique<RasterLayer>(std::move(merged));
    background->properties().locked = true;
    background->properties().name = name;
    layers.append(std::move(background));
    for (auto& path : paths)
        layers.append(std::move(path));
    // Afterwards nothing is selected and the new background is current.
    layers.deselectAll();
    layers.setCurrentIndex(0);
    document.setModified(true);
    return true;
}

// Merges the selected layers that have a size and are not paths into one raster at the lowest of
// them. It needs at least two such layers and a background.
bool mergeSelectedLayers(Document& document, const QString& caption) {
    LayerStack& layers = document.layers();
    std::vector<int> selected;
    for (int i : layers.selectedIndexes())
        if (hasSize(layers.at(i)) && !layers.at(i).isPath())
            selected.push_back(i);
    if (selected.size() < 2 || !document.background())
        return false;
    // The merge includes the background when the first collected index is 0.
    const bool withBackground = selected.front() == 0;
    // With the background the area is the whole canvas. Otherwise it is the union of the layers'
    // canvas bounds, snapped outward to whole pixels. The 1e-6 margins stop float noise from
    // adding a column: a left of 9.9999995 floors to 10, not 9. QRect's bottom-right is inclusive,
    // hence the -1. Bounds from 10.3 to 20.0 give left 10, right 19 and width 10.
    QRect area(QPoint(0, 0), document.canvasSize());
    if (!withBackground) {
        QRectF bounds;
        for (int i : selected)
            bounds = bounds.isNull() ? canvasBounds(layers.at(i)) : bounds.united(canvasBounds(layers.at(i)));
        area = QRect(
            QPoint(int(std::floor(bounds.left() + 1e-6)), int(std::floor(bounds.top() + 1e-6))),
            QPoint(int(std::ceil(bounds.right() - 1e-6)) - 1, int(std::ceil(bounds.bottom() - 1e-6)) - 1));
    }
    // An empty or oversized area returns before any undo step.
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
        // Index 0 is already the scratch base when the background is included.
        if (i == 0)
            continue;
        std::unique_ptr<Layer> copy = layers.at(i).clone();
        // Shifting each copy by the area's top-left puts the area's corner at the scratch canvas
        // origin.
        copy->properties().posX -= area.left();
        copy->properties().posY -= area.top();
        scratch.layers().append(std::move(copy));
    }
    Bitmap merged = scratch.mergeAll(true);
    if (merged.isNull())
        return false;
    if (merged.format() != format)
        merged = convertPixelFormat(merged, format);
    // The undo step is pushed only after the merge succeeded. A failed merge above leaves no step
    // behind.
    pushStack(document, caption);
    const int lowest = selected.front();
    // The result sits at the area's top-left. It takes its name and grip visibility from the
    // lowest selected layer. It is locked only when it replaces the background.
    auto result = std::make_unique<RasterLayer>(std::move(merged), area.left(), area.top());
    LayerProperties& p = result->properties();
    const LayerProperties& old = layers.at(lowest).properties();
    p.name = old.name;
    p.locked = withBackground;
    p.visibleBox = old.visibleBox;
    // The originals are recorded by id, because inserting the result shifts their indexes. Each
    // one is found again with indexOf before it is taken.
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

// The bounds are snapped outward the same way as in mergeSelectedLayers. Without selectedOnly the
// canvas rectangle is the starting box, so the result covers the canvas plus any layer overhanging
// it. With selectedOnly only selected layers that have a size count, and an empty QRect means none
// did.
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

// The margins are the distances from each canvas edge to the target's edges. They are negative
// where the target reaches past the canvas. Example: a 100x80 canvas and target (10,5)-(89,74)
// inclusive give left 10, top 5, right 10 and bottom 5.
bool cropCanvasToLayers(Document& document, bool selectedOnly, const QString& caption) {
    RasterLayer* background = document.background();
    if (!background || background->bitmap().isNull())
        return false;
    const QRect target = layersBounds(document, selectedOnly);
    const QSize canvas = document.canvasSize();
    // A target equal to the canvas would change nothing, so it returns false with no undo step.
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
    // The background is reset to the origin with the target's size.
    bp.width = target.width();
    bp.height = target.height();
    LayerStack& layers = document.layers();
    // Every other layer is shifted by the target's top-left, so it keeps its place over the
    // picture.
    for (int i = 1; i < layers.count(); ++i) {
        LayerProperties& p = layers.at(i).properties();
        p.posX -= target.left();
        p.posY -= target.top();
    }
    document.setModified(true);
    return true;
}

// Each editable selected layer that is not an image is replaced, at its own index, by a rasterized
// copy in the working pixel format.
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

// Only the subpath with the largest area is kept, so inner outlines such as holes are dropped.
// Returns nullptr when the shape yields no outline.
std::unique_ptr<PolylineLayer> shapeAsPolyline(const ShapeLayer& shape) {
    // Curves are flattened at a fine scale (the flattening tolerance is in path units), then
    // brought back to fractions of the box.
    constexpr double kScale = 1000;
    const QList<QPolygonF> outlines =
        shapePath(shape.style().shape, QRectF(0, 0, kScale, kScale)).toSubpathPolygons();
    if (outlines.isEmpty())
        return nullptr;
    // The comparison is strict, so on equal areas the earliest subpath wins.
    const QPolygonF* outer = &outlines.front();
    for (const QPolygonF& o : outlines)
        if (polygonArea(o) > polygonArea(*outer))
            outer = &o;
    auto polyline = std::make_unique<PolylineLayer>();
    polyline->properties() = shape.properties();
    PolylineStyle& style = polyline->style();
    QPolygonF points = *outer;
    // A closing point that repeats the first is removed, because the polyline is marked closed
    // instead.
    if (points.size() > 1 && points.front() == points.back())
        points.removeLast();
    // Dividing by kScale gives fractions of the layer box. Every point becomes a corner, not a
    // curve.
    for (const QPointF& p : points)
        style.points.push_back({p / kScale, false});
    style.closed = true;
    style.fill = shape.style().fill;
    style.border = shape.style().border;
    return polyline;
}

} // namespace

// Shapes become closed polylines with the same properties, fill and border. A shape whose outline
// yields nothing is left as it is. Path layers stay polylines but lose their path role and take
// the given look.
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
        // The fill is switched on fully or off entirely by pathLook.filled. The colours and
        // gradient are set either way.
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

// With onlySelected, only selected layers are checked. Returns at the first layer that is not an
// image.
bool hasNonImageLayers(const Document& document, bool onlySelected) {
    const LayerStack& layers = document.layers();
    for (int i = 0; i < layers.count(); ++i)
        if ((!onlySelected || layers.isSelected(i)) && layers.at(i).kind() != LayerKind::Image)
            return true;
    return false;
}

// The undo step is pushed whenever the stack is non-empty, even if no layer turns out to change.
bool rasterizeLayers(Document& document, bool onlySelected, const QString& caption) {
    LayerStack& layers = document.layers();
    if (layers.isEmpty())
        return false;
    pushStack(document, caption);
    const PixelFormat format = workingPixelFormat(document);
    // Without onlySelected, every sized raster layer first has its box fit and rotation baked into
    // its pixels.
    if (!onlySelected)
        for (int i = 0; i < layers.count(); ++i)
            if (RasterLayer* raster = asRaster(layers.at(i)); raster && hasSize(*raster)) {
                fitPixelsToBox(*raster);
                fixRotationIntoPixels(*raster);
            }
    // In the second pass each sized layer in scope that is not an image is rasterized in place.
    // Every sized layer in scope then has its flip baked into its pixels.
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

} // namespace kestrova::layerops
