/*
 * Converts a Bitmap to another PixelFormat by decoding each source row into 16-bit RGB triplets
 * and then encoding that row into the target. For a Palette8 target, a PaletteQuantizer first
 * reads the whole picture through a reader that decodes rows on demand. Its palette is stored in
 * the output, and encoding then maps each pixel through indexOf. The alpha plane is copied byte
 * for byte after the colour rows.
 */
#include "engine/pixels/convert.h"

#include "engine/pixels/palette_quantizer.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace kestrova {

namespace {

// Every conversion goes through one row of 16-bit RGB, so 8-bit values survive exactly
// (v·257 back to (w + 128) / 257) and Rgb48 keeps its depth into formats that can hold it.
using Rgb16 = std::uint16_t;

// Rounds to the nearest 8-bit value: 65535 gives 255, and 32896 (128 × 257) gives (32896 + 128) /
// 257 = 128.
std::uint8_t to8(Rgb16 v) { return std::uint8_t((unsigned(v) + 128) / 257); }
Rgb16 to16(unsigned v) { return Rgb16(v * 257); }

void decodeRow(const Bitmap& src, int y, Rgb16* out) {
    const std::uint8_t* p = src.constRow(y);
    const int w = src.width();
    switch (src.format()) {
    case PixelFormat::Bw1:
        for (int x = 0; x < w; ++x) {
            // Bits are read most significant first: x = 10 is in byte 1 under mask 0x80 >> 2 =
            // 0x20.
            const Rgb16 v = (p[x >> 3] & (0x80 >> (x & 7))) ? 65535 : 0;
            out[3 * x] = out[3 * x + 1] = out[3 * x + 2] = v;
        }
        break;
    case PixelFormat::Gray8:
        for (int x = 0; x < w; ++x)
            out[3 * x] = out[3 * x + 1] = out[3 * x + 2] = to16(p[x]);
        break;
    case PixelFormat::Palette8: {
        const QVector<QRgb>& pal = src.palette();
        for (int x = 0; x < w; ++x) {
            // Indices past the end of the palette read as black.
            const QRgb c = p[x] < pal.size() ? pal[p[x]] : 0;
            out[3 * x] = to16(unsigned(qRed(c)));
            out[3 * x + 1] = to16(unsigned(qGreen(c)));
            out[3 * x + 2] = to16(unsigned(qBlue(c)));
        }
        break;
    }
    case PixelFormat::Rgb24:
        for (int x = 0; x < 3 * w; ++x)
            out[x] = to16(p[x]);
        break;
    case PixelFormat::Rgb32:
        for (int x = 0; x < w; ++x)
            for (int c = 0; c < 3; ++c)
                out[3 * x + c] = to16(p[4 * x + c]);
        break;
    case PixelFormat::Cmyk32:
        for (int x = 0; x < w; ++x) {
            const unsigned k = 255 - p[4 * x + 3];
            for (int c = 0; c < 3; ++c)
                out[3 * x + c] = Rgb16(((255 - p[4 * x + c]) * k * 257 + 127) / 255);
        }
        break;
    case PixelFormat::Rgb48:
        std::memcpy(out, p, size_t(w) * 6);
        break;
    case PixelFormat::None: break;
    }
}

// Palette8 encoding needs the whole picture first; the other formats work row by row.
void encodeRow(const Rgb16* in, int w, PixelFormat f, std::uint8_t* p, PaletteQuantizer* quantizer) {
    switch (f) {
    case PixelFormat::Bw1:
        // Bits are ORed in below, so the row's bytes are cleared first.
        std::memset(p, 0, size_t((w + 7) / 8));
        for (int x = 0; x < w; ++x)
            if (grayOf(to8(in[3 * x]), to8(in[3 * x + 1]), to8(in[3 * x + 2])) >= 128)
                p[x >> 3] |= std::uint8_t(0x80 >> (x & 7));
        break;
    case PixelFormat::Gray8:
        for (int x = 0; x < w; ++x)
            p[x] = std::uint8_t(grayOf(to8(in[3 * x]), to8(in[3 * x + 1]), to8(in[3 * x + 2])));
        break;
    case PixelFormat::Palette8:
        for (int x = 0; x < w; ++x)
            p[x] = std::uint8_t(quantizer->indexOf(qRgb(to8(in[3 * x]), to8(in[3 * x + 1]), to8(in[3 * x + 2]))));
        break;
    case PixelFormat::Rgb24:
        for (int x = 0; x < 3 * w; ++x)
            p[x] = to8(in[x]);
        break;
    case PixelFormat::Rgb32:
        for (int x = 0; x < w; ++x) {
            for (int c = 0; c < 3; ++c)
                p[4 * x + c] = to8(in[3 * x + c]);
            p[4 * x + 3] = 255;
        }
        break;
    case PixelFormat::Cmyk32:
        for (int x = 0; x < w; ++x) {
            const int r = to8(in[3 * x]), g = to8(in[3 * x + 1]), b = to8(in[3 * x + 2]);
            // K is 255 minus the brightest channel, and C, M and Y are each channel's shortfall
            // from it, rounded; (255, 128, 0) gives C 0, M 127, Y 255, K 0.
            const int mx = std::max({r, g, b});
            const int k = 255 - mx;
            // Pure black skips the division by zero and becomes C, M and Y 0 with K 255.
            if (mx == 0) {
                p[4 * x] = p[4 * x + 1] = p[4 * x + 2] = 0;
            } else {
                p[4 * x] = std::uint8_t(((mx - r) * 255 + mx / 2) / mx);
                p[4 * x + 1] = std::uint8_t(((mx - g) * 255 + mx / 2) / mx);
                p[4 * x + 2] = std::uint8_t(((mx - b) * 255 + mx / 2) / mx);
            }
            p[4 * x + 3] = std::uint8_t(k);
        }
        break;
    case PixelFormat::Rgb48:
        std::memcpy(p, in, size_t(w) * 6);
        break;
    case PixelFormat::None: break;
    }
}

} // namespace

Bitmap convertPixelFormat(const Bitmap& src, PixelFormat target) {
    if (src.isNull() || target == PixelFormat::None)
        return {};
    // Asking for the same format returns a copy that shares the storage.
    if (src.format() == target)
        return src;
    const int w = src.width(), h = src.height();
    Bitmap out(w, h, target);
    if (out.isNull())
        return {};
    std::vector<Rgb16> row(size_t(w) * 3);

    std::unique_ptr<PaletteQuantizer> quantizer;
    if (target == PixelFormat::Palette8) {
        // Read the picture once for the palette; rows are decoded again when encoding.
        int cachedY = -1;
        quantizer = std::make_unique<PaletteQuantizer>(w, h, [&](int x, int y) {
            if (y != cachedY) {
                decodeRow(src, y, row.data());
                cachedY = y;
            }
            return qRgb(to8(row[3 * x]), to8(row[3 * x + 1]), to8(row[3 * x + 2]));
        });
        // The palette is set before encoding, so the indices written below refer to it.
        out.setPalette(quantizer->palette());
    }
    for (int y = 0; y < h; ++y) {
        decodeRow(src, y, row.data());
        encodeRow(row.data(), w, target, out.row(y), quantizer.get());
    }
    if (src.hasAlpha()) {
        out.ensureAlpha();
        const ConstPlaneView a = src.alphaView();
        const PlaneView b = out.alphaView();
        // Both planes are width × height bytes with stride width.
        for (int y = 0; y < h; ++y)
            std::memcpy(b.row(y), a.row(y), size_t(w));
    }
    return out;
}

} // namespace kestrova
