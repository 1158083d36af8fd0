// Layer operations: masks.
#include "engine/document/ops/layer_ops.h"
#include "engine/document/ops/layer_ops_internal.h"

#include "engine/document/commands/layer_properties_command.h"
#include "engine/document/commands/layer_stack_command.h"
#include "engine/document/document.h"
#include "engine/document/raster_layer.h"
#include "engine/document/shape_layer.h"
#include "engine/document/shape_library.h"
#include "engine/document/text_layer.h"

#include <algorithm>

namespace kestrova::layerops {

using namespace detail;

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
    // Only the position and size are copied from the layer below; its rotation and flip are not.
    if (alignSize) {
        const LayerProperties& below = document.layers().at(index - 1).properties();
        p.posX = below.posX;
        p.posY = below.posY;
        p.width = below.width;
        p.height = below.height;
    }
    // The trailing space is added here; unsetThisMask compares trimmed names, so the space does
    // not stop a match.
    p.name = maskName + " ";
}

namespace {

// Only the Empty mask takes its pixel size from the layer's rounded box; the others are sized
// afterwards, when addMasks calls setLayerAsMask with alignSize.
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
            // A negative index from the name lookup falls back to shape 0.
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
        // The Image kind builds its layer from the caller's bitmap; addMasks has already rejected
        // a null one.
        return std::make_unique<RasterLayer>(image);
    }
    // This is reached only for a value outside the enumeration.
    return nullptr;
}

} // namespace

bool addMasks(Document& document, MaskKind kind, const MaskTexts& texts, const QString& caption,
              const Bitmap& image) {
    if (kind == MaskKind::Image && image.isNull())
        return false;
    std::vector<LayerId> targets;
    // Layers that are already masks are skipped, so one selection never stacks a mask on a mask.
    for (int i : editableSelected(document))
        if (!document.layers().at(i).properties().isMask)
            targets.push_back(document.layers().at(i).id());
    if (targets.empty())
        return false;
    pushStack(document, caption);
    LayerStack& layers = document.layers();
    // From the top down, so the indexes of the layers still to do never move.
    for (auto it = targets.rbegin(); it != targets.rend(); ++it) {
        // The index is looked up again by identity on each pass; the insertions above change the
        // indexes of higher layers.
        const int index = layers.indexOf(*it);
        Layer& under = layers.at(index);
        std::unique_ptr<Layer> mask = makeMask(kind, under.properties(), texts, image);
        // An empty mask is white and shows everything; the black shape and text masks are
        // inverted by setLayerAsMask so that their drawing shows the layer.
        layers.insert(index + 1, std::move(mask));
        // alignSize is true, so the new mask takes the position and size of the layer it covers.
        setLayerAsMask(document, index + 1, true, texts.maskName);
        // Each layer and its new mask get a group number of their own.
        const int group = layers.nextGroupIndex();
        layers.at(index).properties().groupIndex = group;
        layers.at(index + 1).properties().groupIndex = group;
    }
    document.setModified(true);
    return true;
}

bool setSelectedAsMasks(Document& document, const QString& maskName, const QString& caption) {
    std::vector<int> targets;
    // The background is left out, and paths and existing masks are filtered next.
    for (int i : editableSelected(document, false)) {
        const Layer& layer = document.layers().at(i);
        if (!layer.properties().isMask && !layer.isPath())
            targets.push_back(i);
    }
    if (targets.empty())
        return false;
    // Masks are made in place with no insertion, so a properties record is enough.
    pushProperties(document, targets, caption);
    for (int i : targets)
        setLayerAsMask(document, i, false, maskName);
    document.setModified(true);
    return true;
}

bool unsetThisMask(Document& document, const QString& maskName, const QString& caption) {
    LayerStack& layers = document.layers();
    const int index = layers.currentIndex();
    // The current layer must be above the background and already a mask; otherwise nothing is
    // recorded.
    if (index < 1 || !layers.at(index).properties().isMask)
        return false;
    pushStack(document, caption);
    LayerProperties& p = layers.at(index).properties();
    p.isMask = false;
    p.visible = true;
    // Trimming both sides lets "Mask " match "Mask", so only the generated name is cleared and a
    // user-given name survives.
    if (p.name.trimmed() == maskName.trimmed())
        p.name.clear();
    const int group = layers.nextGroupIndex();
    p.groupIndex = group;
    // The layer below is regrouped with it under the new number, whatever group it had before.
    layers.at(index - 1).properties().groupIndex = group;
    layers.deselectAll();
    layers.setSelected(index, true);
    document.setModified(true);
    return true;
}

} // namespace kestrova::layerops
