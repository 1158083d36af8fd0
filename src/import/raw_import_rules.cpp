/*
 * Pure conversions used by the RAW import dialog, plus one development of a file for its preview;
 * no state is kept between calls. The slider conversions clamp into their ranges, so out-of-range
 * values land at the nearest end.
 */
#include "import/raw_import_rules.h"

#include "services/translation/translator.h"
#include "engine/io/codec_registry.h"
#include "engine/io/raw/raw_codec.h"

#include <QFile>

#include <algorithm>
#include <cmath>

namespace kestrova {

// Example: gamma 2.222 gives 100 / 2.222 = 45, and position 45 gives back 2.222. A gamma of zero
// or below maps to 100, that is gamma 1.
int gammaPosition(double gamma) {
    if (gamma <= 0)
        return 100;
    return std::clamp(int(std::lround(100.0 / gamma)), 1, 100);
}
double gammaFromPosition(int position) {
    return 100.0 / std::clamp(position, 1, 100);
}
// Example: slope 4.5 gives 45; slopes above 10 stop at 100.
int gammaSlopePosition(double slope) {
    return std::clamp(int(std::lround(slope * 10)), 0, 100);
}
double gammaSlopeFromPosition(int position) {
    return std::clamp(position, 0, 100) / 10.0;
}
// Example: brightness 1.0 gives 10; the range is 0 to 2.0.
int brightnessPosition(double brightness) {
    return std::clamp(int(std::lround(brightness * 10)), 0, 20);
}
double brightnessFromPosition(int position) {
    return std::clamp(position, 0, 20) / 10.0;
}

QStringList rawOutputSizeNames() {
    return {KTR("JPEG Thumbnail"), KTR("Embedded JPEG"), KTR("Half size RAW"), KTR("Full size RAW")};
}
QStringList rawColorSpaceNames() {
    return {"Raw", "SRGB", "Adobe", "Wide", "ProPhoto", "XYZ"};
}
QStringList rawHighlightNames() {
    return {"Clip", "Unclip", "Blend", "Rebuild1", "Rebuild2", "Rebuild3", "Rebuild4", "Rebuild5", "Rebuild6",
            "Rebuild7"};
}
QStringList rawInterpolationNames() {
    return {"Linear", "VNG", "PPG", "AHD", "DCB"};
}
QStringList rawEngineNames() {
    return {"DLL (LibRaw)"};
}

// The file is read whole once, and the same bytes feed both loaders and the camera information
// read. When the load with the RAW settings fails, a second load without them still lets data
// readable by another codec show. If the camera information cannot be read it stays at its
// defaults. Width and height are then taken from the developed image, so they show the size
// actually produced for the chosen output size.
RawPreview developRawPreview(const QString& path, const RawSettings& settings) {
    RawPreview preview;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        preview.error = KTR("This image could not be loaded.");
        return preview;
    }
    const QByteArray data = file.readAll();
    const ByteSpan bytes(reinterpret_cast<const std::uint8_t*>(data.constData()), size_t(data.size()));
    LoadOptions options;
    options.raw = settings;
    options.loadLayers = false;
    IoResult<DecodedImage> decoded = loadImageFromData(bytes, path, options);
    if (!decoded) {
        LoadOptions generic;
        generic.loadLayers = false;
        decoded = loadImageFromData(bytes, path, generic);
    }
    if (!decoded || decoded->bitmap.isNull()) {
        preview.error = KTR("This image could not be loaded.");
        return preview;
    }
    preview.image = decoded->bitmap.toQImage();
    if (IoResult<RawCameraInfo> info = readRawCameraInfo(bytes, settings))
        preview.info = *info;
    preview.info.width = preview.image.width();
    preview.info.height = preview.image.height();
    return preview;
}

QString rawDimensionsText(int width, int height) {
    return QStringLiteral("%1 x %2").arg(width).arg(height);
}

// Example: 0 (unknown) gives empty text; 49.6 gives "50 mm".
QString rawFocalLengthText(double focalLength) {
    if (focalLength < 1)
        return {};
    return QStringLiteral("%1 mm").arg(std::lround(focalLength));
}

// Example: unticked gives {show, no silent open}; ticked with a last tag of 1 opens the file with
// the previous settings; ticked with any other tag skips the file without asking.
RawBatchDecision rawBatchDecision(bool applyToAll, int lastResult) {
    if (!applyToAll)
        return {true, false};
    return {false, lastResult == 1};
}

} // namespace kestrova
