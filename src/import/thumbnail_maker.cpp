#include "import/thumbnail_maker.h"

#include "engine/io/codec_registry.h"
#include "engine/io/display_load.h"
#include "engine/io/file_input.h"
#include "engine/io/image_limits.h"
#include "engine/io/jpeg/jpeg_codec.h"
#include "engine/io/pixel_rows.h"
#include "import/thumbnail_exif.h"

#include <QFile>

#include <algorithm>
#include <cmath>

namespace kestrova {

namespace {

// Enough for the EXIF block of every camera we know (APP1 holds at most 64 KB) and the frame
// header after it; a block that reaches further is read on its own.
constexpr qint64 kHeadBytes = 128 * 1024;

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

// Upright, at most side x side, in a format the strip paints fast.
QImage finish(const Bitmap& decoded, int orientation, int side) {
    const Bitmap upright =
        orientation >= 2 && orientation <= 8 ? applyExifOrientation(decoded, orientation) : decoded;
    QImage image = upright.hasAlpha() ? QImage() : upright.asQImage();
    const bool alpha = upright.hasAlpha();
    if (image.isNull())
        image = upright.toQImage();
    if (image.isNull())
        return {};
    if (image.width() > side || image.height() > side)
        image = image.scaled(side, side, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    return image.convertToFormat(alpha ? QImage::Format_ARGB32_Premultiplied : QImage::Format_RGB32);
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

// The embedded thumbnail, checked against the main picture. Cameras pad a 4:3 thumbnail of a 3:2
// picture with black bands; they are cut off. A thumbnail turned the other way than the picture
// was left behind by a program that turned the pixels, and is not taken.
Bitmap embeddedThumbnail(ByteSpan data, QSize frame, int side) {
    Bitmap thumb = decodeJpeg(data, {}, side, false);
    if (thumb.isNull() || thumb.width() < 8 || thumb.height() < 8 || frame.isEmpty())
        return thumb;
    const double thumbRatio = double(thumb.width()) / thumb.height();
    const double frameRatio = double(frame.width()) / frame.height();
    if ((thumbRatio > 1.1 && frameRatio < 0.9) || (thumbRatio < 0.9 && frameRatio > 1.1) ||
        std::abs(std::log(thumbRatio / frameRatio)) > std::log(2.0))
        return {};
    if (std::abs(thumbRatio / frameRatio - 1.0) < 0.02)
        return thumb;
    QImage view = thumb.asQImage();
    if (view.isNull())
        return thumb;
    QRect keep;
    if (thumbRatio > frameRatio) { // bands left and right
        const int w = std::max(1, int(std::lround(thumb.height() * frameRatio)));
        keep = QRect((thumb.width() - w) / 2, 0, w, thumb.height());
    } else {
        const int h = std::max(1, int(std::lround(thumb.width() / frameRatio)));
        keep = QRect(0, (thumb.height() - h) / 2, thumb.width(), h);
    }
    return Bitmap::fromQImage(view.copy(keep));
}

StripThumbnail fromJpeg(QFile& file, const QByteArray& head, int side) {
    const JpegHeadLayout layout = scanJpegHead(spanOf(head));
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
            const Bitmap thumb = embeddedThumbnail(bytes, layout.frameSize, side);
            if (!thumb.isNull())
                return {finish(thumb, orientation, side), ThumbnailSource::Embedded};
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
    return {finish(picture, orientation, side), ThumbnailSource::Decoded};
}

// Camera RAW files and every other format, through the codec registry.
StripThumbnail fromOtherFormat(const QString& path, int side) {
    LoadOptions options;
    options.loadLayers = false;
    ThumbnailSource source = ThumbnailSource::Decoded;
    IoResult<DecodedImage> decoded = IoResult<DecodedImage>::failure({});
    if (isRawFileName(path)) {
        options.raw.outputSize = RawOutputSize::JpegThumbnail;
        decoded = loadImage(path, options);
        source = ThumbnailSource::Embedded;
        if (!decoded) {
            options.raw.outputSize = RawOutputSize::HalfSize;
            decoded = loadImage(path, options);
            source = ThumbnailSource::Decoded;
        }
    } else {
        decoded = loadForDisplay(path, side, RawOutputSize::JpegThumbnail); // PDF pages render small
    }
    if (!decoded || decoded->bitmap.isNull())
        return {};
    // The registry has turned the picture by its orientation already.
    const QImage image = finish(decoded->bitmap, 1, side);
    if (image.isNull())
        return {};
    return {image, source};
}

} // namespace

StripThumbnail makeStripThumbnail(const QString& path, int side) {
    if (!isRawFileName(path)) {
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
