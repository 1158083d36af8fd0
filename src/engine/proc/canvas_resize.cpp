/*
 * Changes the canvas by cutting or extending each margin. resizeCanvas returns the source
 * unchanged when all margins are zero, and hands a canvas lying fully inside the source to crop.
 * Otherwise it makes a bitmap of the same format, fills every pixel with the fill colour through
 * fillPixel, adds an alpha plane when needed, then copies the overlapping rows from the source.
 * resizedCanvasRect gives the same new-canvas rectangle in source coordinates.
 */
#include "engine/proc/canvas_resize.h"

#include "engine/proc/crop.h"

#include <cstring>

namespace kestrova {

namespace {
// Writes one fill pixel. Gray8 and Palette8 take qGray of the colour as the byte. Bw1 sets its
// MSB-first bit when the grey is ≥ 128. Rgb48 scales by 257, so 255 becomes 65535. Rgb32's fourth
// byte is set to 255.
void fillPixel(std::uint8_t* row, int x, PixelFormat f, const QColor& c) {
    switch (f) {
    case PixelFormat::Gray8:
    case PixelFormat::Palette8: row[x] = std::uint8_t(qGray(c.rgb())); break;
    case PixelFormat::Rgb24:
        row[3 * x] = std::uint8_t(c.red());
        row[3 * x + 1] = std::uint8_t(c.green());
        row[3 * x + 2] = std::uint8_t(c.blue());
        break;
    case PixelFormat::Rgb32:
        row[4 * x] = std::uint8_t(c.red());
        row[4 * x + 1] = std::uint8_t(c.green());
        row[4 * x + 2] = std::uint8_t(c.blue());
        row[4 * x + 3] = 255;
        break;
    case PixelFormat::Cmyk32: {
        const QColor k = c.toCmyk();
        row[4 * x] = std::uint8_t(k.cyan());
        row[4 * x + 1] = std::uint8_t(k.magenta());
        row[4 * x + 2] = std::uint8_t(k.yellow());
        row[4 * x + 3] = std::uint8_t(k.black());
        break;
    }
    case PixelFormat::Rgb48: {
        auto* p = reinterpret_cast<std::uint16_t*>(row) + 3 * x;
        p[0] = std::uint16_t(c.red() * 257);
        p[1] = std::uint16_t(c.green() * 257);
        p[2] = std::uint16_t(c.blue() * 257);
        break;
    }
    case PixelFormat::Bw1:
        if (qGray(c.rgb()) >= 128)
            row[x >> 3] |= std::uint8_t(0x80 >> (x & 7));
        else
            row[x >> 3] &= std::uint8_t(~(0x80 >> (x & 7)));
        break;
    case PixelFormat::None: break;
    }
}
} // namespace

QRect resizedCanvasRect(QSize size, const CanvasResizeParams& p) {
    // Example: a 100×80 picture with left −10 and right 5 gives x −10, width 105.
    return QRect(p.left, p.top, size.width() - p.left - p.right, size.height() - p.top - p.bottom);
}

Bitmap resizeCanvas(const Bitmap& source, const CanvasResizeParams& params) {
    if (source.isNull())
        return {};
    // 64-bit arithmetic keeps large negative margins from overflowing before sizeIsAllowed checks
    // the size.
    const std::int64_t w = std::int64_t(source.width()) - params.left - params.right;
    const std::int64_t h = std::int64_t(source.height()) - params.top - params.bottom;
    if (!Bitmap::sizeIsAllowed(w, h))
        return {};
    const QRect area(params.left, params.top, int(w), int(h)); // new canvas in source coordinates
    if (area == QRect(QPoint(0, 0), source.size()))
        return source;
    if (QRect(QPoint(0, 0), source.size()).contains(area))
        return crop(source, {area});

    Bitmap out(int(w), int(h), source.format());
    if (out.isNull())
        return {};
    if (source.format() == PixelFormat::Palette8)
        out.setPalette(source.palette());
    QColor fill = params.fill;
    // fillPixel writes qGray of the colour as the index. An equal-channel grey (best, best, best)
    // has qGray equal to best, so the nearest entry by summed RGB distance is written. On ties,
    // the lowest index is kept.
    if (source.format() == PixelFormat::Palette8) {
        // The nearest palette entry to the fill colour.
        const QVector<QRgb>& pal = source.palette();
        int best = 0, bestD = 1 << 30;
        for (int i = 0; i < pal.size(); ++i) {
            const int d = std::abs(qRed(pal[i]) - fill.red()) + std::abs(qGreen(pal[i]) - fill.green()) +
                          std::abs(qBlue(pal[i]) - fill.blue());
            if (d < bestD) {
                bestD = d;
                best = i;
            }
        }
        fill = QColor(best, best, best);
    }
    // The whole canvas is filled first; the overlap copied below then overwrites its part.
    for (int y = 0; y < out.height(); ++y) {
        std::uint8_t* d = out.row(y);
        for (int x = 0; x < out.width(); ++x)
            fillPixel(d, x, source.format(), fill);
    }
    // This checks params.fill rather than fill: the palette-snapped grey always has alpha 255.
    const bool alpha = source.hasAlpha() || params.fill.alpha() < 255;
    if (alpha)
        out.ensureAlpha(std::uint8_t(params.fill.alpha()));
    // Copy the overlap.
    const QRect keep = area.intersected(QRect(QPoint(0, 0), source.size()));
    const int bits = bitsPerPixel(source.format());
    PlaneView da = out.alphaView();
    const ConstPlaneView sa = source.alphaView();
    for (int y = keep.top(); y <= keep.bottom(); ++y) {
        const std::uint8_t* s = source.constRow(y);
        std::uint8_t* d = out.row(y - area.top());
        // In Bw1, a shift in x moves bits within bytes, so pixels are copied bit by bit, MSB
        // first.
        if (bits == 1) {
            for (int x = keep.left(); x <= keep.right(); ++x) {
                const int dx = x - area.left();
                const bool on = (s[x >> 3] >> (7 - (x & 7))) & 1;
                if (on)
                    d[dx >> 3] |= std::uint8_t(0x80 >> (dx & 7));
                else
                    d[dx >> 3] &= std::uint8_t(~(0x80 >> (dx & 7)));
            }
        } else {
            const int bytes = bits / 8;
            std::memcpy(d + std::size_t(keep.left() - area.left()) * bytes, s + std::size_t(keep.left()) * bytes,
                        std::size_t(keep.width()) * bytes);
        }
        if (alpha) {
            std::uint8_t* a = da.row(y - area.top()) + (keep.left() - area.left());
            // A source without alpha is fully opaque in the overlap.
            if (sa.isNull())
                std::memset(a, 255, std::size_t(keep.width()));
            else
                std::memcpy(a, sa.row(y) + keep.left(), std::size_t(keep.width()));
        }
    }
    return out;
}

} // namespace kestrova
