/*
 * Mirrors a bitmap left to right or top to bottom into a new bitmap of the same format. For
 * Palette8 it copies the palette, and it flips the alpha plane in the same direction.
 */
#include "engine/proc/flip.h"

#include <algorithm>
#include <cstring>

namespace kestrova {

Bitmap flip(const Bitmap& source, const FlipParams& params) {
    if (source.isNull())
        return {};
    const int w = source.width(), h = source.height();
    Bitmap out(w, h, source.format());
    if (out.isNull())
        return {};
    if (source.format() == PixelFormat::Palette8)
        out.setPalette(source.palette());
    const int bits = bitsPerPixel(source.format());
    const int bytes = bits / 8;
    // Row width in bytes, rounded up for formats under 8 bits: width 10 at 1 bit gives (10 + 7)/8
    // = 2 bytes. Only this many bytes are copied, not the whole stride.
    const std::size_t rowBytes = std::size_t((std::int64_t(w) * bits + 7) / 8);
    const bool horizontal = params.direction == FlipDirection::Horizontal;
    for (int y = 0; y < h; ++y) {
        const std::uint8_t* s = source.constRow(horizontal ? y : h - 1 - y);
        std::uint8_t* d = out.row(y);
        if (!horizontal) {
            std::memcpy(d, s, rowBytes);
        } else if (bits == 1) {
            for (int x = 0; x < w; ++x) {
                const int sx = w - 1 - x;
                // Example: width 10, x 0 reads sx 9, which is bit 6 of byte 1, and sets bit 7 of
                // byte 0.
                if ((s[sx >> 3] >> (7 - (sx & 7))) & 1)
                    d[x >> 3] |= std::uint8_t(0x80 >> (x & 7));
            }
        } else {
            // Copies whole pixels of bytes = bitsPerPixel/8 from the mirrored column; this branch
            // is reached only when bits is not 1.
            for (int x = 0; x < w; ++x)
                std::memcpy(d + x * bytes, s + (w - 1 - x) * bytes, std::size_t(bytes));
        }
    }
    if (source.hasAlpha()) {
        out.ensureAlpha();
        const ConstPlaneView sa = source.alphaView();
        PlaneView da = out.alphaView();
        for (int y = 0; y < h; ++y) {
            const std::uint8_t* s = sa.row(horizontal ? y : h - 1 - y);
            std::uint8_t* d = da.row(y);
            if (horizontal)
                std::reverse_copy(s, s + w, d);
            else
                std::memcpy(d, s, std::size_t(w));
        }
    }
    return out;
}

} // namespace kestrova
