#include "engine/io/png/png_codec.h"
#include "engine/io/decode_target.h"

#include "engine/io/png/png_deflate.h"
#include "engine/io/pixel_rows.h"

#include <png.h>

#include <cmath>
#include <csetjmp>
#include <cstring>
#include <vector>

namespace kestrova {

namespace {
struct Reader {
    png_structp png = nullptr;
    png_infop info = nullptr;
    ByteSpan data;
    std::size_t pos = 0;
    char message[256] = {};
    ~Reader() { png_destroy_read_struct(&png, info ? &info : nullptr, nullptr); }
};

void readData(png_structp png, png_bytep out, png_size_t length) {
    auto* r = static_cast<Reader*>(png_get_io_ptr(png));
    if (length > r->data.size() - r->pos)
        png_error(png, "the file ends too early");
    std::memcpy(out, r->data.data() + r->pos, length);
    r->pos += length;
}

void onError(png_structp png, png_const_charp msg) {
    auto* r = static_cast<Reader*>(png_get_error_ptr(png));
    std::snprintf(r->message, sizeof r->message, "%s", msg);
    png_longjmp(png, 1);
}
void onWarning(png_structp, png_const_charp) {}

bool setUp(Reader& r, ByteSpan data) {
    r.data = data;
    r.png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &r, onError, onWarning);
    if (!r.png)
        return false;
    r.info = png_create_info_struct(r.png);
    if (!r.info)
        return false;
    png_set_read_fn(r.png, &r, readData);
    png_set_user_limits(r.png, Bitmap::kMaxSide, Bitmap::kMaxSide);
    png_set_chunk_malloc_max(r.png, 64u << 20);
    // Checksums of the pixel data cost a tenth of the decode time; damaged data still fails in
    // zlib, so only the ancillary chunks' checksums are kept strict.
    png_set_crc_action(r.png, PNG_CRC_QUIET_USE, PNG_CRC_QUIET_USE);
#ifdef PNG_IGNORE_ADLER32
    png_set_option(r.png, PNG_IGNORE_ADLER32, PNG_OPTION_ON);
#endif
    return true;
}

QString failure(const Reader& r) { return QStringLiteral("not a valid PNG file (%1)").arg(QString::fromLatin1(r.message)); }

void resolutionOf(const Reader& r, double& x, double& y) {
    png_uint_32 rx = 0, ry = 0;
    int unit = 0;
    if (png_get_pHYs(r.png, r.info, &rx, &ry, &unit) && unit == PNG_RESOLUTION_METER && rx && ry) {
        x = std::round(rx * 0.0254 * 100) / 100;
        y = std::round(ry * 0.0254 * 100) / 100;
    }
}
} // namespace

const CodecInfo& PngCodec::info() const {
    static const CodecInfo i{QStringLiteral("png"), QStringLiteral("Portable Network Graphics"),
                             {QStringLiteral("png")}, true, true, false, true, false};
    return i;
}

