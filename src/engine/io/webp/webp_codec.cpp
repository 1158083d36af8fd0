#include "engine/io/webp/webp_codec.h"
#include "engine/io/decode_target.h"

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
    WebPMux* mux = WebPMuxCreate(&in, 1);
    if (!mux)
        return IoResult<QByteArray>::failure(QStringLiteral("cannot add the colour profile to the WebP file"));
    const WebPData profile{reinterpret_cast<const uint8_t*>(icc.constData()), std::size_t(icc.size())};
    WebPData assembled{};
    const bool ok = WebPMuxSetChunk(mux, "ICCP", &profile, 1) == WEBP_MUX_OK && WebPMuxAssemble(mux, &assembled) == WEBP_MUX_OK;
    WebPMuxDelete(mux);
    if (!ok)
        return IoResult<QByteArray>::failure(QStringLiteral("cannot add the colour profile to the WebP file"));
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
    return h.size() >= 12 && std::memcmp(h.data(), "RIFF", 4) == 0 && std::memcmp(h.data() + 8, "WEBP", 4) == 0;
}

IoResult<ImageHeader> WebpCodec::readHeader(ByteSpan data) const {
    WebPBitstreamFeatures f;
    if (WebPGetFeatures(data.data(), data.size(), &f) != VP8_STATUS_OK)
        return IoResult<ImageHeader>::failure(QStringLiteral("not a valid WebP file"));
    ImageHeader h;
    h.size = QSize(f.width, f.height);
    h.samplesPerPixel = f.has_alpha ? 4 : 3;
    h.pageCount = f.has_animation ? frameCount(data) : 1;
    return h;
}

R WebpCodec::read(ByteSpan data, const LoadOptions& options) const {
    WebPBitstreamFeatures f;
    if (WebPGetFeatures(data.data(), data.size(), &f) != VP8_STATUS_OK)
        return R::failure(QStringLiteral("not a valid WebP file"));
    if (!Bitmap::sizeIsAllowed(f.width, f.height))
        return R::failure(QStringLiteral("image of %1 x %2 pixels is larger than allowed").arg(f.width).arg(f.height));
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
        if (!Bitmap::sizeIsAllowed(ai.canvas_width, ai.canvas_height) || options.page >= img.pageCount) {
            WebPAnimDecoderDelete(dec);
            return R::failure(QStringLiteral("page %1 does not exist; the file has %2 page(s)").arg(options.page + 1).arg(img.pageCount));
        }
        uint8_t* buf = nullptr;
        int ts = 0, prev = 0;
        for (int i = 0; i <= options.page; ++i) {
            prev = ts;
            if (!WebPAnimDecoderGetNext(dec, &buf, &ts)) {
                WebPAnimDecoderDelete(dec);
                return R::failure(QStringLiteral("not a valid WebP file (damaged frame %1)").arg(i + 1));
            }
        }
        img.bitmap = bitmapFromRgba(buf, int(ai.canvas_width), int(ai.canvas_height), std::ptrdiff_t(ai.canvas_width) * 4, true);
        img.frameDelayMs = ts - prev;
        img.pageIndex = options.page;
        WebPAnimDecoderDelete(dec);
        return img;
    }
    if (options.page != 0)
        return R::failure(QStringLiteral("page %1 does not exist; the file has 1 page").arg(options.page + 1));
    if (!f.has_alpha) {
        img.bitmap = decodeTarget(f.width, f.height, PixelFormat::Rgb24);
        if (img.bitmap.isNull())
            return R::failure(QStringLiteral("not enough memory for the image"));
        ImageView v = img.bitmap.view();
        if (!WebPDecodeRGBInto(data.data(), data.size(), v.data, size_t(v.stride) * v.height, int(v.stride)))
            return R::failure(QStringLiteral("not a valid WebP file (damaged data)"));
        return img;
    }
    std::vector<uint8_t> rgba(std::size_t(f.width) * f.height * 4);
    if (!WebPDecodeRGBAInto(data.data(), data.size(), rgba.data(), rgba.size(), f.width * 4))
        return R::failure(QStringLiteral("not a valid WebP file (damaged data)"));
    img.bitmap = bitmapFromRgba(rgba.data(), f.width, f.height, std::ptrdiff_t(f.width) * 4, true);
    return img;
}

IoResult<QByteArray> WebpCodec::write(const DecodedImage& image, const FormatParams& params) const {
    using W = IoResult<QByteArray>;
    const Bitmap& bmp = image.bitmap;
    if (bmp.width() > WEBP_MAX_DIMENSION || bmp.height() > WEBP_MAX_DIMENSION)
        return W::failure(QStringLiteral("WebP files hold at most %1 x %1 pixels").arg(WEBP_MAX_DIMENSION));
    WebPConfig config;
    if (!WebPConfigInit(&config))
        return W::failure(QStringLiteral("WebP encoder version mismatch"));
    config.quality = float(params.intValue(QStringLiteral("webp.quality")));
    config.lossless = params.boolValue(QStringLiteral("webp.lossless")) ? 1 : 0;
    config.method = config.lossless ? 3 : 4;
    config.thread_level = 1;
    WebPPicture pic;
    WebPPictureInit(&pic);
    pic.width = bmp.width();
    pic.height = bmp.height();
    pic.use_argb = config.lossless;
    const bool alpha = bmp.hasAlpha();
    int ok = 0;
    std::vector<uint8_t> buf;
    if (!alpha && bmp.format() == PixelFormat::Rgb24) {
        // The rows as they are: no intermediate copy of a large picture.
        ok = WebPPictureImportRGB(&pic, bmp.constRow(0), int(bmp.stride()));
    } else {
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
    if (!image.metadata.icc.isEmpty())
        return withIccProfile(out, image.metadata.icc);
    return out;
}

} // namespace kestrova
