#pragma once
// Conversions between every PixelFormat. The alpha plane travels with the pixels unchanged, so a
// conversion never changes transparency. Conversions between the RGB formats (Rgb24, Rgb32,
// Rgb48 → 8 bit rounds) and from Gray8/Bw1/Palette8 to RGB are lossless; to Palette8 the colours
// are reduced by quantizePalette (exact when the picture has 256 colours or fewer).
#include "engine/pixels/bitmap.h"

namespace kestrova {

// A new Bitmap of `target` format holding src's picture; a null Bitmap when src is null or
// target is None. Converting to the same format returns a shared copy (no pixels copied).
Bitmap convertPixelFormat(const Bitmap& src, PixelFormat target);

// Luma of an RGB colour as an 8-bit grey (Rec. 601 weights, rounded); grey → RGB → grey is exact.
constexpr int grayOf(int r, int g, int b) { return (19595 * r + 38470 * g + 7471 * b + 32768) >> 16; }

} // namespace kestrova
