#pragma once
// Development settings of a camera RAW file, as the RAW import dialog offers them, and the facts
// about the camera the dialog shows.
#include <QDateTime>
#include <QString>

namespace kestrova {

enum class RawOutputSize { JpegThumbnail = 0, EmbeddedJpeg = 1, HalfSize = 2, FullSize = 3 };
enum class RawColorSpace { Raw = 0, SRgb = 1, Adobe = 2, Wide = 3, ProPhoto = 4, Xyz = 5 };
// 0 Clip, 1 Unclip, 2 Blend, 3..9 Rebuild1..Rebuild7
enum class RawInterpolation { Linear = 0, Vng = 1, Ppg = 2, Ahd = 3, Dcb = 4 };

struct RawSettings {
    RawOutputSize outputSize = RawOutputSize::FullSize;
    bool fourColorRgb = false;
    bool quickInterpolate = false;
    bool autoWhiteBalance = true;
    bool cameraWhiteBalance = true;
    bool autoAdjustColors = false;
    double gamma = 2.222;      // 100 / slider position (1..100)
    double gammaSlope = 4.5;   // slider position / 10 (0..100)
    double brightness = 1.0;   // slider position / 10 (0..20)
    bool autoBrightness = false;
    RawColorSpace colorSpace = RawColorSpace::SRgb;
    int highlightMode = 0;     // 0..9
    RawInterpolation interpolation = RawInterpolation::Linear;
    double redScale = 1.0;     // multipliers on the red and blue channels
    double blueScale = 1.0;

    bool operator==(const RawSettings&) const = default;
};

struct RawCameraInfo {
    QString camera;         // make and model
    int width = 0;          // developed size with the current settings
    int height = 0;
    QDateTime date;         // EXIF date, invalid when none
    QString lens;           // "make model", trimmed
    QString aperture;       // e.g. "f/2.8"
    double focalLength = 0; // mm
};

} // namespace kestrova
