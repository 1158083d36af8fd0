/*
 * Implements the layer panel and Position card operations as free functions over a Document's
 * LayerStack. Each operation that records an undo step checks its inputs first and returns early
 * without recording anything. It then pushes either a LayerStackCommand for structural changes or
 * a LayerPropertiesCommand naming the touched layers by id, and only then mutates. Layers are
 * picked by index, but ids are carried wherever an insertion or removal would shift the indexes.
 * Index 0 is the background, and the removal, duplication, lock, alignment, gap and move
 * operations leave it out.
 */
#include "engine/document/ops/layer_panel_ops.h"

#include "engine/document/commands/layer_properties_command.h"
#include "engine/document/commands/layer_stack_command.h"
#include "engine/document/document.h"
#include "engine/document/layer_pixel_format.h"
#include "engine/document/raster_layer.h"
#include "engine/util/rounding.h"

#include <algorithm>

namespace kestrova {

namespace {

// Consecutive arrow moves of the same layers merge into one undo step; moving other layers
// starts a new one, since the first step holds only the layers it moved.
QString arrowMoveKey(const std::vector<LayerId>& ids) {
    QString key = QStringLiteral("layer-panel/arrow-move");
    for (LayerId id : ids)
        key += QLatin1Char(':') + QString::number(id);
    return key;
}

// The layer's box is mapped through its transform to the canvas, aligned to whole pixels and grown
// by one pixel on each side.
QRect canvasBounds(const LayerProperties& p) {
    return p.layerToCanvas().mapRect(QRectF(0, 0, p.width, p.height)).toAlignedRect().adjusted(-1, -1, 1, 1);
}

// The result keeps the order of selectedIndexes, minus index 0.
std::vector<int> selectedAboveBackground(const LayerStack& layers) {
    std::vector<int> out;
    for (int i : layers.selectedIndexes())
        if (i > 0)
            out.push_back(i);
    return out;
}

std::vector<LayerId> idsOf(const LayerStack& layers, const std::vector<int>& indexes) {
    std::vector<LayerId> ids;
    ids.reserve(indexes.size());
    for (int i : indexes)
        ids.push_back(layers.at(i).id());
    return ids;
}

// The command is built before the caller mutates, from the ids of the given indexes.
void pushProperties(Document& document, const QString& caption, const std::vector<int>& indexes) {
    document.undoStore().push(
        std::make_unique<LayerPropertiesCommand>(caption, document, idsOf(document.layers(), indexes)));
}

// A transparent image layer of the background's size and pixel format at (0, 0).
std::unique_ptr<RasterLayer> transparentCanvasLayer(const Document& document) {
    // Returns nullptr when the bitmap cannot be allocated.
    const QSize canvas = document.canvasSize();
    Bitmap bitmap(canvas.width(), canvas.height(), workingPixelFormat(document));
    if (bitmap.isNull())
        return nullptr;
    bitmap.ensureAlpha(0);
    return std::make_unique<RasterLayer>(std::move(bitmap));
}

} // namespace

// An out-of-range index is ignored. The background returns before the pixel format correction and
// the effect presets.
void applyNewLayerDefaults(Document& document, int index, bool transformGrips, bool presetEffects) {
    LayerStack& layers = document.layers();
    if (index < 0 || index >= layers.count())
        return;
    LayerProperties& p = layers.at(index).properties();
    p.visible = true;
    p.selectable = true;
    p.visibleBox = transformGrips;
    p.locked = index == 0;
    if (index == 0)
        return;
    correctPixelFormatOfLayer(document, index);
    if (!presetEffects)
        return;
    SoftShadow& shadow = p.effects.softShadow;
    shadow.radius = 10;
    shadow.offsetX = 10;
    shadow.offsetY = 10;
    shadow.intensity = 90;
    shadow.colour = Qt::black;
    InnerGlow& glow = p.effects.innerGlow;
    glow.radius = 10;
    glow.colour = Qt::white;
}

void selectNewLayer(Document& document) {
    LayerStack& layers = document.layers();
    layers.deselectAll();
    if (layers.isEmpty())
        return;
    layers.setSelected(layers.count() - 1, true);
    layers.setCurrentIndex(layers.count() - 1);
}

// Both failure checks come before the undo push, so a failed add leaves no step. The new layer
// gets the preset effects through the default argument.
int addLayer(Document& document, bool transformGrips, const QString& caption) {
    if (document.layers().isEmpty())
        return -1;
    std::unique_ptr<RasterLayer> layer = transparentCanvasLayer(document);
    if (!layer)
        return -1;
    document.undoStore().push(std::make_unique<LayerStackCommand>(caption, document));
    document.layers().append(std::move(layer));
    const int index = document.layers().count() - 1;
    applyNewLayerDefaults(document, index, transformGrips);
    selectNewLayer(document);
    document.setModified(true);
    return index;
}

// When nothing above the background is selected, the current layer is removed instead, but only if
// it is not the background.
bool removeSelectedLayers(Document& document, const QString& caption) {
    LayerStack& layers = document.layers();
    std::vector<int> doomed = selectedAboveBackground(layers);
    if (doomed.empty() && layers.currentIndex() > 0)
        doomed.push_back(layers.currentIndex());
    if (doomed.empty())
        return false;
    document.undoStore().push(std::make_unique<LayerStackCommand>(caption, document));
    document.setModified(true);
    // Taking from the back means that, with the indexes ascending, each removal leaves the ones
    // still to remove unchanged.
    for (auto it = doomed.rbegin(); it != doomed.rend(); ++it)
        layers.take(*it);
    // The layer just below the lowest removed one becomes current, capped at the new top. Example:
    // layers 0 to 4, removing {2, 4}, leaves three layers and next = min(1, 2) = 1. Next is never
    // below 0, since index 0 is never removed.
    const int next = std::min(doomed.front() - 1, layers.count() - 1);
    layers.deselectAll();
    layers.setSelected(next, true);
    layers.setCurrentIndex(next);
    return true;
}

bool duplicateSelectedLayers(Document& document, const QString& caption) {
    LayerStack& layers = document.layers();
    const std::vector<int> sources = selectedAboveBackground(layers);
    if (sources.empty())
        return false;
    document.undoStore().push(std::make_unique<LayerStackCommand>(caption, document));
    const std::vector<LayerId> sourceIds = idsOf(layers, sources);
    std::vector<LayerId> copies;
    // Each copy goes directly above its source, which is found again by id because earlier
    // insertions shift indexes.
    for (LayerId id : sourceIds) {
        const int at = layers.indexOf(id);
        copies.push_back(layers.insert(at + 1, layers.at(at).duplicate()).id());
    }
    layers.deselectAll();
    int top = -1;
    for (LayerId id : copies) {
        const int i = layers.indexOf(id);
        layers.setSelected(i, true);
        top = std::max(top, i);
    }
    layers.setCurrentIndex(top);
    document.setModified(true);
    return true;
}

// Returns 0 with fewer than two selected. A group index of 0 means no group. The new number is
// taken before any change.
int groupSelectedLayers(Document& document, const QString& caption) {
    LayerStack& layers = document.layers();
    const std::vector<int> members = layers.selectedIndexes();
    if (members.size() < 2)
        return 0;
    const int group = layers.nextGroupIndex();
    pushProperties(document, caption, members);
    for (int i : members)
        layers.at(i).properties().groupIndex = group;
    document.setModified(true);
    return group;
}

// The group numbers of the selected layers are collected first. Then every layer in one of those
// groups is ungrouped, selected or not. Ungrouped layers (0) are skipped, so they never pull in
// other ungrouped layers.
bool ungroupSelectedLayers(Document& document, const QString& caption) {
    LayerStack& layers = document.layers();
    std::vector<int> groups;
    for (int i : layers.selectedIndexes())
        if (const int g = layers.at(i).properties().groupIndex; g != 0)
            groups.push_back(g);
    std::vector<int> members;
    for (int i = 0; i < layers.count(); ++i)
        if (std::find(groups.begin(), groups.end(), layers.at(i).properties().groupIndex) != groups.end())
            members.push_back(i);
    if (members.empty())
        return false;
    pushProperties(document, caption, members);
    for (int i : members)
        layers.at(i).properties().groupIndex = 0;
    document.setModified(true);
    return true;
}

// The flag is written on every layer, but the document is marked modified only if at least one
// differed.
bool setSelectedLayersLocked(Document& document, bool locked) {
    bool changed = false;
    for (int i : selectedAboveBackground(document.layers())) {
        bool& flag = document.layers().at(i).properties().locked;
        changed = changed || flag != locked;
        flag = locked;
    }
    if (changed)
        document.setModified(true);
    return changed;
}

// Layers already at the value are skipped, so the returned area covers only layers that actually
// changed.
QRect setSelectedLayersOpacity(Document& document, double opacity) {
    opacity = std::clamp(opacity, 0.0, 1.0);
    QRect dirty;
    for (int i : document.layers().selectedIndexes()) {
        LayerProperties& p = document.layers().at(i).properties();
        if (p.opacity == opacity)
            continue;
        p.opacity = opacity;
        dirty |= canvasBounds(p);
    }
    if (!dirty.isEmpty())
        document.setModified(true);
    return dirty;
}

QRect setSelectedLayersOperation(Document& document, BlendOp operation) {
    QRect dirty;
    for (int i : document.layers().selectedIndexes()) {
        LayerProperties& p = document.layers().at(i).properties();
        if (p.operation == operation)
            continue;
        p.operation = operation;
        dirty |= canvasBounds(p);
    }
    if (!dirty.isEmpty())
        document.setModified(true);
    return dirty;
}

// The new transparent base is placed at index 0, where applyNewLayerDefaults locks it and hides
// its grips. The old background moves to index 1 and becomes unlocked with grips shown. Afterwards
// nothing is selected and index 1 is current.
bool convertBackgroundToLayer(Document& document, const QString& caption) {
    if (!document.background())
        return false;
    std::unique_ptr<RasterLayer> base = transparentCanvasLayer(document);
    if (!base)
        return false;
    document.undoStore().push(std::make_unique<LayerStackCommand>(caption, document));
    LayerStack& layers = document.layers();
    layers.insert(0, std::move(base));
    applyNewLayerDefaults(document, 0, false);
    LayerProperties& old = layers.at(1).properties();
    old.locked = false;
    old.visibleBox = true;
    layers.deselectAll();
    layers.setCurrentIndex(1);
    document.setModified(true);
    return true;
}

// Aligning to the canvas needs one layer; aligning to the selection needs two. All targets are
// computed first, so no undo step is pushed when nothing would move.
bool alignSelectedLayers(Document& document, LayerAlign align, bool toCanvas, const QString& caption) {
    LayerStack& layers = document.layers();
    const std::vector<int> members = selectedAboveBackground(layers);
    if (members.empty() || (!toCanvas && members.size() < 2))
        return false;
    QRectF bounds;
    if (toCanvas) {
        bounds = QRectF(QPointF(0, 0), QSizeF(document.canvasSize()));
    } else {
        for (int i : members)
            bounds |= layers.at(i).properties().rect();
    }
    std::vector<QPointF> target;
    bool changed = false;
    for (int i : members) {
        const LayerProperties& p = layers.at(i).properties();
        QPointF pos(p.posX, p.posY);
        switch (align) {
        case LayerAlign::LeftEdges:
            pos.setX(bounds.left());
            break;
        case LayerAlign::RightEdges:
            // QRectF::right() is x plus width, so this puts the layer's right edge on the bounds'
            // right edge.
            pos.setX(bounds.right() - p.width);
            break;
        case LayerAlign::TopEdges:
            pos.setY(bounds.top());
            break;
        case LayerAlign::BottomEdges:
            pos.setY(bounds.bottom() - p.height);
            break;
        case LayerAlign::VerticalCenters:
            // VerticalCenters moves along x. Example: bounds from 0 to 100 and width 40 give x =
            // 30.
            pos.setX(bounds.center().x() - p.width / 2);
            break;
        case LayerAlign::HorizontalCenters:
            pos.setY(bounds.center().y() - p.height / 2);
            break;
        }
        changed = changed || pos != QPointF(p.posX, p.posY);
        target.push_back(pos);
    }
    if (!changed)
        return false;
    pushProperties(document, caption, members);
    for (size_t k = 0; k < members.size(); ++k) {
        LayerProperties& p = layers.at(members[k]).properties();
        p.posX = target[k].x();
        p.posY = target[k].y();
    }
    document.setModified(true);
    return true;
}

// The span runs from the lowest start to the highest end, or from 0 to canvasExtent with toCanvas.
// The leftover space is split into equal gaps, and the boxes are laid out in the order given from
// the first box's start. Example: (0,10), (15,10), (50,10) span 0 to 60 with extents summing to
// 30, so the gap is 15 and the positions are 0, 25 and 50. A leftover of 5 across two gaps rounds
// 2.5 to 2.
std::vector<double> equalGapPositions(const std::vector<std::pair<double, double>>& boxes, bool toCanvas,
                                      double canvasExtent) {
    std::vector<double> out;
    if (boxes.size() < 2) {
        for (const auto& b : boxes)
            out.push_back(b.first);
        return out;
    }
    double start = boxes.front().first, end = boxes.front().first + boxes.front().second, sum = 0;
    for (const auto& [pos, extent] : boxes) {
        start = std::min(start, pos);
        end = std::max(end, pos + extent);
        sum += extent;
    }
    if (toCanvas) {
        start = 0;
        end = canvasExtent;
    }
    const double gap = double(roundHalfToEven((end - start - sum) / double(boxes.size() - 1)));
    double next = toCanvas ? 0 : boxes.front().first;
    for (const auto& [pos, extent] : boxes) {
        out.push_back(next);
        next += extent + gap;
    }
    return out;
}

// The stable sort by start feeds equalGapPositions in spatial order. Ties keep their selection
// order. No undo step is pushed when no position changes.
bool equalGaps(Document& document, bool vertical, bool toCanvas, const QString& caption) {
    LayerStack& layers = document.layers();
    std::vector<int> members = selectedAboveBackground(layers);
    if (members.size() < 2)
        return false;
    auto start = [&](int i) {
        return vertical ? layers.at(i).properties().posY : layers.at(i).properties().posX;
    };
    std::stable_sort(members.begin(), members.end(), [&](int a, int b) { return start(a) < start(b); });
    std::vector<std::pair<double, double>> boxes;
    for (int i : members) {
        const LayerProperties& p = layers.at(i).properties();
        boxes.emplace_back(start(i), vertical ? p.height : p.width);
    }
    const QSize canvas = document.canvasSize();
    const std::vector<double> positions =
        equalGapPositions(boxes, toCanvas, vertical ? canvas.height() : canvas.width());
    bool changed = false;
    for (size_t k = 0; k < members.size(); ++k)
        changed = changed || positions[k] != boxes[k].first;
    if (!changed)
        return false;
    pushProperties(document, caption, members);
    for (size_t k = 0; k < members.size(); ++k) {
        LayerProperties& p = layers.at(members[k]).properties();
        (vertical ? p.posY : p.posX) = positions[k];
    }
    document.setModified(true);
    return true;
}

// Locked layers are left out. A zero move returns before any undo push. pushMerged with the key of
// the moving ids folds repeated moves into one step. The dirty area unions each layer's bounds
// before and after the move.
QRect moveSelectedLayers(Document& document, double dx, double dy, const QString& caption) {
    LayerStack& layers = document.layers();
    std::vector<int> moving;
    for (int i : selectedAboveBackground(layers))
        if (!layers.at(i).properties().locked)
            moving.push_back(i);
    if (moving.empty() || (dx == 0 && dy == 0))
        return {};
    const std::vector<LayerId> ids = idsOf(layers, moving);
    document.undoStore().pushMerged(std::make_unique<LayerPropertiesCommand>(caption, document, ids),
                                    arrowMoveKey(ids));
    QRect dirty;
    for (int i : moving) {
        LayerProperties& p = layers.at(i).properties();
        dirty |= canvasBounds(p);
        p.posX += dx;
        p.posY += dy;
        dirty |= canvasBounds(p);
    }
    document.setModified(true);
    return dirty;
}

} // namespace kestrova
