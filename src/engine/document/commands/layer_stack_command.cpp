/*
 * Undoes stack changes by exchanging the whole layer stack with a held snapshot. bytesHeld charges
 * pixel memory only for snapshot bitmaps that no live image layer shares.
 */
#include "engine/document/commands/layer_stack_command.h"

#include "engine/document/document.h"
#include "engine/document/raster_layer.h"

namespace kestrova {

LayerStackCommand::LayerStackCommand(QString caption, const Document& document)
    : UndoCommand(std::move(caption)), m_snapshot(document.layers().clone()) {}

LayerStackCommand::LayerStackCommand(QString caption, LayerStack snapshot)
    : UndoCommand(std::move(caption)), m_snapshot(std::move(snapshot)) {}

// Afterwards the command holds the stack that was live, ready for the reverse swap.
void LayerStackCommand::swap(Document& document) { std::swap(document.layers(), m_snapshot); }

std::size_t LayerStackCommand::bytesHeld(const Document& document) const {
    std::size_t bytes = sizeof(*this);
    const LayerStack& live = document.layers();
    for (int i = 0; i < m_snapshot.count(); ++i) {
        bytes += 512;
        const Layer& layer = m_snapshot.at(i);
        if (layer.kind() != LayerKind::Image)
            continue;
        const Bitmap& held = static_cast<const RasterLayer&>(layer).bitmap();
        bool shared = false;
        // Each snapshot bitmap is checked against every live image layer. Shared memory is already
        // held by the document, so it is not counted again.
        for (int j = 0; j < live.count() && !shared; ++j)
            shared = live.at(j).kind() == LayerKind::Image &&
                     static_cast<const RasterLayer&>(live.at(j)).bitmap().sharesWith(held);
        if (!shared)
            bytes += held.byteCount();
    }
    return bytes;
}

} // namespace kestrova
