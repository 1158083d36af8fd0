#include "import/thumbnail_maker.h"

#include "engine/io/display_load.h"

#include <algorithm>

namespace kestrova {

QImage makeStripThumbnail(const QString& path, int side) {
    IoResult<DecodedImage> decoded = loadForDisplay(path, side, RawOutputSize::JpegThumbnail);
    if (!decoded || decoded->bitmap.isNull())
        return {};
    QImage image = decoded->bitmap.toQImage();
    if (image.width() > side || image.height() > side)
        image = image.scaled(side, side, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    return image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

} // namespace kestrova
