/*
 * Loads a picture reduced for display. .kstv projects are opened through ProjectFile and merged.
 * Other files are scaled by a power-of-two denominator chosen from their header. RAW files get
 * their requested output size and, if that fails, a half-size development.
 */
#include "engine/io/display_load.h"

#include "engine/io/codec_registry.h"
#include "engine/io/kstv/project_file.h"

#include <algorithm>

namespace kestrova {

IoResult<DecodedImage> loadForDisplay(const QString& path, int minLongSide, RawOutputSize rawSize) {
    if (path.endsWith(QLatin1String(".kstv"), Qt::CaseInsensitive)) {
        // A project shows its default variant (the first record), all layers merged.
        QString error;
        const std::unique_ptr<Document> variant = ProjectFile::readRecord(path, 0, &error);
        if (!variant)
            return IoResult<DecodedImage>::failure(error);
        DecodedImage image;
        image.bitmap = variant->mergeAll(true);
        if (image.bitmap.isNull())
            return IoResult<DecodedImage>::failure(QStringLiteral("%1: the project has no picture").arg(path));
        image.formatId = QStringLiteral("kstv");
        image.originalSize = image.bitmap.size();
        return image;
    }
    LoadOptions options;
    // Only the composite is needed for showing, so layers are not decoded.
    options.loadLayers = false;
    const bool raw = isRawFileName(path);
    if (raw) {
        options.raw.outputSize = rawSize;
    } else if (const IoResult<ImageHeader> header = readImageHeader(path)) {
        const int longer = std::max(header->size.width(), header->size.height());
        // Doubles the denominator while the next reduction still reaches minLongSide, stopping at
        // 8. For example, with a 1000-pixel long side and minLongSide 300, a denominator of 1
        // becomes 2, because 1000/4 = 250 is too small. When the header cannot be read, no
        // reduction is chosen.
        while (options.scaleDenominator < 8 && longer / (options.scaleDenominator * 2) >= minLongSide)
            options.scaleDenominator *= 2;
    }
    IoResult<DecodedImage> decoded = loadImage(path, options);
    // Retries a failed RAW load once with HalfSize.
    if (!decoded && raw) {
        options.raw.outputSize = RawOutputSize::HalfSize;
        decoded = loadImage(path, options);
    }
    return decoded;
}

QStringList readableFilePatterns(bool withProjects) {
    QStringList patterns;
    if (withProjects)
        patterns << "*.kstv";
    for (const auto& codec : CodecRegistry::instance().codecs())
        if (codec->info().canRead)
            for (const QString& ext : codec->info().extensions)
                patterns << "*." + ext;
    // Several codecs can list the same extension.
    patterns.removeDuplicates();
    return patterns;
}

} // namespace kestrova
