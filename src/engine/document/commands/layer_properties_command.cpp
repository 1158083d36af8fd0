/*
 * Undoes property changes by exchanging whole layer objects. The constructor clones the listed
 * layers, stripping pixels from image layers. swap puts each clone in place of the live layer with
 * the same id, moves the live pixels into it, and keeps the replaced layer as the next snapshot.
 * Ids that are not found are skipped on both sides.
 */
#include "engine/document/commands/layer_properties_command.h"

#include "engine/document/document.h"
#include "engine/document/raster_layer.h"

namespace kestrova {

LayerPropertiesCommand::LayerPropertiesCommand(QString caption, const Document& document,
                                               const std::vector<LayerId>& layers)
    : UndoCommand(std::move(caption)) {
    for (LayerId id : layers) {
        const Layer* layer = document.layers().byId(id);
        if (!layer)
            continue;
        std::unique_ptr<Layer> snapshot = layer->clone();
        if (snapshot->kind() == LayerKind::Image)
            static_cast<RasterLayer&>(*snapshot).setBitmap({});
        m_snapshots.push_back(std::move(snapshot));
    }
}

void LayerPropertiesCommand::swap(Document& document) {
    for (auto& snapshot : m_snapshots) {
        const int index = document.layers().indexOf(snapshot->id());
        if (index < 0)
            continue;
        std::unique_ptr<Layer> old = document.layers().replace(index, std::move(snapshot));
        Layer& restored = document.layers().at(index);
        // Pixels are not part of the step: the layer keeps the ones it has now.
        if (old->kind() == LayerKind::Image && restored.kind() == LayerKind::Image) {
            auto& from = static_cast<RasterLayer&>(*old);
            static_cast<RasterLayer&>(restored).setBitmap(std::move(from.bitmap()));
            // The replaced layer is emptied so that the stored snapshot stays free of pixels for
            // the next swap.
            from.setBitmap({});
        }
        snapshot = std::move(old);
    }
}

std::size_t LayerPropertiesCommand::bytesHeld(const Document&) const {
    std::size_t bytes = sizeof(*this);
    for (const auto& s : m_snapshots)
        bytes += 512 + std::size_t(s->properties().name.size()) * 2; // object plus its strings, roughly
    return bytes;
}

} // namespace kestrova
