#include "import/thumbnail_maker.h"

#include "engine/io/codec_registry.h"

#include <algorithm>

namespace kestrova {

QImage makeStripThumbnail(const QString& path, int side) {
    LoadOptions options;
    options.loadLayers = false;
    if (isRawFileName(path)) {
        options.raw.outputSize = RawOutputSize::JpegThumbnail;
    } else {
        const IoResult<ImageHeader> header = readImageHeader(path);
        if (header) {
            const int longer = std::max(header->size.width(), header->size.height());
            while (options.scaleDenominator < 8 && longer / (options.scaleDenominator * 2) >= side)
                options.scaleDenominator *= 2;
        }
    }
    IoResult<DecodedImage> decoded = loadImage(path, options);
    if (!decoded && isRawFileName(path)) {
        options.raw.outputSize = RawOutputSize::HalfSize;
        decoded = loadImage(path, options);
    }
    if (!decoded || decoded->bitmap.isNull())
        return {};
    QImage image = decoded->bitmap.toQImage();
    if (image.width() > side || image.height() > side)
        image = image.scaled(side, side, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    return image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

} // namespace kestrova
