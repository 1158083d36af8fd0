#include "import/thumbnail_maker.h"

#include "engine/io/codec_registry.h"
#include "engine/io/display_load.h"
#include "engine/io/file_input.h"
#include "engine/io/image_limits.h"
#include "engine/io/jpeg/jpeg_codec.h"
#include "engine/io/raw/raw_preview.h"
#include "import/thumbnail_exif.h"

#include <QFile>
#include <QTransform>

#include <algorithm>
#include <cmath>

namespace kestrova {

namespace {

// The first read: the EXIF block of most cameras and the frame header after it. An EXIF block
// that reaches further is read on its own (APP1 holds at most 64 KB); a frame header further
// out is looked for in one more read of this size.
constexpr qint64 kHeadBytes = 64 * 1024;

ByteSpan spanOf(const QByteArray& bytes) {
    return {reinterpret_cast<const std::uint8_t*>(bytes.constData()), std::size_t(bytes.size())};
}

// The largest reduced-size denominator (1, 2, 4, 8) that still gives a longer side of at least side.
int denominatorFor(QSize stored, int side) {
    const int longer = std::max(stored.width(), stored.height());
    int denom = 1;
    while (denom < 8 && longer / (denom * 2) >= side)
        denom *= 2;
    return denom;
}

// Turned so it shows upright by an EXIF orientation value (2..8; others leave it).
QImage upright(const QImage& image, int orientation) {
    switch (orientation) {
    case 2:
        return image.mirrored(true, false);
    case 3:
        return image.mirrored(true, true);
    case 4:
        return image.mirrored(false, true);
    case 5:
        return image.transformed(QTransform().rotate(90)).mirrored(true, false); // transpose
    case 6:
        return image.transformed(QTransform().rotate(90));
    case 7:
        return image.transformed(QTransform().rotate(90)).mirrored(false, true); // transverse
    case 8:
        return image.transformed(QTransform().rotate(270));
    default:
        return image;
    }
}

// Cut to keep (the whole picture when empty), at most side x side, upright, in a format the strip
// paints fast.
QImage finish(const Bitmap& decoded, QRect keep, int orientation, int side) {
    const bool alpha = decoded.hasAlpha();
    QImage image = alpha ? decoded.toQImage() : decoded.asQImage(); // a view of the samples where it can
    if (image.isNull())
        image = decoded.toQImage();
    if (image.isNull())
        return {};
    const uchar* view = alpha ? nullptr : image.constBits();
    if (!keep.isEmpty())
        image = image.copy(keep);
    if (image.width() > side || image.height() > side)
        image = image.scaled(side, side, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    image = image.convertToFormat(alpha ? QImage::Format_ARGB32_Premultiplied : QImage::Format_RGB32);
    QImage out = upright(image, orientation);
    if (view && out.constBits() == view)
        out = out.copy(); // its own pixels, not a view of the decoded bitmap's
    return out;
}

// Decodes JPEG bytes at the reduced size that still covers side; a null bitmap when the data is
// not an intact JPEG (a damaged stream is not taken, even though the codec fills it in).
Bitmap decodeJpeg(ByteSpan data, QSize stored, int side, bool acceptDamage) {
    const JpegCodec codec;
    if (stored.isEmpty()) {
        const IoResult<ImageHeader> header = codec.readHeader(data);
        if (!header)
            return {};
        stored = header->size;
    }
    LoadOptions options;
    options.scaleDenominator = denominatorFor(stored, side);
    options.applyOrientation = false;
    options.readMetadata = false;
    options.loadLayers = false;
    IoResult<DecodedImage> decoded = codec.read(data, options);
    if (!decoded || (!acceptDamage && !decoded->damage.isEmpty()))
        return {};
    return decoded->bitmap;
}

// The embedded thumbnail, checked against the main picture, as it is to be shown. Cameras pad a
// 4:3 thumbnail of a 3:2 picture with black bands; they are cut off. A thumbnail turned the other
// way than the picture was left behind by a program that turned the pixels, and is not taken.
QImage embeddedThumbnail(ByteSpan data, QSize frame, int orientation, int side) {
    const Bitmap thumb = decodeJpeg(data, {}, side, false);
    if (thumb.isNull() || thumb.width() < 8 || thumb.height() < 8)
        return {};
    QRect keep;
    if (!frame.isEmpty()) {
        const double thumbRatio = double(thumb.width()) / thumb.height();
        const double frameRatio = double(frame.width()) / frame.height();
        if ((thumbRatio > 1.1 && frameRatio < 0.9) || (thumbRatio < 0.9 && frameRatio > 1.1) ||
            std::abs(std::log(thumbRatio / frameRatio)) > std::log(2.0))
            return {};
        if (thumbRatio > frameRatio * 1.02) { // bands left and right
            const int w = std::max(1, int(std::lround(thumb.height() * frameRatio)));
            keep = QRect((thumb.width() - w) / 2, 0, w, thumb.height());
        } else if (thumbRatio < frameRatio / 1.02) { // bands above and below
            const int h = std::max(1, int(std::lround(thumb.width() / frameRatio)));
            keep = QRect(0, (thumb.height() - h) / 2, thumb.width(), h);
        }
    }
    return finish(thumb, keep, orientation, side);
}

StripThumbnail fromJpeg(QFile& file, QByteArray head, int side) {
    JpegHeadLayout layout = scanJpegHead(spanOf(head));
    if (layout.frameSize.isEmpty() && head.size() == kHeadBytes) {
        head += file.read(kHeadBytes);
        layout = scanJpegHead(spanOf(head));
    }
    int orientation = 0;
    if (layout.exifOffset >= 0) {
        QByteArray block;
        if (layout.exifOffset + layout.exifLength <= head.size()) {
            block = head.mid(layout.exifOffset, layout.exifLength);
        } else if (file.seek(layout.exifOffset)) {
            block = file.read(layout.exifLength);
        }
        const ExifThumbnailFacts exif = parseExifThumbnail(spanOf(block));
        orientation = exif.orientation;
        if (exif.thumbnailOffset >= 0) {
            const ByteSpan bytes =
                spanOf(block).subspan(std::size_t(exif.thumbnailOffset), std::size_t(exif.thumbnailLength));
            const QImage thumb = embeddedThumbnail(bytes, layout.frameSize, orientation, side);
            if (!thumb.isNull())
                return {thumb, ThumbnailSource::Embedded};
        }
    }
    // No intact thumbnail: the whole file, decoded at reduced size. What a damaged file gives is
    // shown, as the preview would show it.
    if (file.size() > maxInputFileBytes() || !file.seek(0))
        return {};
    const QByteArray all = file.readAll();
    if (all.size() != file.size())
        return {};
    const Bitmap picture = decodeJpeg(spanOf(all), layout.frameSize, side, true);
    if (picture.isNull())
        return {};
    return {finish(picture, {}, orientation, side), ThumbnailSource::Decoded};
}

// A camera RAW file: its embedded preview, read without the sensor data; without an intact one
// the sensor data developed at half size.
StripThumbnail fromRaw(const QString& path, int side) {
    if (const IoResult<RawPreview> preview = readRawPreview(path, side);
        preview && !preview->image.bitmap.isNull()) {
        const QImage image = finish(preview->image.bitmap, {}, preview->orientation, side);
        if (!image.isNull())
            return {image, ThumbnailSource::Embedded};
    }
    LoadOptions options;
    options.loadLayers = false;
    options.raw.outputSize = RawOutputSize::HalfSize;
    const IoResult<DecodedImage> decoded = loadImage(path, options);
    if (!decoded || decoded->bitmap.isNull())
        return {};
    // The registry has turned the picture by its orientation already.
    const QImage image = finish(decoded->bitmap, {}, 1, side);
    return {image, image.isNull() ? ThumbnailSource::None : ThumbnailSource::Decoded};
}

// Every other format, through the codec registry (which turns the picture by its orientation).
StripThumbnail fromOtherFormat(const QString& path, int side) {
    const IoResult<DecodedImage> decoded = loadForDisplay(path, side, RawOutputSize::JpegThumbnail);
    if (!decoded || decoded->bitmap.isNull())
        return {};
    const QImage image = finish(decoded->bitmap, {}, 1, side);
    return {image, image.isNull() ? ThumbnailSource::None : ThumbnailSource::Decoded};
}

} // namespace

StripThumbnail makeStripThumbnail(const QString& path, int side) {
    if (isRawFileName(path))
        return fromRaw(path, side);
    {
        QFile file;
        if (!openRegularFile(path, file).isEmpty())
            return {};
        const QByteArray head = file.read(kHeadBytes);
        if (head.size() >= 3 && quint8(head[0]) == 0xFF && quint8(head[1]) == 0xD8 && quint8(head[2]) == 0xFF)
            return fromJpeg(file, head, side);
    }
    return fromOtherFormat(path, side);
}

} // namespace kestrova
