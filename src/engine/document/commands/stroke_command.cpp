/*
 * Undo step for a paint stroke. It keeps, compressed, the stroke's before-pixels, which swap
 * pastes at the stroke's changed rectangle. swap cuts the current pixels of that rectangle out
 * with copyRect, pastes the stored ones with pasteRect, and stores the cut-out, so repeated swaps
 * alternate between undo and redo. Bw1 rows are copied bit by bit; other formats are copied in
 * whole bytes per pixel.
 */
#include "engine/document/commands/stroke_command.h"

#include "engine/document/document.h"
#include "engine/document/raster_layer.h"
#include "engine/paint/paint_stroke.h"

#include <cstring>

namespace kestrova {

namespace {

// Copies `width` pixels of a Bw1 row from bit x0 of `from` to bit x1 of `to`.
void copyBits(const std::uint8_t* from, int x0, std::uint8_t* to, int x1, int width) {
    for (int i = 0; i < width; ++i) {
        const int s = x0 + i;
        const int d = x1 + i;
        // Bits run most significant first: for d = 10 the bit lies in byte 1 with mask 0x80 >> 2 =
        // 0x20.
        const auto m = std::uint8_t(0x80 >> (d & 7));
        // Each destination bit is set or cleared on its own, so neighbouring bits outside the
        // copied span keep their values.
        if (from[s >> 3] & (0x80 >> (s & 7)))
            to[d >> 3] |= m;
        else
            to[d >> 3] &= std::uint8_t(~m);
    }
}

// `rect` of `bitmap` as a Bitmap of its own (alpha plane included when present).
Bitmap copyRect(const Bitmap& bitmap, const QRect& rect) {
    // For Bw1 this byte count is not used; that format takes the bit-copy branch.
    const int bpp = bitsPerPixel(bitmap.format()) / 8;
    const bool bits = bitmap.format() == PixelFormat::Bw1;
    // Uninitialized is enough because every row is fully written below.
    Bitmap out(rect.width(), rect.height(), bitmap.format(), Bitmap::Uninitialized{});
    for (int y = 0; y < rect.height(); ++y)
        if (bits)
            copyBits(bitmap.constRow(rect.top() + y), rect.left(), out.row(y), 0, rect.width());
        else
            std::memcpy(out.row(y), bitmap.constRow(rect.top() + y) + std::size_t(rect.left()) * bpp,
                        std::size_t(rect.width()) * bpp);
    if (bitmap.hasAlpha()) {
        // The alpha plane is copied at one byte per pixel, which is what the offsets below assume.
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
    const bool bits = bitmap.format() == PixelFormat::Bw1;
    for (int y = 0; y < rect.height(); ++y)
        if (bits)
            copyBits(pixels.constRow(y), 0, bitmap.row(rect.top() + y), rect.left(), rect.width());
        else
            std::memcpy(bitmap.row(rect.top() + y) + std::size_t(rect.left()) * bpp, pixels.constRow(y),
                        std::size_t(rect.width()) * bpp);
    // Alpha is copied only when both bitmaps have it; swap has already checked that their alpha
    // presence matches.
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
    // The whole before-bitmap is captured, so its size must match the rectangle when swap pastes
    // it.
    m_pixels = CompressedRegion::capture(before, QRect(QPoint(0, 0), before.size()));
}

bool StrokeCommand::push(Document& document, LayerId layer, const PaintStroke& stroke, QString caption) {
    // Nothing is recorded for a stroke that changed nothing or for a layer that is not an image
    // layer.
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
    // If the bitmap no longer contains the rectangle, the swap is skipped, since pasteRect does no
    // bounds checks.
    if (!QRect(QPoint(0, 0), bitmap.size()).contains(m_rect))
        return;
    Bitmap stored = m_pixels.restoreWhole();
    if (stored.isNull() || stored.format() != bitmap.format() || stored.hasAlpha() != bitmap.hasAlpha())
        return; // unreadable spill data or a changed layer: leave the layer as it is
    // The current pixels are copied before the paste so they can be stored for the next swap.
    const Bitmap current = copyRect(bitmap, m_rect);
    pasteRect(bitmap, m_rect, stored);
    m_pixels = CompressedRegion::capture(current, QRect(QPoint(0, 0), current.size()));
}

std::size_t StrokeCommand::bytesHeld(const Document&) const {
    return sizeof(*this) + m_pixels.bytesHeld();
}

} // namespace kestrova
