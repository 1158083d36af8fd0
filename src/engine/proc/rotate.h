#pragma once
// Rotating a Bitmap by any angle onto an expanded canvas that holds the whole turned picture.
#include "engine/pixels/bitmap.h"
#include "engine/proc/operation_hooks.h"

#include <QColor>
#include <QSize>

namespace kestrova {

enum class RotateInterpolation : int {
    None,     // nearest pixel: no antialiasing, hard edges
    Bilinear,
    Bicubic,  // Catmull-Rom
};

struct RotateParams {
    double angle = 0; // degrees, counter-clockwise on screen ("Rotate Right" is −90)
    RotateInterpolation interpolation = RotateInterpolation::Bicubic;
    // Fills the corners the picture no longer covers. With alpha below 255 the result carries an
    // alpha plane (transparent corners).
    QColor background = Qt::transparent;
};

// Size of the canvas that holds a w × h picture turned by angle degrees.
QSize rotatedSize(QSize size, double angle);

// Multiples of 90° turn the pixels exactly (no interpolation, no background). Other angles keep
// Gray8, Rgb24, Rgb32, Cmyk32 and Rgb48; Palette8 keeps its indexes without interpolation and
// becomes Rgb24 with it; Bw1 stays Bw1 without interpolation and becomes Gray8 with it.
// Null for a null source or on cancel.
Bitmap rotate(const Bitmap& source, const RotateParams& params, const OperationHooks& hooks = {});

} // namespace kestrova
