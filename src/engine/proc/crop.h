#pragma once
// Cropping a Bitmap to a rectangle (alpha plane included).
#include "engine/pixels/bitmap.h"

#include <QRect>

namespace kestrova {

struct CropParams {
    QRect rect; // in the source's pixels; clipped to the picture
};

// Null when the rectangle does not overlap the picture.
Bitmap crop(const Bitmap& source, const CropParams& params);

} // namespace kestrova
