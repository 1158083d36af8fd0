/*
 * Implements the Layer menu's transforms, arrangement, duplication and position edits, together
 * with the detail helpers the other layer-operation files share. Each public operation first
 * gathers its targets, usually through editableSelected. When no target qualifies it returns false
 * without recording anything. Otherwise it pushes one undo command before it touches a layer: a
 * whole-stack record through pushStack, or a per-layer properties record through pushProperties.
 * It then marks the document modified. Image layers change in their pixels, other layers through
 * their LayerProperties, and index 0 is handled as the background, which is kept at the canvas
 * origin and left out of arrangement and position changes.
 */
#include "engine/document/ops/layer_ops.h"
#include "engine/document/ops/layer_ops_internal.h"

#include "engine/document/commands/layer_properties_command.h"
#include "engine/document/commands/layer_stack_command.h"
#include "engine/document/document.h"
#include "engine/document/layer_pixel_format.h"
#include "engine/document/raster_layer.h"
#include "engine/pixels/convert.h"
#include "engine/proc/crop.h"
#include "engine/proc/resample.h"
#include "engine/proc/rotate.h"

#include <QImage>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <utility>

namespace kestrova::layerops {

namespace detail {

bool hasSize(const Layer& layer) {
    const LayerProperties& p = layer.properties();
    // The test is written as a negated conjunction, so a NaN width or height also fails it; a box
    // of 0.4 pixels fails, one of 0.5 passes.
    if (!(p.width >= 0.5 && p.height >= 0.5))
        return false;
    // The static_cast relies on the Image kind meaning a RasterLayer, the same rule asRaster uses.
    if (layer.kind() == LayerKind::Image)
        return !static_cast<const RasterLayer&>(layer).bitmap().isNull();
    return true;
}

// A layer an operation may change: it has a size and pixels, and is unlocked unless it is the
// background (which is locked against moving, not against editing).
bool editable(const LayerStack& layers, int index) {
    const Layer& layer = layers.at(index);
    // Index 0 skips the locked test, so a locked background still counts as editable.
    return hasSize(layer) && (index == 0 || !layer.properties().locked);
}

std::vector<int> editableSelected(const Document& document, bool withBackground) {
    std::vector<int> out;
    // The output keeps the order selectedIndexes gives, and the callers rely on that order
    // (rotateSelected90 checks front() for the background).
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
    // The command gets layer identities rather than indexes, so it still finds the same layers
    // after the stack changes.
    for (int i : indexes)
        ids.push_back(document.layers().at(i).id());
    document.undoStore().push(std::make_unique<LayerPropertiesCommand>(caption, document, ids));
}

QSize roundedBox(const LayerProperties& p) {
    // Each side is rounded and then raised to at least 1: a width of 0.4 gives 1, a width of 12.5
    // gives 13.
    return {std::max(1, int(std::lround(p.width))), std::max(1, int(std::lround(p.height)))};
}

// Moves the box so that the layer-local rectangle `part` (in box units) keeps its place on the
// canvas when it becomes the whole box: same rotation and flip, same centre on the canvas.
void shrinkBoxTo(LayerProperties& p, const QRectF& part) {
    // The centre is mapped through p's current transform before the box fields change. Example: a
    // 100×50 box at (0,0) with no rotation and part (10,10,20,20) has its centre at (20,20) and
    // becomes a 20×20 box at (10,10).
    const QPointF centre = p.layerToCanvas().map(part.center());
    p.width = part.width();
    p.height = part.height();
    p.posX = centre.x() - p.width / 2;
    p.posY = centre.y() - p.height / 2;
}

// The box of a layer on the canvas with rotation applied.
QRectF canvasBounds(const Layer& layer) {
    const LayerProperties& p = layer.properties();
    // mapRect returns the axis-aligned rectangle around the turned box, so it grows with any
    // non-right angle.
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
    // It resamples only when the sizes differ; a null result from resample leaves the old pixels
    // in place.
    if (layer.bitmap().size() != box) {
        Bitmap scaled = resample(layer.bitmap(), {box});
        if (!scaled.isNull())
            layer.setBitmap(std::move(scaled));
    }
}

} // namespace detail

using namespace detail;

// ---- transforms ------------------------------------------------------------------------------

void fixRotationIntoPixels(Layer& layer) {
    LayerProperties& p = layer.properties();
    RasterLayer* raster = asRaster(layer);
    // fmod keeps the sign and drops whole turns: 720 gives 0 and −450 gives −90.
    const double angle = std::fmod(p.rotation, 360.0);
    // Non-image layers keep their rotation untouched; an image layer whose angle is a whole turn
    // just gets its rotation reset to 0.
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
    params.interpolation =
        std::fmod(angle, 90.0) == 0 ? RotateInterpolation::None : RotateInterpolation::Bicubic;
    params.background = Qt::transparent;
    Bitmap turned = rotate(raster->bitmap(), params);
    if (turned.isNull())
        return;
    // The centre comes from the unturned box. Example: a 100×50 box at (0,0) turned 90 has centre
    // (50,25) and becomes 50×100 at (25,−25).
    const QPointF centre(p.posX + p.width / 2, p.posY + p.height / 2);
    p.width = turned.width();
    p.height = turned.height();
    p.posX = centre.x() - p.width / 2;
    p.posY = centre.y() - p.height / 2;
    p.rotation = 0;
    raster->setBitmap(std::move(turned));
}

bool flipSelected(Document& document, FlipDirection direction, const QString& caption) {
    // The background is included, because editableSelected defaults to withBackground.
    const std::vector<int> targets = editableSelected(document);
    if (targets.empty())
        return false;
    pushStack(document, caption);
    for (int i : targets) {
        Layer& layer = document.layers().at(i);
        if (RasterLayer* raster = asRaster(layer)) {
            // The rotation is baked in first, so the mirror acts on the picture as it looks on the
            // canvas, not on the unturned pixels.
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
    // right maps to −90 and left to +90.
    const double delta = right ? -90 : 90;
    // Selected indexes are ascending, so front() == 0 means the background is selected; the call
    // then returns before recording anything when document.background() is false.
    if (targets.front() == 0 && !document.background())
        return false;
    pushStack(document, caption);
    for (int i : targets) {
        Layer& layer = document.layers().at(i);
        LayerProperties& p = layer.properties();
        if (i > 0) {
            // fmod keeps the stored angle inside (−360, 360): 270 + 90 gives 0.
            p.rotation = std::fmod(p.rotation + delta, 360.0);
            continue;
        }
        RasterLayer* background = asRaster(layer);
        RotateParams params;
        params.angle = delta;
        params.interpolation = RotateInterpolation::None;
        // The background is turned in its pixels with no interpolation, and its box is reset to
        // the origin with the turned size, so an 800×600 background becomes 600×800.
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
    // The first pass only measures, so nothing is recorded when no layer needs a cut.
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
        // left/top start past the far edge and right/bottom at −1, so right stays −1 when every
        // alpha value is zero.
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
        // The two-point QRect constructor takes inclusive corners: content in columns 3..7 gives x
        // 3 and width 5.
        const QRect keep(QPoint(left, top), QPoint(right, bottom));
        // A layer is skipped when it is fully transparent (right < 0) or when its content already
        // touches all four edges.
        if (right >= 0 && keep != QRect(0, 0, alpha.width, alpha.height))
            cuts.push_back({i, keep});
    }
    if (cuts.empty())
        return false;
    pushStack(document, caption);
    for (const Cut& c : cuts) {
        auto* raster = asRaster(document.layers().at(c.index));
        LayerProperties& p = raster->properties();
        // sx and sy turn pixel units into box units for a scaled layer: a 200-pixel bitmap in a
        // 100-wide box gives sx 0.5, so a keep.x of 20 becomes 10.
        const double sx = p.width / raster->bitmap().width();
        const double sy = p.height / raster->bitmap().height();
        // The box is shrunk before the crop, because sx and sy must be read from the bitmap's size
        // before the crop.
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
    // Surrounding spaces are trimmed. "0" is accepted here although roundCorners treats 0 as
    // nothing to do.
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
        // Example: value 50 and a width of 300 give a corner width of lround(75) = 75 pixels; 100
        // gives half of each side.
        const double cw = std::lround(value * double(w) / 200.0);
        const double ch = std::lround(value * double(h) / 200.0);
        // The coverage mask is white inside the rounded rectangle and black outside; antialiasing
        // gives grey along the curves.
        QImage coverage(w, h, QImage::Format_Grayscale8);
        coverage.fill(0);
        {
            QPainter painter(&coverage);
            painter.setRenderHint(QPainter::Antialiasing);
            painter.setPen(Qt::NoPen);
            painter.setBrush(Qt::white);
            painter.drawRoundedRect(QRectF(0, 0, w, h), cw, ch, Qt::AbsoluteSize);
        }
        // ensureAlpha(255) is called first, so the alpha plane exists before alphaView is taken.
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

// ---- arrangement, selection, position --------------------------------------------------------

bool arrangeSelected(Document& document, Arrange how, const QString& caption) {
    LayerStack& layers = document.layers();
    std::vector<LayerId> ids;
    // Passing false leaves the background out, so it can never be chosen.
    for (int i : editableSelected(document, false))
        ids.push_back(layers.at(i).id());
    if (ids.empty())
        return false;
    // The order the layers would have afterwards, computed on identities.
    std::vector<LayerId> order;
    // The order starts at index 1, so the background keeps index 0 and nothing can move under it.
    for (int i = 1; i < layers.count(); ++i)
        order.push_back(layers.at(i).id());
    auto chosen = [&ids](LayerId id) { return std::find(ids.begin(), ids.end(), id) != ids.end(); };
    std::vector<LayerId> after = order;
    switch (how) {
    case Arrange::BringToFront:
        // Higher indexes are nearer the front. Stable partitioning moves the chosen layers to the
        // end while keeping their relative order.
        std::stable_partition(after.begin(), after.end(), [&](LayerId id) { return !chosen(id); });
        break;
    case Arrange::SendToBack:
        std::stable_partition(after.begin(), after.end(), chosen);
        break;
    case Arrange::BringForward:
        // Walking from the top down moves a run of chosen layers up one step together: [A,B*,C*,D]
        // becomes [A,B*,D,C*], then [A,D,B*,C*].
        for (int k = int(after.size()) - 2; k >= 0; --k)
            if (chosen(after[size_t(k)]) && !chosen(after[size_t(k) + 1]))
                std::swap(after[size_t(k)], after[size_t(k) + 1]);
        break;
    case Arrange::SendBackward:
        // This is the mirror of BringForward, walking bottom-up, so each chosen layer drops one
        // step past an unchosen neighbour.
        for (size_t k = 1; k < after.size(); ++k)
            if (chosen(after[k]) && !chosen(after[k - 1]))
                std::swap(after[k], after[k - 1]);
        break;
    }
    // An arrangement that changes nothing, such as bringing the top layers to the front, records
    // no undo step.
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
    // The target needs at least one layer, and a sizeless current layer in the source is not
    // copied.
    if (index < 0 || !hasSize(source.layers().at(index)) || target.layers().isEmpty())
        return false;
    pushStack(target, caption);
    std::unique_ptr<Layer> copy = source.layers().at(index).duplicate();
    if (RasterLayer* raster = asRaster(*copy)) {
        const PixelFormat format = workingPixelFormat(target);
        // The pixels are converted only when the formats differ; alpha is ensured again afterwards
        // when the original bitmap had an alpha plane.
        if (raster->bitmap().format() != format) {
            const bool alpha = raster->bitmap().hasAlpha();
            raster->setBitmap(convertPixelFormat(raster->bitmap(), format));
            if (alpha)
                raster->bitmap().ensureAlpha(255);
        }
    }
    // The copy is unlocked whatever the source layer's lock was.
    copy->properties().locked = false;
    LayerStack& layers = target.layers();
    layers.append(std::move(copy));
    layers.deselectAll();
    layers.setSelected(layers.count() - 1, true);
    layers.setCurrentIndex(layers.count() - 1);
    target.setModified(true);
    return true;
}

// Unlike editableSelected, this keeps locked and sizeless layers.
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
    // Positions are compared after rounding, so 9.6 and 10.4 both count as 10.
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
    // Signs are accepted anywhere in the text; toInt in positionValue later rejects forms such as
    // "1-2".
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
        // This compares the stored doubles with the ints, so a layer at 10.4 still moves to 10; a
        // layer already at (x, y) is left out and gets no undo record.
        if (p.posX != x || p.posY != y)
            targets.push_back(i);
    }
    if (targets.empty())
        return false;
    // Only properties change here, so a properties record is enough and the stack is not recorded.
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