bool PngCodec::sniff(ByteSpan h) const {
    static const std::uint8_t sig[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
    return h.size() >= 8 && std::memcmp(h.data(), sig, 8) == 0;
}

IoResult<ImageHeader> PngCodec::readHeader(ByteSpan data) const {
    Reader r;
    if (!setUp(r, data))
        return IoResult<ImageHeader>::failure(QStringLiteral("out of memory"));
    if (setjmp(png_jmpbuf(r.png)))
        return IoResult<ImageHeader>::failure(failure(r));
    png_read_info(r.png, r.info);
    ImageHeader h;
    h.size = QSize(int(png_get_image_width(r.png, r.info)), int(png_get_image_height(r.png, r.info)));
    h.bitsPerSample = png_get_bit_depth(r.png, r.info);
    h.samplesPerPixel = png_get_channels(r.png, r.info);
    resolutionOf(r, h.dpiX, h.dpiY);
    return h;
}

IoResult<DecodedImage> PngCodec::read(ByteSpan data, const LoadOptions& options) const {
    using R = IoResult<DecodedImage>;
    if (options.page != 0)
        return R::failure(QStringLiteral("page %1 does not exist; the file has 1 page").arg(options.page + 1));
    Reader r;
    DecodedImage img;
    std::vector<std::uint8_t> buffer; // interleaved rows when alpha must be split off
    std::vector<png_bytep> rows;
    if (!setUp(r, data))
        return R::failure(QStringLiteral("out of memory"));
    if (setjmp(png_jmpbuf(r.png)))
        return R::failure(failure(r));
    png_read_info(r.png, r.info);
    const png_uint_32 w = png_get_image_width(r.png, r.info), h = png_get_image_height(r.png, r.info);
    const int depth = png_get_bit_depth(r.png, r.info);
    const int type = png_get_color_type(r.png, r.info);
    if (!Bitmap::sizeIsAllowed(w, h))
        return R::failure(QStringLiteral("image of %1 x %2 pixels is larger than allowed").arg(w).arg(h));
    // zlib expands at most about 1:1032; a header promising more than that is a bomb.
    const double rawBytes = double(h) * (1.0 + double(w) * png_get_channels(r.png, r.info) * depth / 8.0);
    if (rawBytes > double(data.size()) * 1100.0 + 1e6)
        return R::failure(QStringLiteral("the file is too small for the %1 x %2 pixels it declares").arg(w).arg(h));
    img.originalSize = QSize(int(w), int(h));
    img.bitsPerSample = depth;
    img.samplesPerPixel = png_get_channels(r.png, r.info);
    resolutionOf(r, img.dpiX, img.dpiY);
    {
        png_charp name = nullptr;
        int compression = 0;
        png_bytep profile = nullptr;
        png_uint_32 length = 0;
        if (png_get_iCCP(r.png, r.info, &name, &compression, &profile, &length) && profile)
            img.metadata.icc = QByteArray(reinterpret_cast<const char*>(profile), qsizetype(length));
    }
    const bool trns = png_get_valid(r.png, r.info, PNG_INFO_tRNS);
    PixelFormat format = PixelFormat::Rgb24;
    bool alpha = (type & PNG_COLOR_MASK_ALPHA) || trns;
    if (type == PNG_COLOR_TYPE_PALETTE && !trns) {
        format = PixelFormat::Palette8;
        if (depth < 8)
            png_set_packing(r.png);
    } else if ((type == PNG_COLOR_TYPE_GRAY || type == PNG_COLOR_TYPE_GRAY_ALPHA) && !(trns && type == PNG_COLOR_TYPE_GRAY)) {
        format = PixelFormat::Gray8;
        if (depth < 8)
            png_set_expand_gray_1_2_4_to_8(r.png);
        if (depth == 16)
            png_set_strip_16(r.png);
    } else {
        png_set_expand(r.png);
        png_set_gray_to_rgb(r.png);
        if (depth == 16 && !alpha) {
            format = PixelFormat::Rgb48;
            png_set_swap(r.png); // native little-endian samples
        } else if (depth == 16) {
            png_set_strip_16(r.png);
        }
    }
    const int passes = png_set_interlace_handling(r.png);
    png_read_update_info(r.png, r.info);
    img.bitmap = decodeTarget(int(w), int(h), format); // libpng writes every row
    if (img.bitmap.isNull())
        return R::failure(QStringLiteral("not enough memory for the image"));
    if (format == PixelFormat::Palette8) {
        png_colorp palette = nullptr;
        int count = 0;
        png_get_PLTE(r.png, r.info, &palette, &count);
        QVector<QRgb> pal(256, qRgb(0, 0, 0));
        for (int i = 0; i < count && i < 256; ++i)
            pal[i] = qRgb(palette[i].red, palette[i].green, palette[i].blue);
        img.bitmap.setPalette(pal);
    }
    const std::size_t channels = png_get_channels(r.png, r.info);
    ImageView v = img.bitmap.view();
    if (!alpha) {
        rows.resize(h);
        for (png_uint_32 y = 0; y < h; ++y)
            rows[y] = v.row(int(y));
        png_read_image(r.png, rows.data());
    } else {
        // Interleaved colour + alpha; split into the colour samples and the alpha plane.
        addDecodeAlpha(img.bitmap);
        PlaneView a = img.bitmap.alphaView();
        const std::size_t rowBytes = std::size_t(w) * channels;
        const bool whole = passes > 1;
        buffer.resize(rowBytes * (whole ? h : 1));
        auto split = [&](const std::uint8_t* s, png_uint_32 y) {
            std::uint8_t* d = v.row(int(y));
            std::uint8_t* ar = a.row(int(y));
            const std::size_t c = channels - 1;
            for (png_uint_32 x = 0; x < w; ++x, s += channels) {
                std::memcpy(d + x * c, s, c);
                ar[x] = s[c];
            }
        };
        if (whole) {
            rows.resize(h);
            for (png_uint_32 y = 0; y < h; ++y)
                rows[y] = buffer.data() + y * rowBytes;
            png_read_image(r.png, rows.data());
            for (png_uint_32 y = 0; y < h; ++y)
                split(rows[y], y);
        } else {
            for (png_uint_32 y = 0; y < h; ++y) {
                png_read_row(r.png, buffer.data(), nullptr);
                split(buffer.data(), y);
            }
        }
    }
    png_read_end(r.png, nullptr);
    return img;
}

IoResult<QByteArray> PngCodec::write(const DecodedImage& image, const FormatParams& params) const {
    return writePng(image, params.intValue(QStringLiteral("png.compression")),
                    params.boolValue(QStringLiteral("png.interlaced")));
}

} // namespace kestrova
