#pragma once
// One strip thumbnail made the cheapest way the file allows. A JPEG gives its EXIF thumbnail
// (IFD1) when it has an intact one, read from the first bytes of the file only; otherwise it is
// decoded at 1/2, 1/4 or 1/8 straight from the DCT data. A camera RAW file gives its embedded
// preview, or a half-size development when it has none. Other formats are decoded as they can be.
// The result is turned by the file's orientation tag and is at most side x side.
#include <QImage>
#include <QString>

namespace kestrova {

enum class ThumbnailSource {
    None,     // the file could not be read
    Embedded, // the picture's own thumbnail or preview
    Decoded,  // the picture itself, decoded at reduced size where the format allows
};

struct StripThumbnail {
    QImage image; // Format_RGB32, or Format_ARGB32_Premultiplied for pictures with transparency
    ThumbnailSource source = ThumbnailSource::None;
};

StripThumbnail makeStripThumbnail(const QString& path, int side);

} // namespace kestrova
