#pragma once
// Undo step of a pixel edit on one image layer: keeps only the changed rectangle, compressed.
// When the edit changed the bitmap's size, format or alpha presence, the whole old bitmap is kept,
// compressed as well (and, like every region, moved to the spill file when the store grows).
#include "engine/document/layer.h"
#include "engine/history/compressed_region.h"
#include "engine/history/undo_command.h"

#include <memory>

namespace kestrova {

class RasterLayer;

class LayerPixelsCommand : public UndoCommand {
public:
    // Before an edit whose extent is known: keeps `rect` of the layer's pixels.
    LayerPixelsCommand(QString caption, const RasterLayer& layer, const QRect& rect);
    // After an edit: keeps what differs between `before` and the layer's pixels now (only inside
    // `within` when given). Null when nothing changed.
    static std::unique_ptr<LayerPixelsCommand> fromChange(QString caption, const RasterLayer& layer,
                                                          const Bitmap& before, const QRect& within = {});

    void swap(Document& document) override;
    std::size_t bytesHeld(const Document& document) const override;
    void spill(const std::shared_ptr<SpillFile>& file) override { m_region.spill(file); }

    QRect rect() const { return m_region.rect(); }

private:
    explicit LayerPixelsCommand(QString caption, LayerId layer);
    void keepWhole(const Bitmap& bitmap);

    LayerId m_layer;
    // The rectangle that changed, or the whole bitmap when the geometry changed.
    CompressedRegion m_region;
    bool m_wholeMode = false;
    bool m_wholeIsNull = false;   // the bitmap to put back is a null one
    QVector<QRgb> m_wholePalette; // palette of a whole Palette8 bitmap
};

} // namespace kestrova
