// Dispatch of the catalogue's effects, their log lines, the Simple Sketch flag and the "effects"
// operation of the operation table.
#include "engine/proc/effects/effects.h"

#include "engine/proc/effects/effect_catalogue.h"
#include "engine/proc/effects/effects_internal.h"
#include "engine/proc/format_convert.h"
#include "engine/proc/params/op_registry.h"

#include <QDir>
#include <QImageReader>
#include <QMutex>

#include <algorithm>
#include <atomic>
#include <cmath>

// KTR expands to its text unchanged, so the messages and labels below stay English in this file.
#define KTR(text) text

namespace kestrova {
namespace {

// Written by markSimpleSketch and cleared by applyEffect; atomic so a read in simpleSketchFlag
// does not race a write from another thread.
std::atomic<bool> g_simpleSketch{false};

// Guards g_overlayFolder; setEffectOverlayFolder writes it and effectOverlayFolder copies it out
// under the same lock.
QMutex g_folderMutex;
QString g_overlayFolder;

QString overlayPath(const QString& folder, int n) {
    return QDir(folder).filePath(QString::number(n) + QStringLiteral(".dt"));
}

// Reads overlay picture n with Qt's readers, the format found from the bytes (the files carry
// their own ".dt" extension).
Bitmap readOverlay(const QString& folder, int n) {
    QImageReader reader(overlayPath(folder, n));
    // The ".dt" suffix names no image format, so the reader must recognise the file by its bytes.
    reader.setDecideFormatFromContent(true);
    const QImage image = reader.read();
    if (image.isNull())
        return {};
    return Bitmap::fromQImage(image.convertToFormat(QImage::Format_ARGB32));
}

// Formats the pieces of a log format: %d, %s (short number), %.2n (two decimals), %%.
QString formatLog(const char* format, const std::vector<double>& values) {
    const QString f = QString::fromUtf8(format);
    QString out;
    std::size_t next = 0;
    // Each conversion takes the next value in order; a conversion beyond the end of the list
    // prints 0.
    auto value = [&]() { return next < values.size() ? values[next++] : 0.0; };
    for (qsizetype i = 0; i < f.size(); ++i) {
        // A '%' that ends the format is copied as a literal character.
        if (f[i] != QLatin1Char('%') || i + 1 >= f.size()) {
            out += f[i];
            continue;
        }
        const QChar c = f[i + 1];
        if (c == QLatin1Char('%')) {
            out += QLatin1Char('%');
            ++i;
        } else if (c == QLatin1Char('d')) {
            // Rounds half away from zero, e.g. 2.5 prints "3".
            out += QString::number(std::lround(value()));
            ++i;
        } else if (c == QLatin1Char('s')) {
            // Six significant digits with trailing zeros dropped: 0.5 gives "0.5" and 12 gives
            // "12".
            out += QString::number(value(), 'g', 6);
            ++i;
        } else if (f.mid(i, 4) == QLatin1String("%.2n")) {
            out += QString::number(value(), 'f', 2);
            // Together with the loop's ++i this consumes all four characters of "%.2n".
            i += 3;
        } else {
            // An unknown directive copies the '%' and lets the following characters through as
            // plain text.
            out += f[i];
        }
    }
    return out;
}

} // namespace

EffectParams clampedEffectParams(const EffectParams& p, const EffectContext& ctx) {
    EffectParams c = p;
    // The pointer array lets one loop clamp value1..value3 by slider index.
    int* values[3] = {&c.value1, &c.value2, &c.value3};
    for (int i = 0; i < 3; ++i) {
        // Sliders without a label are forced to 0, so a hidden slider's value never reaches the
        // effect or the log line.
        const EffectSlider s = effectSlider(p.method, i, ctx.fullWidth, ctx.fullHeight);
        *values[i] = s.used() ? std::clamp(*values[i], s.min, s.max) : 0;
    }
    const EffectInfo* e = effectInfo(p.method);
    // Only effects with a colour button get the catalogue default, and only when the given colour
    // is invalid.
    if (e && e->colourLabel && !c.colour.isValid())
        c.colour = QColor::fromRgba(e->defaultColour);
    return c;
}

Bitmap applyEffect(const Bitmap& source, const EffectParams& params, const EffectContext& ctx,
                   const OperationHooks& hooks) {
    // Cleared before every early return, so a failed or cancelled run also leaves the flag false.
    g_simpleSketch = false;
    const EffectInfo* e = effectInfo(params.method);
    if (source.isNull() || !e) {
        // A null source with a known effect returns null and leaves the error text alone.
        if (ctx.error && !e)
            *ctx.error = effectName(params.method);
        return {};
    }
    if (hooks.isCancelled())
        return {};
    EffectContext sized = ctx;
    // Without a full size, it is estimated as source size times scale: a 400-pixel-wide preview at
    // scale 2.5 gives 1000, so Warp's first range becomes −250..250.
    if (sized.fullWidth <= 0 || sized.fullHeight <= 0) {
        // The inner max keeps a zero or negative scale from giving a zero size; the outer max
        // keeps each side at least 1.
        sized.fullWidth = std::max(1, int(std::lround(source.width() * std::max(ctx.scale, 1e-6))));
        sized.fullHeight = std::max(1, int(std::lround(source.height() * std::max(ctx.scale, 1e-6))));
    }
    const EffectParams p = clampedEffectParams(params, sized);
    // A non-positive scale runs the effect at scale 1.
    const double s = ctx.scale > 0 ? ctx.scale : 1.0;
    if (p.method <= 22)
        return effects::drawingEffect(source, p, s, hooks);
    if (p.method <= 30)
        return effects::distortEffect(source, p, s, hooks);

    // The method is 31..129 here, so n is 1..99.
    const int n = effectOverlayNumber(p.method);
    Bitmap picture = ctx.loadOverlay ? ctx.loadOverlay(n) : readOverlay(ctx.overlayFolder, n);
    if (picture.isNull() || picture.width() < 1 || picture.height() < 1) {
        if (ctx.error)
            *ctx.error = QStringLiteral("%1 \"%2\"")
                             .arg(QStringLiteral(KTR("The overlay picture could not be read:")),
                                  QDir::toNativeSeparators(overlayPath(ctx.overlayFolder, n)));
        return {};
    }
    if (hooks.isCancelled())
        return {};
    Bitmap out = effects::overlayEffect(source, p, picture);
    // The overlay composition reports no progress of its own, so completion is reported here.
    hooks.report(100);
    return out;
}

bool simpleSketchFlag() {
    return g_simpleSketch;
}

namespace effects {
void markSimpleSketch() {
    g_simpleSketch = true;
}
} // namespace effects

QString effectLogLine(const EffectParams& params, const EffectContext& ctx) {
    const EffectInfo* e = effectInfo(params.method);
    if (!e)
        return effectName(params.method);
    EffectContext sized = ctx;
    // At 1 << 20 Warp's ranges are ±262144, wider than the operation table's ±100000, so logged
    // offsets are not clipped.
    if (sized.fullWidth <= 0 || sized.fullHeight <= 0)
        sized.fullWidth = sized.fullHeight = 1 << 20; // no image known: Warp's values unclamped
    const EffectParams p = clampedEffectParams(params, sized);
    const double v1 = p.value1, v2 = p.value2, v3 = p.value3;
    switch (p.method) {
    case 3:
    case 4:
        // The second and third sliders are logged in tenths: a position of 25 logs as 2.5.
        return formatLog(e->logFormat, {v1, v2 / 10.0, v3 / 10.0});
    case 23:
        return formatLog(e->logFormat, {v1 / 1000.0});
    case 24:
        return formatLog(e->logFormat, {v1 / 2.0, v2 / 2.0});
    case 28: {
        // The centre of the bitmap the effect runs on; the full image's when the context knows it.
        const int cx = ctx.fullWidth > 0 ? ctx.fullWidth / 2 : 0;
        const int cy = ctx.fullHeight > 0 ? ctx.fullHeight / 2 : 0;
        return formatLog(e->logFormat, {double(cx), double(cy), cx + v1, cy + v2, v3});
    }
    default:
        break;
    }
    if (e->kind == EffectKind::Operation)
        return formatLog(e->logFormat, {v1, v2, v3});
    // Overlay formats use plain replacement: every "%s" becomes the effect name and every "%d" the
    // first slider.
    QString line = QString::fromUtf8(e->logFormat);
    line.replace(QStringLiteral("%s"), QString::fromUtf8(e->name));
    line.replace(QStringLiteral("%d"), QString::number(p.value1));
    return line;
}

void setEffectOverlayFolder(const QString& folder) {
    QMutexLocker lock(&g_folderMutex);
    g_overlayFolder = folder;
}

QString effectOverlayFolder() {
    QMutexLocker lock(&g_folderMutex);
    return g_overlayFolder;
}

namespace {
const std::array<ParamField<EffectOpParams>, 6> kEffectOpFields = {{
    {"method", KTR("Effect:"), &EffectOpParams::method, 0, kEffectCount - 1},
    {"value1", KTR("Value 1:"), &EffectOpParams::value1, -100000, 100000},
    {"value2", KTR("Value 2:"), &EffectOpParams::value2, -100000, 100000},
    {"value3", KTR("Value 3:"), &EffectOpParams::value3, -100000, 100000},
    {"colour", KTR("Color:"), &EffectOpParams::colour},
    {"scale", KTR("Scale"), &EffectOpParams::scale, 0.001, 1000, 6},
}};
} // namespace

void registerEffectsOperation() {
    registerOperation(makeOperationInfo<EffectOpParams>(
        "effects", KTR("All Filters"), 1, std::span<const ParamField<EffectOpParams>>(kEffectOpFields),
        [](const Bitmap& b, const EffectOpParams& op, const OperationHooks& h) {
            // Full size stays 0, so applyEffect estimates it from the source and scale. No error
            // pointer is given, so a failure shows only as a null bitmap.
            EffectContext ctx;
            // The folder is read on each run, so a later setEffectOverlayFolder affects the runs
            // that follow.
            ctx.overlayFolder = effectOverlayFolder();
            ctx.scale = op.scale;
            return applyEffect(b, EffectParams{op.method, op.value1, op.value2, op.value3, op.colour}, ctx,
                               h);
        }));
}

} // namespace kestrova
