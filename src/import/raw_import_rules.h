#pragma once
// The rules of the RAW import dialog as plain functions: slider positions to RAW settings and
// back, the development of the preview, and when the dialog is shown for a file of a batch.
#include "engine/io/raw/raw_settings.h"

#include <QImage>
#include <QString>
#include <QStringList>

namespace kestrova {

// Slider positions of the settings (gamma 1..100 = 100 / gamma, slope 0..100 = slope x 10,
// brightness 0..20 = brightness x 10).
int gammaPosition(double gamma);
double gammaFromPosition(int position);
int gammaSlopePosition(double slope);
double gammaSlopeFromPosition(int position);
int brightnessPosition(double brightness);
double brightnessFromPosition(int position);

// English item texts of the lists, by index.
QStringList rawOutputSizeNames();
QStringList rawColorSpaceNames();
QStringList rawHighlightNames();
QStringList rawInterpolationNames();
// The engines this build can develop with (only LibRaw here).
QStringList rawEngineNames();

// One development of a RAW file for the preview.
struct RawPreview {
    QImage image;     // null on failure
    RawCameraInfo info;
    QString error;    // English; empty on success
};
// Develops path with settings; when the RAW reader fails, the generic loader is tried.
RawPreview developRawPreview(const QString& path, const RawSettings& settings);

// Metadata texts of the dialog.
QString rawDimensionsText(int width, int height); // "%d x %d"
QString rawFocalLengthText(double focalLength);    // "%d mm" rounded; empty below 1

// Whether the dialog is shown for the next RAW file: not while "apply to all" is ticked; the
// result of its last use then decides whether the file opens.
struct RawBatchDecision {
    bool showDialog = true;
    bool open = false; // when the dialog is not shown
};
RawBatchDecision rawBatchDecision(bool applyToAll, int lastResult);

} // namespace kestrova
