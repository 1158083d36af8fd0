#pragma once
// A rectangle of a Bitmap's samples (and alpha, when present), zstd-compressed: what an undo step
// keeps of a pixel edit. Rows are cut at byte boundaries (Bw1 rectangles widen to whole bytes).
#include "engine/pixels/bitmap.h"

#include <QByteArray>
#include <QRect>

#include <memory>

namespace kestrova {

class SpillFile;

class CompressedRegion {
public:
    CompressedRegion() = default;
    // Keeps `rect` (clipped to the bitmap) of bitmap's pixels.
    static CompressedRegion capture(const Bitmap& bitmap, const QRect& rect);
    // Writes the kept pixels back; false when the bitmap's size, format or alpha presence no
    // longer match those it was captured from.
    bool restoreInto(Bitmap& bitmap) const;
    // A new Bitmap of the captured size, format and alpha presence with the kept pixels; null
    // unless the whole bitmap was captured. Palettes are not kept: the caller restores them.
    Bitmap restoreWhole() const;

    bool isNull() const { return m_rect.isEmpty(); }
    QRect rect() const { return m_rect; }
    // Bytes kept in memory (none once spilled).
    std::size_t bytesHeld() const { return std::size_t(m_data.size()); }

    // Moves the compressed bytes to `file`; they are read back when restored.
    void spill(const std::shared_ptr<SpillFile>& file);

private:
    QRect m_rect;
    QSize m_size;
    PixelFormat m_format = PixelFormat::None;
    bool m_alpha = false;
    std::size_t m_rawSize = 0;
    QByteArray m_data;
    std::shared_ptr<SpillFile> m_spill; // set while the bytes live in the file
    qint64 m_spillOffset = -1;
    qint64 m_spillSize = 0;
};

// The smallest rectangle holding every pixel (colour or alpha) that differs between a and b;
// empty when they are equal. Both must have the same size, format and alpha presence; the
// search may be limited to `within` (empty = the whole bitmap).
QRect changedRect(const Bitmap& a, const Bitmap& b, const QRect& within = {});

} // namespace kestrova
