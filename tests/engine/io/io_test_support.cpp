/*
 * Support routines for the codec tests. makeTestPicture builds a deterministic RGB picture, with
 * an optional alpha ramp. runTool starts an external program and returns its exit code and
 * standard output. decodeWithImageMagick uses it with identify and convert to read a file as raw
 * 8-bit RGB, and exiftoolValue uses it with exiftool's JSON output. psnr compares two bitmaps of
 * any pixel format by first turning each of their rows into RGB.
 */
#include "io_test_support.h"

#include "engine/io/pixel_rows.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>

#include <cmath>
#include <vector>

namespace kestrova::test {

Bitmap makeTestPicture(int width, int height, bool withAlpha) {
    Bitmap b(width, height, PixelFormat::Rgb24);
    for (int y = 0; y < height; ++y) {
        std::uint8_t* p = b.row(y);
        for (int x = 0; x < width; ++x, p += 3) {
            // Red ramps from 0 in the first column to 255 in the last, and max(1, …) keeps a
            // one-pixel-wide picture from dividing by zero; with width 48, column 24 gets
            // 24*255/47 = 130.
            p[0] = std::uint8_t(x * 255 / std::max(1, width - 1));
            p[1] = std::uint8_t(y * 255 / std::max(1, height - 1));
            // Blue alternates between 150 and 110 in 8×8 squares, giving hard edges next to the
            // smooth ramps.
            p[2] = std::uint8_t((x / 8 + y / 8) % 2 ? 150 : 110);
        }
    }
    if (withAlpha) {
        b.ensureAlpha();
        PlaneView a = b.alphaView();
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                a.row(y)[x] = std::uint8_t(x * 255 / std::max(1, width - 1));
    }
    return b;
}

bool haveTool(const QString& program) { return !QStandardPaths::findExecutable(program).isEmpty(); }

ToolResult runTool(const QString& program, const QStringList& args, int timeoutMs) {
    ToolResult r;
    QProcess p;
    p.start(program, args);
    if (!p.waitForStarted())
        return r;
    p.waitForFinished(timeoutMs);
    r.out = p.readAllStandardOutput();
    // A crash is reported as -1, like a program that never started, so a check for exit code 0
    // rejects both.
    r.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    return r;
}

Bitmap decodeWithImageMagick(const QString& path, int page) {
    const ToolResult size = runTool(QStringLiteral("identify"),
                                    {QStringLiteral("-format"), QStringLiteral("%w %h\n"), path + QStringLiteral("[%1]").arg(page)});
    const QStringList wh = QString::fromLatin1(size.out).split(u'\n').value(0).split(u' ');
    const int w = wh.value(0).toInt(), h = wh.value(1).toInt();
    // A missing or non-numeric size converts to 0, so a failed identify is caught by the size test
    // as well as by the exit code.
    if (size.exitCode != 0 || w <= 0 || h <= 0)
        return {};
    const ToolResult rgb = runTool(QStringLiteral("convert"), {path + QStringLiteral("[%1]").arg(page), QStringLiteral("-colorspace"), QStringLiteral("sRGB"), QStringLiteral("-alpha"),
                                                               QStringLiteral("off"), QStringLiteral("-depth"), QStringLiteral("8"),
                                                               QStringLiteral("rgb:-")});
    // The output must hold at least w*h*3 bytes; for 48×32 that is 4608.
    if (rgb.exitCode != 0 || rgb.out.size() < qsizetype(w) * h * 3)
        return {};
    Bitmap b(w, h, PixelFormat::Rgb24);
    // Copied row by row through row(y), so nothing is assumed about the spacing between rows of
    // the Bitmap.
    for (int y = 0; y < h; ++y)
        std::memcpy(b.row(y), rgb.out.constData() + qsizetype(y) * w * 3, std::size_t(w) * 3);
    return b;
}

double psnr(const Bitmap& a, const Bitmap& b) {
    if (a.size() != b.size() || a.isNull())
        return 0;
    std::vector<std::uint8_t> ra(std::size_t(a.width()) * 3), rb(ra.size());
    double sum = 0;
    for (int y = 0; y < a.height(); ++y) {
        // rowToRgb brings both pictures to three samples per pixel, so bitmaps of different pixel
        // formats can be compared.
        rowToRgb(a, y, ra.data());
        rowToRgb(b, y, rb.data());
        for (std::size_t i = 0; i < ra.size(); ++i) {
            const double d = double(ra[i]) - rb[i];
            sum += d * d;
        }
    }
    const double mse = sum / (double(a.width()) * a.height() * 3);
    // Identical pictures return 99 instead of dividing by zero; a mean squared error of 1 gives
    // 10*log10(65025), about 48.1 dB.
    return mse == 0 ? 99.0 : 10 * std::log10(255.0 * 255.0 / mse);
}

QString exiftoolValue(const QString& path, const QString& tag) {
    // -j asks for JSON, -G prefixes each key with its group, as in
    // "ICC_Profile:ProfileDescription", and -n gives values unformatted.
    const ToolResult r = runTool(QStringLiteral("exiftool"), {QStringLiteral("-j"), QStringLiteral("-G"), QStringLiteral("-n"), path});
    const QJsonArray arr = QJsonDocument::fromJson(r.out).array();
    if (arr.isEmpty())
        return {};
    // Only one file is passed, so the first array element holds its tags; an absent key gives an
    // empty string.
    return arr.first().toObject().value(tag).toVariant().toString();
}

} // namespace kestrova::test
