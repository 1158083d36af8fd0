#include "engine/io/png/png_codec.h"
#include "engine/io/decode_target.h"

#include "engine/io/image_limits.h"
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
    // Progress of the pixel decode, for keeping what was read when the data turns out damaged
    // (volatile: read after the error handler's longjmp).
    volatile bool decoding = false;
    volatile int pass = 0;
    volatile png_uint_32 rowsDone = 0; // rows of the current pass
    qint64 checksumDamageAt = -1;       // end of the first critical chunk whose CRC is wrong
    bool endedEarly = false;            // the last read was padded past the end of the data
    ~Reader() { png_destroy_read_struct(&png, info ? &info : nullptr, nullptr); }
};

void readData(png_structp png, png_bytep out, png_size_t length) {
    auto* r = static_cast<Reader*>(png_get_io_ptr(png));
    const std::size_t left = r->data.size() - r->pos;
    if (length > left) {
        // The file ends inside this read. libpng reads compressed data in pieces of up to
        // 8 KiB; the bytes that are there are handed over (padded) once, so the rows they hold
        // are still decoded before the next read fails.
        if (left == 0 || r->endedEarly)
            png_error(png, "the file ends too early");
        std::memcpy(out, r->data.data() + r->pos, left);
        std::memset(out + left, 0, length - left);
        r->pos += left;
        r->endedEarly = true;
        return;
    }
    std::memcpy(out, r->data.data() + r->pos, length);
    r->pos += length;
}

void onError(png_structp png, png_const_charp msg) {
    auto* r = static_cast<Reader*>(png_get_error_ptr(png));
    std::snprintf(r->message, sizeof r->message, "%s", msg);
    png_longjmp(png, 1);
}
void onWarning(png_structp png, png_const_charp msg) {
    // Critical chunks are checked with "warn and use": a wrong checksum means the pixel data was
    // changed, even where the decompressor does not notice.
    auto* r = static_cast<Reader*>(png_get_error_ptr(png));
    if (r->checksumDamageAt < 0 && msg && std::strstr(msg, "CRC error"))
        r->checksumDamageAt = qint64(r->pos);
}

bool setUp(Reader& r, ByteSpan data) {
    r.data = data;
    r.png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &r, onError, onWarning);
    if (!r.png)
        return false;
    r.info = png_create_info_struct(r.png);
    if (!r.info)
        return false;
    png_set_read_fn(r.png, &r, readData);
    // The adjustable limits are checked after the header with their own message; libpng only
    // holds the hard ceiling.
    png_set_user_limits(r.png, Bitmap::kMaxSide, Bitmap::kMaxSide);
    // No chunk (a text chunk claiming gigabytes included) may make libpng allocate past the
    // metadata limit, nor may thousands of small ones add up.
    png_set_chunk_malloc_max(r.png, png_alloc_size_t(imageLimits().maxMetadataBytes));
    png_set_chunk_cache_max(r.png, 256);
    // The decoder has no use for text and palette suggestions (metadata is read apart), so
    // libpng skips them without inflating or storing them.
    static const png_byte skipped[] = "tEXt\0zTXt\0iTXt\0sPLT\0eXIf";
    png_set_keep_unknown_chunks(r.png, PNG_HANDLE_CHUNK_NEVER, skipped, 5);
    // The chunk checksums (over the compressed data) are checked so that damage zlib does not
    // notice is still reported; the adler32 over the inflated data would cost a tenth of the
    // decode time and tells nothing more.
    png_set_crc_action(r.png, PNG_CRC_WARN_USE, PNG_CRC_QUIET_USE);
#ifdef PNG_IGNORE_ADLER32
    png_set_option(r.png, PNG_IGNORE_ADLER32, PNG_OPTION_ON);
#endif
    return true;
}

QString failure(const Reader& r) { return QStringLiteral("not a valid PNG file (%1)").arg(QString::fromLatin1(r.message)); }

