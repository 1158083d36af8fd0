#include "app/window/status_texts.h"

#include "services/translation/translator.h"
#include "engine/document/document.h"
#include "engine/document/raster_layer.h"

#include <QFileInfo>

#include <cmath>

namespace kestrova {

QString colourDepthDescription(int bitsPerPixel) {
    if (bitsPerPixel <= 0)
        return "0";
    if (bitsPerPixel == 1)
        return TranslateString("1 bit (2 colors)");
    if (bitsPerPixel <= 8)
        return fillPlaceholders(TranslateString("%s bit (%s colors)"),
                                {QString::number(bitsPerPixel), QString::number(1 << bitsPerPixel)});
    if (bitsPerPixel == 24)
        return TranslateString("24 bit (16.7M colors)");
    return fillPlaceholders(TranslateString("%s bit"), {QString::number(bitsPerPixel)});
}

int backgroundBitsPerPixel(const Document& document) {
    const RasterLayer* background = document.background();
    if (!background || background->bitmap().isNull())
        return 0;
    const PixelFormat f = background->bitmap().format();
    // Transparency counts as one more sample of the colour's depth: RGB with alpha is 32 bit,
    // 16-bit RGB with alpha 64 bit, grey with alpha 16 bit. A palette or 1-bit picture is told by
    // its colours alone.
    const bool indexed = f == PixelFormat::Palette8 || f == PixelFormat::Bw1;
    const int alphaSamples = background->bitmap().hasAlpha() && !indexed ? 1 : 0;
    return bitsPerSample(f) * (samplesPerPixel(f) + alphaSamples);
}

std::pair<QString, QString> pageCaptionAndHint(const QString& fileName) {
    const QFileInfo info(fileName);
    const QString suffix = info.suffix().toLower();
    if (suffix == "kstv" || suffix.isEmpty())
        return {info.fileName(), fileName};
    return {info.completeBaseName(), info.completeBaseName()};
}

} // namespace kestrova
