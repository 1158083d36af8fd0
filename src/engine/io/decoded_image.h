#pragma once
// What a codec gives back from a file and takes to write one: the pixels, the resolution, the
// metadata, the page structure and (for layered formats) the layers.
#include "engine/io/image_metadata.h"
#include "engine/io/raw/raw_settings.h"
#include "engine/pixels/bitmap.h"
#include "engine/util/resolution_unit.h"

#include <QPoint>
#include <QSize>
#include <QString>

#include <vector>

namespace kestrova {

// One layer of a layered file (PSD). The bitmap carries its own alpha plane.
struct ImageLayer {
    Bitmap bitmap;
    QPoint position;
    QString name;
    bool visible = true;
    int opacity = 255;
};

// A further page or frame of a multi-page file to write (TIFF pages, GIF frames, DCX pages).
struct ImagePage {
    Bitmap bitmap;
    int delayMs = 0; // animation frames: how long the frame shows
};

// Facts about a file read from its header, without decoding the pixels where the format allows.
struct ImageHeader {
    QString formatId;   // registry id of the codec, e.g. "jpeg"
    QSize size;         // as stored in the file, before any orientation is applied
    int pageCount = 1;  // pages or frames
    int bitsPerSample = 8;
    int samplesPerPixel = 3;
    double dpiX = 0;    // 0 = the file does not say
    double dpiY = 0;
};

struct DecodedImage {
    Bitmap bitmap;              // composite picture of the chosen page
    std::vector<ImageLayer> layers; // layered formats only; empty otherwise
    ImageMetadata metadata;
    QString formatId;
    QSize originalSize;         // width and height as stored in the file
    int pageIndex = 0;
    int pageCount = 1;
    int bitsPerSample = 8;      // as stored in the file
    int samplesPerPixel = 3;
    double dpiX = 0; // dots per inch; 0 = the file does not say
    double dpiY = 0;
    // The unit the file states the resolution in; writers state it in the same unit.
    ResolutionUnit resolutionUnit = ResolutionUnit::Inch;
    int scaleDenominator = 1;   // > 1 when a reduced-size decode was asked for and given
    int frameDelayMs = 0;       // animation frames
    // Empty for an intact file. Otherwise the file was damaged or ended early and the picture
    // holds what could be read, the rest filled: "damaged at byte N; the rest is filled"
    // (loadImage puts the file's path in front). Shown once per file; never silently dropped.
    QString damage;
    // Writing only: pages 2, 3, ... after bitmap for formats that hold several (see
    // CodecInfo::writesPages); empty for the usual single picture. Loading fills no pages here.
    std::vector<ImagePage> morePages;
};

struct LoadOptions {
    int page = 0;                   // zero-based page or frame
    int scaleDenominator = 1;       // 1, 2, 4 or 8: reduced-size decode where the codec can
    bool applyOrientation = true;   // turn the picture by its stored EXIF orientation
    bool readMetadata = true;
    bool loadLayers = true;         // layered formats: fill DecodedImage::layers
    RawSettings raw;                // camera RAW development
};

} // namespace kestrova
