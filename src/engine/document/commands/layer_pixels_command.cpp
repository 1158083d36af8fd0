#include "engine/document/commands/layer_pixels_command.h"

#include "engine/document/document.h"
#include "engine/document/raster_layer.h"

namespace kestrova {

LayerPixelsCommand::LayerPixelsCommand(QString caption, LayerId layer)
    : UndoCommand(std::move(caption)), m_layer(layer) {}

LayerPixelsCommand::LayerPixelsCommand(QString caption, const RasterLayer& layer, const QRect& rect)
    : UndoCommand(std::move(caption)), m_layer(layer.id()) {
    m_region = CompressedRegion::capture(layer.bitmap(), rect);
}

std::unique_ptr<LayerPixelsCommand> LayerPixelsCommand::fromChange(QString caption, const RasterLayer& layer,
                                                                   const Bitmap& before, const QRect& within) {
    const Bitmap& now = layer.bitmap();
    std::unique_ptr<LayerPixelsCommand> cmd(new LayerPixelsCommand(std::move(caption), layer.id()));
    if (before.size() != now.size() || before.format() != now.format() || before.hasAlpha() != now.hasAlpha() ||
        before.isNull() != now.isNull()) {
        cmd->m_wholeMode = true;
        cmd->m_whole = before;
        return cmd;
    }
    const QRect changed = changedRect(before, now, within);
    if (changed.isEmpty())
        return nullptr;
    cmd->m_region = CompressedRegion::capture(before, changed);
    return cmd;
}

void LayerPixelsCommand::swap(Document& document) {
    Layer* layer = document.layers().byId(m_layer);
    if (!layer || layer->kind() != LayerKind::Image)
        return;
    Bitmap& bitmap = static_cast<RasterLayer*>(layer)->bitmap();
    if (m_wholeMode) {
        std::swap(bitmap, m_whole);
        return;
    }
    CompressedRegion current = CompressedRegion::capture(bitmap, m_region.rect());
    if (m_region.restoreInto(bitmap))
        m_region = std::move(current);
}

std::size_t LayerPixelsCommand::bytesHeld(const Document& document) const {
    std::size_t bytes = sizeof(*this) + m_region.bytesHeld();
    if (m_wholeMode && !m_whole.isNull()) {
        bool shared = false;
        for (int i = 0; i < document.layers().count() && !shared; ++i) {
            const Layer& l = document.layers().at(i);
            shared = l.kind() == LayerKind::Image && static_cast<const RasterLayer&>(l).bitmap().sharesWith(m_whole);
        }
        if (!shared)
            bytes += m_whole.byteCount();
    }
    return bytes;
}

} // namespace kestrova
