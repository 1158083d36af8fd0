#include "engine/io/magick/magick_codec.h"

#include "engine/io/magick/psd_layer_records.h"
#include "engine/io/pixel_rows.h"

#include <Magick++.h>

#include <cmath>
#include <list>
#include <mutex>
#include <vector>

namespace kestrova {

namespace {
using R = IoResult<DecodedImage>;

void initialise() {
    static std::once_flag once;
    std::call_once(once, [] {
        Magick::InitializeMagick(nullptr);
        // Limits in ImageMagick itself too, so no coder allocates past them.
        Magick::ResourceLimits::width(Bitmap::kMaxSide);
        Magick::ResourceLimits::height(Bitmap::kMaxSide);
        Magick::ResourceLimits::area(Bitmap::kMaxPixels);
        Magick::ResourceLimits::disk(0); // never spill untrusted input to temporary files
    });
}

QString what(const std::exception& e) { return QString::fromLocal8Bit(e.what()); }

Bitmap toBitmap(Magick::Image& image) {
    // Log (Cineon), linear RGB (DPX) and other encodings are brought to sRGB values.
    const auto space = image.colorSpace();
    if (space != Magick::sRGBColorspace && space != Magick::GRAYColorspace && space != Magick::UndefinedColorspace &&
        space != Magick::TransparentColorspace)
        image.colorSpace(Magick::sRGBColorspace);
    const int w = int(image.columns()), h = int(image.rows());
    if (!Bitmap::sizeIsAllowed(w, h))
        return {};
    const bool alpha = image.matte();
    const bool gray = !alpha && (image.type() == Magick::GrayscaleType || image.type() == Magick::BilevelType);
    Bitmap bmp(w, h, gray ? PixelFormat::Gray8 : PixelFormat::Rgb24);
    if (bmp.isNull())
        return bmp;
    if (gray) {
        std::vector<std::uint8_t> buf(std::size_t(w) * h);
        image.write(0, 0, size_t(w), size_t(h), "I", Magick::CharPixel, buf.data());
        for (int y = 0; y < h; ++y)
            std::memcpy(bmp.row(y), buf.data() + std::size_t(y) * w, std::size_t(w));
        return bmp;
    }
    std::vector<std::uint8_t> buf(std::size_t(w) * h * 4);
    image.write(0, 0, size_t(w), size_t(h), "RGBA", Magick::CharPixel, buf.data());
    if (!alpha) {
        for (int y = 0; y < h; ++y) {
            std::uint8_t* d = bmp.row(y);
            const std::uint8_t* s = buf.data() + std::size_t(y) * w * 4;
            for (int x = 0; x < w; ++x)
                d[3 * x] = s[4 * x], d[3 * x + 1] = s[4 * x + 1], d[3 * x + 2] = s[4 * x + 2];
        }
        return bmp;
    }
    return bitmapFromRgba(buf.data(), w, h, std::ptrdiff_t(w) * 4, true);
}

// Sizes of every image of a file, read without decoding pixels.
struct Pinged {
    std::vector<QSize> sizes;
    int depth = 8;
    bool alpha = false;
};

void forceFormat(MagickCore::ImageInfo* info, const QString& format) {
    const QByteArray f = format.toLatin1();
    MagickCore::CopyMagickString(info->magick, f.constData(), MaxTextExtent);
    MagickCore::CopyMagickString(info->filename, (f + ":").constData(), MaxTextExtent);
    info->affirm = MagickCore::MagickTrue;
}

QString ping(const QString& format, const QString& name, ByteSpan data, Pinged& out) {
    initialise();
    MagickCore::ImageInfo* info = MagickCore::AcquireImageInfo();
    forceFormat(info, format);
    MagickCore::ExceptionInfo* ex = MagickCore::AcquireExceptionInfo();
    MagickCore::Image* list = MagickCore::PingBlob(info, data.data(), data.size(), ex);
    QString error;
    if (!list)
        error = QStringLiteral("not a valid %1 file (%2)")
                    .arg(name, QString::fromLocal8Bit(ex->reason ? ex->reason : "unreadable"));
    for (MagickCore::Image* p = list; p; p = p->next)
        out.sizes.push_back(QSize(int(std::min<size_t>(p->columns, 1u << 30)), int(std::min<size_t>(p->rows, 1u << 30))));
    if (list) {
        out.depth = int(list->depth);
        out.alpha = list->matte != MagickCore::MagickFalse;
        MagickCore::DestroyImageList(list);
    }
    MagickCore::DestroyExceptionInfo(ex);
    MagickCore::DestroyImageInfo(info);
    if (error.isEmpty() && out.sizes.empty())
        error = QStringLiteral("not a valid %1 file").arg(name);
    return error;
}

// Reads the images of a file in format, with ImageMagick's warnings ignored.
QString readImages(const QString& format, ByteSpan data, std::list<Magick::Image>& out) {
    initialise();
    try {
        Magick::Blob blob(data.data(), data.size());
        Magick::ReadOptions options;
        options.quiet(true);
        forceFormat(options.imageInfo(), format);
        Magick::readImages(&out, blob, options);
    } catch (const Magick::Warning&) {
    } catch (const std::exception& e) {
        return QStringLiteral("not a valid %1 file (%2)").arg(format, what(e));
    }
    if (out.empty())
        return QStringLiteral("not a valid %1 file").arg(format);
    return {};
}
} // namespace

IoResult<ImageHeader> MagickCodec::readHeader(ByteSpan data) const {
    Pinged p;
    if (QString e = ping(QString::fromLatin1(m_format.magick), m_format.info.name, data, p); !e.isEmpty())
        return IoResult<ImageHeader>::failure(e);
    ImageHeader h;
    h.size = p.sizes.front();
    h.pageCount = m_format.info.keepsLayers ? 1 : int(p.sizes.size());
    h.bitsPerSample = p.depth;
    h.samplesPerPixel = p.alpha ? 4 : 3;
    return h;
}

R MagickCodec::read(ByteSpan data, const LoadOptions& options) const {
    return magickDecode(QString::fromLatin1(m_format.magick), data, options);
}

IoResult<QByteArray> MagickCodec::write(const DecodedImage& image, const FormatParams& params) const {
    if (!m_format.info.canWrite)
        return Codec::write(image, params);
    return magickEncode(QString::fromLatin1(m_format.magick), image, params);
}

R magickDecode(const QString& format, ByteSpan data, const LoadOptions& options) {
    // Ping first: the size of every frame is known before any pixel memory is taken.
    Pinged pinged;
    if (QString e = ping(format, format, data, pinged); !e.isEmpty())
        return R::failure(e);
    for (const QSize& s : pinged.sizes)
        if (!Bitmap::sizeIsAllowed(s.width(), s.height()))
            return R::failure(QStringLiteral("image of %1 x %2 pixels is larger than allowed").arg(s.width()).arg(s.height()));
    const bool layered = format == u"PSD";
    // ImageMagick multiplies a layer's opacity into its pixels and ignores its visibility: read
    // both from the records and hand it a copy with every layer opaque and shown.
    std::vector<PsdLayerRecord> records;
    QByteArray plain;
    const ByteSpan original = data;
    if (layered && options.loadLayers) {
        records = psdLayerRecords(data);
        if (!records.empty()) {
            plain = QByteArray(reinterpret_cast<const char*>(data.data()), qsizetype(data.size()));
            for (const PsdLayerRecord& r : records) {
                plain[qsizetype(r.opacityOffset)] = char(255);
                plain[qsizetype(r.opacityOffset + 2)] = char(std::uint8_t(plain[qsizetype(r.opacityOffset + 2)]) & ~kPsdLayerHidden);
            }
            data = ByteSpan(reinterpret_cast<const std::uint8_t*>(plain.constData()), data.size());
        }
    }
    std::list<Magick::Image> images;
    if (QString e = readImages(format, data, images); !e.isEmpty())
        return R::failure(e);
    if (!records.empty() && records.size() + 1 != images.size()) {
        // ImageMagick left some layers out (empty ones, group markers): the records cannot be
        // matched to its images, so let it fold the opacities into the pixels as it does.
        records.clear();
        images.clear();
        if (QString e = readImages(format, original, images); !e.isEmpty())
            return R::failure(e);
    }
    DecodedImage img;
    img.pageCount = layered ? 1 : int(images.size());
    if (options.page >= img.pageCount)
        return R::failure(QStringLiteral("page %1 does not exist; the file has %2 page(s)").arg(options.page + 1).arg(img.pageCount));
    auto it = images.begin();
    std::advance(it, options.page);
    try {
        Magick::Image& page = *it;
        img.bitmap = toBitmap(page);
        if (img.bitmap.isNull())
            return R::failure(QStringLiteral("not enough memory for the image"));
        img.pageIndex = options.page;
        img.originalSize = img.bitmap.size();
        img.bitsPerSample = int(page.depth());
        img.samplesPerPixel = page.matte() ? 4 : (img.bitmap.format() == PixelFormat::Gray8 ? 1 : 3);
        const Magick::Blob icc = page.iccColorProfile();
        if (icc.length() > 0)
            img.metadata.icc = QByteArray(static_cast<const char*>(icc.data()), qsizetype(icc.length()));
        const Magick::Geometry density = page.density();
        if (density.width() > 0 && density.height() > 0 && page.resolutionUnits() != Magick::UndefinedResolution) {
            const double k = page.resolutionUnits() == Magick::PixelsPerCentimeterResolution ? 2.54 : 1.0;
            img.dpiX = density.width() * k;
            img.dpiY = density.height() * k;
        }
        // Layered Photoshop files: the first image is the composite, the others are the layers.
        if (layered && options.loadLayers && images.size() > 1) {
            const bool matched = records.size() + 1 == images.size();
            for (auto l = std::next(images.begin()); l != images.end(); ++l) {
                ImageLayer layer;
                if (matched) {
                    const PsdLayerRecord& r = records[std::size_t(std::distance(images.begin(), l) - 1)];
                    layer.opacity = r.opacity;
                    layer.visible = r.visible;
                }
                layer.bitmap = toBitmap(*l);
                if (layer.bitmap.isNull())
                    continue;
                layer.position = QPoint(int(l->page().xOff()), int(l->page().yOff()));
                layer.name = QString::fromStdString(l->label());
                if (layer.name.isEmpty())
                    layer.name = QString::fromStdString(l->attribute("label"));
                img.layers.push_back(std::move(layer));
            }
        }
    } catch (const std::exception& e) {
        return R::failure(QStringLiteral("cannot decode the image (%1)").arg(what(e)));
    }
    return img;
}

namespace {
Magick::Image fromBitmap(const Bitmap& bmp) {
    const int w = bmp.width(), h = bmp.height();
    std::vector<std::uint8_t> buf(std::size_t(w) * h * 4);
    for (int y = 0; y < h; ++y)
        rowToRgba(bmp, y, buf.data() + std::size_t(y) * w * 4);
    Magick::Image image(size_t(w), size_t(h), "RGBA", Magick::CharPixel, buf.data());
    image.matte(bmp.hasAlpha());
    return image;
}

void applyParams(Magick::Image& image, const QString& format, const DecodedImage& src, const FormatParams& params) {
    image.magick(format.toStdString());
    image.depth(8);
    if (src.dpiX > 0 && src.dpiY > 0) {
        image.resolutionUnits(Magick::PixelsPerInchResolution);
        image.density(Magick::Geometry(size_t(std::lround(src.dpiX)), size_t(std::lround(src.dpiY))));
    }
    if (!src.metadata.icc.isEmpty()) // written by the formats that hold a profile (PSD, BMP, ...)
        image.iccColorProfile(Magick::Blob(src.metadata.icc.constData(), std::size_t(src.metadata.icc.size())));
    const bool alpha = src.bitmap.hasAlpha();
    if (format == u"BMP") {
        const int bits = params.choiceValue(QStringLiteral("bmp.bitsPerPixel")).toInt();
        if (bits == 1)
            image.type(Magick::BilevelType);
        else if (bits <= 8) {
            image.quantizeColors(bits == 4 ? 16 : 256);
            image.quantize();
            image.type(Magick::PaletteType);
        } else
            image.type(bits == 32 || alpha ? Magick::TrueColorMatteType : Magick::TrueColorType);
        if (params.boolValue(QStringLiteral("bmp.compression")) && bits <= 8)
            image.compressType(Magick::RLECompression);
        else
            image.compressType(Magick::NoCompression);
        if (bits > 8)
            image.defineValue("bmp", "format", "bmp3");
        if (bits == 32 || alpha)
            image.defineValue("bmp", "format", "bmp4");
    } else if (format == u"TGA") {
        image.compressType(params.boolValue(QStringLiteral("tga.rle")) ? Magick::RLECompression : Magick::NoCompression);
    } else if (format == u"GIF") {
        image.quantizeColors(size_t(params.intValue(QStringLiteral("gif.colors"))));
        image.quantizeDither(params.boolValue(QStringLiteral("gif.dither")));
        image.quantize();
        if (params.boolValue(QStringLiteral("gif.interlaced")))
            image.interlaceType(Magick::LineInterlace);
    } else if (format == u"PCX" || format == u"DCX") {
        if (params.choiceValue(QStringLiteral("pcx.bitsPerPixel")) == u"8") {
            image.quantizeColors(256);
            image.quantize();
            image.type(Magick::PaletteType);
        }
    } else if (format == u"JP2" || format == u"J2K") {
        const double rate = params.realValue(QStringLiteral("jpeg2000.rate"));
        if (rate < 1.0)
            image.defineValue("jp2", "rate", QString::number(1.0 / rate).toStdString());
        else
            image.quality(100);
    } else if (format == u"DPX") {
        // DPX stores linear RGB: convert explicitly, at 10 bits so the dark tones keep their steps.
        image.colorSpace(Magick::RGBColorspace);
        image.depth(10);
    } else if (format == u"PBM") {
        image.type(Magick::BilevelType);
    } else if (format == u"PGM") {
        image.type(Magick::GrayscaleType);
    } else if (format == u"ICO") {
        if (src.bitmap.width() > 256 || src.bitmap.height() > 256) {
            // Icons hold at most 256 x 256 pixels: scale into that box, keeping the aspect.
            image.filterType(Magick::LanczosFilter);
            image.resize(Magick::Geometry(256, 256));
        }
    } else if (format == u"JNG") {
        image.quality(size_t(params.intValue(QStringLiteral("jpeg.quality"))));
    }
}
} // namespace

IoResult<QByteArray> magickEncode(const QString& format, const DecodedImage& src, const FormatParams& params) {
    initialise();
    try {
        Magick::Blob blob;
        if (format == u"PSD" && !src.layers.empty()) {
            // Photoshop keeps the layers: the composite first, then one image per layer.
            std::list<Magick::Image> list;
            Magick::Image composite = fromBitmap(src.bitmap.isNull() ? src.layers.front().bitmap : src.bitmap);
            applyParams(composite, format, src, params);
            list.push_back(composite);
            for (const ImageLayer& l : src.layers) {
                Magick::Image layer = fromBitmap(l.bitmap);
                layer.matte(true);
                applyParams(layer, format, src, params);
                layer.page(Magick::Geometry(l.bitmap.width(), l.bitmap.height(), l.position.x(), l.position.y()));
                layer.label(l.name.toStdString());
                list.push_back(layer);
            }
            Magick::writeImages(list.begin(), list.end(), &blob, true);
            QByteArray bytes(static_cast<const char*>(blob.data()), qsizetype(blob.length()));
            // Opacity and visibility go into the layer records, apart from the pixels' own alpha.
            const auto records = psdLayerRecords(ByteSpan(reinterpret_cast<const std::uint8_t*>(bytes.constData()), std::size_t(bytes.size())));
            if (records.size() != src.layers.size())
                return IoResult<QByteArray>::failure(QStringLiteral("the PSD encoder wrote %1 layers of %2").arg(records.size()).arg(src.layers.size()));
            for (std::size_t i = 0; i < records.size(); ++i) {
                const ImageLayer& l = src.layers[i];
                const qsizetype at = qsizetype(records[i].opacityOffset);
                bytes[at] = char(std::clamp(l.opacity, 0, 255));
                std::uint8_t flags = std::uint8_t(bytes[at + 2]) & std::uint8_t(~(kPsdLayerHidden | 0x04));
                bytes[at + 2] = char(l.visible ? flags : flags | kPsdLayerHidden);
            }
            return bytes;
        } else if (!src.morePages.empty()) {
            // Pages or frames in order, each with its own colour reduction where the format needs one.
            std::list<Magick::Image> list;
            auto add = [&](const Bitmap& bmp, int delayMs) {
                Magick::Image page = fromBitmap(bmp);
                applyParams(page, format, src, params);
                if (format == u"GIF") {
                    page.animationDelay(size_t(std::max(0, (delayMs + 5) / 10))); // hundredths of a second
                    // Each frame is a whole picture: a transparent one must not show the last through.
                    page.gifDisposeMethod(size_t(bmp.hasAlpha() ? MagickCore::BackgroundDispose : MagickCore::NoneDispose));
                }
                list.push_back(page);
            };
            add(src.bitmap, src.frameDelayMs);
            for (const ImagePage& p : src.morePages)
                add(p.bitmap, p.delayMs);
            Magick::writeImages(list.begin(), list.end(), &blob, true);
        } else {
            Magick::Image image = fromBitmap(src.bitmap);
            applyParams(image, format, src, params);
            image.write(&blob);
        }
        if (blob.length() == 0)
            return IoResult<QByteArray>::failure(QStringLiteral("the %1 encoder produced no data").arg(format));
        return QByteArray(static_cast<const char*>(blob.data()), qsizetype(blob.length()));
    } catch (const std::exception& e) {
        return IoResult<QByteArray>::failure(QStringLiteral("%1 encoder failed (%2)").arg(format, what(e)));
    }
}

} // namespace kestrova