void resolutionOf(const Reader& r, double& x, double& y, ResolutionUnit* resolutionUnit = nullptr) {
    png_uint_32 rx = 0, ry = 0;
    int unit = 0;
    if (png_get_pHYs(r.png, r.info, &rx, &ry, &unit) && unit == PNG_RESOLUTION_METER && rx && ry) {
        x = std::round(rx * 0.0254 * 100) / 100;
        y = std::round(ry * 0.0254 * 100) / 100;
        if (resolutionUnit)
            *resolutionUnit = unitOfPixelsPerMetre(rx);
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
    // Set after setjmp and read after the longjmp, hence volatile.
    volatile png_uint_32 w = 0, h = 0;
    volatile std::size_t channels = 0;
    volatile int passes = 1;
    volatile bool alpha = false;
    if (!setUp(r, data))
        return R::failure(QStringLiteral("out of memory"));
    // Splits interleaved colour + alpha row y of buffer into the bitmap's samples and alpha plane.
    auto split = [&](const std::uint8_t* s, png_uint_32 y) {
        std::uint8_t* d = img.bitmap.row(int(y));
        std::uint8_t* ar = img.bitmap.alphaView().row(int(y));
        const std::size_t n = channels, c = n - 1;
        const png_uint_32 width = w;
        for (png_uint_32 x = 0; x < width; ++x, s += n) {
            std::memcpy(d + x * c, s, c);
            ar[x] = s[c];
        }
    };
    if (setjmp(png_jmpbuf(r.png))) {
        if (!r.decoding)
            return R::failure(failure(r));
        // libpng hands a row over before it looks for the end of the pixel data, so an error
        // there (a bad chunk after the last row) leaves every row read.
        const bool complete = passes == 1 ? png_get_current_row_number(r.png) >= h
                                          : png_get_current_pass_number(r.png) >= 7;
        if (complete) {
            if (alpha && passes == 1)
                split(buffer.data(), h - 1);
            else if (alpha)
                for (png_uint_32 y = 0; y < h; ++y)
                    split(buffer.data() + std::size_t(y) * w * channels, y);
            if (r.endedEarly)
                img.damage = damageAt(qint64(r.pos), QStringLiteral("the file ends early"));
            else if (r.checksumDamageAt >= 0)
                img.damage = damageAt(r.checksumDamageAt, QStringLiteral("checksum mismatch"));
            return img;
        }
        // The pixel data is damaged or ends early: keep what was read. Rows not reached are
        // filled (zero, transparent where there is alpha); interlaced pictures were cleared
        // before reading, so their missing passes show as that fill.
        if (passes > 1 && alpha) {
            for (png_uint_32 y = 0; y < h; ++y)
                split(buffer.data() + std::size_t(y) * w * channels, y);
        } else if (passes == 1) {
            const std::size_t rowBytes = std::size_t(img.bitmap.stride());
            for (png_uint_32 y = r.rowsDone; y < h; ++y) {
                std::memset(img.bitmap.row(int(y)), 0, rowBytes);
                if (alpha)
                    std::memset(img.bitmap.alphaView().row(int(y)), 0, w);
            }
        }
        if (r.endedEarly)
            img.damage = damageAt(qint64(r.pos), QStringLiteral("the file ends early"));
        else
            img.damage = damageAt(r.checksumDamageAt >= 0 ? std::min(r.checksumDamageAt, qint64(r.pos)) : qint64(r.pos));
        return img;
    }
    png_read_info(r.png, r.info);
    w = png_get_image_width(r.png, r.info), h = png_get_image_height(r.png, r.info);
    const int depth = png_get_bit_depth(r.png, r.info);
    const int type = png_get_color_type(r.png, r.info);
    if (const QString tooLarge = checkImageSize(w, h); !tooLarge.isEmpty())
        return R::failure(tooLarge);
    // zlib expands at most about 1:1032; a header promising more than that is a bomb.
    const double rawBytes = double(h) * (1.0 + double(w) * png_get_channels(r.png, r.info) * depth / 8.0);
    if (rawBytes > double(data.size()) * 1100.0 + 1e6)
        return R::failure(QStringLiteral("the file is too small for the %1 x %2 pixels it declares").arg(w).arg(h));
    img.originalSize = QSize(int(w), int(h));
    img.bitsPerSample = depth;
    img.samplesPerPixel = png_get_channels(r.png, r.info);
    resolutionOf(r, img.dpiX, img.dpiY, &img.resolutionUnit);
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
    alpha = (type & PNG_COLOR_MASK_ALPHA) || trns;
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
    passes = png_set_interlace_handling(r.png);
    png_read_update_info(r.png, r.info);
    // libpng writes every row of a non-interlaced picture; an interlaced one is cleared first so
    // that a damaged file shows the passes it holds over a defined background.
    img.bitmap = passes > 1 ? Bitmap(int(w), int(h), format) : decodeTarget(int(w), int(h), format);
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
    channels = png_get_channels(r.png, r.info);
    ImageView v = img.bitmap.view();
    if (alpha) {
        if (passes > 1)
            img.bitmap.ensureAlpha(std::uint8_t(0));
        else
            addDecodeAlpha(img.bitmap);
        buffer.assign(std::size_t(w) * channels * (passes > 1 ? h : 1), 0);
    }
    r.decoding = true;
    for (int pass = 0; pass < passes; ++pass) {
        r.pass = pass;
        for (png_uint_32 y = 0; y < h; ++y) {
            r.rowsDone = y;
            if (!alpha) {
                png_read_row(r.png, v.row(int(y)), nullptr);
            } else if (passes > 1) {
                png_read_row(r.png, buffer.data() + std::size_t(y) * w * channels, nullptr);
            } else {
                png_read_row(r.png, buffer.data(), nullptr);
                split(buffer.data(), y);
            }
        }
        r.rowsDone = h;
    }
    if (alpha && passes > 1)
        for (png_uint_32 y = 0; y < h; ++y)
            split(buffer.data() + std::size_t(y) * w * channels, y);
    png_read_end(r.png, nullptr);
    if (r.endedEarly)
        img.damage = damageAt(qint64(r.pos), QStringLiteral("the file ends early"));
    else if (r.checksumDamageAt >= 0)
        img.damage = damageAt(r.checksumDamageAt, QStringLiteral("checksum mismatch"));
    return img;
}

IoResult<QByteArray> PngCodec::write(const DecodedImage& image, const FormatParams& params) const {
    return writePng(image, params.intValue(QStringLiteral("png.compression")),
                    params.boolValue(QStringLiteral("png.interlaced")));
}

} // namespace kestrova
