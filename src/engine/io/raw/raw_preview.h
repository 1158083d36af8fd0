#pragma once
// The embedded preview of a camera RAW file, for showing it small (strip thumbnails). LibRaw
// reads the file as it parses it, so only the header and the preview's own bytes are read, not
// the tens of megabytes of sensor data. The preview is decoded at the reduced size (1/2, 1/4,
// 1/8) that still covers minLongSide, and the camera's orientation comes with it.
#include "engine/io/decoded_image.h"
#include "engine/io/io_result.h"

#include <QString>

namespace kestrova {

struct RawPreview {
    DecodedImage image;  // as stored: not turned
    int orientation = 1; // EXIF orientation (1, 3, 6 or 8) that shows it upright
};

// Fails when the file is not a readable RAW file, carries no preview, or the preview is damaged
// (the caller then develops the sensor data at half size).
IoResult<RawPreview> readRawPreview(const QString& path, int minLongSide);

} // namespace kestrova
