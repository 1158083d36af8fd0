#pragma once
// Undo step of one brush stroke: keeps only the stroke's changed rectangle of the layer, as it was
// before the stroke (compressed). The stroke itself captured those pixels tile by tile before its
// first dab wrote them, so recording the step copies no more than that rectangle.
#include "engine/document/layer.h"
#include "engine/history/compressed_region.h"
#include "engine/history/undo_command.h"

#include <QRect>

namespace kestrova {

class Document;
class PaintStroke;

class StrokeCommand : public UndoCommand {
public:
    // `before` holds the pixels of `rect` (layer coordinates) from before the stroke.
    StrokeCommand(QString caption, LayerId layer, const QRect& rect, const Bitmap& before);

    // Records a finished stroke on `layer` of `document` as one step and marks the document
    // modified. Returns false (and records nothing) when the stroke changed no pixel.
    static bool push(Document& document, LayerId layer, const PaintStroke& stroke, QString caption);

    void swap(Document& document) override;
    std::size_t bytesHeld(const Document& document) const override;
    void spill(const std::shared_ptr<SpillFile>& file) override { m_pixels.spill(file); }

    QRect rect() const { return m_rect; }

private:
    LayerId m_layer;
    QRect m_rect;
    CompressedRegion m_pixels; // the whole of a rect-sized Bitmap
};

} // namespace kestrova
