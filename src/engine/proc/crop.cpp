/*
 * Copies the part of a Bitmap that lies inside a rectangle into a new Bitmap of the same format,
 * after clipping the rectangle to the picture. The palette and alpha plane come along with the
 * pixels. A null Bitmap comes back when the source is null, the clipped rectangle is empty, or the
 * output cannot be allocated.
 */
#include "engine/proc/crop.h"

#include <cstring>

namespace kestrova {

Bitmap crop(const Bitmap& source, const CropParams& params) {
    if (source.isNull())
        return {};
    // The rectangle is normalized before clipping, so one given with a negative width or height,
    // such as (10, 10, −5, −5), still selects its pixels instead of clipping to nothing.
    const QRect r = params.rect.normalized().intersected(QRect(QPoint(0, 0), source.size()));
    if (r.isEmpty())
        return {};
    // A rectangle that covers the whole picture returns the source itself, with no copy.
    if (r == QRect(QPoint(0, 0), source.size()))
        return source;
    Bitmap out(r.width(), r.height(), source.format());
    if (out.isNull())
        return {};
    if (source.format() == PixelFormat::Palette8)
        out.setPalette(source.palette());
    const int bits = bitsPerPixel(source.format());
    for (int y = 0; y < r.height(); ++y) {
        const std::uint8_t* s = source.constRow(r.top() + y);
        std::uint8_t* d = out.row(y);
        if (bits == 1) {
            for (int x = 0; x < r.width(); ++x) {
                const int sx = r.left() + x;
                // One-bit rows keep the leftmost pixel in the high bit. Source pixel sx is bit 7 −
                // (sx & 7) of byte sx >> 3, so sx = 10 reads bit 5 of byte 1. Only set bits are
                // written to the output.
                if ((s[sx >> 3] >> (7 - (sx & 7))) & 1)
                    d[x >> 3] |= std::uint8_t(0x80 >> (x & 7));
            }
        } else {
            const int bytes = bits / 8;
            // Every other format has a whole number of bytes per pixel, so one row of the crop is
            // a single contiguous copy starting r.left() · bytes into the source row.
            std::memcpy(d, s + std::size_t(r.left()) * bytes, std::size_t(r.width()) * bytes);
        }
    }
    // The alpha plane has one byte per pixel, so its rows are offset by r.left() directly.
    if (source.hasAlpha()) {
        out.ensureAlpha();
        const ConstPlaneView sa = source.alphaView();
        PlaneView da = out.alphaView();
        for (int y = 0; y < r.height(); ++y)
            std::memcpy(da.row(y), sa.row(r.top() + y) + r.left(), std::size_t(r.width()));
    }
    return out;
}

} // namespace kestrova
