/*
 * Converts rows of every PixelFormat into packed 8-bit RGB, RGBA or grey, builds an Rgb24 bitmap
 * with optional alpha from RGBA rows, tests whether a picture is grey and turns pictures by EXIF
 * orientation. rowToRgb is the base conversion that rowToRgba and rowToGray build on.
 * applyExifOrientation uses rowToGray to unpack 1-bit pictures before handing whole-byte pixels to
 * OpenCV. The caller's buffer must hold width × 3, × 4 or × 1 bytes; rowToRgba needs all width × 4
 * because rowToRgb first fills its front.
 */
#include "engine/io/pixel_rows.h"
#include "engine/io/decode_target.h"

#include <opencv2/core.hpp>

#include <cstring>
#include <utility>

namespace kestrova {

// Bw1 is read most significant bit first: pixel x is bit 0x80 >> (x & 7) of byte x >> 3, so x = 9
// is bit 0x40 of byte 1.
void rowToRgb(const Bitmap& b, int y, std::uint8_t* out) {
    const std::uint8_t* p = b.constRow(y);
    const int w = b.width();
    switch (b.format()) {
    case PixelFormat::Rgb24: std::memcpy(out, p, std::size_t(w) * 3); return;
    case PixelFormat::Rgb32:
        for (int x = 0; x < w; ++x, out += 3)
            out[0] = p[4 * x], out[1] = p[4 * x + 1], out[2] = p[4 * x + 2];
        return;
    case PixelFormat::Gray8:
        for (int x = 0; x < w; ++x, out += 3)
            out[0] = out[1] = out[2] = p[x];
        return;
    case PixelFormat::Bw1:
        for (int x = 0; x < w; ++x, out += 3)
            out[0] = out[1] = out[2] = (p[x >> 3] & (0x80 >> (x & 7))) ? 255 : 0;
        return;
    case PixelFormat::Palette8: {
        const auto& pal = b.palette();
        for (int x = 0; x < w; ++x, out += 3) {
            // Indices past the palette's end give black instead of reading outside it.
            const QRgb c = p[x] < pal.size() ? pal[p[x]] : 0;
            out[0] = std::uint8_t(qRed(c)), out[1] = std::uint8_t(qGreen(c)), out[2] = std::uint8_t(qBlue(c));
        }
        return;
    }
    case PixelFormat::Cmyk32:
        for (int x = 0; x < w; ++x, out += 3) {
            // Each channel is the inverted ink scaled by the inverted K, truncated: C = 128 with K
            // = 51 gives (127 × 204) / 255 = 101 for red.
            const int k = p[4 * x + 3];
            for (int c = 0; c < 3; ++c)
                out[c] = std::uint8_t((255 - p[4 * x + c]) * (255 - k) / 255);
        }
        return;
    case PixelFormat::Rgb48: {
        const auto* q = reinterpret_cast<const std::uint16_t*>(p);
        for (int x = 0; x < w * 3; ++x)
            out[x] = std::uint8_t((q[x] * 255 + 32767) / 65535);
        return;
    }
    case PixelFormat::None: return;
    }
}

void rowToRgba(const Bitmap& b, int y, std::uint8_t* out) {
    const int w = b.width();
    // Convert in place from the back so the 3-byte pixels never overwrite unread input.
    rowToRgb(b, y, out);
    const ConstPlaneView a = b.alphaView();
    const std::uint8_t* ar = a.isNull() ? nullptr : a.row(y);
    for (int x = w - 1; x >= 0; --x) {
        out[4 * x + 3] = ar ? ar[x] : 255;
        out[4 * x + 2] = out[3 * x + 2];
        out[4 * x + 1] = out[3 * x + 1];
        out[4 * x] = out[3 * x];
    }
}

void rowToGray(const Bitmap& b, int y, std::uint8_t* out) {
    const int w = b.width();
    if (b.format() == PixelFormat::Gray8) {
        std::memcpy(out, b.constRow(y), std::size_t(w));
        return;
    }
    // Other formats pass through a temporary RGB row; the weights 299/587/114 plus 500 round the
    // luma, so pure red 255 gives (76245 + 500) / 1000 = 76.
    std::vector<std::uint8_t> rgb(std::size_t(w) * 3);
    rowToRgb(b, y, rgb.data());
    for (int x = 0; x < w; ++x)
        out[x] = std::uint8_t((rgb[3 * x] * 299 + rgb[3 * x + 1] * 587 + rgb[3 * x + 2] * 114 + 500) / 1000);
}

Bitmap bitmapFromRgba(const std::uint8_t* rgba, int width, int height, std::ptrdiff_t stride, bool keepAlpha) {
    Bitmap bmp = decodeTarget(width, height, PixelFormat::Rgb24);
    if (bmp.isNull())
        return bmp;
    // The alpha plane is added before the views are taken, so the alphaView below refers to the
    // plane the loop fills.
    if (keepAlpha)
        addDecodeAlpha(bmp);
    ImageView v = bmp.view();
    PlaneView a = bmp.alphaView();
    for (int y = 0; y < height; ++y) {
        // stride is the byte distance between source rows and may exceed width × 4.
        const std::uint8_t* s = rgba + y * stride;
        std::uint8_t* d = v.row(y);
        for (int x = 0; x < width; ++x)
            d[3 * x] = s[4 * x], d[3 * x + 1] = s[4 * x + 1], d[3 * x + 2] = s[4 * x + 2];
        if (keepAlpha) {
            std::uint8_t* ar = a.row(y);
            for (int x = 0; x < width; ++x)
                ar[x] = s[4 * x + 3];
        }
    }
    return bmp;
}

bool isGrayscale(const Bitmap& b) {
    switch (b.format()) {
    case PixelFormat::Gray8:
    case PixelFormat::Bw1: return true;
    // Every palette entry is checked, whether or not a pixel uses it.
    case PixelFormat::Palette8:
        for (QRgb c : b.palette())
            if (qRed(c) != qGreen(c) || qGreen(c) != qBlue(c))
                return false;
        return true;
    case PixelFormat::Rgb24:
    // Rgb32 pixels are 4 bytes apart and only their first three bytes are compared.
    case PixelFormat::Rgb32: {
        const int step = b.format() == PixelFormat::Rgb24 ? 3 : 4;
        for (int y = 0; y < b.height(); ++y) {
            const std::uint8_t* p = b.constRow(y);
            for (int x = 0; x < b.width(); ++x, p += step)
                if (p[0] != p[1] || p[1] != p[2])
                    return false;
        }
        return true;
    }
    default: return false;
    }
}

namespace {
// Orientation as a sequence of OpenCV operations on a Mat.
cv::Mat orient(const cv::Mat& m, int o) {
    cv::Mat r;
    // Values 2 to 8 map to mirror, rotate 180, vertical flip, transpose, rotate clockwise,
    // transpose then rotate 180, and rotate counter-clockwise; any other value returns m itself,
    // sharing its data.
    switch (o) {
    case 2: cv::flip(m, r, 1); break;
    case 3: cv::rotate(m, r, cv::ROTATE_180); break;
    case 4: cv::flip(m, r, 0); break;
    case 5: cv::transpose(m, r); break;
    case 6: cv::rotate(m, r, cv::ROTATE_90_CLOCKWISE); break;
    case 7: {
        cv::Mat t;
        cv::transpose(m, t);
        cv::rotate(t, r, cv::ROTATE_180);
        break;
    }
    case 8: cv::rotate(m, r, cv::ROTATE_90_COUNTERCLOCKWISE); break;
    default: r = m; break;
    }
    return r;
}

cv::Mat bytesMat(const Bitmap& b) {
    // Pixels become bitsPerPixel / 8 one-byte channels, so Rgb48 moves as 6-byte units and each
    // 16-bit sample stays intact; 1-bit data would give 0 channels, which is why
    // applyExifOrientation unpacks it first. The Mat wraps the bitmap's memory without copying and
    // is only read.
    const int bpp = bitsPerPixel(b.format()) / 8;
    return cv::Mat(b.height(), b.width(), CV_8UC(bpp), const_cast<std::uint8_t*>(b.constRow(0)), size_t(b.stride()));
}
} // namespace

Bitmap applyExifOrientation(const Bitmap& src, int o) {
    // Value 1 (upright) and values outside 2..8 return the input unchanged.
    if (src.isNull() || o < 2 || o > 8)
        return src;
    Bitmap b = src;
    if (b.format() == PixelFormat::Bw1) { // unpack 1-bit pixels to turn them
        // A Bw1 input therefore comes out as Gray8.
        Bitmap g(b.width(), b.height(), PixelFormat::Gray8);
        for (int y = 0; y < b.height(); ++y)
            rowToGray(b, y, g.row(y));
        if (b.hasAlpha()) {
            g.ensureAlpha();
            for (int y = 0; y < b.height(); ++y)
                std::memcpy(g.alphaView().row(y), b.alphaView().row(y), size_t(b.width()));
        }
        b = g;
    }
    // Orientations 5 to 8 exchange the sides, so 640 × 480 becomes 480 × 640.
    const bool swap = o >= 5;
    Bitmap out(swap ? b.height() : b.width(), swap ? b.width() : b.height(), b.format());
    // If the output cannot be allocated, the picture comes back unturned instead of null.
    if (out.isNull())
        return src;
    if (b.format() == PixelFormat::Palette8)
        out.setPalette(b.palette());
    const cv::Mat r = orient(bytesMat(b), o);
    const size_t rowBytes = size_t(out.width()) * (bitsPerPixel(out.format()) / 8);
    // Only the pixel bytes of each row are copied, read through r.ptr(y), so out's own stride and
    // padding are kept.
    for (int y = 0; y < out.height(); ++y)
        std::memcpy(out.row(y), r.ptr(y), rowBytes);
    if (b.hasAlpha()) {
        const ConstPlaneView a = std::as_const(b).alphaView();
        const cv::Mat am(a.height, a.width, CV_8UC1, const_cast<std::uint8_t*>(a.data), size_t(a.stride));
        const cv::Mat ra = orient(am, o);
        out.ensureAlpha();
        PlaneView oa = out.alphaView();
        for (int y = 0; y < out.height(); ++y)
            std::memcpy(oa.row(y), ra.ptr(y), size_t(out.width()));
    }
    return out;
}

} // namespace kestrova
