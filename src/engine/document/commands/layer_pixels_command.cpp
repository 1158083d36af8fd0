/*
 * Records and reverses pixel edits of one image layer. fromChange compares a bitmap taken before
 * the edit with the layer's bitmap now and keeps either the changed rectangle or, when size,
 * format, alpha presence or nullness differ, the whole old bitmap through keepWhole. swap
 * exchanges the stored pixels with the layer's, so one call serves both undo and redo: each call
 * leaves the command holding what it just replaced.
 */
#include "engine/document/commands/layer_pixels_command.h"

#include "engine/document/document.h"
#include "engine/document/raster_layer.h"

namespace kestrova {

LayerPixelsCommand::LayerPixelsCommand(QString caption, LayerId layer)
    : UndoCommand(std::move(caption)), m_layer(layer) {}

LayerPixelsCommand::LayerPixelsCommand(QString caption, const RasterLayer& layer, const QRect& rect)
    : UndoCommand(std::move(caption)), m_layer(layer.id()) {
    // Taken before the edit, so the region holds the old pixels of `rect`.
    m_region = CompressedRegion::capture(layer.bitmap(), rect);
}

std::unique_ptr<LayerPixelsCommand> LayerPixelsCommand::fromChange(QString caption, const RasterLayer& layer,
                                                                   const Bitmap& before, const QRect& within) {
    const Bitmap& now = layer.bitmap();
    std::unique_ptr<LayerPixelsCommand> cmd(new LayerPixelsCommand(std::move(caption), layer.id()));
    // With any of these differences a rectangle cannot be pasted back into the new bitmap, so the
    // whole old bitmap is kept instead.
    if (before.size() != now.size() || before.format() != now.format() || before.hasAlpha() != now.hasAlpha() ||
        before.isNull() != now.isNull()) {
        cmd->keepWhole(before);
        return cmd;
    }
    const QRect changed = changedRect(before, now, within);
    // A null result tells the caller that no step is needed.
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
        Bitmap restored = m_wholeIsNull ? Bitmap() : m_region.restoreWhole();
        if (!m_wholeIsNull && restored.isNull())
            return; // unreadable spill data: leave the layer as it is rather than blank it
        if (restored.format() == PixelFormat::Palette8)
            restored.setPalette(m_wholePalette);
        // The live bitmap is stored before it is overwritten, so the next swap can put it back.
        keepWhole(bitmap);
        bitmap = std::move(restored);
        return;
    }
    // Captured before restoring, so after a successful restore the command holds the replaced
    // pixels. If restoreInto fails, the old region is kept and the layer is left unchanged.
    CompressedRegion current = CompressedRegion::capture(bitmap, m_region.rect());
    if (m_region.restoreInto(bitmap))
        m_region = std::move(current);
}

void LayerPixelsCommand::keepWhole(const Bitmap& bitmap) {
    m_wholeMode = true;
    m_wholeIsNull = bitmap.isNull();
    m_wholePalette = bitmap.format() == PixelFormat::Palette8 ? bitmap.palette() : QVector<QRgb>();
    m_region = m_wholeIsNull ? CompressedRegion() : CompressedRegion::capture(bitmap, QRect(QPoint(0, 0), bitmap.size()));
}

std::size_t LayerPixelsCommand::bytesHeld(const Document&) const {
    // The palette lives outside the compressed region, so it is counted separately.
    return sizeof(*this) + m_region.bytesHeld() + std::size_t(m_wholePalette.size()) * sizeof(QRgb);
}

} // namespace kestrova
