/*
 * Converts a Bitmap's samples into the 8-bit layouts the processing kernels read. toRgb24 walks
 * every row and pixel once and picks the decoding for the source format inside the loop.
 * toDirect8Bit passes direct formats through, expands Bw1 to Gray8 itself, and hands every other
 * format to toRgb24. Both then copy the source's alpha plane, when it has one, into the new bitmap
 * after the colour samples.
 */
#include "engine/proc/format_convert.h"

#include <cstring>

namespace kestrova {

namespace {
// Shares the alpha plane of `from` into `to` (copies it: the plane belongs to the Bitmap).
void copyAlpha(const Bitmap& from, Bitmap& to) {
    // Without a source plane nothing is touched, so `to` keeps whatever alpha it already had.
    if (!from.hasAlpha())
        return;
    to.ensureAlpha();
    const ConstPlaneView s = from.alphaView();
    PlaneView d = to.alphaView();
    for (int y = 0; y < s.height; ++y)
        std::memcpy(d.row(y), s.row(y), std::size_t(s.width));
}
} // namespace

bool isDirect8Bit(PixelFormat format) {
    return format == PixelFormat::Gray8 || format == PixelFormat::Rgb24 || format == PixelFormat::Rgb32;
}

Bitmap toRgb24(const Bitmap& source) {
    if (source.isNull() || source.format() == PixelFormat::Rgb24)
        return source;
    const int w = source.width(), h = source.height();
    Bitmap out(w, h, PixelFormat::Rgb24);
    if (out.isNull())
        return {};
    const PixelFormat f = source.format();
    const QVector<QRgb>& pal = source.palette();
    for (int y = 0; y < h; ++y) {
        const std::uint8_t* s = source.constRow(y);
        std::uint8_t* d = out.row(y);
        for (int x = 0; x < w; ++x, d += 3) {
            switch (f) {
            case PixelFormat::Bw1: {
                // Bw1 packs eight pixels per byte with the first pixel in the top bit, so pixel 10
                // is bit 5 of byte 1; a set bit becomes white.
                const std::uint8_t v = (s[x >> 3] >> (7 - (x & 7))) & 1 ? 255 : 0;
                d[0] = d[1] = d[2] = v;
                break;
            }
            case PixelFormat::Gray8: d[0] = d[1] = d[2] = s[x]; break;
            case PixelFormat::Palette8: {
                // Indices past the end of the palette read as 0, which gives black.
                const QRgb c = s[x] < pal.size() ? pal[s[x]] : 0;
                d[0] = std::uint8_t(qRed(c));
                d[1] = std::uint8_t(qGreen(c));
                d[2] = std::uint8_t(qBlue(c));
                break;
            }
            case PixelFormat::Rgb32: std::memcpy(d, s + 4 * x, 3); break;
            case PixelFormat::Cmyk32: {
                // Each ink is inverted and scaled by the remaining black: C = 0 with K = 128 gives
                // 255·127/255 = 127.
                const int k = s[4 * x + 3];
                for (int c = 0; c < 3; ++c)
                    d[c] = std::uint8_t((255 - s[4 * x + c]) * (255 - k) / 255);
                break;
            }
            case PixelFormat::Rgb48: {
                // Rounds 16 bits to 8: 65535 gives 255, and 32768 gives (32768·255 + 32767)/65535
                // = 128.
                const auto* q = reinterpret_cast<const std::uint16_t*>(s);
                for (int c = 0; c < 3; ++c)
                    d[c] = std::uint8_t((q[3 * x + c] * 255 + 32767) / 65535);
                break;
            }
            // Formats without a branch come out black.
            default: d[0] = d[1] = d[2] = 0; break;
            }
        }
    }
    copyAlpha(source, out);
    return out;
}

Bitmap toDirect8Bit(const Bitmap& source) {
    if (source.isNull() || isDirect8Bit(source.format()))
        return source;
    if (source.format() == PixelFormat::Bw1) {
        Bitmap out(source.width(), source.height(), PixelFormat::Gray8);
        if (out.isNull())
            return {};
        for (int y = 0; y < source.height(); ++y) {
            const std::uint8_t* s = source.constRow(y);
            std::uint8_t* d = out.row(y);
            for (int x = 0; x < source.width(); ++x)
                d[x] = (s[x >> 3] >> (7 - (x & 7))) & 1 ? 255 : 0;
        }
        copyAlpha(source, out);
        return out;
    }
    return toRgb24(source);
}

} // namespace kestrova
