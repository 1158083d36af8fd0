#pragma once
// Helpers of the codec tests: synthetic pictures, running the independent tools (ImageMagick,
// exiftool), and comparing pixels with a tolerance.
#include "engine/pixels/bitmap.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

namespace kestrova::test {

// A picture with gradients, edges and flat areas; alpha ramps left to right when withAlpha.
Bitmap makeTestPicture(int width, int height, bool withAlpha = false);

struct ToolResult {
    int exitCode = -1;
    QByteArray out;
};
// Runs program with args; exit code -1 when it cannot start.
ToolResult runTool(const QString& program, const QStringList& args, int timeoutMs = 120000);
bool haveTool(const QString& program);

// Decodes path[page] with ImageMagick into 8-bit RGB; null when it cannot read the file.
Bitmap decodeWithImageMagick(const QString& path, int page = 0);

// Peak signal-to-noise ratio of the RGB samples (alpha ignored); 99 for identical pictures.
double psnr(const Bitmap& a, const Bitmap& b);

// A value exiftool reports for tag (for example "EXIF:Make"), empty when absent.
QString exiftoolValue(const QString& path, const QString& tag);

} // namespace kestrova::test
