#include "engine/document/commands/stroke_command.h"

#include "engine/document/document.h"
#include "engine/document/raster_layer.h"
#include "engine/paint/paint_stroke.h"

#include <cstring>

namespace kestrova {

namespace {

// `rect` of `bitmap` as a Bitmap of its own (alpha plane included when present).
Bitmap copyRect(const Bitmap& bitmap, const QRect& rect) {
    const int bpp = bitsPerPixel(bitmap.format()) / 8;
    Bitmap out(rect.width(), rect.height(), bitmap.format(), Bitmap::Uninitialized{});
    for (int y = 0; y < rect.height(); ++y)
        std::memcpy(out.row(y), bitmap.constRow(rect.top() + y) + std::size_t(rect.left()) * bpp,
                    std::size_t(rect.width()) * bpp);
    if (bitmap.hasAlpha()) {
        out.ensureAlpha(Bitmap::Uninitialized{});
        const ConstPlaneView a = bitmap.alphaView();
        PlaneView o = out.alphaView();
        for (int y = 0; y < rect.height(); ++y)
            std::memcpy(o.row(y), a.row(rect.top() + y) + rect.left(), rect.width());
    }
    return out;
}

void pasteRect(Bitmap& bitmap, const QRect& rect, const Bitmap& pixels) {
    const int bpp = bitsPerPixel(bitmap.format()) / 8;
    for (int y = 0; y < rect.height(); ++y)
        std::memcpy(bitmap.row(rect.top() + y) + std::size_t(rect.left()) * bpp, pixels.constRow(y),
                    std::size_t(rect.width()) * bpp);
    if (bitmap.hasAlpha() && pixels.hasAlpha()) {
        PlaneView a = bitmap.alphaView();
        const ConstPlaneView p = pixels.alphaView();
        for (int y = 0; y < rect.height(); ++y)
            std::memcpy(a.row(rect.top() + y) + rect.left(), p.row(y), rect.width());
    }
}

RasterLayer* rasterLayer(Document& document, LayerId id) {
    Layer* layer = document.layers().byId(id);
    return layer && layer->kind() == LayerKind::Image ? static_cast<RasterLayer*>(layer) : nullptr;
}

} // namespace

StrokeCommand::StrokeCommand(QString caption, LayerId layer, const QRect& rect, const Bitmap& before)
    : UndoCommand(std::move(caption)), m_layer(layer), m_rect(rect) {
    m_pixels = CompressedRegion::capture(before, QRect(QPoint(0, 0), before.size()));
}

bool StrokeCommand::push(Document& document, LayerId layer, const PaintStroke& stroke, QString caption) {
    if (stroke.changedRect().isEmpty() || !rasterLayer(document, layer))
        return false;
    document.undoStore().push(std::make_unique<StrokeCommand>(std::move(caption), layer, stroke.changedRect(),
                                                              stroke.beforePixels()));
    document.setModified(true);
    return true;
}

void StrokeCommand::swap(Document& document) {
    RasterLayer* layer = rasterLayer(document, m_layer);
    if (!layer)
        return;
    Bitmap& bitmap = layer->bitmap();
    if (!QRect(QPoint(0, 0), bitmap.size()).contains(m_rect))
        return;
    Bitmap stored = m_pixels.restoreWhole();
    if (stored.isNull() || stored.format() != bitmap.format() || stored.hasAlpha() != bitmap.hasAlpha())
        return; // unreadable spill data or a changed layer: leave the layer as it is
    const Bitmap current = copyRect(bitmap, m_rect);
    pasteRect(bitmap, m_rect, stored);
    m_pixels = CompressedRegion::capture(current, QRect(QPoint(0, 0), current.size()));
}

std::size_t StrokeCommand::bytesHeld(const Document&) const {
    return sizeof(*this) + m_pixels.bytesHeld();
}

} // namespace kestrova
