/*
 * Encodes a decoded image as PNG bytes in memory through libpng. The pixel format and whether the
 * image has alpha decide the PNG colour type, bit depth and channel count. Rows already in a
 * layout PNG accepts go straight from the bitmap to libpng. Other rows are first converted to RGB,
 * RGBA or gray plus alpha. Errors raised inside libpng jump back to the setjmp point, which turns
 * the message kept in Writer into a failure result. The encoded bytes pile up in Writer::out and
 * are returned at the end.
 */
#include "engine/io/png/png_deflate.h"

#include "engine/io/pixel_rows.h"

#include <png.h>

#include <cmath>
#include <csetjmp>
#include <cstring>
#include <vector>

namespace kestrova {

namespace {
// Holds the libpng write state for one call. The destructor frees png and info on every return
// path, including the one reached by longjmp. message holds the text of the last libpng error.
struct Writer {
    png_structp png = nullptr;
    png_infop info = nullptr;
    QByteArray out;
    char message[256] = {};
    ~Writer() { png_destroy_write_struct(&png, info ? &info : nullptr); }
};
// Output callback: each chunk libpng emits is appended to Writer::out, so the whole PNG builds up
// in memory.
void writeData(png_structp png, png_bytep data, png_size_t length) {
    static_cast<Writer*>(png_get_io_ptr(png))->out.append(reinterpret_cast<const char*>(data), qsizetype(length));
}
void flushData(png_structp) {}
// Copies the error text into the Writer before jumping, because the jump leaves libpng's call
// stack and the text is read afterwards at the setjmp point.
void onError(png_structp png, png_const_charp msg) {
    auto* w = static_cast<Writer*>(png_get_error_ptr(png));
    std::snprintf(w->message, sizeof w->message, "%s", msg);
    png_longjmp(png, 1);
}
void onWarning(png_structp, png_const_charp) {}
} // namespace

IoResult<QByteArray> writePngWithLibpng(const DecodedImage& image, int level, bool interlaced) {
    using R = IoResult<QByteArray>;
    const Bitmap& bmp = image.bitmap;
    if (bmp.isNull())
        return R::failure(QStringLiteral("there is no image to write"));
    const PixelFormat f = bmp.format();
    const bool alpha = bmp.hasAlpha();
    // Defaults to 8-bit RGB. For example, Palette8 with alpha has no PNG palette form here, so it
    // falls to RGBA with 4 channels. Bw1 with alpha becomes 8-bit gray plus alpha.
    int type = PNG_COLOR_TYPE_RGB, depth = 8, channels = 3;
    if (f == PixelFormat::Gray8 || (f == PixelFormat::Bw1 && alpha))
        type = alpha ? PNG_COLOR_TYPE_GRAY_ALPHA : PNG_COLOR_TYPE_GRAY, channels = alpha ? 2 : 1;
    else if (f == PixelFormat::Bw1)
        type = PNG_COLOR_TYPE_GRAY, depth = 1, channels = 1;
    else if (f == PixelFormat::Palette8 && !alpha)
        type = PNG_COLOR_TYPE_PALETTE, channels = 1;
    else if (f == PixelFormat::Rgb48 && !alpha)
        depth = 16;
    else if (alpha)
        type = PNG_COLOR_TYPE_RGB_ALPHA, channels = 4;
    // Direct formats have stored rows that already match the chosen PNG layout byte for byte. All
    // of them have no alpha.
    const bool direct = (f == PixelFormat::Rgb24 && !alpha) || (f == PixelFormat::Gray8 && !alpha) ||
                        (f == PixelFormat::Bw1 && !alpha) || (f == PixelFormat::Palette8 && !alpha) ||
                        (f == PixelFormat::Rgb48 && !alpha);
    std::vector<std::uint8_t> row(std::size_t(bmp.width()) * 4 + 16);
    std::vector<png_color> palette;
    std::vector<png_bytep> rows;
    std::vector<std::uint8_t> whole; // interlaced, converted
    Writer w;
    w.png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &w, onError, onWarning);
    if (!w.png || !(w.info = png_create_info_struct(w.png)))
        return R::failure(QStringLiteral("out of memory"));
    // Reached a second time, returning nonzero, when onError calls png_longjmp; the Writer
    // destructor then frees the libpng structs.
    if (setjmp(png_jmpbuf(w.png)))
        return R::failure(QStringLiteral("PNG encoder failed (%1)").arg(QString::fromLatin1(w.message)));
    png_set_write_fn(w.png, &w, writeData, flushData);
    png_set_compression_level(w.png, std::clamp(level, 0, 9));
    png_set_IHDR(w.png, w.info, png_uint_32(bmp.width()), png_uint_32(bmp.height()), depth, type,
                 interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    if (type == PNG_COLOR_TYPE_PALETTE) {
        palette.resize(256);
        const auto& pal = bmp.palette();
        for (int i = 0; i < 256; ++i) {
            const QRgb c = i < pal.size() ? pal[i] : 0;
            palette[i] = {png_byte(qRed(c)), png_byte(qGreen(c)), png_byte(qBlue(c))};
        }
        png_set_PLTE(w.png, w.info, palette.data(), 256);
    }
    // PNG stores resolution in pixels per metre. For example, 300 dpi / 0.0254 rounds to 11811.
    if (image.dpiX > 0 && image.dpiY > 0)
        png_set_pHYs(w.png, w.info, png_uint_32(std::lround(image.dpiX / 0.0254)),
                     png_uint_32(std::lround(image.dpiY / 0.0254)), PNG_RESOLUTION_METER);
    if (!image.metadata.icc.isEmpty())
        png_set_iCCP(w.png, w.info, "ICC", PNG_COMPRESSION_TYPE_BASE,
                     reinterpret_cast<png_const_bytep>(image.metadata.icc.constData()),
                     png_uint_32(image.metadata.icc.size()));
    png_write_info(w.png, w.info);
    // png_set_swap has libpng read each 16-bit sample as little-endian and swap it into PNG's
    // big-endian order.
    if (depth == 16)
        png_set_swap(w.png);
    auto convert = [&](int y, std::uint8_t* out) {
        if (channels == 4) {
            rowToRgba(bmp, y, out);
        } else if (channels == 2) {
            std::vector<std::uint8_t> g(std::size_t(bmp.width()));
            rowToGray(bmp, y, g.data());
            const std::uint8_t* a = bmp.alphaView().row(y);
            for (int x = 0; x < bmp.width(); ++x)
                out[2 * x] = g[std::size_t(x)], out[2 * x + 1] = a[x];
        } else {
            rowToRgb(bmp, y, out);
        }
    };
    if (direct && !interlaced) {
        for (int y = 0; y < bmp.height(); ++y)
            png_write_row(w.png, bmp.constRow(y));
    } else if (!interlaced) {
        for (int y = 0; y < bmp.height(); ++y) {
            convert(y, row.data());
            png_write_row(w.png, row.data());
        }
    } else {
        // Adam7 needs every row at once, so the whole image is laid out as one array of row
        // pointers for png_write_image.
        rows.resize(std::size_t(bmp.height()));
        if (direct) {
            for (int y = 0; y < bmp.height(); ++y)
                rows[std::size_t(y)] = const_cast<png_bytep>(bmp.constRow(y));
        } else {
            // Each converted row gets width × channels bytes plus 16 spare bytes, which is also
            // its stride in whole.
            const std::size_t rb = std::size_t(bmp.width()) * channels + 16;
            whole.resize(rb * std::size_t(bmp.height()));
            for (int y = 0; y < bmp.height(); ++y) {
                rows[std::size_t(y)] = whole.data() + rb * std::size_t(y);
                convert(y, rows[std::size_t(y)]);
            }
        }
        png_write_image(w.png, rows.data());
    }
    png_write_end(w.png, w.info);
    return w.out;
}

} // namespace kestrova
