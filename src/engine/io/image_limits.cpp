/*
 * Keeps one process-wide set of limits behind a mutex. setImageLimits clamps values into range
 * before storing them, and imageLimits hands out a copy. checkImageSize and maxInputFileBytes each
 * work from a single copy, so a concurrent change cannot mix old and new values within one call.
 */
#include "engine/io/image_limits.h"

#include "engine/pixels/bitmap.h"

#include <algorithm>
#include <mutex>

namespace kestrova {

namespace {
std::mutex g_mutex;
ImageLimits g_limits;
} // namespace

QString pixelCountText(std::int64_t pixels) {
    if (pixels < 1'000'000)
        return QStringLiteral("%1 pixels").arg(pixels);
    if (pixels == 1'000'000)
        return QStringLiteral("1 megapixel");
    if (pixels % 1'000'000 == 0)
        return QStringLiteral("%1 megapixels").arg(pixels / 1'000'000);
    // Non-round counts get one decimal: 1'500'000 gives "1.5 megapixels", while 2'000'000 is
    // caught above as "2 megapixels".
    return QStringLiteral("%1 megapixels").arg(double(pixels) / 1e6, 0, 'f', 1);
}

ImageLimits imageLimits() {
    std::lock_guard lock(g_mutex);
    return g_limits;
}

void setImageLimits(const ImageLimits& limits) {
    // Clamps on a copy outside the lock; maxProjectPixels has only a floor of 1, no ceiling.
    ImageLimits l = limits;
    l.maxSide = std::clamp(l.maxSide, 1, Bitmap::kMaxSide);
    l.maxPixels = std::clamp<std::int64_t>(l.maxPixels, 1, Bitmap::kMaxPixels);
    l.maxProjectPixels = std::max<std::int64_t>(l.maxProjectPixels, 1);
    l.maxMetadataBytes = std::clamp<std::int64_t>(l.maxMetadataBytes, 1, std::int64_t(1) << 30);
    std::lock_guard lock(g_mutex);
    g_limits = l;
}

QString checkImageSize(std::int64_t width, std::int64_t height) {
    const ImageLimits l = imageLimits();
    if (width <= 0 || height <= 0)
        return QStringLiteral("image of %1 x %2 pixels has no area").arg(width).arg(height);
    if (width > l.maxSide || height > l.maxSide)
        return QStringLiteral("image of %1 x %2 pixels is larger than the limit of %3 pixels a side")
            .arg(width)
            .arg(height)
            .arg(l.maxSide);
    // Both sides are already at most maxSide, so the product fits in int64 without overflow.
    if (width * height > l.maxPixels)
        return QStringLiteral("image of %1 x %2 pixels is larger than the limit of %3")
            .arg(width)
            .arg(height)
            .arg(pixelCountText(l.maxPixels));
    return {};
}

std::int64_t maxInputFileBytes() {
    const ImageLimits l = imageLimits();
    // With the defaults this is 4'000'000'000 + 268'435'456 + 1'073'741'824 = 5'342'177'280 bytes.
    return l.maxPixels * 8 + 4 * l.maxMetadataBytes + (std::int64_t(1) << 30);
}

QString damageAt(std::int64_t offset, const QString& detail) {
    QString text = offset < 0 ? QStringLiteral("damaged") : QStringLiteral("damaged at byte %1").arg(offset);
    if (!detail.isEmpty())
        text += QStringLiteral(" (%1)").arg(detail);
    return text + QStringLiteral("; the rest is filled");
}

} // namespace kestrova
