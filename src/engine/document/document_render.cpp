// Document::mergeAll and Document::renderRect: the layers handed to the compositor.
#include "engine/compose/composite_layer.h"
#include "engine/document/document.h"
#include "engine/document/raster_layer.h"

#include <vector>

namespace kestrova {

namespace {

// Translates one layer's properties and effects into the compositor's form; image layers pass
// their bitmap, every other kind passes a paint callback.
CompositeLayer toComposite(const Layer& layer) {
    const LayerProperties& p = layer.properties();
    CompositeLayer c;
    c.rect = p.rect();
    c.rotation = p.rotation;
    // FlipDir holds one direction, so at most one of the two flags is set.
    c.flipHorizontal = p.flip == FlipDir::Horizontal;
    c.flipVertical = p.flip == FlipDir::Vertical;
    c.opacity = p.opacity;
    c.operation = p.operation;
    c.visible = p.visible;
    c.isMask = p.isMask;
    c.maskInverted = p.maskInverted;
    c.groupIndex = p.groupIndex;
    const SoftShadow& s = p.effects.softShadow;
    c.softShadow = {s.enabled, s.radius, s.offsetX, s.offsetY, s.intensity, s.colour};
    const InnerGlow& g = p.effects.innerGlow;
    c.innerGlow = {g.enabled, g.radius, g.colour};
    c.featherEdges = p.effects.featherAmount;
    if (layer.kind() == LayerKind::Image) {
        c.pixels = static_cast<const RasterLayer&>(layer).bitmap();
    } else {
        // The callback may run on a worker thread after this function returns: it owns a clone.
        std::shared_ptr<const Layer> copy(layer.clone());
        // The lambda holds the shared_ptr by value, so the clone lives as long as any copy of the
        // callback.
        c.paint = [copy](QPainter& painter, const QRectF& target) { copy->paint(painter, target); };
    }
    return c;
}

std::vector<CompositeLayer> compositeLayers(const LayerStack& layers, bool withPaths) {
    std::vector<CompositeLayer> out;
    out.reserve(size_t(layers.count()));
    for (int i = 0; i < layers.count(); ++i) {
        const Layer& layer = layers.at(i);
        CompositeLayer c = toComposite(layer);
        // Path layers stay in the list as invisible entries rather than being dropped, so entry i
        // still corresponds to stack layer i.
        if (!withPaths && layer.isPath())
            c.visible = false;
        out.push_back(std::move(c));
    }
    return out;
}

} // namespace

Bitmap Document::mergeAll(bool withAlpha, const OperationHooks& hooks) const {
    const QSize size = canvasSize();
    // Without layers, or with a zero-sized background, the result is an empty bitmap and the
    // compositor is not called.
    if (size.isEmpty())
        return {};
    // false hides path layers for merging, whereas the two render functions pass true and show
    // them.
    const std::vector<CompositeLayer> layers = compositeLayers(m_layers, false);
    return mergeLayers(layers, size, withAlpha, hooks);
}

QImage Document::renderRect(const QRect& rect, double scale, const RenderOptions& options,
                            const OperationHooks& hooks) const {
    const std::vector<CompositeLayer> layers = compositeLayers(m_layers, true);
    return kestrova::renderRect(layers, rect, scale, options, hooks);
}

QImage Document::renderPixels(const QPointF& origin, double scale, const QRect& pixels, const RenderOptions& options,
                              const OperationHooks& hooks) const {
    const std::vector<CompositeLayer> layers = compositeLayers(m_layers, true);
    return kestrova::renderPixels(layers, origin, scale, pixels, options, hooks);
}

} // namespace kestrova
