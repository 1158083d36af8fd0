/*
 * Reads and writes WebP with libwebp, with readHeader and read both starting from WebPGetFeatures.
 * Animated files go through the animation decoder, which composes frames in order onto the canvas,
 * so page n needs frames 0..n decoded. Still images are decoded incrementally into an Rgb24 bitmap
 * or an RGBA buffer, so damaged or short data still yields the rows decoded before the fault.
 * write imports the bitmap into a WebPPicture and encodes it to memory from the quality and
 * lossless parameters. When the metadata carries a profile, it then adds an ICCP chunk through the
 * mux.
 */
#include "engine/io/webp/webp_codec.h"
#include "engine/io/decode_target.h"

#include "engine/io/image_limits.h"
#include "engine/io/pixel_rows.h"

#include <webp/decode.h>
#include <webp/demux.h>
#include <webp/encode.h>
#include <webp/mux.h>

#include <cstring>
#include <vector>

namespace kestrova {

namespace {
using R = IoResult<DecodedImage>;

// A file the demuxer cannot parse, or one reporting no frames, counts as one page.
int frameCount(ByteSpan data) {
    WebPData wd{data.data(), data.size()};
    WebPDemuxer* demux = WebPDemux(&wd);
    if (!demux)
        return 1;
    const int n = int(WebPDemuxGetI(demux, WEBP_FF_FRAME_COUNT));
    WebPDemuxDelete(demux);
    return std::max(1, n);
}
// The encoded file with the colour profile as its ICCP chunk (the extended file layout).
IoResult<QByteArray> withIccProfile(const QByteArray& encoded, const QByteArray& icc) {
    const WebPData in{reinterpret_cast<const uint8_t*>(encoded.constData()), std::size_t(encoded.size())};
    // With copy_data 1 the mux holds its own copy of the encoded bytes.
    WebPMux* mux = WebPMuxCreate(&in, 1);
    if (!mux)
        return IoResult<QByteArray>::failure(QStringLiteral("cannot add the colour profile to the WebP file"));
    const WebPData profile{reinterpret_cast<const uint8_t*>(icc.constData()), std::size_t(icc.size())};
    WebPData assembled{};
    const bool ok = WebPMuxSetChunk(mux, "ICCP", &profile, 1) == WEBP_MUX_OK && WebPMuxAssemble(mux, &assembled) == WEBP_MUX_OK;
    WebPMuxDelete(mux);
    if (!ok)
        return IoResult<QByteArray>::failure(QStringLiteral("cannot add the colour profile to the WebP file"));
    // The bytes are copied out before WebPDataClear frees the assembled buffer.
    QByteArray out(reinterpret_cast<const char*>(assembled.bytes), qsizetype(assembled.size));
    WebPDataClear(&assembled);
    return out;
}
} // namespace

const CodecInfo& WebpCodec::info() const {
    static const CodecInfo i{QStringLiteral("webp"), QStringLiteral("WebP"), {QStringLiteral("webp")}, true, true, true, true, false};
    return i;
}

bool WebpCodec::sniff(ByteSpan h) const {
    // RIFF at offset 0 and WEBP at offset 8. The RIFF size in bytes 4..7 is not checked.
    return h.size() >= 12 && std::memcmp(h.data(), "RIFF", 4) == 0 && std::memcmp(h.data() + 8, "WEBP", 4) == 0;
}

IoResult<ImageHeader> WebpCodec::readHeader(ByteSpan data) const {
    WebPBitstreamFeatures f;
    if (WebPGetFeatures(data.data(), data.size(), &f) != VP8_STATUS_OK)
        return IoResult<ImageHeader>::failure(QStringLiteral("not a valid WebP file"));
    ImageHeader h;
    h.size = QSize(f.width, f.height);
    h.samplesPerPixel = f.has_alpha ? 4 : 3;
    // The page count needs a demux pass, so it is done only for animations.
    h.pageCount = f.has_animation ? frameCount(data) : 1;
    return h;
}

R WebpCodec::read(ByteSpan data, const LoadOptions& options) const {
    WebPBitstreamFeatures f;
    if (WebPGetFeatures(data.data(), data.size(), &f) != VP8_STATUS_OK)
        return R::failure(QStringLiteral("not a valid WebP file"));
    // The size limit is checked before any pixel memory is allocated.
    if (const QString tooLarge = checkImageSize(f.width, f.height); !tooLarge.isEmpty())
        return R::failure(tooLarge);
    DecodedImage img;
    img.originalSize = QSize(f.width, f.height);
    img.samplesPerPixel = f.has_alpha ? 4 : 3;
    if (f.has_animation) {
        WebPData wd{data.data(), data.size()};
        WebPAnimDecoderOptions opt;
        WebPAnimDecoderOptionsInit(&opt);
        opt.color_mode = MODE_RGBA;
        opt.use_threads = 1;
        WebPAnimDecoder* dec = WebPAnimDecoderNew(&wd, &opt);
        if (!dec)
            return R::failure(QStringLiteral("not a valid WebP file (damaged animation)"));
        WebPAnimInfo ai;
        WebPAnimDecoderGetInfo(dec, &ai);
        img.pageCount = int(std::max(1u, ai.frame_count));
        // The bitmap is built at the canvas size, so the canvas is checked as well.
        if (const QString tooLarge = checkImageSize(ai.canvas_width, ai.canvas_height); !tooLarge.isEmpty()) {
            WebPAnimDecoderDelete(dec);
            return R::failure(tooLarge);
        }
        // The message is 1-based: options.page 2 on a two-frame file reads "page 3 does not exist;
        // the file has 2 page(s)".
        if (options.page >= img.pageCount) {
            WebPAnimDecoderDelete(dec);
            return R::failure(QStringLiteral("page %1 does not exist; the file has %2 page(s)").arg(options.page + 1).arg(img.pageCount));
        }
        uint8_t* buf = nullptr;
        int ts = 0, prev = 0;
        // Each call composes the next frame over the canvas left by earlier ones, so page n takes
        // n + 1 calls. buf points into the decoder's canvas, which is why the bitmap is built
        // before the decoder is deleted.
        for (int i = 0; i <= options.page; ++i) {
            prev = ts;
            if (!WebPAnimDecoderGetNext(dec, &buf, &ts)) {
                WebPAnimDecoderDelete(dec);
                return R::failure(QStringLiteral("not a valid WebP file (damaged frame %1)").arg(i + 1));
            }
        }
        img.bitmap = bitmapFromRgba(buf, int(ai.canvas_width), int(ai.canvas_height), std::ptrdiff_t(ai.canvas_width) * 4, true);
        // ts is frame n's end timestamp and prev that of frame n − 1 (0 for page 0). For example,
        // 100 and 250 give a 150 ms delay.
        img.frameDelayMs = ts - prev;
        img.pageIndex = options.page;
        WebPAnimDecoderDelete(dec);
        return img;
    }
    if (options.page != 0)
        return R::failure(QStringLiteral("page %1 does not exist; the file has 1 page").arg(options.page + 1));
    // Decoded incrementally, so that a file that ends early or breaks off keeps the rows decoded
    // before that point (the library tells how far it got).
    const bool alpha = f.has_alpha;
    const int channels = alpha ? 4 : 3;
    Bitmap rgb;
    std::vector<uint8_t> rgba;
    uint8_t* out = nullptr;
    std::size_t outSize = 0;
    int stride = 0;
    // Without alpha the decoder writes straight into the final bitmap at its stride. With alpha it
    // writes a packed RGBA buffer that bitmapFromRgba converts afterwards.
    if (!alpha) {
        rgb = decodeTarget(f.width, f.height, PixelFormat::Rgb24);
        if (rgb.isNull())
            return R::failure(QStringLiteral("not enough memory for the image"));
        ImageView v = rgb.view();
        out = v.data, stride = int(v.stride), outSize = std::size_t(v.stride) * std::size_t(v.height);
    } else {
        rgba.resize(std::size_t(f.width) * f.height * 4);
        out = rgba.data(), stride = f.width * 4, outSize = rgba.size();
    }
    // The decoder writes into out; outSize must cover stride × height.
    WebPIDecoder* dec = WebPINewRGB(alpha ? MODE_RGBA : MODE_RGB, out, outSize, stride);
    if (!dec)
        return R::failure(QStringLiteral("not enough memory for the WebP decoder"));
    const VP8StatusCode status = WebPIUpdate(dec, data.data(), data.size());
    int rowsDone = 0;
    // rowsDone is asked for only after a failure, and stays 0 if the decoder cannot report it.
    if (status != VP8_STATUS_OK && !WebPIDecGetRGB(dec, &rowsDone, nullptr, nullptr, nullptr))
        rowsDone = 0;
    WebPIDelete(dec);
    if (status != VP8_STATUS_OK) {
        // SUSPENDED means the data ran out, and is accepted even with no rows. Any other error
        // with no decoded rows fails the read.
        if (status != VP8_STATUS_SUSPENDED && rowsDone <= 0)
            return R::failure(QStringLiteral("not a valid WebP file (damaged data)"));
        rowsDone = std::clamp(rowsDone, 0, f.height);
        // Rows from rowsDone on are zeroed, black and, with alpha, transparent. For example,
        // height 100 and rowsDone 40 zero rows 40..99.
        for (int y = rowsDone; y < f.height; ++y)
            std::memset(out + std::size_t(y) * std::size_t(stride), 0, std::size_t(f.width) * std::size_t(channels));
        // A truncation is placed at the file size. Other errors carry no offset (-1) and the
        // libwebp status number.
        img.damage = status == VP8_STATUS_SUSPENDED
                         ? damageAt(std::int64_t(data.size()), QStringLiteral("the file ends early"))
                         : damageAt(-1, QStringLiteral("error %1 in the compressed data").arg(int(status)));
    }
    img.bitmap = alpha ? bitmapFromRgba(rgba.data(), f.width, f.height, std::ptrdiff_t(f.width) * 4, true) : rgb;
    return img;
}

IoResult<QByteArray> WebpCodec::write(const DecodedImage& image, const FormatParams& params) const {
    using W = IoResult<QByteArray>;
    const Bitmap& bmp = image.bitmap;
    // Checked before any conversion, since WebPEncode would reject the picture anyway.
    if (bmp.width() > WEBP_MAX_DIMENSION || bmp.height() > WEBP_MAX_DIMENSION)
        return W::failure(QStringLiteral("WebP files hold at most %1 x %1 pixels").arg(WEBP_MAX_DIMENSION));
    WebPConfig config;
    if (!WebPConfigInit(&config))
        return W::failure(QStringLiteral("WebP encoder version mismatch"));
    config.quality = float(params.intValue(QStringLiteral("webp.quality")));
    config.lossless = params.boolValue(QStringLiteral("webp.lossless")) ? 1 : 0;
    // Encoder effort: 3 for lossless, 4 for lossy. thread_level 1 lets the encoder use threads.
    config.method = config.lossless ? 3 : 4;
    config.thread_level = 1;
    WebPPicture pic;
    WebPPictureInit(&pic);
    pic.width = bmp.width();
    pic.height = bmp.height();
    // The lossless encoder works on ARGB samples, the lossy one on YUV, so the picture's storage
    // follows lossless.
    pic.use_argb = config.lossless;
    const bool alpha = bmp.hasAlpha();
    int ok = 0;
    std::vector<uint8_t> buf;
    if (!alpha && bmp.format() == PixelFormat::Rgb24) {
        // The rows as they are: no intermediate copy of a large picture.
        ok = WebPPictureImportRGB(&pic, bmp.constRow(0), int(bmp.stride()));
    } else {
        // Other formats, or any bitmap with alpha, are converted into a packed buffer: 4 bytes per
        // pixel with alpha, 3 without. For example, width 1000 with alpha gives 4000-byte rows.
        const std::size_t rowBytes = std::size_t(bmp.width()) * (alpha ? 4 : 3);
        buf.resize(rowBytes * std::size_t(bmp.height()));
        for (int y = 0; y < bmp.height(); ++y) {
            if (alpha)
                rowToRgba(bmp, y, buf.data() + y * rowBytes);
            else
                rowToRgb(bmp, y, buf.data() + y * rowBytes);
        }
        ok = alpha ? WebPPictureImportRGBA(&pic, buf.data(), int(rowBytes)) : WebPPictureImportRGB(&pic, buf.data(), int(rowBytes));
    }
    if (!ok) {
        WebPPictureFree(&pic);
        return W::failure(QStringLiteral("not enough memory for the WebP encoder"));
    }
    // The memory writer collects the encoded bytes. It is cleared on both paths after they are
    // copied.
    WebPMemoryWriter writer;
    WebPMemoryWriterInit(&writer);
    pic.writer = WebPMemoryWrite;
    pic.custom_ptr = &writer;
    const int encoded = WebPEncode(&config, &pic);
    WebPPictureFree(&pic);
    if (!encoded) {
        WebPMemoryWriterClear(&writer);
        return W::failure(QStringLiteral("WebP encoder failed (error %1)").arg(int(pic.error_code)));
    }
    QByteArray out(reinterpret_cast<const char*>(writer.mem), qsizetype(writer.size));
    WebPMemoryWriterClear(&writer);
    // A file with a profile is returned only if the profile chunk can be added; otherwise write
    // fails.
    if (!image.metadata.icc.isEmpty())
        return withIccProfile(out, image.metadata.icc);
    return out;
}

} // namespace kestrova
