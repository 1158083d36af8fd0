/*
 * Decodes camera RAW files with LibRaw. read either decodes the embedded preview or develops the
 * sensor data with the dialog's RawSettings. Every entry point makes its own heap LibRaw object
 * and opens the buffer with openRaw. For development, apply must set the parameters before unpack,
 * then dcraw_process and dcraw_make_mem_image run in that order. The 8-bit RGB result is copied
 * into a bitmap. readRawCameraInfo reads only the parsed metadata and predicts the developed size
 * without unpacking any pixels.
 */
#include "engine/io/raw/raw_codec.h"
#include "engine/io/decode_target.h"

#include "engine/io/jpeg/jpeg_codec.h"

#include <libraw/libraw.h>

#include <QTimeZone>

#include <cmath>
#include <cstring>
#include <memory>

namespace kestrova {

namespace {
using R = IoResult<DecodedImage>;

QString why(int code) { return QStringLiteral("not a readable camera RAW file (%1)").arg(QString::fromLatin1(libraw_strerror(code))); }

// Maps the dialog settings onto LibRaw's processing parameters, which take effect only if set
// before dcraw_process.
void apply(LibRaw& raw, const RawSettings& s) {
    auto& p = raw.imgdata.params;
    p.output_bps = 8;
    p.half_size = s.outputSize == RawOutputSize::HalfSize ? 1 : 0;
    p.four_color_rgb = s.fourColorRgb ? 1 : 0;
    p.use_auto_wb = s.autoWhiteBalance ? 1 : 0;
    p.use_camera_wb = s.cameraWhiteBalance ? 1 : 0;
    // 0 turns LibRaw's maximum adjustment off, and 0.75 turns it on.
    p.adjust_maximum_thr = s.autoAdjustColors ? 0.75f : 0.0f;
    // LibRaw takes the reciprocal of the gamma. For example, the default 2.222 gives 0.45; a gamma
    // of zero or below also falls back to 2.222.
    p.gamm[0] = s.gamma > 0 ? 1.0 / s.gamma : 1.0 / 2.222;
    p.gamm[1] = s.gammaSlope;
    p.bright = float(s.brightness);
    // The flag has the opposite sense in LibRaw, so autoBrightness true sets no_auto_bright to 0.
    p.no_auto_bright = s.autoBrightness ? 0 : 1;
    p.output_color = std::clamp(int(s.colorSpace), 0, 5); // LibRaw numbers them the same way
    p.highlight = std::clamp(s.highlightMode, 0, 9);
    // Quick interpolation forces quality 0; otherwise the enum value, kept to 0..4, is passed as
    // it is.
    p.user_qual = s.quickInterpolate ? 0 : std::clamp(int(s.interpolation), 0, 4);
    // aber[0] and aber[2] scale the red and blue channels; a non-positive scale means 1.0, no
    // change.
    p.aber[0] = s.redScale > 0 ? s.redScale : 1.0;
    p.aber[2] = s.blueScale > 0 ? s.blueScale : 1.0;
    p.user_flip = 0; // pixels come back upright; the EXIF orientation is not applied again
}

// The embedded preview or thumbnail, decoded.
R thumbnail(LibRaw& raw) {
    // Loads the embedded preview that LibRaw found while parsing; fails when there is none.
    if (int e = raw.unpack_thumb(); e != LIBRAW_SUCCESS)
        return R::failure(QStringLiteral("the RAW file has no embedded picture (%1)").arg(QString::fromLatin1(libraw_strerror(e))));
    const auto& t = raw.imgdata.thumbnail;
    if (t.tformat == LIBRAW_THUMBNAIL_JPEG && t.thumb && t.tlength > 0) {
        LoadOptions o;
        o.applyOrientation = false;
        // Orientation is left as stored, the same as for developed pixels, which keep user_flip 0.
        return JpegCodec().read(ByteSpan(reinterpret_cast<const std::uint8_t*>(t.thumb), t.tlength), o);
    }
    // Copies a raw RGB thumbnail only when the buffer covers every row. For example, 160 × 120
    // needs 57600 bytes.
    if (t.tformat == LIBRAW_THUMBNAIL_BITMAP && t.thumb && t.tcolors == 3 &&
        std::size_t(t.twidth) * t.theight * 3 <= t.tlength && Bitmap::sizeIsAllowed(t.twidth, t.theight)) {
        DecodedImage img;
        img.bitmap = decodeTarget(t.twidth, t.theight, PixelFormat::Rgb24);
        for (int y = 0; y < t.theight; ++y)
            std::memcpy(img.bitmap.row(y), t.thumb + std::size_t(y) * t.twidth * 3, std::size_t(t.twidth) * 3);
        return img;
    }
    return R::failure(QStringLiteral("the embedded picture of the RAW file is in an unsupported form"));
}

// Returns LibRaw's error code, LIBRAW_SUCCESS when the buffer was recognised and parsed.
int openRaw(LibRaw& raw, ByteSpan data) {
    return raw.open_buffer(const_cast<std::uint8_t*>(data.data()), data.size());
}
} // namespace

const CodecInfo& RawCodec::info() const {
    static const CodecInfo i{QStringLiteral("raw"), QStringLiteral("Camera RAW"),
                             QString::fromLatin1("crw cr2 cr3 dng nef raw raf x3f orf srf mrw dcr bay pef sr2 arw kdc mef 3fr k25 "
                                                 "erf cam cs1 dc2 dcs fff mdc mos nrw ptx pxn rdc rw2 rwl iiq srw")
                                 .split(u' '),
                             true, false, false, true, false};
    return i;
}

bool RawCodec::sniff(ByteSpan h) const {
    // at matches when h holds at least off + strlen(s) bytes and those bytes equal s.
    auto at = [&](std::size_t off, const char* s) {
        const std::size_t n = std::strlen(s);
        return h.size() >= off + n && std::memcmp(h.data() + off, s, n) == 0;
    };
    return at(0, "II*\0") || at(0, "MM\0*") || at(0, "FUJIFILMCCD-RAW") || at(0, "IIRO") || at(0, "IIRS") ||
           at(0, "IIU\0") || at(6, "HEAPCCDR") || at(4, "ftypcrx ") || at(0, "FOVb");
}

IoResult<ImageHeader> RawCodec::readHeader(ByteSpan data) const {
    auto raw = std::make_unique<LibRaw>();
    if (int e = openRaw(*raw, data); e != LIBRAW_SUCCESS)
        return IoResult<ImageHeader>::failure(why(e));
    ImageHeader h;
    h.size = QSize(raw->imgdata.sizes.width, raw->imgdata.sizes.height);
    // Flip bit 4 marks a quarter turn, so width and height swap. For example, a 6000 × 4000 frame
    // shot upright reports 4000 × 6000.
    if (raw->imgdata.sizes.flip & 4)
        h.size.transpose();
    h.samplesPerPixel = 3;
    h.bitsPerSample = 16;
    return h;
}

R RawCodec::read(ByteSpan data, const LoadOptions& options) const {
    if (options.page != 0)
        return R::failure(QStringLiteral("page %1 does not exist; the file has 1 page").arg(options.page + 1));
    // LibRaw's object holds several megabytes of tables: on the heap, one per call (thread safe).
    auto raw = std::make_unique<LibRaw>();
    if (int e = openRaw(*raw, data); e != LIBRAW_SUCCESS)
        return R::failure(why(e));
    const auto& s = raw->imgdata.sizes;
    // Both the full sensor area and the visible area are checked before any pixels are unpacked.
    if (!Bitmap::sizeIsAllowed(s.raw_width, s.raw_height) || !Bitmap::sizeIsAllowed(s.width, s.height))
        return R::failure(QStringLiteral("image of %1 x %2 pixels is larger than allowed").arg(s.raw_width).arg(s.raw_height));
    const RawSettings& settings = options.raw;
    // Both preview modes skip development entirely, but still report the visible sensor size as
    // the original size.
    if (settings.outputSize == RawOutputSize::JpegThumbnail || settings.outputSize == RawOutputSize::EmbeddedJpeg) {
        R r = thumbnail(*raw);
        if (r)
            r->originalSize = QSize(s.width, s.height);
        return r;
    }
    apply(*raw, settings);
    if (int e = raw->unpack(); e != LIBRAW_SUCCESS)
        return R::failure(why(e));
    if (int e = raw->dcraw_process(); e != LIBRAW_SUCCESS)
        return R::failure(why(e));
    int err = 0;
    libraw_processed_image_t* out = raw->dcraw_make_mem_image(&err);
    if (!out)
        return R::failure(why(err));
    // Frees LibRaw's image on every return below, including the format rejection.
    std::unique_ptr<libraw_processed_image_t, void (*)(libraw_processed_image_t*)> guard(out, LibRaw::dcraw_clear_mem);
    // Only an 8-bit, 3-colour bitmap matches the Rgb24 copy below; output_bps is set to 8 in apply
    // for that reason.
    if (out->type != LIBRAW_IMAGE_BITMAP || out->colors != 3 || out->bits != 8 || !Bitmap::sizeIsAllowed(out->width, out->height))
        return R::failure(QStringLiteral("the RAW developer produced an unsupported picture"));
    DecodedImage img;
    img.bitmap = decodeTarget(out->width, out->height, PixelFormat::Rgb24);
    if (img.bitmap.isNull())
        return R::failure(QStringLiteral("not enough memory for the image"));
    for (int y = 0; y < out->height; ++y)
        std::memcpy(img.bitmap.row(y), out->data + std::size_t(y) * out->width * 3, std::size_t(out->width) * 3);
    img.originalSize = QSize(s.width, s.height);
    img.bitsPerSample = 16;
    img.samplesPerPixel = 3;
    return img;
}

IoResult<RawCameraInfo> readRawCameraInfo(ByteSpan data, const RawSettings& settings) {
    auto raw = std::make_unique<LibRaw>();
    if (int e = openRaw(*raw, data); e != LIBRAW_SUCCESS)
        return IoResult<RawCameraInfo>::failure(why(e));
    RawCameraInfo info;
    const auto& id = raw->imgdata.idata;
    // trimmed drops the joining space when the make or the model is empty.
    info.camera = QStringLiteral("%1 %2").arg(QString::fromLatin1(id.make), QString::fromLatin1(id.model)).trimmed();
    const auto& o = raw->imgdata.other;
    if (o.timestamp > 0)
        info.date = QDateTime::fromSecsSinceEpoch(qint64(o.timestamp));
    const auto& lens = raw->imgdata.lens;
    info.lens = QStringLiteral("%1 %2").arg(QString::fromLatin1(lens.LensMake), QString::fromLatin1(lens.Lens)).trimmed();
    if (o.aperture > 0)
        info.aperture = QStringLiteral("f/%1").arg(double(o.aperture), 0, 'g', 3);
    info.focalLength = o.focal_len;
    int w = raw->imgdata.sizes.width, h = raw->imgdata.sizes.height;
    // Rounds up, matching half-size development. For example, 6001 × 4001 gives 3001 × 2001.
    if (settings.outputSize == RawOutputSize::HalfSize)
        w = (w + 1) / 2, h = (h + 1) / 2;
    if (raw->imgdata.sizes.flip & 4)
        std::swap(w, h);
    info.width = w;
    info.height = h;
    return info;
}

} // namespace kestrova
